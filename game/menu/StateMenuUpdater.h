#pragma once

#include "game/menu/StateMenuMode.h"

#include <memory>

class UpdateQuery;

// The update check before an online race or the account data (the box "networkbox", then
// "updater_error"): it runs the updater's check mode through the engine's update query and polls
// it each frame. Up to date, the found version hash is what the session sends from then on, and
// the state moves on: to the account data when asked for from the player options, else to the
// race start of the chosen kind for a registered profile and to the login for one that is not.
// A failed check offers the updater itself ("update") or the way back ("cancel").
//
// The result of the last check outlives the state: once the client was found up to date, the
// play menu and the player options skip the check for the rest of the run, and the query is not
// started again.
class StateMenuUpdater : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuUpdater"
    // The updater's check mode, as the update query is given it (the trailing blank included).
    static constexpr const char* kCheckCommandLine = "updater.exe -check ";
    // The updater program, in the installation.
    static constexpr const char* kUpdaterProgram = "updater.exe";
    // How long each poll of a pending check sleeps.
    static constexpr int kPollSleepMilliseconds = 100;

    // What a poll of a pending check sleeps with; tests count instead of sleeping.
    using Sleeper = void (*)(int milliseconds);
    static void SetSleeper(Sleeper sleeper);

    explicit StateMenuUpdater(MenuMode* mode);
    ~StateMenuUpdater() override;
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

    // The state of the last check (an UpdateQuery state; 0 while none has ended).
    int GetLastCheck() const { return mLastCheck; }
    void SetLastCheck(int state) { mLastCheck = state; }
    // The running or finished query; null when there is none.
    UpdateQuery* GetQuery() const { return mspQuery.get(); }
    bool IsDone() const { return mDone; }

private:
    // Where an up-to-date check leads.
    void MoveOn();
    // Starts "updater.exe" on an update of the installation, followed by this game, and shuts
    // the game down; when it cannot be started, the game goes on.
    void StartUpdater();
    void DropQuery();

    std::shared_ptr<UpdateQuery> mspQuery;
    bool mDone = false;
    int mLastCheck = 0;
    // The state the check was entered from: "cancel" returns there, and it decides where an
    // up-to-date check leads.
    ModeState* mpPrevious = nullptr;
};
