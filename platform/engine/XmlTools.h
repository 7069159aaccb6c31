#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

#include <tinyxml.h>

#include <initializer_list>
#include <string>

// Element lookup and typed attribute access over TinyXML elements.
//
// A "section" is a child element found by name; a section name that is null or empty means the
// element itself. An "item" is a child of a section picked by its "id" attribute. Getters never
// fail: a missing element or attribute, or text that does not parse as the asked type, gives the
// default. Setters create the section as needed and return false only when there is no element
// or no attribute name. Narrow values are stored as they are, wide ones as UTF-8, ints as
// decimal text, doubles in shortest round-trip form, bools as "1" or "0".
class XmlTools {
public:
    // One step of a path: the child's name and its "id" (empty: the first child of that name).
    struct Step {
        const char* name;
        String id;
    };
    // One filter of GetFilteredElements: the attribute and the value it must have.
    struct Filter {
        const char* attribute;
        String value;
    };

    // The first child named name whose "id" equals id; an empty id takes the first child of that
    // name. With ignoreCase the ids are compared without regard to ASCII letter case (GUI ids).
    // Null when there is none or parent is null.
    static TiXmlElement* GetElement(TiXmlElement* parent, const char* name, const String& id, bool ignoreCase);
    // Follows the path step by step from root (the root's own children first); null when a step fails.
    static TiXmlElement* GetElement(TiXmlElement* root, std::initializer_list<Step> path);
    // The section of element (appended when missing and create is set); null when absent.
    static TiXmlElement* GetSection(TiXmlElement* element, const char* section, bool create);
    // The item of a section whose "id" equals id; with create, the section and the item (with that
    // "id") are appended when missing.
    static TiXmlElement* GetSectionItem(TiXmlElement* element, const char* section, const char* item, const String& id,
                                        bool create = true);
    // The "id" values of all children named name, in file order. The int form skips ids that are no
    // decimal int.
    static TArray<int> GetIds(TiXmlElement* parent, const char* name);
    static TArray<String> GetIdStrings(TiXmlElement* parent, const char* name);

    // Appends to found the elements of the groups (children of parent named group) that pass
    // every filter: the group's children named child, or the groups themselves when child is null
    // or empty. A filter passes when the group's attribute equals its value; an empty value also
    // matches an absent attribute. Without strict, a group that lacks a filter attribute
    // altogether applies to every value of it (a replacement group without "weather" serves all
    // weathers); with strict, an absent attribute matches only an empty value.
    static void GetFilteredElements(TiXmlElement* parent, const char* group, std::initializer_list<Filter> filters,
                                    const char* child, bool strict, TArray<TiXmlElement*>& found);

    // Removes child (and everything below it) from parent; false when child is no child of parent.
    static bool RemoveElement(TiXmlElement* parent, TiXmlElement* child);
    // Removes the first item of a section whose "id" equals id, or the section's first item of that
    // name when id is empty; false when there is none.
    static bool RemoveAttribute(TiXmlElement* element, const char* section, const char* item, const String& id);

    static std::wstring GetAttribute(TiXmlElement* element, const char* section, const char* name, const std::wstring& def);
    static std::wstring GetAttribute(TiXmlElement* element, const char* section, const char* name, const wchar_t* def);
    static String GetAttribute(TiXmlElement* element, const char* section, const char* name, const String& def);
    static String GetAttribute(TiXmlElement* element, const char* section, const char* name, const char* def);
    static int GetAttribute(TiXmlElement* element, const char* section, const char* name, int def);
    static double GetAttribute(TiXmlElement* element, const char* section, const char* name, double def);
    static bool GetAttribute(TiXmlElement* element, const char* section, const char* name, bool def);

    static bool SetAttribute(TiXmlElement* element, const char* section, const char* name, const std::wstring& value);
    static bool SetAttribute(TiXmlElement* element, const char* section, const char* name, const wchar_t* value);
    static bool SetAttribute(TiXmlElement* element, const char* section, const char* name, const String& value);
    static bool SetAttribute(TiXmlElement* element, const char* section, const char* name, const char* value);
    static bool SetAttribute(TiXmlElement* element, const char* section, const char* name, int value);
    static bool SetAttribute(TiXmlElement* element, const char* section, const char* name, double value);
    static bool SetAttribute(TiXmlElement* element, const char* section, const char* name, bool value);

    // Strict parsers shared with AttributeChecker: the whole text must be the number.
    static bool ParseInt(const char* text, int& value);
    static bool ParseDouble(const char* text, double& value);
    static String FormatDouble(double value);
};
