/*
 * Implements the splash sequence's states and registers each type record under its parent, so type
 * checks see the hierarchy. Init hands over to Loading on its first update. Loading asks the mode
 * for the next image and switches to Fading, or shows the menu when none is left. Fading drives
 * the image's alpha from a clock that restarts on each activation, then returns to Loading once
 * the clock passes kShown.
 */
#include "game/menu/StateSplashMode.h"

#include "game/menu/SplashMode.h"
#include "platform/render/ScreenImage.h"

const Du3::Rtti StateSplashMode::TYPE("StateSplashMode", &ModeState::TYPE);
const Du3::Rtti StateSplashModeInit::TYPE("StateSplashModeInit", &StateSplashMode::TYPE);
const Du3::Rtti StateSplashModeLoading::TYPE("StateSplashModeLoading", &StateSplashMode::TYPE);
const Du3::Rtti StateSplashModeFading::TYPE("StateSplashModeFading", &StateSplashMode::TYPE);

StateSplashMode::StateSplashMode(SplashMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateSplashMode::GetType() const
{
    return TYPE;
}

SplashMode* StateSplashMode::GetMode() const
{
    return static_cast<SplashMode*>(mpMode);
}

void StateSplashMode::GoToState(ModeState* state)
{
    mpMode->SetState(state);
}

const Du3::Rtti& StateSplashModeInit::GetType() const
{
    return TYPE;
}

void StateSplashModeInit::Update(double)
{
    GoToState(GetMode()->GetLoadingState());
}

const Du3::Rtti& StateSplashModeLoading::GetType() const
{
    return TYPE;
}

void StateSplashModeLoading::Update(double)
{
    if (GetMode()->LoadNextImage())
        GoToState(GetMode()->GetFadingState());
    else
        GetMode()->ShowMenu();
}

const Du3::Rtti& StateSplashModeFading::GetType() const
{
    return TYPE;
}

void StateSplashModeFading::NotifyActivation(ModeState* previous)
{
    StateSplashMode::NotifyActivation(previous);
    mFirstFrame = true;
    mClock = 0;
}

void StateSplashModeFading::Update(double dt)
{
    if (mFirstFrame)
        mFirstFrame = false;
    else
        mClock += dt;
    const float c = static_cast<float>(mClock);
    float alpha = 1.0f;
    if (c < kFadedIn) {
        // This reduces to c / kFadedIn, a linear ramp: at c = 0.35 alpha is 1 - 0.35 / 0.7 = 0.5.
        alpha = 1.0f - (kFadedIn - c) / kFadedIn;
    } else if (c < kFadeOut) {
        alpha = 1.0f;
    } else if (c < kShown) {
        // The fade-out is divided by kFadedIn, which equals kShown - kFadeOut (0.7): at c = 2.65
        // alpha is 0.35 / 0.7 = 0.5, and it reaches 0 at 3.0.
        alpha = (kShown - c) / kFadedIn;
    } else {
        GoToState(GetMode()->GetLoadingState());
        return;
    }
    if (ScreenImage* image = GetMode()->GetImage())
        image->SetAlpha(alpha);
}
