#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Spatial.h"
#include "platform/render/ScreenImage.h"
#include "runtime/String.h"

#include <string>
#include <vector>

class GuiDialog;

// The picture shown while the menu or a race loads: the menu picture with a twelve-frame
// animation near its right edge (the scene FOLDER/NAME, frames "loading_ani_0_shape" to
// "loading_ani_11_shape"), and during a race's loading a hint from the string table that
// changes with every race. Game makes it once, on first use, and keeps it.
class LoadingScreen : public ScreenImage {
public:
    static constexpr int kFrameCount = 12;
    // The HUD of the hint and its text element.
    static constexpr const char* kHintHud = "loading_hint";
    // How each update paces the loading (milliseconds).
    static constexpr int kSleepMilliseconds = 1;

    // What an update sleeps with; tests count instead of sleeping.
    using Sleeper = void (*)(int milliseconds);
    static void SetSleeper(Sleeper sleeper);

    // The picture of the definition over the whole reference screen (the definition's size), the
    // animation scene loaded now through the system's file access (a scene that is missing or
    // has no frames leaves the picture alone), frameRate animation frames a second.
    LoadingScreen(const String& sceneFolder, const String& sceneName, Du3::SlicedFileImageDefinition* definition,
                  float frameRate);
    ~LoadingScreen() override;

    // Shows the animation frame of the application time (seconds), updates the picture, then
    // sleeps kSleepMilliseconds.
    void Update(double time) override;
    // Shows the next loading hint of the active profile in the HUD "loading_hint" (nothing
    // without an active profile); the profile remembers which one it was.
    void ShowHint();

    // The open hint HUD, null when none; the loading state that ends closes it and clears it.
    GuiDialog* GetHintHud() const { return mpHintHud; }
    void ClearHintHud() { mpHintHud = nullptr; }
    const std::wstring& GetHintText() const { return mHintText; }
    int GetFrameQuantity() const { return static_cast<int>(mFrames.size()); }
    // The frame shown now.
    int GetCurrentFrame() const { return mCurrentFrame; }

private:
    std::vector<Du3::Spatial*> mFrames;
    int mCurrentFrame = 0;
    float mFrameRate;
    std::wstring mHintText;
    GuiDialog* mpHintHud = nullptr;
};
