#pragma once

// What the header block at the start of an answer says.
struct HTTPHeaderInfo {
    // The empty line was reached inside the bytes given.
    bool complete = false;
    // Bytes up to and including the empty line; 0 while incomplete.
    int headerLength = 0;
    // From the status line, 0 when none was found.
    int statusCode = 0;
    // From "Content-Length: ", -1 when none was found.
    int contentLength = -1;
    // False when a Content-Length line does not hold a number from 0 to the largest int.
    bool valid = true;
};

// Reads the header block of an answer from its first size bytes (never past them): lines end
// at "\r" and the next starts two bytes later; the line that starts with "\r" is the empty one.
HTTPHeaderInfo ParseHTTPHeaders(const char* text, int size);

// Where the body of a received answer lies.
struct HTTPBody {
    // The body, null when the answer gives none.
    const char* body = nullptr;
    // Bytes of the body.
    int length = 0;
    // The body is shorter than its Content-Length, or the answer is empty.
    bool failed = false;
};

// Splits an answer of size bytes (with a terminating zero after them) at its first empty line,
// ending the header text with a zero at the line's second "\r"; contentLength is what the
// header said (-1 for nothing). A longer body is cut at contentLength with a zero; without an
// empty line the whole answer is the body.
HTTPBody SplitHTTPAnswer(char* answer, int size, int contentLength);
