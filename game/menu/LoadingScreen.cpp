/*
 * Shows the loading picture with its frame animation, and the race hints. The constructor loads
 * the animation scene, hides every frame it finds and attaches the scene under the picture's node.
 * Each Update shows only the frame for the given time, then sleeps through a replaceable sleeper.
 * ShowHint steps through the string table's hint keys and stores the one shown in the active
 * profile.
 */
#include "game/menu/LoadingScreen.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StreamLoader.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/gui/GuiText.h"
#include "platform/utility/Utf16Conversion.h"
#include "runtime/Log.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

void SleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LoadingScreen::Sleeper gSleeper = &SleepMilliseconds;

// A hint number becomes its string key by appending the decimal number: 3 gives "hint3".
String HintKey(long long number)
{
    return String("hint") + String(std::to_string(number));
}

}

void LoadingScreen::SetSleeper(Sleeper sleeper)
{
    // A null sleeper restores the real sleep.
    gSleeper = sleeper ? sleeper : &SleepMilliseconds;
}

LoadingScreen::LoadingScreen(const String& sceneFolder, const String& sceneName,
                             Du3::SlicedFileImageDefinition* definition, float frameRate)
    : ScreenImage(definition, 0, 0, float(definition ? definition->GetWidth() : 1),
                  float(definition ? definition->GetHeight() : 1), float(definition ? definition->GetWidth() : 1),
                  float(definition ? definition->GetHeight() : 1), 256),
      mFrameRate(frameRate)
{
    StreamLoader loader;
    loader.Load(sceneFolder + "/" + sceneName, KroSystem::GetFileIO(), nullptr);
    if (loader.LoadingFinished() && !loader.GetObjects().empty()) {
        if (auto* scene = Du3::DynamicCast<Du3::Spatial>(loader.GetObjects().front().Get())) {
            auto* depth = new Du3::ZBufferState;
            depth->Enabled = false;
            depth->Writable = false;
            scene->SetGlobalState(depth);
            scene->SetLocalScale(0.06f);
            scene->SetLocalTranslate(Vector3(0.905f, 0.87f, 0.0f));
            for (int i = 0; i < kFrameCount; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "loading_ani_%d_shape", i);
                // A frame name the scene lacks, or an object that is not a Spatial, is skipped, so
                // mFrames can hold fewer than twelve frames. Every kept frame starts hidden.
                if (auto* frame = Du3::DynamicCast<Du3::Spatial>(scene->GetObjectByName(name))) {
                    frame->SetCulled(true);
                    mFrames.push_back(frame);
                }
            }
            GetNode()->AttachChild(scene);
        }
    }
    // Shows the frame for time 1 s at once, and so also sleeps once.
    Update(1.0);
}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::Update(double time)
{
    if (!mFrames.empty()) {
        // The previous frame is hidden before the new one is shown, so at most one kept frame is
        // visible.
        mFrames[size_t(mCurrentFrame)]->SetCulled(true);
        const double step = std::trunc(time * double(mFrameRate));
        const long long count = static_cast<long long>(mFrames.size());
        // A time that is not finite or far beyond any run shows the first frame.
        long long index = std::isfinite(step) && std::fabs(step) < 1e15 ? static_cast<long long>(step) % count : 0;
        // The C++ remainder keeps the sign of the dividend. At 10 frames a second, time -0.35
        // gives step -3 and index -3 + 12 = 9, while time 2.37 gives 23 % 12 = 11.
        if (index < 0)
            index += count;
        mCurrentFrame = static_cast<int>(index);
        mFrames[size_t(mCurrentFrame)]->SetCulled(false);
    }
    ScreenImage::Update(time);
    gSleeper(kSleepMilliseconds);
}

void LoadingScreen::ShowHint()
{
    Game* game = Game::Get();
    GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
    GameGui* gui = game ? game->GetGui() : nullptr;
    if (!profile || !gui)
        return;
    // The stored number comes from the profile file: counted in 64 bits, so that the largest int
    // simply names no hint and wraps to hint 0.
    long long number = static_cast<long long>(profile->GetHint()) + 1;
    // A missing key also wraps to the start: with stored hint 4 and no "hint5", hint 0 is shown
    // and 0 is stored.
    if (number > INT_MAX || !gui->GetText(mHintText, HintKey(number))) {
        gui->GetText(mHintText, HintKey(0));
        number = 0;
    }
    profile->SetHint(static_cast<int>(number));
    String narrow;
    Utf16ToUtf8(narrow, mHintText);
    LogDebug("Hint: %s", narrow.c_str());
    gui->SetString("loading_hint_hint", std::wstring());
    mpHintHud = gui->OpenHUD(kHintHud, 0, 1, 2, 0.05f);
    if (mpHintHud) {
        std::wstring text;
        // Reads the text again for the number just stored, which is the same text as in mHintText.
        gui->GetText(text, HintKey(profile->GetHint()));
        mpHintHud->SetText("hint", text, GuiText::TYPE);
    }
}
