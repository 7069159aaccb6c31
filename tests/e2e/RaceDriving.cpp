#include "tests/e2e/RaceDriving.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

// A key held down (accelerate for the run, a steer for a moment) and released whatever ends it.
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

// Where the player's marker was on the radar, in window pixels, and when.
struct MarkerSample {
    Clock::time_point at;
    double x = 0, y = 0;
};

// The player's marker on the radar (the map of the track at the window's left edge): its
// centre, weighted by how red each pixel is; none when fewer than 8 pixels show it (the radar
// closed). The marker is red shaded towards white or the map's blue (the blue at least the
// green); the gates' ticks and the finish bar are pure red (hardly any green or blue) and the
// nets of the picture behind the map orange (more green than blue).
std::optional<MarkerSample> RadarMarker(const Screenshot& shot, Clock::time_point at)
{
    const int width = std::min(shot.width, std::max(shot.width / 9, 1));
    const int height = shot.height * 6 / 10;
    double sumX = 0, sumY = 0, sumWeight = 0;
    int pixels = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = shot.At(x, y);
            const int r = p[0], g = p[1], b = p[2];
            if (r >= 0xe0 && g >= 0x40 && b >= g && b - g < 0x20 && r - g > 0x40) {
                sumX += (r - g) * x;
                sumY += (r - g) * y;
                sumWeight += r - g;
                ++pixels;
            }
        }
    }
    if (pixels < 8)
        return std::nullopt;
    return MarkerSample{at, sumX / sumWeight, sumY / sumWeight};
}

// Steers the skier by the radar until the run has finished (by the evidence) or the deadline:
// down the map along the straight line through the start, which stays on the demo track's piste
// from the start to the finish (its bends swing to either side of it), as a player would watch
// the map and correct. The skier's heading is read from the marker's track over about a third of
// a second; where it points away from the line, a short hold of "Left" (the map is seen from
// above with the start at the top: a skier running down it has its left at the map's right) or
// "Right" turns it back, the longer the further off. A steer goes on turning the skier for a
// while after its release and the piste swings the skier to and fro on its own, so the holds are
// short and the heading is read afresh after each one has taken hold; the key's timing, a few
// tens of milliseconds either way under load, is mended by the next correction. Counts the
// corrections; false (the test failed naming the step) when a key could not be pressed or released.
bool SteerByTheRadar(WindowHarness& harness, const RunEvidence& evidence, Clock::time_point deadline,
                     int& corrections)
{
    constexpr double kDegreesASecondOfHold = 150.0; // the turn a hold gives, until the next reading
    constexpr double kTolerance = 6.0;              // degrees off the wanted heading left alone
    constexpr double kLookAhead = 25.0;             // pixels of the map down to the point aimed at
    constexpr double kWidestAim = 20.0;             // degrees off the map's vertical at most
    constexpr auto kShortestHold = std::chrono::milliseconds(40);
    constexpr auto kLongestHold = std::chrono::milliseconds(120);
    constexpr auto kTakingHold = std::chrono::milliseconds(250);
    constexpr auto kReading = std::chrono::milliseconds(350);
    constexpr auto kShortestReading = std::chrono::milliseconds(250);
    const auto degrees = [](double radians) { return radians * 180.0 / 3.14159265358979323846; };

    std::vector<MarkerSample> track;
    std::optional<double> lineX;
    corrections = 0;
    Clock::time_point lastEvidence = Clock::now();
    while (Clock::now() < deadline) {
        if (Clock::now() - lastEvidence > std::chrono::milliseconds(500)) {
            lastEvidence = Clock::now();
            if (evidence.finished && evidence.finished())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const std::optional<MarkerSample> sample = RadarMarker(harness.Shoot(), Clock::now());
        if (!sample)
            continue;
        if (!lineX)
            lineX = sample->x;
        // A jump is the skier put back on the piste after a fall: its heading is read anew.
        if (!track.empty() && std::hypot(sample->x - track.back().x, sample->y - track.back().y) > 6.0)
            track.clear();
        track.push_back(*sample);
        const MarkerSample& last = track.back();
        track.erase(track.begin(), std::find_if(track.begin(), track.end(), [&](const MarkerSample& s) {
                        return last.at - s.at <= kReading;
                    }));
        const MarkerSample& first = track.front();
        if (last.at - first.at < kShortestReading)
            continue;
        const double seconds = std::chrono::duration<double>(last.at - first.at).count();
        const double vx = (last.x - first.x) / seconds, vy = (last.y - first.y) / seconds;
        // Standing at the start, pushing off or fallen: nothing to steer yet.
        if (vy < 2.0)
            continue;
        const double heading = degrees(std::atan2(vx, vy)); // towards the map's right positive
        const double wanted = std::clamp(degrees(std::atan2(*lineX - last.x, kLookAhead)), -kWidestAim, kWidestAim);
        const double error = wanted - heading;
        if (std::abs(error) < kTolerance)
            continue;
        const auto hold = std::clamp(std::chrono::milliseconds(static_cast<int>(
                                         std::abs(error) / kDegreesASecondOfHold * 1000)),
                                     kShortestHold, kLongestHold);
        HeldKey steer(harness, error > 0 ? "Left" : "Right");
        if (!steer.Press("steer"))
            return false;
        std::this_thread::sleep_for(hold);
        if (!steer.Release())
            return false;
        ++corrections;
        track.clear();
        std::this_thread::sleep_for(kTakingHold);
    }
    return true;
}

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
    if (evidence.steerByTheRadar) {
        int corrections = 0;
        if (!SteerByTheRadar(harness, evidence, Clock::now() + evidence.toFinish, corrections))
            return false;
        std::printf("steered by the radar: %d corrections\n", corrections);
    }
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
