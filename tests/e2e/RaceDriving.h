#pragma once

// A player's run in a race window: accelerate held from the start, a tap of left and of right on
// the way (and, where asked, steering by the radar after them), until the run has finished. What
// the window must show for it: a race shows when the 3D picture differs from the start menu's and
// changes between two shots, and the race clock changes between shots a second apart; a tap is
// held until the game has drawn two frames since its press (the race reads its keys once a frame,
// so a shorter press could fall between two reads).
#include "tests/e2e/OffscreenGame.h"
#include "tests/support/WindowHarness.h"

#include <chrono>
#include <functional>
#include <string>

namespace e2e {

// Where a race is read in the window.
struct RaceRegions {
    // The 3D picture clear of the HUD panels at the window's edges (radar at the left, speed at the
    // right, the player's panel at the bottom).
    PixelRect scene;
    // The race clock on the player's panel.
    PixelRect clock;
};

// The regions at the reference's size, the clock from the player's panel as the race opens it in
// the reference's GUI. False when the GUI has no such panel.
bool RaceRegionsOf(const OffscreenGame& reference, int width, int height, RaceRegions& regions);

// Whether more than a few pixels of the region differ by more than a few levels between the shots
// (shots of another size always differ).
bool Differs(const Screenshot& a, const Screenshot& b, const PixelRect& region);

// The check of a race on the screen: the scene region differs from the start menu's shot, and a
// shot at least a second after the first such one differs from it in the scene and in the clock.
WindowHarness::Check ShowsARace(const Screenshot& startMenu, const RaceRegions& regions);

// Presses the X key (xdotool's name), holds it until the scene has changed twice, releases it.
bool HoldForTwoFrames(WindowHarness& harness, const std::string& step, const std::string& key,
                      const RaceRegions& regions, std::chrono::seconds timeout);

// What a run needs besides the window: the evidence that the run has finished (the stored run in
// the profile, the server's "sendgame"...; the clock alone cannot tell, it stands still while a
// split time shows too), how long the race may take to show after the start, and the run to
// finish.
struct RunEvidence {
    std::function<bool()> finished;
    std::chrono::seconds toShow = std::chrono::seconds(120);
    std::chrono::seconds toFinish = std::chrono::seconds(120);
    // After the taps, the skier steered by the radar down the map along the line through the
    // start (the long demo track, where a run on accelerate alone runs off the piste at each bend
    // and falls eight times).
    bool steerByTheRadar = false;
};

// The run from the race's Starting state (the start menu's "race" just clicked; startMenu the
// shot of the start menu): "Up" held, the race seen, "Left" and then "Right" held for two frames
// each with a second of the clock between them, steered by the radar where the evidence asks,
// until the run has finished by the evidence and the clock has stood still for a second after
// that (the finish time; that shot is kept). "Up" is released again in any case. False (the test
// failed naming the step) when one of these did not happen in time.
bool DriveRunToTheFinish(WindowHarness& harness, const Screenshot& startMenu, const RaceRegions& regions,
                         const RunEvidence& evidence);

} // namespace e2e
