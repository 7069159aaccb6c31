/*
 * Keeps one process-wide list of marks indexed by timer id, read from a replaceable seconds source
 * that defaults to the steady clock. Each read returns the time since that id's last mark and
 * re-marks it.
 */
#include "game/physics/StepClockP2.h"

#include <chrono>
#include <vector>

namespace {

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

StepClockP2::SecondsSource gSource = &SteadySeconds;

std::vector<double>& Marks()
{
    // A function-local static is built on first use, so timers created during other static
    // initialization still find the list.
    static std::vector<double> marks;
    return marks;
}

}  // namespace

unsigned StepClockP2::NewTimestampID()
{
    Marks().push_back(gSource());
    return static_cast<unsigned>(Marks().size() - 1);
}

double StepClockP2::GetTimestamp(unsigned id)
{
    std::vector<double>& marks = Marks();
    if (id >= marks.size())
        return 0.0;
    double now = gSource();
    double elapsed = now - marks[id];
    // Example: mark 10.0 and now 10.25 returns 0.25 and leaves the mark at 10.25.
    marks[id] = now;
    return elapsed;
}

void StepClockP2::SetSource(SecondsSource source)
{
    gSource = source ? source : &SteadySeconds;
}
