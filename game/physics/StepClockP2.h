#pragma once

// The timestamps that time the physics step for its debug log line. They stand in for the
// engine's KroSystem::NewTimestampID and KroSystem::GetTimestamp until the engine shell provides
// them; only the log line reads them, never the simulation.
class StepClockP2 {
public:
    // A new timer id; the timer starts now.
    static unsigned NewTimestampID();
    // Seconds since the previous call with this id (or since it was created); restarts the timer.
    // An unknown id answers 0.
    static double GetTimestamp(unsigned id);

    // The backend: a source of monotonic seconds. Null restores the default (the steady clock).
    using SecondsSource = double (*)();
    static void SetSource(SecondsSource source);
};
