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
    // Rows of the online result ("rank0" ... "time9").
    static constexpr int kResultRows = 10;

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
    // An online result's message page: "ad_velko_win" first when the result has a code, then the
    // server's messages, in "messagebox".
    void ShowMessagePage(int page);
    // "race_result": the ranking in rows 0 to 9, an empty row where the ranks jump.
    void ShowOnlineResult();

    double mCountdown = 0.0;
    StateRaceLiveSendGame* mpSendGame = nullptr;
    int mPage = 0;
    int mPageCount = 1;
    std::vector<GuiDialog*> mDialogs;
};
