#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

#include <chrono>
#include <cstdint>

// A node of the process-wide statistics tree: an id, owned child nodes in order, and counters.
// The root is whatever a caller sets with SetRoot; the tree does not own it. A node that is the
// root clears the root when it is destroyed.
class Statistics {
public:
    struct Counter {
        String name;
        int64_t value = 0;
    };

    explicit Statistics(const char* id);
    virtual ~Statistics();
    Statistics(const Statistics&) = delete;
    Statistics& operator=(const Statistics&) = delete;

    const String& GetId() const { return mId; }
    // Takes ownership of child and appends it.
    Statistics* AddChild(Statistics* child);
    int GetChildCount() const { return mChildren.GetQuantity(); }
    Statistics* GetChild(int i) const { return mChildren.IsEmpty() ? nullptr : mChildren[i]; }
    // The first child whose id equals id exactly, or null.
    Statistics* FindChild(const String& id) const;

    // The counter of that name, created at 0 on first use.
    Counter& GetCounter(const char* name);
    int GetCounterCount() const { return mCounters.GetQuantity(); }
    // Sets the counters of this node and of all nodes below to 0 (children first).
    void Reset();

    // The node's text: its id and one line per counter, "name=value".
    virtual String Generate() const;

    static void SetRoot(Statistics* root);
    static Statistics* GetRoot();
    // While frozen, the collectors stop counting.
    static void SetFrozen(bool frozen);
    static bool IsFrozen();

private:
    String mId;
    TArray<Statistics*> mChildren;
    TArray<Counter> mCounters;
};

// Times named phases: each phase is a child node counting its runs and their total and longest
// duration in microseconds. Timing only; nothing here feeds a computation.
class PhaseStatistics : public Statistics {
public:
    explicit PhaseStatistics(const char* id) : Statistics(id) {}
    // Starts timing the phase name (ending the running phase first).
    void Start(const char* phaseName);
    // Ends the running phase, if any.
    void Stop();

private:
    Statistics* mRunning = nullptr;
    std::chrono::steady_clock::time_point mStarted;
};
