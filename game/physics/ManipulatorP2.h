#pragma once

class SystemP2;

// An actor the world runs inside its step: joints, the rag doll, the balance and skier
// controllers. The world owns every manipulator added to it.
class ManipulatorP2 {
public:
    ManipulatorP2() = default;
    ManipulatorP2(const ManipulatorP2&) = delete;
    ManipulatorP2& operator=(const ManipulatorP2&) = delete;
    virtual ~ManipulatorP2() = default;

    // Start of the step, after the listeners' OnPreStep.
    virtual void BeginStep() {}
    // Forces and controller work before the velocities are advanced.
    virtual void PrepareStep(SystemP2& world) = 0;
    // After the contacts are prepared.
    virtual void PrepareSolve(SystemP2& world) = 0;
    // One solver pass; pass counts from 0 within its phase, mask is 3, 1 or 15 by phase.
    virtual void SolvePass(SystemP2& world, int pass, int mask) { OnSolvePass(world, pass, mask); }
    virtual void OnSolvePass(SystemP2& /*world*/, int /*pass*/, int /*mask*/) {}
    // End of the step.
    virtual void EndStep() {}
    // True when every body it acts on is fixed or asleep.
    virtual bool AreBodiesResting() = 0;
    // True when it has work to do.
    virtual bool IsActive() = 0;

    bool mActive = false;
    // Position in the world's manipulator list and in its active list (-1: none).
    int mIndex = -1;
    int mActiveIndex = -1;
};
