#pragma once

#include "runtime/Logger.h"

// Writes the log's records to standard error as UTF-8 text lines ("category: text", or the text
// alone for the default category), without the time stamp: a program run from a terminal or a
// test shows its errors where they are read.
class ConsoleLogger : public Logger {
public:
    void Write(const wchar_t* line) override;
};
