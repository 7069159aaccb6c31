/*
 * Implements XmlTools over TinyXML. Lookups walk a parent's children of one name, and sections
 * resolve through GetSection, which only setters and GetSectionItem ask to create. Every typed
 * getter reads through AttributeText and every setter writes through WriteText. Numbers go through
 * ParseInt, ParseDouble and FormatDouble, which use std::from_chars and std::to_chars, so the text
 * does not depend on the C locale. Wide text passes through EngineText as UTF-8.
 */
#include "platform/engine/XmlTools.h"

#include "platform/engine/WideText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool HasName(const char* name) { return name && *name; }

// With ignoreCase, only ASCII A-Z are folded, so the bytes of non-ASCII letters must match
// exactly. Both strings must be non-null.
bool SameText(const char* a, const char* b, bool ignoreCase)
{
    if (!ignoreCase)
        return std::strcmp(a, b) == 0;
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    // Equal only when both strings end together, so "ab" and "abc" differ.
    return *a == *b;
}

// Null when the element, the name, the section or the attribute is missing; a read never creates
// the section.
const char* AttributeText(TiXmlElement* element, const char* section, const char* name)
{
    if (!element || !HasName(name))
        return nullptr;
    TiXmlElement* holder = XmlTools::GetSection(element, section, false);
    return holder ? holder->Attribute(name) : nullptr;
}

bool WriteText(TiXmlElement* element, const char* section, const char* name, const char* text)
{
    if (!element || !HasName(name))
        return false;
    // Creates the section when it is missing; TinyXML's SetAttribute replaces an existing
    // attribute of that name.
    TiXmlElement* holder = XmlTools::GetSection(element, section, true);
    if (!holder)
        return false;
    holder->SetAttribute(name, text);
    return true;
}

}

TiXmlElement* XmlTools::GetElement(TiXmlElement* parent, const char* name, const String& id, bool ignoreCase)
{
    if (!parent || !HasName(name))
        return nullptr;
    // The named iteration visits only children of that name, in document order; the first match
    // wins, so later duplicates are never returned.
    for (TiXmlElement* child = parent->FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        if (id.IsEmpty())
            return child;
        const char* childId = child->Attribute("id");
        if (childId && SameText(childId, id.c_str(), ignoreCase))
            return child;
    }
    return nullptr;
}

// Each step searches the previous result's children case-sensitively; an empty path returns root.
// Example: {{"a", ""}, {"b", "2"}} takes root's first <a>, then its <b id="2">.
TiXmlElement* XmlTools::GetElement(TiXmlElement* root, std::initializer_list<Step> path)
{
    TiXmlElement* element = root;
    for (const Step& step : path) {
        element = GetElement(element, step.name, step.id, false);
        if (!element)
            return nullptr;
    }
    return element;
}

TiXmlElement* XmlTools::GetSection(TiXmlElement* element, const char* section, bool create)
{
    if (!element)
        return nullptr;
    // This is how getters and setters address the element's own attributes.
    if (!HasName(section))
        return element;
    TiXmlElement* found = element->FirstChildElement(section);
    if (!found && create) {
        // LinkEndChild takes ownership of the new element and appends it.
        TiXmlNode* added = element->LinkEndChild(new TiXmlElement(section));
        found = added ? added->ToElement() : nullptr;
    }
    return found;
}

TiXmlElement* XmlTools::GetSectionItem(TiXmlElement* element, const char* section, const char* item, const String& id,
                                       bool create)
{
    if (!HasName(item))
        return nullptr;
    TiXmlElement* holder = GetSection(element, section, create);
    if (!holder)
        return nullptr;
    // Ids are compared case-sensitively. With an empty id the first item of that name is found,
    // and a created item gets an empty "id".
    TiXmlElement* found = GetElement(holder, item, id, false);
    if (!found && create) {
        auto* added = new TiXmlElement(item);
        added->SetAttribute("id", id.c_str());
        holder->LinkEndChild(added);
        found = added;
    }
    return found;
}

TArray<int> XmlTools::GetIds(TiXmlElement* parent, const char* name)
{
    TArray<int> ids;
    if (!parent || !HasName(name))
        return ids;
    for (TiXmlElement* child = parent->FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        int id = 0;
        // Ids such as "12", "+12" or "-3" are kept, while "1.5", " 7" or a missing id are skipped,
        // so the result can be shorter than the number of children.
        if (ParseInt(child->Attribute("id"), id))
            ids.Append(id);
    }
    return ids;
}

TArray<String> XmlTools::GetIdStrings(TiXmlElement* parent, const char* name)
{
    TArray<String> ids;
    if (!parent || !HasName(name))
        return ids;
    for (TiXmlElement* child = parent->FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        const char* id = child->Attribute("id");
        // Each child adds one entry, with an empty string for a missing id.
        ids.Append(String(id ? id : ""));
    }
    return ids;
}

void XmlTools::GetFilteredElements(TiXmlElement* parent, const char* group, std::initializer_list<Filter> filters,
                                   const char* child, bool strict, TArray<TiXmlElement*>& found)
{
    if (!parent || !HasName(group))
        return;
    for (TiXmlElement* candidate = parent->FirstChildElement(group); candidate;
         candidate = candidate->NextSiblingElement(group)) {
        bool passes = true;
        for (const Filter& filter : filters) {
            const char* value = candidate->Attribute(filter.attribute);
            // Example: with the filter weather="snow", a group without weather passes when strict
            // is false and fails when it is true. A present attribute must equal the value
            // exactly.
            if (!value) {
                passes = !strict || filter.value.IsEmpty();
            } else {
                passes = filter.value == value;
            }
            if (!passes)
                break;
        }
        if (!passes)
            continue;
        if (!HasName(child)) {
            found.Append(candidate);
            continue;
        }
        // Matching groups are flattened into found in document order; found is only appended to,
        // never cleared.
        for (TiXmlElement* item = candidate->FirstChildElement(child); item; item = item->NextSiblingElement(child))
            found.Append(item);
    }
}

bool XmlTools::RemoveElement(TiXmlElement* parent, TiXmlElement* child)
{
    // TinyXML's RemoveChild also deletes child, so the caller's pointer is dangling after a true
    // result.
    if (!parent || !child || child->Parent() != parent)
        return false;
    return parent->RemoveChild(child);
}

bool XmlTools::RemoveAttribute(TiXmlElement* element, const char* section, const char* item, const String& id)
{
    TiXmlElement* holder = GetSection(element, section, false);
    // GetElement and RemoveElement both take a null holder, so a missing section simply gives
    // false.
    TiXmlElement* found = GetElement(holder, item, id, false);
    return found && RemoveElement(holder, found);
}

std::wstring XmlTools::GetAttribute(TiXmlElement* element, const char* section, const char* name, const std::wstring& def)
{
    const char* text = AttributeText(element, section, name);
    // A present but empty attribute gives an empty string; def is used only when the attribute is
    // absent.
    return text ? EngineText::Utf8ToWide(String(text)) : def;
}

std::wstring XmlTools::GetAttribute(TiXmlElement* element, const char* section, const char* name, const wchar_t* def)
{
    return GetAttribute(element, section, name, std::wstring(def ? def : L""));
}

String XmlTools::GetAttribute(TiXmlElement* element, const char* section, const char* name, const String& def)
{
    const char* text = AttributeText(element, section, name);
    return text ? String(text) : def;
}

String XmlTools::GetAttribute(TiXmlElement* element, const char* section, const char* name, const char* def)
{
    return GetAttribute(element, section, name, String(def));
}

int XmlTools::GetAttribute(TiXmlElement* element, const char* section, const char* name, int def)
{
    int value = 0;
    // Any text that is not a whole decimal int, including an out-of-range one, gives def.
    return ParseInt(AttributeText(element, section, name), value) ? value : def;
}

double XmlTools::GetAttribute(TiXmlElement* element, const char* section, const char* name, double def)
{
    double value = 0;
    return ParseDouble(AttributeText(element, section, name), value) ? value : def;
}

bool XmlTools::GetAttribute(TiXmlElement* element, const char* section, const char* name, bool def)
{
    int value = 0;
    // Any nonzero int is true, so "2" gives true and "true" gives def.
    return ParseInt(AttributeText(element, section, name), value) ? value != 0 : def;
}

bool XmlTools::SetAttribute(TiXmlElement* element, const char* section, const char* name, const std::wstring& value)
{
    return WriteText(element, section, name, EngineText::WideToUtf8(value).c_str());
}

bool XmlTools::SetAttribute(TiXmlElement* element, const char* section, const char* name, const wchar_t* value)
{
    return SetAttribute(element, section, name, std::wstring(value ? value : L""));
}

bool XmlTools::SetAttribute(TiXmlElement* element, const char* section, const char* name, const String& value)
{
    return WriteText(element, section, name, value.c_str());
}

bool XmlTools::SetAttribute(TiXmlElement* element, const char* section, const char* name, const char* value)
{
    return WriteText(element, section, name, value ? value : "");
}

bool XmlTools::SetAttribute(TiXmlElement* element, const char* section, const char* name, int value)
{
    return WriteText(element, section, name, std::to_string(value).c_str());
}

bool XmlTools::SetAttribute(TiXmlElement* element, const char* section, const char* name, double value)
{
    return WriteText(element, section, name, FormatDouble(value).c_str());
}

bool XmlTools::SetAttribute(TiXmlElement* element, const char* section, const char* name, bool value)
{
    return WriteText(element, section, name, value ? "1" : "0");
}

// Accepts an optional leading '+', which from_chars alone rejects, or '-'. The whole string must
// be consumed; an overflow reports result_out_of_range and fails. value is untouched on failure.
bool XmlTools::ParseInt(const char* text, int& value)
{
    if (!text || !*text)
        return false;
    const char* end = text + std::strlen(text);
    const char* start = (*text == '+') ? text + 1 : text;
    int parsed = 0;
    auto [stop, error] = std::from_chars(start, end, parsed);
    if (error != std::errc() || stop != end)
        return false;
    value = parsed;
    return true;
}

bool XmlTools::ParseDouble(const char* text, double& value)
{
    if (!text || !*text)
        return false;
    const char* end = text + std::strlen(text);
    const char* start = (*text == '+') ? text + 1 : text;
    double parsed = 0;
    auto [stop, error] = std::from_chars(start, end, parsed);
    // Text for infinity or NaN parses but is refused by isfinite.
    if (error != std::errc() || stop != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

String XmlTools::FormatDouble(double value)
{
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back to the same double, so
    // 0.1 becomes "0.1"; 64 bytes exceed the longest such form.
    auto [stop, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return String("0");
    return String(buffer, static_cast<size_t>(stop - buffer));
}
