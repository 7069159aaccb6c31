#pragma once

#include "game/app/GhostEntry.h"
#include "platform/engine/ModeState.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <string>

class GameProfile;
class GuiDialog;
class GuiElement;
class RaceLiveMode;

// The live race's start menu, where every race begins and returns between runs. It shows one of
// five pages ("startmenu_" + the page's name; in training the ghost page is
// "startmenu_ghost_train"): the track, the ski tuning with the skis turning in the model "ski", the ghost, the friends
// (not in training) and the music, with the advert HUD "ad_startmenu_top" above. "race" starts a
// run (asking the server for a new game when the credit time is short or the ghost choice
// changed), "menu" leaves the race. Its one request is the friends list, asked for once per race.
//
// The pages live in files of their own: StateRaceLiveStartMenu.cpp (the common part, the track
// and the sound pages), ...Ski.cpp, ...Ghost.cpp and ...Friends.cpp.
class StateRaceLiveStartMenu : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveStartMenu", base "ModeState"

    enum Page { PAGE_TRACK = 0, PAGE_SKI, PAGE_GHOST, PAGE_FRIENDS, PAGE_SOUND, PAGE_COUNT };
    static constexpr int kFriendRows = 7;
    // The three ski values are whole numbers from 0 whose sum stays at most this.
    static constexpr int kSkiBudget = 100;
    static constexpr int kGhostModes = 5;
    // The skier model's camera on the ski page.
    static constexpr const char* kSkiCamera = "cam_guiShape2";

    explicit StateRaceLiveStartMenu(RaceLiveMode* mode);
    ~StateRaceLiveStartMenu() override;
    const Du3::Rtti& GetType() const override;
    // On the ski page: the swap of a skier whose resources loaded, and the model's update.
    void Update(double dt) override;
    // The "getfriends" answer; any other event goes to the engine.
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    // Closes the open page and opens page (out of range: the track page).
    void OpenPage(int page);

    int GetPage() const { return mPage; }
    GuiDialog* GetPageDialog() const { return mpPageDialog; }
    // The dialog shown: the open page (each holds "race" and "menu").
    GuiDialog* GetDialog() const { return mpPageDialog; }
    GuiDialog* GetAdHud() const { return mpAdHud; }
    GuiDialog* GetDeleteDialog() const { return mpDeleteDialog; }
    GhostEntryList& GetFriends() { return mFriends; }
    bool AreFriendsLoaded() const { return mFriendsLoaded; }
    int GetFriendsOffset() const { return mFriendsOffset; }
    bool IsGhostChanged() const { return mGhostChanged; }
    Du3::Node* GetModelHolder() const { return mspModelHolder; }
    Du3::Node* GetPendingAvatar() const { return mspPendingAvatar; }
    Du3::Node* GetShownAvatar() const { return mspShownAvatar; }

    // A typed ski value: a number from the text's start, below 0 or none counting as 0.
    static int ReadSkiValue(const std::wstring& text);
    // The value that fits the budget beside the other two (at least 0).
    static int FitSkiValue(int value, int otherA, int otherB);

private:
    bool IsTraining() const;
    void ReleaseModel();
    void StartRace();

    // Track and sound pages.
    void FillTrackPage();
    void FillSoundPage();
    bool SoundAction(GuiElement* element);
    void ShowOwnMusic(bool on);

    // Ski page.
    void FillSkiPage();
    void RefreshSkiPage();
    bool SkiAction(GuiElement* element);
    void SetSkiValue(int which, int value);
    void UpdateSkiModel();

    // Ghost page.
    void FillGhostPage();
    bool GhostAction(GuiElement* element);
    void ShowGhostMode();
    void ShowTrainingSource();
    GameProfile* GetGhostSource() const;
    bool HasTrainingRun(const GameProfile* profile) const;
    void StepGhostSource(int step);
    void WatchTrainingRun();
    void BuildTrainingStartList();

    // Friends page.
    void FillFriendsPage();
    void FillFriendRows(int offset);
    bool FriendsAction(GuiElement* element);
    void HandleFriendsAnswer(const Event& event);

    GameProfile* mpProfile = nullptr;
    GuiDialog* mpPageDialog = nullptr;
    GuiDialog* mpAdHud = nullptr;
    GuiDialog* mpDeleteDialog = nullptr;
    int mPage = PAGE_SKI;
    GhostEntryList mFriends;
    bool mFriendsLoaded = false;
    int mFriendsOffset = 0;
    Du3::Pointer<Du3::Node> mspModelHolder;
    Du3::Pointer<Du3::Node> mspPendingAvatar;
    Du3::Pointer<Du3::Node> mspShownAvatar;
    bool mGhostChanged = false;
};
