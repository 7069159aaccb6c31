#pragma once

#include "runtime/String.h"

#include <memory>
#include <vector>

namespace Du3 {

// The debug description of an object: lines of its own and one subtree per part or referenced
// object. A tree owns its children.
class StringTree {
public:
    void Append(const String& line) { mStrings.push_back(line); }
    // Takes ownership of child; a null child is ignored.
    void Append(std::unique_ptr<StringTree> child)
    {
        if (child)
            mChildren.push_back(std::move(child));
    }

    int GetStringQuantity() const { return static_cast<int>(mStrings.size()); }
    // The line at i, or an empty one outside the range.
    const String& GetString(int i) const;
    int GetChildQuantity() const { return static_cast<int>(mChildren.size()); }
    // The child at i, or null outside the range.
    StringTree* GetChild(int i) const;

    // Every line of the tree, depth first, each child indented by two more blanks, lines ended by
    // '\n'.
    String Format() const;

private:
    void FormatInto(std::string& text, int indent) const;

    std::vector<String> mStrings;
    std::vector<std::unique_ptr<StringTree>> mChildren;
};

} // namespace Du3
