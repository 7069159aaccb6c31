#pragma once

#include "platform/engine/Mode.h"

#include <memory>
#include <vector>

class GuiDialog;
class ScreenImage;
class SoundPlayer;
class StateMenuCredits;
class StateMenuEditData;
class StateMenuHelp;
class StateMenuLoading;
class StateMenuLogin;
class StateMenuMain;
class StateMenuMode;
class StateMenuOptions;
class StateMenuOptionsControl;
class StateMenuOptionsPlayer;
class StateMenuOptionsProfiles;
class StateMenuOptionsSound;
class StateMenuPlay;
class StateMenuRegistration;
class StateMenuStartQualifying;
class StateMenuStartTournament;
class StateMenuTrackSelection;
class StateMenuUpdater;

// The game's front end: one mode whose states are the menu's screens. It makes every state in
// its constructor and keeps them for its life. Each activation (at start-up after the splash,
// and whenever a race is left) starts again with the loading state and opens the advert HUDs;
// the menu music starts on the first activation and plays while the menu is current.
class MenuMode : public Mode {
public:
    // The HUDs of the menu's adverts.
    static constexpr const char* kBackgroundAdvert = "ad_menuback";
    static constexpr const char* kSkierAdvert = "ad_menuback_skier";
    // The picture behind the menu and the loading screen.
    static constexpr const char* kBackgroundImage = "gui/gui_menuimage.jpg";

    MenuMode();
    ~MenuMode() override;

    void Update(double dt) override;
    // The loading screen while loading, else the background picture; then the GUI.
    void Draw() override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation() override;
    void NotifyDeactivation() override;

    // The race kind chosen (a RaceKind); 0 until the main or play state sets it.
    int GetRaceKind() const { return mRaceKind; }
    void SetRaceKind(int raceKind) { mRaceKind = raceKind; }

    // Opens the advert HUDs that are not open: the background advert, then the skier advert.
    void OpenAdverts();
    // Closes both advert HUDs, then opens the skier advert and the background advert again (the
    // main and options states do this when they become current).
    void ReopenAdverts();
    void CloseAdverts();
    void CloseBackgroundAdvert();
    GuiDialog* GetBackgroundAdvert() const { return mpBackgroundAdvert; }
    GuiDialog* GetSkierAdvert() const { return mpSkierAdvert; }

    // The menu music; null before the first activation, or when there is no music or no sound.
    SoundPlayer* GetMusicPlayer() const { return mpMusic.get(); }
    // The picture behind the menu; null until the loading state made it.
    ScreenImage* GetBackgroundImage() const { return mpBackground.get(); }
    // Makes and binds the background picture at the screen's size unless it exists.
    void MakeBackgroundImage();

    StateMenuLoading* GetLoadingState() const { return mpLoading.get(); }
    StateMenuMain* GetMainState() const { return mpMain.get(); }
    StateMenuCredits* GetCreditsState() const { return mpCredits.get(); }
    StateMenuHelp* GetHelpState() const { return mpHelp.get(); }
    StateMenuOptions* GetOptionsState() const { return mpOptions.get(); }
    StateMenuOptionsSound* GetOptionsSoundState() const { return mpOptionsSound.get(); }
    StateMenuOptionsControl* GetOptionsControlState() const { return mpOptionsControl.get(); }
    StateMenuOptionsProfiles* GetOptionsProfilesState() const { return mpOptionsProfiles.get(); }
    StateMenuOptionsPlayer* GetOptionsPlayerState() const { return mpOptionsPlayer.get(); }
    StateMenuPlay* GetPlayState() const { return mpPlay.get(); }
    StateMenuTrackSelection* GetTrackSelectionState() const { return mpTrackSelection.get(); }
    StateMenuStartQualifying* GetStartQualifyingState() const { return mpStartQualifying.get(); }
    StateMenuStartTournament* GetStartTournamentState() const { return mpStartTournament.get(); }
    StateMenuRegistration* GetRegistrationState() const { return mpRegistration.get(); }
    StateMenuEditData* GetEditDataState() const { return mpEditData.get(); }
    StateMenuUpdater* GetUpdaterState() const { return mpUpdater.get(); }
    StateMenuLogin* GetLoginState() const { return mpLogin.get(); }
    // The qualifying start for race kind 1, the tournament start otherwise.
    StateMenuMode* GetStartByKind() const;

private:
    void StartMusic();

    int mRaceKind = 0;
    std::unique_ptr<SoundPlayer> mpMusic;
    bool mMusicTried = false;
    std::unique_ptr<ScreenImage> mpBackground;
    std::unique_ptr<StateMenuLoading> mpLoading;
    std::unique_ptr<StateMenuMain> mpMain;
    std::unique_ptr<StateMenuCredits> mpCredits;
    std::unique_ptr<StateMenuHelp> mpHelp;
    std::unique_ptr<StateMenuOptions> mpOptions;
    std::unique_ptr<StateMenuOptionsSound> mpOptionsSound;
    std::unique_ptr<StateMenuOptionsControl> mpOptionsControl;
    std::unique_ptr<StateMenuOptionsProfiles> mpOptionsProfiles;
    std::unique_ptr<StateMenuOptionsPlayer> mpOptionsPlayer;
    std::unique_ptr<StateMenuPlay> mpPlay;
    std::unique_ptr<StateMenuTrackSelection> mpTrackSelection;
    std::unique_ptr<StateMenuStartQualifying> mpStartQualifying;
    std::unique_ptr<StateMenuStartTournament> mpStartTournament;
    std::unique_ptr<StateMenuRegistration> mpRegistration;
    std::unique_ptr<StateMenuEditData> mpEditData;
    std::unique_ptr<StateMenuUpdater> mpUpdater;
    std::unique_ptr<StateMenuLogin> mpLogin;
    // The sixteen menu states above, in that order.
    std::vector<StateMenuMode*> mMenuStates;
    GuiDialog* mpBackgroundAdvert = nullptr;
    GuiDialog* mpSkierAdvert = nullptr;
};
