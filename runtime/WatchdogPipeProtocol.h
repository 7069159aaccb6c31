#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

// The line formats spoken over a watchdog child's standard input and output. A line is a kind
// mark followed by fields separated by ';', each field escaped: line feed, '&', ';', '=' and
// backslash are written as a backslash and their two-digit decimal code ("\10", "\38", "\59",
// "\61", "\92").
//   child to server  "<command;arg;..."       a request, answered with a reply line
//   server to child  "<OK;result;..." or "<ERROR;;result;..."
//   server to child  ">command;arg;..."       a request, answered with a response line
//   child to server  ">OK;result;..."         (any first field but "OK" is a failure)

// The longest line the server takes from a child, without its line end; a longer one is dropped.
constexpr size_t kMaxChildLineBytes = 1024 * 1024;

String EscapeField(const String& text);
// False, and result empty, when a backslash is not followed by one of the five two-digit codes.
bool UnescapeField(const String& escaped, String& result);
// The texts between the ';' characters (escapes are not looked at); "" gives one empty field.
void SplitFields(const String& line, TArray<String>& fields);
// SplitFields, then UnescapeField of each field; false when any field failed (every field is
// still processed, a failed one left empty).
bool DecodeFields(const String& line, TArray<String>& fields);
// Each field escaped, joined with ';'.
void EncodeFields(const TArray<String>& fields, String& text);

// The server's reply line to a child request, with its line feed.
String BuildServerReply(bool succeeded, const TArray<String>& results);
// The server's request line to a child, with its line feed.
String BuildServerRequest(const String& command, const TArray<String>& arguments);
