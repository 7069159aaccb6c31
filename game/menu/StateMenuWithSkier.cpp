/*
 * Holds the skier preview, the look read from the active profile and an optional advert HUD for
 * menu states built on StateMenuMode. Opening the HUD hides the mode's background advert.
 * Deactivation closes the preview and the HUD, then shows the background advert again.
 * ForgetDialog only drops the handles, because the menu has already closed the dialogs.
 */
#include "game/menu/StateMenuWithSkier.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"

void StateMenuWithSkier::OpenHud(const String& name)
{
    GameGui* gui = GetGui();
    // Without a gui the handle stays null, and the background advert is left visible.
    mpHud = gui ? gui->OpenHUD(name, 0, 1, 1, 0.02f) : nullptr;
    ShowBackgroundAdvert(mpHud == nullptr);
}

void StateMenuWithSkier::ShowBackgroundAdvert(bool shown)
{
    // The state's own advert takes the place of the menu's background advert while it shows.
    GuiDialog* advert = GetMode() ? GetMode()->GetBackgroundAdvert() : nullptr;
    GameGui* gui = GetGui();
    if (advert && gui && gui->IsOpen(advert))
        advert->SetInvisible(!shown);
}

bool StateMenuWithSkier::ShowProfileLook()
{
    Game* game = Game::Get();
    const GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
    if (!profile)
        return false;
    mLook = SkierPreview::ReadLook(*profile, game->GetAvatarSet());
    mPreview.Open(mpDialog, mLook);
    return true;
}

void StateMenuWithSkier::NotifyDeactivation(ModeState* next)
{
    // The preview is closed first, before the HUD and the base's deactivation. It is passed
    // whether a dialog is held, where ForgetDialog always passes false.
    mPreview.Close(mpDialog != nullptr);
    if (mpHud) {
        if (GameGui* gui = GetGui())
            gui->CloseDialog(mpHud);
        mpHud = nullptr;
    }
    ShowBackgroundAdvert(true);
    StateMenuMode::NotifyDeactivation(next);
}

void StateMenuWithSkier::ForgetDialog()
{
    mPreview.Close(false);
    mpHud = nullptr;
    StateMenuMode::ForgetDialog();
}

void StateMenuWithSkier::Update(double dt)
{
    StateMenuMode::Update(dt);
    mPreview.Update(dt);
}
