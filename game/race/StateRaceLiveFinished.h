#pragma once

#include "platform/engine/ModeState.h"

#include <vector>

class RaceLiveMode;
class StateRaceLiveSendGame;

// A finished run's pages: page 0 shows nothing for five seconds (the pause key skips it), the
// message pages of an online result follow, the last page is the result ("race_result_train" in
// training). Advancing past it leads to the start menu.
class StateRaceLiveFinished : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveFinished", base "ModeState"

    // How long page 0 stays (seconds).
    static constexpr double kFirstPageTime = 5.0;

    explicit StateRaceLiveFinished(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    int GetPage() const { return mPage; }
    int GetPageCount() const { return mPageCount; }
    double GetCountdown() const { return mCountdown; }
    StateRaceLiveSendGame* GetSendGameState() const { return mpSendGame; }
    // The dialogs the page shows (the state opened them).
    const std::vector<GuiDialog*>& GetDialogs() const { return mDialogs; }

    // The next page, or the start menu after the last.
    void Advance();

private:
    void ShowPage(int page);
    void CloseDialogs();
    void ShowTrainingResult();

    double mCountdown = 0.0;
    StateRaceLiveSendGame* mpSendGame = nullptr;
    int mPage = 0;
    int mPageCount = 1;
    std::vector<GuiDialog*> mDialogs;
};
