/*
 * Gives bounds-checked access to a tree's lines and children, and formats the tree depth first,
 * each node's own lines before its children's.
 */
#include "platform/foundation/object/StringTree.h"

namespace Du3 {

const String& StringTree::GetString(int i) const
{
    // A static empty String lets the out-of-range case return a reference that stays valid after
    // the call.
    static const String empty;
    if (i < 0 || i >= GetStringQuantity())
        return empty;
    return mStrings[static_cast<size_t>(i)];
}

StringTree* StringTree::GetChild(int i) const
{
    if (i < 0 || i >= GetChildQuantity())
        return nullptr;
    return mChildren[static_cast<size_t>(i)].get();
}

String StringTree::Format() const
{
    std::string text;
    FormatInto(text, 0);
    return String(std::move(text));
}

void StringTree::FormatInto(std::string& text, int indent) const
{
    for (const String& line : mStrings) {
        text.append(static_cast<size_t>(indent), ' ');
        text += line.Std();
        text += '\n';
    }
    for (const auto& child : mChildren)
        child->FormatInto(text, indent + 2);
}

} // namespace Du3
