#pragma once

#include "runtime/String.h"

#include <tinyxml.h>

#include <cfloat>
#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

// Typed reads of one element's attributes with a report of everything that is wrong.
//
// Each read declares the attribute as known. A required attribute that is absent, a value that
// does not parse, lies outside its range or names no entry of an enumeration is an error; an
// output keeps its old value whenever the attribute is absent or invalid, so callers preset
// defaults. CheckForErrors also reports every attribute of the element that was neither read nor
// ignored. Each read returns whether it stored a value.
class AttributeChecker {
public:
    explicit AttributeChecker(const TiXmlElement* element);

    bool ReadString(const char* name, String& value, bool required);
    bool ReadWide(const char* name, std::wstring& value, bool required);
    bool ReadInt(const char* name, int& value, bool required, int minimum = INT_MIN, int maximum = INT_MAX);
    bool ReadFloat(const char* name, float& value, bool required, float minimum = -FLT_MAX, float maximum = FLT_MAX);
    // Stores the index of the value in names (0, 1, ...).
    bool ReadEnum(const char* name, int& value, bool required, std::initializer_list<const char*> names);
    // Declares an attribute as known without reading it.
    void IgnoreAttribute(const char* name);

    // True when any error was found; logs one line per problem ("<element>: ...").
    bool CheckForErrors();

private:
    const char* Take(const char* name, bool required);
    void Invalid(const char* name, const char* text);

    const TiXmlElement* mElement;
    std::vector<std::string> mKnown;
    std::vector<std::string> mProblems;
};
