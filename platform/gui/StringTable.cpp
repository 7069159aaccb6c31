/*
 * Builds a string table from a parsed XML tree. String elements sit at the top level or inside one
 * level of named sections, and each maps a key to texts that may be limited to an edition and a
 * language. Reading never stops at a problem: each one is logged with the file, section and key,
 * counted in mProblems, and the faulty part is skipped. A lookup returns the most specific text
 * that fits the requested edition and language.
 */
#include "platform/gui/StringTable.h"

#include "platform/engine/WideText.h"
#include "runtime/Log.h"

#include <cstring>

namespace {

// The content of a <text> element: its text nodes, with each <br/> child kept as the markup.
bool ReadContent(const TiXmlElement* element, std::wstring& text, std::string& problem)
{
    // The text is gathered as bytes and converted once; comments and other kinds of node are
    // skipped without a report.
    std::string bytes;
    for (const TiXmlNode* node = element->FirstChild(); node; node = node->NextSibling()) {
        if (const TiXmlText* part = node->ToText()) {
            bytes += part->Value();
        } else if (const TiXmlElement* child = node->ToElement()) {
            // Only a bare br element passes; any other element, or an attribute or content inside
            // br, rejects the whole text.
            if (std::strcmp(child->Value(), "br") != 0 || child->FirstAttribute() || child->FirstChild()) {
                problem = std::string("unexpected markup <") + child->Value() + "> in a text";
                return false;
            }
            bytes += "<br/>";
        }
    }
    text = EngineText::Utf8ToWide(String(bytes));
    return true;
}

// A text without an edition or a language fits any requested value for it, so a text with no
// language matches a request for any language.
bool Matches(const String& wanted, const String& given) { return given.IsEmpty() || given == wanted; }

}

StringTable::StringTable(const TiXmlElement* root, const String& fileName) : mFileName(fileName)
{
    if (!root) {
        LogError("%s: no root element", mFileName.c_str());
        // A missing root counts as a problem, which leaves the table empty.
        ++mProblems;
        return;
    }
    ReadChildren(root, "");
}

void StringTable::ReadChildren(const TiXmlElement* parent, const String& section)
{
    for (const TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Value(), "string") == 0) {
            ReadString(child, section);
        } else if (std::strcmp(child->Value(), "section") == 0 && section.IsEmpty()) {
            const char* id = child->Attribute("id");
            if (!id || !*id) {
                // A section without an id is skipped together with everything inside it.
                Report("", "", "a <section> without \"id\"");
                continue;
            }
            for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next())
                if (std::strcmp(a->Name(), "id") != 0)
                    Report(id, "", std::string("unexpected attribute '") + a->Name() + "' of <section>");
            ReadChildren(child, id);
        } else {
            Report(section, "", std::string("unknown element <") + child->Value() + ">");
        }
    }
}

void StringTable::ReadString(const TiXmlElement* element, const String& section)
{
    const char* id = element->Attribute("id");
    if (!id || !*id) {
        Report(section, "", "a <string> without \"id\"");
        return;
    }
    const String key(id);
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (std::strcmp(a->Name(), "id") != 0)
            Report(section, key, std::string("unexpected attribute '") + a->Name() + "' of <string>");
    // All sections share one key map, so the same id used in two sections also counts as given
    // twice.
    if (mEntries.count(key.Std())) {
        Report(section, key, "key given twice; the first one is kept");
        return;
    }
    // The entry is created before its texts are read and erased below if none of them is kept.
    std::vector<Text>& texts = mEntries[key.Std()];
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Value(), "text") != 0) {
            Report(section, key, std::string("unknown element <") + child->Value() + ">");
            continue;
        }
        Text text;
        bool good = true;
        for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next()) {
            if (std::strcmp(a->Name(), "edition") == 0) {
                text.edition = a->Value();
            } else if (std::strcmp(a->Name(), "language") == 0) {
                text.language = a->Value();
            } else {
                Report(section, key, std::string("unexpected attribute '") + a->Name() + "' of <text>");
                // A bad attribute still lets the content and the duplicate check run, so every
                // problem of the text is reported before the text is dropped.
                good = false;
            }
        }
        std::string problem;
        if (!ReadContent(child, text.text, problem)) {
            Report(section, key, problem);
            good = false;
        }
        // Compared only with texts already kept, so the first text for a combination wins.
        for (const Text& other : texts)
            if (other.edition == text.edition && other.language == text.language) {
                Report(section, key, "two texts for one edition and language; the first one is kept");
                good = false;
            }
        if (good)
            texts.push_back(std::move(text));
    }
    if (texts.empty())
        mEntries.erase(key.Std());
}

void StringTable::Report(const String& section, const String& key, const std::string& problem)
{
    ++mProblems;
    LogError("%s: section '%s', key '%s': %s", mFileName.c_str(), section.c_str(), key.c_str(), problem.c_str());
}

bool StringTable::GetText(const String& key, std::wstring& text) const
{
    return GetText(key, mEdition, mLanguage, text);
}

bool StringTable::GetText(const String& key, const String& edition, const String& language, std::wstring& text) const
{
    auto found = mEntries.find(key.Std());
    if (found == mEntries.end())
        return false;
    // From the most to the least specific: both given, language only, edition only, neither.
    const Text* best = nullptr;
    int bestRank = 0;
    for (const Text& candidate : found->second) {
        if (!Matches(edition, candidate.edition) || !Matches(language, candidate.language))
            continue;
        // Neither edition nor language gives rank 1, edition only 2, language only 3, and both 4.
        // Asking for edition "a" and language "b" with the texts (none, b) and (a, none) picks
        // (none, b) at rank 3.
        const int rank = (candidate.language.IsEmpty() ? 0 : 2) + (candidate.edition.IsEmpty() ? 0 : 1) + 1;
        // Rank 0 is below every candidate, so any fitting text replaces the empty start.
        if (rank > bestRank) {
            best = &candidate;
            bestRank = rank;
        }
    }
    if (!best)
        return false;
    text = best->text;
    return true;
}

bool StringTable::HasKey(const String& key) const
{
    std::wstring ignored;
    // A key counts as present only if some text fits the table's current edition and language.
    return GetText(key, ignored);
}
