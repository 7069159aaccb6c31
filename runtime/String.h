#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

// The narrow string of identifiers, file names and configuration values: bytes, ASCII or UTF-8.
// User-visible text is wide (std::wstring) instead.
class String {
public:
    String() = default;
    String(const char* text) : mText(text ? text : "") {}
    String(const char* text, size_t length) : mText(text ? std::string(text, length) : std::string()) {}
    String(std::string text) : mText(std::move(text)) {}
    String(std::string_view text) : mText(text) {}

    // Number of bytes, without a terminator.
    int GetLength() const { return static_cast<int>(mText.size()); }
    bool IsEmpty() const { return mText.empty(); }
    // Zero-terminated bytes; valid until the string changes.
    const char* c_str() const { return mText.c_str(); }
    const std::string& Std() const { return mText; }
    std::string_view View() const { return mText; }
    char operator[](int i) const { return (i >= 0 && i < GetLength()) ? mText[static_cast<size_t>(i)] : '\0'; }

    // A copy with ASCII letters in lower case; other bytes unchanged.
    String ToLower() const;

    String& operator+=(const String& other) { mText += other.mText; return *this; }
    String& operator+=(char c) { mText += c; return *this; }
    friend String operator+(const String& a, const String& b) { return String(a.mText + b.mText); }
    friend bool operator==(const String& a, const String& b) = default;
    friend std::strong_ordering operator<=>(const String& a, const String& b) = default;
    friend bool operator==(const String& a, const char* b) { return a.mText == (b ? b : ""); }

private:
    std::string mText;
};
