#pragma once

#include "game/menu/StateMenuWithSkier.h"

// The track selection ("trackselection", with the advert HUD "ad_trackselection"): the
// configured tracks' buttons "track0" to "track4" (those whose scene is missing ghosted, never
// chosen), the weather ("weather0" to "weather2": weathers 3, 4 and 2), the skier preview, and
// "race", which starts the race of the menu's race kind on the chosen track and weather. Back to
// the play menu in an edition with online modes, else to the main menu; "player" to the player
// options.
class StateMenuTrackSelection : public StateMenuWithSkier {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuTrackSelection"
    static constexpr const char* kHud = "ad_trackselection";
    static constexpr int kTrackButtons = 5;

    using StateMenuWithSkier::StateMenuWithSkier;
    const Du3::Rtti& GetType() const override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

    // The weather of a weather button's number (0 to 2), and the button of a weather.
    static int WeatherOfButton(int button);
    static int ButtonOfWeather(int weather);

private:
    // True when the track index is configured and its track can be raced.
    static bool IsAvailable(int index);
    void SelectStoredTrack();
    void StartRace();
};
