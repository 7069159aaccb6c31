#pragma once

class SystemP2;

// The collision stages of the world's step.

// Fills the world's contacts for every colliding body at the trial poses.
void DetectCollisions(SystemP2& world);
// Orders the contacts deepest first; contacts of equal depth keep their generation order.
void SortContacts(SystemP2& world);
// Lever arms and effective masses at the restored start-of-step poses.
void PrepareContacts(SystemP2& world);

enum class SolveModeP2 {
    // First phase: restitution and sliding friction.
    BOUNCE,
    // Third phase: no restitution; sticking friction.
    REST,
};
// One pass of impulses over all contacts, deepest first.
void SolveContacts(SystemP2& world, SolveModeP2 mode);
