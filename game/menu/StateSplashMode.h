#pragma once

#include "platform/engine/ModeState.h"

class SplashMode;

// The states of the splash mode: Init goes to Loading, which loads the next picture and fades it
// (Fading) or, without one, hands over to the menu; Fading goes back to Loading after 3 seconds.
class StateSplashMode : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateSplashMode", base "ModeState"

    explicit StateSplashMode(SplashMode* mode);
    const Du3::Rtti& GetType() const override;

    // The owning splash mode.
    virtual SplashMode* GetMode() const;
    // The owning mode's SetState with the state.
    virtual void GoToState(ModeState* state);
};

class StateSplashModeInit : public StateSplashMode {
public:
    static const Du3::Rtti TYPE; // "StateSplashModeInit"
    using StateSplashMode::StateSplashMode;
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
};

class StateSplashModeLoading : public StateSplashMode {
public:
    static const Du3::Rtti TYPE; // "StateSplashModeLoading"
    using StateSplashMode::StateSplashMode;
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
};

// Fades the picture in over 0.7 s, holds it until 2.3 s and fades it out until 3.0 s. The frame
// time of the first frame is not counted: that frame may include the picture's loading.
class StateSplashModeFading : public StateSplashMode {
public:
    static const Du3::Rtti TYPE; // "StateSplashModeFading"
    static constexpr float kFadedIn = 0.7f;
    static constexpr float kFadeOut = 2.3f;
    static constexpr float kShown = 3.0f;

    using StateSplashMode::StateSplashMode;
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    void NotifyActivation(ModeState* previous) override;

    double GetClock() const { return mClock; }

private:
    double mClock = 0;
    bool mFirstFrame = true;
};
