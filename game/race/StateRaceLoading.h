#pragma once

#include "platform/engine/StateLoading.h"

class RaceMode;

// Loads a race's track: the scene with its "_bsp" and "_cam" files, the sky, the ecosystem
// models and the skier's files, then has the race build its scene and enter its first state.
// A track that cannot be raced ("track %s can not be raced") returns to the menu instead.
// While it is current the race draws the loading screen with a hint.
class StateRaceLoading : public StateLoading {
public:
    static const Du3::Rtti TYPE; // "StateRaceLoading", base "StateLoading"

    explicit StateRaceLoading(RaceMode* mode);
    const Du3::Rtti& GetType() const override;
    // The engine's loading update, then the loading screen's animation.
    void Update(double dt) override;
    // Shows the next loading hint.
    void NotifyActivation(ModeState* previous) override;
    // Closes the hint.
    void NotifyDeactivation(ModeState* next) override;
    bool AddLoaders() override;
    // The skier template, then the race's scene.
    bool NotifyLoaded() override;
    void NotifyLoadingFinished() override;

    virtual RaceMode* GetMode() const;
    // Whether the last loading built a scene that can be raced.
    bool IsRaceable() const { return mRaceable; }

private:
    bool mRaceable = false;
};
