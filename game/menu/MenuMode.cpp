/*
 * Runs the menu as a state machine whose states are its screens. The constructor makes every state
 * with a pointer back to this mode, and lists all but the loading state in mMenuStates. Activation
 * sets the loading state, opens the advert HUDs and plays the menu music, which is started only
 * once. Deactivation closes the adverts and every GUI dialog, makes each listed state forget its
 * dialog handle, clears the loading screen's hint HUD and stops the music. Draw paints the loading
 * screen or the background picture, with the GUI over it.
 */
#include "game/menu/MenuMode.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/ScreenFrame.h"
#include "game/menu/StateMenuCredits.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuHelp.h"
#include "game/menu/StateMenuLoading.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuOptionsControl.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuOptionsProfiles.h"
#include "game/menu/StateMenuOptionsSound.h"
#include "game/menu/StateMenuPlay.h"
#include "game/menu/StateMenuRegistration.h"
#include "game/menu/StateMenuStartQualifying.h"
#include "game/menu/StateMenuStartTournament.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "game/menu/StateMenuUpdater.h"
#include "platform/engine/KroSystem.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/ScreenImage.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/sound/SoundRenderer.h"
#include "runtime/Log.h"

MenuMode::MenuMode()
    : mpLoading(std::make_unique<StateMenuLoading>(this)), mpMain(std::make_unique<StateMenuMain>(this)),
      mpCredits(std::make_unique<StateMenuCredits>(this)), mpHelp(std::make_unique<StateMenuHelp>(this)),
      mpOptions(std::make_unique<StateMenuOptions>(this)),
      mpOptionsSound(std::make_unique<StateMenuOptionsSound>(this)),
      mpOptionsControl(std::make_unique<StateMenuOptionsControl>(this)),
      mpOptionsProfiles(std::make_unique<StateMenuOptionsProfiles>(this)),
      mpOptionsPlayer(std::make_unique<StateMenuOptionsPlayer>(this)), mpPlay(std::make_unique<StateMenuPlay>(this)),
      mpTrackSelection(std::make_unique<StateMenuTrackSelection>(this)),
      mpStartQualifying(std::make_unique<StateMenuStartQualifying>(this)),
      mpStartTournament(std::make_unique<StateMenuStartTournament>(this)),
      mpRegistration(std::make_unique<StateMenuRegistration>(this)),
      mpEditData(std::make_unique<StateMenuEditData>(this)), mpUpdater(std::make_unique<StateMenuUpdater>(this)),
      mpLogin(std::make_unique<StateMenuLogin>(this))
{
    mMenuStates = {mpMain.get(),          mpCredits.get(),         mpHelp.get(),
                   mpOptions.get(),       mpOptionsSound.get(),    mpOptionsControl.get(),
                   mpOptionsProfiles.get(), mpOptionsPlayer.get(), mpPlay.get(),
                   mpTrackSelection.get(), mpStartQualifying.get(), mpStartTournament.get(),
                   mpRegistration.get(),  mpEditData.get(),        mpUpdater.get(),
                   mpLogin.get()};
}

MenuMode::~MenuMode()
{
    // The advert is closed only while the system and its GUI system still exist.
    if (mpBackgroundAdvert && KroSystem::mpSystem && KroSystem::mpSystem->mpGuiSystem)
        KroSystem::mpSystem->mpGuiSystem->CloseDialog(mpBackgroundAdvert, 0);
}

void MenuMode::Update(double dt)
{
    Mode::Update(dt);
}

void MenuMode::Draw()
{
    ScreenFrame frame;
    if (!frame.GetRenderer())
        return;
    Game* game = Game::Get();
    // In the loading state the loading screen is drawn instead of the background picture; the GUI
    // is drawn after either one.
    if (GetState() == mpLoading.get()) {
        if (LoadingScreen* loading = game ? game->GetLoadingScreen() : nullptr)
            loading->Draw();
    } else if (mpBackground) {
        mpBackground->Draw();
    }
    if (GuiSystem* gui = KroSystem::mpSystem->mpGuiSystem)
        gui->Draw();
}

bool MenuMode::HandleEvent(const Event& event)
{
    return Mode::HandleEvent(event);
}

void MenuMode::NotifyElementAction(GuiElement* element)
{
    Mode::NotifyElementAction(element);
}

void MenuMode::NotifyActivation()
{
    Mode::NotifyActivation();
    SetState(mpLoading.get());
    // The call is made for its effect: Game makes the loading screen on first use, so it exists
    // before the loading state draws it.
    if (Game* game = Game::Get())
        game->GetLoadingScreen();
    OpenAdverts();
    // StartMusic sets mMusicTried even when it fails, so a missing file or sample is not retried
    // on later activations. A player that exists plays again on each activation.
    if (!mMusicTried)
        StartMusic();
    if (mpMusic)
        mpMusic->Play();
}

void MenuMode::NotifyDeactivation()
{
    // The adverts are closed through their own handles before the base deactivation and CloseAll,
    // which then closes the remaining dialogs.
    CloseAdverts();
    Mode::NotifyDeactivation();
    if (KroSystem::mpSystem && KroSystem::mpSystem->mpGuiSystem) {
        KroSystem::mpSystem->mpGuiSystem->CloseAll();
        // Every dialog is gone now: no state may close a handle of its own later, which could by
        // then name a new dialog at the same address.
        for (StateMenuMode* state : mMenuStates)
            state->ForgetDialog();
        if (Game* game = Game::Get()) {
            if (LoadingScreen* loading = game->GetLoadingScreen())
                loading->ClearHintHud();
        }
    }
    if (mpMusic)
        mpMusic->Stop();
}

void MenuMode::OpenAdverts()
{
    Game* game = Game::Get();
    GameGui* gui = game ? game->GetGui() : nullptr;
    if (!gui)
        return;
    // Only HUDs without a handle are opened, so repeated activations do not open a second copy
    // while a handle is kept.
    if (!mpBackgroundAdvert)
        mpBackgroundAdvert = gui->OpenHUD(kBackgroundAdvert, 0, 1, 1, 0.0f);
    if (!mpSkierAdvert)
        mpSkierAdvert = gui->OpenHUD(kSkierAdvert, 0, 0, 2, 0.0f);
}

void MenuMode::ReopenAdverts()
{
    CloseAdverts();
    Game* game = Game::Get();
    GameGui* gui = game ? game->GetGui() : nullptr;
    if (!gui)
        return;
    mpSkierAdvert = gui->OpenHUD(kSkierAdvert, 0, 0, 2, 0.0f);
    mpBackgroundAdvert = gui->OpenHUD(kBackgroundAdvert, 0, 1, 1, 0.0f);
}

void MenuMode::CloseAdverts()
{
    CloseBackgroundAdvert();
    if (mpSkierAdvert && KroSystem::mpSystem && KroSystem::mpSystem->mpGuiSystem)
        KroSystem::mpSystem->mpGuiSystem->CloseDialog(mpSkierAdvert, 0);
    // The handle is cleared even without a GUI system, so no stale handle is kept.
    mpSkierAdvert = nullptr;
}

void MenuMode::CloseBackgroundAdvert()
{
    if (mpBackgroundAdvert && KroSystem::mpSystem && KroSystem::mpSystem->mpGuiSystem)
        KroSystem::mpSystem->mpGuiSystem->CloseDialog(mpBackgroundAdvert, 0);
    mpBackgroundAdvert = nullptr;
}

void MenuMode::StartMusic()
{
    // The flag is set first, so every early return below counts as tried.
    mMusicTried = true;
    Game* game = Game::Get();
    SoundRenderer* sound = KroSystem::mpSystem ? KroSystem::mpSystem->mpSoundRenderer : nullptr;
    if (!game || !game->GetGameConfig() || !sound)
        return;
    String file;
    if (!game->GetGameConfig()->GetTrackMusic("menu", file) || !KroSystem::GetFileIO().FileExists(file)) {
        // With an empty file name the message reads "no menu music: the menu plays none";
        // otherwise the name follows "no menu music ".
        LogWarning("no menu music%s%s: the menu plays none", file.IsEmpty() ? "" : " ", file.c_str());
        return;
    }
    SoundSamplePtr sample = sound->LoadSample(file);
    if (!sample)
        return;
    mpMusic = std::make_unique<SoundPlayer>(sample);
    mpMusic->SetLooped(true);
    const GameProfile* profile = game->GetActiveProfile();
    // Half of the profile's music volume, or half of the default without a profile: 0.8 gives 0.4.
    mpMusic->SetVolume(float((profile ? profile->GetMusicVolume() : GameProfile::DefaultVolume) * 0.5));
    mpMusic->Bind(*sound);
}

void MenuMode::MakeBackgroundImage()
{
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    // The picture is made only once. Without a renderer nothing is made, and a later call can try
    // again.
    if (mpBackground || !renderer)
        return;
    const int width = renderer->GetRenderer().GetWidth(), height = renderer->GetRenderer().GetHeight();
    // The definition and the screen image both take the renderer's width and height, so the
    // picture is made at the screen's size at this moment.
    auto* definition = new Du3::SlicedFileImageDefinition(kBackgroundImage, width, height);
    mpBackground = std::make_unique<ScreenImage>(definition, 0, 0, float(width), float(height), float(width),
                                                 float(height), 256);
    mpBackground->Bind(*renderer);
}

StateMenuMode* MenuMode::GetStartByKind() const
{
    // Any kind other than 1, including the initial 0, gives the tournament start.
    if (mRaceKind == 1)
        return mpStartQualifying.get();
    return mpStartTournament.get();
}
