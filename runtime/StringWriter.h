#pragma once

#include "runtime/Log.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

// Collects text piece by piece: each Printf formats one separately allocated piece, Get joins them.
class StringWriter {
public:
    StringWriter() : mPieces(1, 1) {}
    ~StringWriter();
    StringWriter(const StringWriter&) = delete;
    StringWriter& operator=(const StringWriter&) = delete;

    // Formats one piece with the printf rules and appends it.
    void Printf(const char* format, ...) SKIRACE_PRINTF(2, 3);
    // All pieces joined in order.
    String Get() const;
    int GetPieceCount() const { return mPieces.GetQuantity(); }

private:
    TArray<char*> mPieces;
};
