/*
 * Keeps a tree of named counter nodes whose root pointer and frozen flag are process-wide globals,
 * and each node deletes its children. PhaseStatistics creates phase nodes on first use. Its Stop
 * checks the frozen flag only after clearing the running phase, so freezing halts the counting but
 * not the switching between phases.
 */
#include "runtime/Statistics.h"

#include <string>

namespace {
Statistics* gRoot = nullptr;
bool gFrozen = false;
} // namespace

Statistics::Statistics(const char* id) : mId(id), mChildren(1, 1), mCounters(1, 1) {}

Statistics::~Statistics()
{
    // Deleting a child runs its destructor, so the whole subtree below it goes too.
    for (Statistics* child : mChildren)
        delete child;
    if (gRoot == this)
        gRoot = nullptr;
}

Statistics* Statistics::AddChild(Statistics* child)
{
    mChildren.Append(child);
    return child;
}

Statistics* Statistics::FindChild(const String& id) const
{
    for (Statistics* child : mChildren) {
        if (child->GetId() == id)
            return child;
    }
    return nullptr;
}

// The search is linear by name. The reference points into the counter array and can move when a
// later call appends a new counter, so callers use it before asking for another.
Statistics::Counter& Statistics::GetCounter(const char* name)
{
    for (Counter& counter : mCounters) {
        if (counter.name == name)
            return counter;
    }
    mCounters.Append(Counter{String(name), 0});
    return mCounters[mCounters.GetQuantity() - 1];
}

void Statistics::Reset()
{
    for (Statistics* child : mChildren)
        child->Reset();
    for (Counter& counter : mCounters)
        counter.value = 0;
}

String Statistics::Generate() const
{
    std::string text = mId.Std();
    for (const Counter& counter : mCounters)
        text += "\n" + counter.name.Std() + "=" + std::to_string(counter.value);
    return String(std::move(text));
}

void Statistics::SetRoot(Statistics* root) { gRoot = root; }
Statistics* Statistics::GetRoot() { return gRoot; }
void Statistics::SetFrozen(bool frozen) { gFrozen = frozen; }
bool Statistics::IsFrozen() { return gFrozen; }

void PhaseStatistics::Start(const char* phaseName)
{
    // Stopping first charges the previous phase up to this moment, so two phases never overlap.
    Stop();
    Statistics* phase = FindChild(String(phaseName));
    if (!phase)
        phase = AddChild(new Statistics(phaseName));
    mRunning = phase;
    mStarted = std::chrono::steady_clock::now();
}

void PhaseStatistics::Stop()
{
    if (!mRunning)
        return;
    Statistics* phase = mRunning;
    mRunning = nullptr;
    if (IsFrozen())
        return;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - mStarted).count();
    phase->GetCounter("count").value += 1;
    phase->GetCounter("totalUs").value += micros;
    // Example: runs of 300 and 900 microseconds give count=2, totalUs=1200 and maxUs=900, since
    // maxUs is created at 0.
    Counter& longest = phase->GetCounter("maxUs");
    if (micros > longest.value)
        longest.value = micros;
}
