#pragma once

#include "game/app/GhostEntry.h"
#include "game/physics/RaceData.h"
#include "game/race/RaceMode.h"
#include "platform/foundation/object/Pointer.h"
#include "runtime/String.h"

#include <limits>
#include <memory>
#include <string>

class AdStatistics;
class GuiDialog;
class StateRaceLiveDisqualified;
class StateRaceLiveFinished;
class StateRaceLiveFriend;
class StateRaceLiveGetReplay;
class StateRaceLiveNewGame;
class StateRaceLivePaused;
class StateRaceLiveRacing;
class StateRaceLiveReplay;
class StateRaceLiveSendGame;
class StateRaceLiveStarting;
class StateRaceLiveStartMenu;

// The race of the player's own run: training (race kind 0), qualifying (1) or tournament (2).
// Its eleven states carry the race from the start menu through the server requests, the start,
// the run, the pause, the result and the replay; the mode keeps what they share: the ghost run,
// the game credit with its deadline, the player's key bindings and their last polled states, the
// player's and the ghost's skiers, the online-time HUD and the advertising statistics, and the
// small operations they call (the best training run, the training ghost, the race statistics).
//
// The virtual operations are in the order of the race mode's slots, the three of its own last.
class RaceLiveMode : public RaceMode {
public:
    // The key bindings and key states, in the order of the profile's bindings.
    enum Control {
        CONTROL_ACCELERATE = 0,
        CONTROL_BRAKE,
        CONTROL_LEFT,
        CONTROL_RIGHT,
        CONTROL_JUMP,
        CONTROL_CAMERA,
        CONTROL_CARVE,
        CONTROL_COUNT
    };
    // The credit time (seconds) a new start needs left.
    static constexpr double kRestartCreditTime = 660.0;

    RaceLiveMode();
    // Deletes the states and the ad statistics, releases the ghost.
    ~RaceLiveMode() override;

    // The race's frame, then the ad statistics for the view camera at the race time.
    void Update(double dt) override;
    // With the developer switch a key event goes to the player skier's debug keys, and the
    // release of F3 / F4 views the player skier through its own / replay camera, F5 beams it to
    // its next checkpoint (all only when there is a player skier); then the race's handling.
    bool HandleEvent(const Event& event) override;
    // The race's scene, then the ad statistics over it with the configured ad rectangles.
    bool InitScene() override;
    // Closes the menu adverts and sets the start menu.
    void EnterStartState() override;
    Avatar* CreateReplaySkier(RaceData* raceData, bool invisible) override;
    // Forgets the player and the ghost skiers, then removes every skier.
    void RemoveAllSkiers() override;
    // A new engine timestamp id, then every skier's run starts.
    void StartPhysics() override;
    // The race HUD, then the online-time HUD: open for race kinds 1 and 2 in every layout but 0,
    // 1 and 4, closed otherwise.
    void SetHudLayout(int layout, bool withGhost) override;

    // A racing skier of the player data with the race's kind and credit; it becomes the player
    // skier (null when none could be made).
    virtual Avatar* CreatePlayerSkier(PlayerData* playerData);
    // Polls the seven bound keys: each change goes to the player skier (the camera key cycles the
    // viewed skier's camera and stores it in the profile); true when any key changed. False at
    // once without a player skier. A steering key released before a step has run since its press
    // stays pressed until one has: a tap acts for at least one step, and the recording holds
    // exactly what the steps saw.
    virtual bool PollControls();
    // Every key counts as released for the next poll.
    virtual void ResetControls();

    // Leaves the state and the race's dialogs; the online-time HUD is forgotten with them.
    void NotifyDeactivation() override;

    // Prepares a race: no credit, an expired deadline, no ghost, the profile's key bindings,
    // all keys released; then the race mode's OpenRace, whose answer it gives.
    bool OpenRace(int tournamentId, int trackId, int weather, int raceKind);
    // The run becomes the ghost when it is of this race's track and race kind; another is refused
    // (logged) and the ghost held stays. Null drops the ghost.
    void SetGhost(RaceData* run);
    // The credit of the game the server handed out, valid for seconds of application time.
    void SetCredit(double seconds, int credit);
    // Whether more than seconds of the credit's time are left.
    bool HasCreditTime(double seconds) const;
    // Keeps the player skier's run as the profile's best training run of the track and weather
    // when it passed more checkpoints, or as many in a shorter time, or nothing usable is stored;
    // then the profile file is saved.
    void StoreTrainingRun();
    // The stored training run of the ghost's source profile (the player's own with "mine", else
    // the ghost profile) becomes the ghost; none, or a text that does not decode (logged), drops it.
    void LoadTrainingGhost();
    // An online run into the active profile's pending statistics; nothing for training.
    void AddRaceStatistics(RaceData* run);

    int GetCredit() const { return mCredit; }
    double GetDeadline() const { return mDeadline; }
    RaceData* GetGhost() const { return mspGhost; }
    Avatar* GetPlayerSkier() const { return mpPlayerSkier; }
    Avatar* GetGhostSkier() const { return mpGhostSkier; }
    void SetGhostSkier(Avatar* skier) { mpGhostSkier = skier; }
    GuiDialog* GetOnlineTimeHud() const { return mpOnlineTimeHud; }
    int GetTournamentId() const { return mTournamentId; }
    AdStatistics* GetAdStatistics() const { return mpAdStatistics.get(); }
    int GetKeyBinding(int control) const { return mKeyBindings[control]; }
    unsigned char GetKeyState(int control) const { return mKeyStates[control]; }
    // The developer keys' timestamp id that StartPhysics took last (0 before).
    int GetTimestampId() const { return mTimestampId; }

    StateRaceLiveStartMenu* GetStartMenuState() const { return mpStartMenuState.get(); }
    StateRaceLiveFriend* GetFriendState() const { return mpFriendState.get(); }
    StateRaceLiveNewGame* GetNewGameState() const { return mpNewGameState.get(); }
    StateRaceLiveStarting* GetStartingState() const { return mpStartingState.get(); }
    StateRaceLivePaused* GetPausedState() const { return mpPausedState.get(); }
    StateRaceLiveRacing* GetRacingState() const { return mpRacingState.get(); }
    StateRaceLiveSendGame* GetSendGameState() const { return mpSendGameState.get(); }
    StateRaceLiveFinished* GetFinishedState() const { return mpFinishedState.get(); }
    StateRaceLiveDisqualified* GetDisqualifiedState() const { return mpDisqualifiedState.get(); }
    StateRaceLiveReplay* GetReplayState() const { return mpReplayState.get(); }
    StateRaceLiveGetReplay* GetGetReplayState() const { return mpGetReplayState.get(); }

    // The online time the start, racing and pause states count down (whole seconds of
    // application time).
    static int GetApplicationSeconds();
    // Shows the seconds left in the online-time HUD as a race time without decimals, or its
    // "timed_out" text; nothing while the HUD is closed.
    void ShowOnlineTime(int remainingSeconds);
    void ShowOnlineTimedOut();
    // The start's and the run's countdown: while the online-time HUD is open, the time left until
    // deadline; below 0 the run ends disqualified with the title "message_passed_timeout" (true).
    bool CountDownOnlineTime(int deadline);
    // A ranking entry on a panel of the race HUD: "name" with the rank ("1. Anna") when it has
    // one, "time" with three decimals.
    static void ShowRankingEntry(GuiDialog* panel, const GhostEntry& entry);
    // The ghost panel's flag: the edition of the ghost skier's recorded racer, when there is one.
    void ShowGhostFlag();

    // The state the "restart" buttons lead to: Starting in training or with more than 660 s of
    // credit time left, else NewGame.
    ModeState* GetRestartState() const;

private:
    int mCredit = 0;
    double mDeadline = -std::numeric_limits<double>::max();
    Du3::Pointer<RaceData> mspGhost;
    Avatar* mpPlayerSkier = nullptr;
    Avatar* mpGhostSkier = nullptr;
    GuiDialog* mpOnlineTimeHud = nullptr;
    std::unique_ptr<StateRaceLiveStartMenu> mpStartMenuState;
    std::unique_ptr<StateRaceLiveFriend> mpFriendState;
    std::unique_ptr<StateRaceLiveNewGame> mpNewGameState;
    std::unique_ptr<StateRaceLiveStarting> mpStartingState;
    std::unique_ptr<StateRaceLivePaused> mpPausedState;
    std::unique_ptr<StateRaceLiveRacing> mpRacingState;
    std::unique_ptr<StateRaceLiveSendGame> mpSendGameState;
    std::unique_ptr<StateRaceLiveFinished> mpFinishedState;
    std::unique_ptr<StateRaceLiveDisqualified> mpDisqualifiedState;
    std::unique_ptr<StateRaceLiveReplay> mpReplayState;
    std::unique_ptr<StateRaceLiveGetReplay> mpGetReplayState;
    int mTournamentId = -1;
    std::unique_ptr<AdStatistics> mpAdStatistics;
    int mKeyBindings[CONTROL_COUNT] = {};
    unsigned char mKeyStates[CONTROL_COUNT] = {};
    // The race's step passes when each key was last pressed.
    uint64_t mPressPasses[CONTROL_COUNT] = {};
    int mTimestampId = 0;
};

// The name of the song the race's music player plays; empty when it plays none.
String GetCurrentSongName(RaceMode* race);
// The part of a song's name after its last '\' or '/', without its extension, as the race shows it.
std::wstring SongFileName(const String& song);
