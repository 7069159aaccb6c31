#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

// Log levels: a message is written when the deciding category's threshold is at least its level.
enum LogLevel : int {
    LOG_ERROR = 0,
    LOG_WARNING = 1,
    LOG_INFO = 2,
    LOG_DEBUG = 3,
};

// A named log threshold of static lifetime. Constructing one appends it to the process-wide
// category list; it is never removed.
class LogCategory {
public:
    LogCategory(const char* name, int threshold);
    LogCategory(const LogCategory&) = delete;
    LogCategory& operator=(const LogCategory&) = delete;

    const String& GetName() const { return mName; }
    int GetThreshold() const { return mThreshold; }
    void SetThreshold(int threshold) { mThreshold = threshold; }
    // Position in the category list at construction.
    int GetIndex() const { return mIndex; }
    bool Allows(int level) const { return level <= mThreshold; }

    // Every category constructed so far, in construction order.
    static const TArray<LogCategory*>& GetAll();
    // The library's "default" category (threshold 2), which decides for the functions that name
    // no category.
    static LogCategory& Default();

private:
    String mName;
    int mThreshold;
    int mIndex;
};
