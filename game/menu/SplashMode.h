#pragma once

#include "game/menu/StateSplashMode.h"
#include "platform/engine/Mode.h"

#include <memory>

class ScreenImage;

// The first mode the game shows: the edition's splash pictures ("splash1", "splash2", ... among
// its texture replacements, numbered from 1; a gap ends them) fade in and out one after the
// other, then the menu mode takes over. Any key goes to the menu at once.
class SplashMode : public Mode {
public:
    SplashMode();
    ~SplashMode() override;

    void Draw() override;
    // Any key, pressed or released, on any device: the menu mode.
    bool HandleEvent(const Event& event) override;
    // Starts again with the first picture.
    void NotifyActivation() override;
    // Drops the picture shown.
    void NotifyDeactivation() override;

    // Replaces the picture by the next one, fully transparent and loaded completely; false when
    // the edition has no further picture (then none is shown).
    bool LoadNextImage();
    // Hands over to Game's menu mode.
    void ShowMenu();

    ScreenImage* GetImage() const { return mpImage.get(); }
    int GetImageCount() const { return mImageCount; }
    StateSplashModeInit* GetInitState() { return &mInit; }
    StateSplashModeLoading* GetLoadingState() { return &mLoading; }
    StateSplashModeFading* GetFadingState() { return &mFading; }

private:
    StateSplashModeInit mInit{this};
    StateSplashModeLoading mLoading{this};
    StateSplashModeFading mFading{this};
    std::unique_ptr<ScreenImage> mpImage;
    int mImageCount = 0;
};
