#pragma once

// A listener of the world's counted steps.
class InterfaceP2 {
public:
    // Before a counted step; time is the simulation time at its start (seconds).
    virtual void OnPreStep(double time) = 0;
    // After a counted step; time is the simulation time at its end (seconds).
    virtual void OnPostStep(double time) = 0;

protected:
    ~InterfaceP2() = default;
};
