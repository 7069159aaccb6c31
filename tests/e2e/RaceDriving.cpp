#include "tests/e2e/RaceDriving.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A pixel differs when a channel differs by more than this; a region when more pixels than this
// differ (the clock's last digit alone changes a few hundred).
constexpr int kLevels = 16;
constexpr int kPixels = 20;

// The race opens the player's panel at the bottom right (OpenHUD's placement 2, 2); its two
// layouts put the clock at nearly the same place, the changing digits at the right in both.
constexpr int kPanelHorizontal = 2;
constexpr int kPanelVertical = 2;

// A shot and when it was taken.
struct TimedShot {
    Screenshot shot;
    Clock::time_point at;
};

// Holds until a shot at least a second after the kept one differs from it in the clock (and in
// the scene, when asked), keeping the last shot for the next wait.
WindowHarness::Check ClockRunsFor(const RaceRegions& regions, bool sceneToo, std::shared_ptr<TimedShot> kept)
{
    return [regions, sceneToo, kept](const Screenshot& shot) {
        const Clock::time_point now = Clock::now();
        if (kept->shot.Empty()) {
            *kept = {shot, now};
            return false;
        }
        if (now - kept->at < std::chrono::seconds(1))
            return false;
        const bool runs = Differs(kept->shot, shot, regions.clock) && (!sceneToo || Differs(kept->shot, shot, regions.scene));
        *kept = {shot, now};
        return runs;
    };
}

// "Up" held for the run and released whatever ends it.
class HeldKey {
public:
    HeldKey(WindowHarness& harness, std::string key) : mHarness(harness), mKey(std::move(key)) {}
    ~HeldKey() { Release(); }
    bool Press(const std::string& step) { return mHeld = mHarness.KeyDown(step, mKey); }
    bool Release()
    {
        if (!mHeld)
            return true;
        mHeld = false;
        return mHarness.KeyUp("release " + mKey, mKey);
    }

private:
    WindowHarness& mHarness;
    std::string mKey;
    bool mHeld = false;
};

} // namespace

bool RaceRegionsOf(const OffscreenGame& reference, int width, int height, RaceRegions& regions)
{
    // Between the radar (the left tenth) and the speed panel (the right fifth), above the
    // player's panel (the bottom tenth).
    regions.scene = {width / 8, 0, width * 3 / 4 - width / 8, height * 9 / 10};
    return reference.HudElementRect("PlayerName", "time", kPanelHorizontal, kPanelVertical, regions.clock);
}

bool Differs(const Screenshot& a, const Screenshot& b, const PixelRect& region)
{
    if (a.width != b.width || a.height != b.height || a.Empty() || b.Empty())
        return true;
    int differing = 0;
    for (int y = std::max(region.y, 0); y < std::min(region.y + region.height, a.height); ++y) {
        for (int x = std::max(region.x, 0); x < std::min(region.x + region.width, a.width); ++x) {
            const unsigned char* p = a.At(x, y);
            const unsigned char* q = b.At(x, y);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(p[c]) - int(q[c])) > kLevels) {
                    if (++differing > kPixels)
                        return true;
                    break;
                }
            }
        }
    }
    return false;
}

WindowHarness::Check ShowsARace(const Screenshot& startMenu, const RaceRegions& regions)
{
    auto first = std::make_shared<TimedShot>();
    WindowHarness::Check runs = ClockRunsFor(regions, true, first);
    return [startMenu, regions, first, runs](const Screenshot& shot) {
        // Until the start menu has gone, no shot counts.
        if (first->shot.Empty() && !Differs(startMenu, shot, regions.scene))
            return false;
        return runs(shot);
    };
}

bool HoldForTwoFrames(WindowHarness& harness, const std::string& step, const std::string& key,
                      const RaceRegions& regions, std::chrono::seconds timeout)
{
    if (!harness.KeyDown(step, key))
        return false;
    // The first shot is taken after the press: two changes after it mean a whole frame was made
    // after the press had reached the game.
    auto last = std::make_shared<Screenshot>();
    auto changes = std::make_shared<int>(0);
    const bool held = harness.WaitForScreen(step, [regions, last, changes](const Screenshot& shot) {
        if (!last->Empty() && Differs(*last, shot, regions.scene))
            ++*changes;
        *last = shot;
        return *changes >= 2;
    }, timeout);
    return harness.KeyUp(step, key) && held;
}

bool DriveRunToTheFinish(WindowHarness& harness, const Screenshot& startMenu, const RaceRegions& regions,
                         const RunEvidence& evidence)
{
    HeldKey accelerate(harness, "Up");
    if (!accelerate.Press("accelerate"))
        return false;
    if (!harness.WaitForScreen("racing", ShowsARace(startMenu, regions), evidence.toShow))
        return false;
    if (!HoldForTwoFrames(harness, "left held", "Left", regions, evidence.toFinish))
        return false;
    auto kept = std::make_shared<TimedShot>();
    if (!harness.WaitForScreen("a second later", ClockRunsFor(regions, false, kept), evidence.toFinish))
        return false;
    if (!HoldForTwoFrames(harness, "right held", "Right", regions, evidence.toFinish))
        return false;
    // The run's own evidence first (the clock cannot tell: it also stands still while a split
    // time shows), then the clock standing still for a second after it: the finish time.
    auto ended = std::make_shared<bool>(false);
    auto still = std::make_shared<TimedShot>();
    const std::function<bool()> finished = evidence.finished;
    const bool done = harness.WaitForScreen("finish", [regions, ended, still, finished](const Screenshot& shot) {
        const Clock::time_point now = Clock::now();
        if (!*ended) {
            *ended = !finished || finished();
            *still = {shot, now};
            return false;
        }
        if (Differs(still->shot, shot, regions.clock)) {
            *still = {shot, now};
            return false;
        }
        return now - still->at >= std::chrono::seconds(1);
    }, evidence.toFinish);
    return accelerate.Release() && done;
}

} // namespace e2e
