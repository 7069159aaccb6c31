#pragma once

#include "game/menu/StateMenuMode.h"

// The tournament start (the box "networkbox"): asks the game server for the tournaments
// ("starttournamentmode") and announces the first one that is open and not locked for this
// player; "okay" starts its race. Without such a tournament the network box shows the server's
// status and the first tournament's name.
class StateMenuStartTournament : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuStartTournament"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

    // The race "okay" starts: the announced tournament's track, weather and id. The id is false
    // when no tournament was announced or its id is not a decimal number.
    int GetTrackId() const { return mTrackId; }
    int GetWeather() const { return mWeather; }
    int GetTournamentId() const { return mTournamentId; }
    bool HasTournament() const { return mHasTournament; }

private:
    void StartRace();

    int mTrackId = 0;
    int mWeather = 0;
    int mTournamentId = 0;
    bool mHasTournament = false;
};
