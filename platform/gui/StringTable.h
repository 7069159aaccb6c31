#pragma once

#include "runtime/String.h"

#include <tinyxml.h>

#include <map>
#include <string>
#include <vector>

// The translated texts of "strings.xml", looked up by key for the running edition and language.
//
// A key may hold several texts, each for an edition, a language, both or neither. A lookup with
// edition E and language L takes, in this order, the first text that exists of: (E, L), (any
// edition, L), (E, any language), (any edition, any language). A text for another language is
// never used, so a missing translation is a missing key. The only markup in a text is "<br/>",
// kept as those five characters (a line break when shown). The grammar is in docs/GUI.md.
class StringTable {
public:
    // Reads the root element ("strings") of the file; problems (unknown elements, bad or
    // unexpected attributes, a key given twice) are logged with the file name and the key, and
    // everything else still loads. The table keeps no pointer into the document.
    explicit StringTable(const TiXmlElement* root, const String& fileName = "strings.xml");

    void SetDefaultEdition(const String& edition) { mEdition = edition; }
    void SetDefaultLanguage(const String& language) { mLanguage = language; }
    const String& GetDefaultEdition() const { return mEdition; }
    const String& GetDefaultLanguage() const { return mLanguage; }

    // The text of key for the default edition and language; false (text unchanged) when none fits.
    bool GetText(const String& key, std::wstring& text) const;
    // The same for a given edition and language.
    bool GetText(const String& key, const String& edition, const String& language, std::wstring& text) const;
    // True when the key has a text for the default edition and language.
    bool HasKey(const String& key) const;
    // The number of keys read.
    int GetKeyCount() const { return static_cast<int>(mEntries.size()); }
    // The number of problems reported while reading.
    int GetProblemCount() const { return mProblems; }

private:
    struct Text {
        String edition; // empty: every edition
        String language; // empty: every language
        std::wstring text;
    };
    void ReadChildren(const TiXmlElement* parent, const String& section);
    void ReadString(const TiXmlElement* element, const String& section);
    void Report(const String& section, const String& key, const std::string& problem);

    String mFileName;
    String mEdition;
    String mLanguage;
    std::map<std::string, std::vector<Text>> mEntries;
    int mProblems = 0;
};
