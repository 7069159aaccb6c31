/*
 * Reads and splits HTTP answers held as raw bytes. ParseHTTPHeaders walks the header lines of a
 * prefix that may still be growing and reports the status, the Content-Length and whether the
 * empty line has arrived. SplitHTTPAnswer then cuts a finished answer into header text and body
 * using that Content-Length. Neither function allocates; the split writes zeros into the caller's
 * buffer.
 */
#include "runtime/HTTPHeaders.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

bool StartsWith(const char* text, int size, const char* prefix)
{
    // The size check runs first, so memcmp never reads past a line shorter than the prefix.
    int length = static_cast<int>(std::strlen(prefix));
    return size >= length && std::memcmp(text, prefix, static_cast<size_t>(length)) == 0;
}

} // namespace

HTTPHeaderInfo ParseHTTPHeaders(const char* text, int size)
{
    HTTPHeaderInfo info;
    if (!text || size <= 0)
        return info;
    int pos = 0;
    while (pos < size) {
        // When only the "\r" of the empty line is present, the block stays incomplete and
        // headerLength stays 0.
        if (text[pos] == '\r') {
            // The empty line counts once its line feed is there too.
            if (pos + 1 < size) {
                info.complete = true;
                info.headerLength = pos + 2;
            }
            return info;
        }
        const void* found = std::memchr(text + pos, '\r', static_cast<size_t>(size - pos));
        if (!found)
            return info;
        int end = static_cast<int>(static_cast<const char*>(found) - text);
        const char* line = text + pos;
        int length = end - pos;
        if (StartsWith(line, length, "Content-Length: ")) {
            int value = -1;
            // 16 is the length of "Content-Length: ". from_chars fails on overflow, so a value
            // above the largest int marks the block invalid.
            auto [next, error] = std::from_chars(line + 16, line + length, value);
            if (error != std::errc() || next == line + 16 || value < 0) {
                info.valid = false;
                info.contentLength = -1;
            } else {
                info.contentLength = value;
            }
        } else if (StartsWith(line, length, "HTTP/") && length > 9) {
            int value = 0;
            // Offset 9 skips "HTTP/1.x ", so "HTTP/1.0 404 Not Found" gives 404; an unparsable
            // status gives 0.
            auto [next, error] = std::from_chars(line + 9, line + length, value);
            info.statusCode = (error == std::errc() && value > 0) ? value : 0;
        }
        pos = end + 2;
    }
    return info;
}

HTTPBody SplitHTTPAnswer(char* answer, int size, int contentLength)
{
    HTTPBody result;
    if (!answer || size <= 0) {
        result.failed = true;
        return result;
    }
    char* end = answer + size;
    static const char kEmptyLine[] = "\r\n\r\n";
    char* match = std::search(answer, end, kEmptyLine, kEmptyLine + 4);
    char* body = answer;
    if (match != end) {
        match[2] = '\0';
        body = match + 4;
    }
    int bodyBytes = static_cast<int>(end - body);
    // Example: size 20 with the empty line at 10, so the body starts at 14 and holds 6 bytes.
    // contentLength 4 cuts at body[4], -1 keeps all 6, and 7 fails. An equal length needs no cut
    // because the zero after the answer already ends the body.
    if (contentLength > bodyBytes) {
        result.failed = true;
        return result;
    }
    if (contentLength >= 0 && contentLength < bodyBytes)
        body[contentLength] = '\0';
    result.body = body;
    result.length = contentLength >= 0 ? contentLength : bodyBytes;
    return result;
}
