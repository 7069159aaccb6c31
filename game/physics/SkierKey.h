#pragma once

// The skier's recorded inputs: the key numbers of a run's key-event recording.
enum SkierKey : int {
    SKIER_KEY_LEFT = 0,
    SKIER_KEY_RIGHT = 1,
    SKIER_KEY_ACCELERATE = 2,
    SKIER_KEY_BRAKE = 3,
    SKIER_KEY_JUMP = 4,
    SKIER_KEY_CARVE = 5,
    SKIER_KEY_COUNT = 6,
};
