#pragma once

#include "game/app/Game.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/Mode.h"
#include "platform/engine/RunApplication.h"
#include "platform/image/PngWriter.h"
#include "platform/render/GlRenderer.h"
#include "platform/shell/PlatformShell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Sound goes to a loopback device in tests: the same on every machine, and measurable.
inline PlatformShell::Settings TestShellSettings()
{
    PlatformShell::Settings settings;
    settings.loopbackSound = true;
    return settings;
}

// A clock that stands still until the test moves it.
class TestClock : public FrameClock {
public:
    double GetTime() override { return mTime; }
    void Advance(double seconds) { mTime += seconds; }
    double mTime = 100.0;
};

// The game run in this process on the platform shell (headless here), frame by frame on a test
// clock. The command line is the program's arguments after "Game.exe".
class GameRun {
public:
    static constexpr double kFrame = 1.0 / 30.0;

    explicit GameRun(const std::string& arguments = "-edition 1 -language en",
                     const PlatformShell::Settings& settings = TestShellSettings())
        : mShell(settings), mRun(MakeGame(mGame), String("Game.exe " + arguments), mClock, &mShell)
    {
    }

    bool Start() { return mRun.Start(); }
    // One frame, dt seconds after the last; false once the game asked to shut down.
    bool Frame(double dt = kFrame)
    {
        mClock.Advance(dt);
        return mRun.Frame();
    }
    // Frames until the condition holds, at most limit; true when it held.
    bool FramesUntil(const std::function<bool()>& condition, int limit = 1000, double dt = kFrame)
    {
        for (int i = 0; i < limit && !condition(); ++i) {
            if (!Frame(dt))
                return condition();
        }
        return condition();
    }
    int Finish() { return mRun.Finish(); }

    Game& GetGame() const { return *mGame; }
    PlatformShell& GetShell() { return mShell; }
    KroSystem& GetSystem() { return mRun.GetSystem(); }
    TestClock& GetClock() { return mClock; }
    Mode* CurrentMode() const { return mGame->GetCurrentMode(); }

    // The last frame drawn, RGBA rows from the top.
    const std::vector<unsigned char>& ReadFrame()
    {
        mShell.GetGlRenderer()->ReadFrame(mFrame);
        return mFrame;
    }
    // The last frame as an RGB PNG, for a person to look at.
    bool SaveFrame(const std::string& path)
    {
        ReadFrame();
        std::vector<unsigned char> rgb(mFrame.size() / 4 * 3);
        for (size_t i = 0; i < mFrame.size() / 4; ++i)
            for (size_t c = 0; c < 3; ++c)
                rgb[i * 3 + c] = mFrame[i * 4 + c];
        GlRenderer& renderer = *mShell.GetGlRenderer();
        return WritePng(path.c_str(), renderer.GetWidth(), renderer.GetHeight(), 3, rgb.data());
    }

private:
    static std::unique_ptr<KroApplication> MakeGame(Game*& game)
    {
        auto made = std::make_unique<Game>();
        game = made.get();
        return made;
    }

    Game* mGame = nullptr;
    TestClock mClock;
    PlatformShell mShell;
    ApplicationRun mRun;
    std::vector<unsigned char> mFrame;
};
