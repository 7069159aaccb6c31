/*
 * Each Printf allocates one piece that the writer owns until it is destroyed; Get measures all
 * pieces and then joins them.
 */
#include "runtime/StringWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

StringWriter::~StringWriter()
{
    for (char* piece : mPieces)
        delete[] piece;
}

void StringWriter::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring call consumes the copy, which leaves args unread for the real write.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A format error stores an empty piece instead of failing.
    if (length < 0)
        length = 0;
    char* piece = new char[static_cast<size_t>(length) + 1];
    piece[0] = '\0';
    std::vsnprintf(piece, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    mPieces.Append(piece);
}

String StringWriter::Get() const
{
    size_t total = 0;
    for (const char* piece : mPieces)
        total += std::strlen(piece);
    std::string joined;
    joined.reserve(total);
    for (const char* piece : mPieces)
        joined += piece;
    return String(std::move(joined));
}
