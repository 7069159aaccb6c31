#pragma once

#include "platform/engine/ModeState.h"

class RaceLiveMode;

// The paused run: the dialog "race_paused" with the song, the buttons to resume, restart, replay
// or leave (the last three give the run up) and to change the song; the online time stands.
class StateRaceLivePaused : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLivePaused", base "ModeState"

    explicit StateRaceLivePaused(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    // The release of the pause key resumes the run.
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    GuiDialog* GetDialog() const { return mpDialog; }
    int GetOnlineDeadline() const { return mOnlineDeadline; }

private:
    // Stores (training) or counts (online) the run the player leaves.
    void GiveUpRun();
    void ShowSong();

    int mOnlineDeadline = 0;
};
