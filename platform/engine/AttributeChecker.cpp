/*
 * Reads typed attributes of one XML element, recording every name asked for and every problem
 * found. CheckForErrors then logs those problems along with any attribute that was never asked
 * for. Every read and IgnoreAttribute call must therefore come before CheckForErrors. A failed
 * read never changes the caller's value.
 */
#include "platform/engine/AttributeChecker.h"

#include "platform/engine/WideText.h"
#include "platform/engine/XmlTools.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cstring>

AttributeChecker::AttributeChecker(const TiXmlElement* element) : mElement(element) {}

const char* AttributeChecker::Take(const char* name, bool required)
{
    // The name is recorded even when the attribute is absent, so an optional attribute is never
    // reported as unexpected.
    mKnown.emplace_back(name);
    const char* text = mElement ? mElement->Attribute(name) : nullptr;
    // A missing optional attribute returns null without recording a problem.
    if (!text && required)
        mProblems.push_back(std::string("missing attribute '") + name + "'");
    return text;
}

void AttributeChecker::Invalid(const char* name, const char* text)
{
    mProblems.push_back(std::string("invalid value '") + text + "' of attribute '" + name + "'");
}

bool AttributeChecker::ReadString(const char* name, String& value, bool required)
{
    const char* text = Take(name, required);
    if (!text)
        return false;
    value = String(text);
    return true;
}

bool AttributeChecker::ReadWide(const char* name, std::wstring& value, bool required)
{
    const char* text = Take(name, required);
    if (!text)
        return false;
    value = EngineText::Utf8ToWide(String(text));
    return true;
}

bool AttributeChecker::ReadInt(const char* name, int& value, bool required, int minimum, int maximum)
{
    const char* text = Take(name, required);
    if (!text)
        return false;
    int parsed = 0;
    // The bounds are inclusive. With maximum 100, the text "150" is reported as an invalid value.
    if (!XmlTools::ParseInt(text, parsed) || parsed < minimum || parsed > maximum) {
        Invalid(name, text);
        return false;
    }
    value = parsed;
    return true;
}

bool AttributeChecker::ReadFloat(const char* name, float& value, bool required, float minimum, float maximum)
{
    const char* text = Take(name, required);
    if (!text)
        return false;
    double parsed = 0;
    // The value is parsed as a double and checked against the bounds before being narrowed to
    // float.
    if (!XmlTools::ParseDouble(text, parsed) || parsed < minimum || parsed > maximum) {
        Invalid(name, text);
        return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

bool AttributeChecker::ReadEnum(const char* name, int& value, bool required, std::initializer_list<const char*> names)
{
    const char* text = Take(name, required);
    if (!text)
        return false;
    int index = 0;
    // The match is case-sensitive, and the value is the position of the first match: with names
    // "off", "on" the text "on" gives 1.
    for (const char* entry : names) {
        if (std::strcmp(entry, text) == 0) {
            value = index;
            return true;
        }
        ++index;
    }
    Invalid(name, text);
    return false;
}

void AttributeChecker::IgnoreAttribute(const char* name)
{
    mKnown.emplace_back(name);
}

bool AttributeChecker::CheckForErrors()
{
    // The problems are copied, so calling this twice does not pile up repeated
    // unexpected-attribute reports.
    std::vector<std::string> problems = mProblems;
    if (mElement) {
        for (const TiXmlAttribute* attribute = mElement->FirstAttribute(); attribute; attribute = attribute->Next()) {
            if (std::find(mKnown.begin(), mKnown.end(), attribute->Name()) == mKnown.end())
                problems.push_back(std::string("unexpected attribute '") + attribute->Name() + "'");
        }
    }
    // Without an element the problems are logged with an empty element name.
    const char* elementName = mElement ? mElement->Value() : "";
    for (const std::string& problem : problems)
        LogError("<%s>: %s", elementName, problem.c_str());
    // Returns true when any problem was found.
    return !problems.empty();
}
