/*
 * Drives the menu's loading through the StateLoading hooks. AddLoaders queues the avatar
 * resources, and NotifyLoaded finishes the setup once they are in. NotifyLoadingFinished closes
 * the loading hint and enters the main menu. Update advances the loading, then updates the loading
 * screen while this state is still current.
 */
#include "game/menu/StateMenuLoading.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuMode.h"
#include "platform/engine/KroSystem.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"

const Du3::Rtti StateMenuLoading::TYPE("Du3.StateMenuLoading", &StateMenuMode::TYPE);

StateMenuLoading::StateMenuLoading(MenuMode* mode) : StateLoading(mode) {}

const Du3::Rtti& StateMenuLoading::GetType() const
{
    return TYPE;
}

MenuMode* StateMenuLoading::GetMode() const
{
    return static_cast<MenuMode*>(mpMode);
}

void StateMenuLoading::Update(double dt)
{
    StateLoading::Update(dt);
    Game* game = Game::Get();
    // The loading may have finished above and left this state.
    if (game && GetMode()->GetState() == this && KroSystem::mpSystem)
        game->GetLoadingScreen()->Update(KroSystem::mpSystem->GetApplicationTime());
}

bool StateMenuLoading::AddLoaders()
{
    if (Game* game = Game::Get())
        game->LoadAvatarResources(this);
    // Always reports success; without a game, no loader is added.
    return true;
}

bool StateMenuLoading::NotifyLoaded()
{
    Game* game = Game::Get();
    if (!game)
        return true;
    // The steps run in this order: the avatar template, binding the GUI to the renderer, the
    // edition's texture replacements with empty further arguments, and then the background
    // picture.
    game->LoadAvatarTemplate(this);
    const String edition = game->GetGameConfig()->GetEditionName();
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    if (renderer && game->GetGui())
        game->GetGui()->Bind(*renderer);
    game->ApplyTextureReplacements(edition, "", "");
    GetMode()->MakeBackgroundImage();
    return true;
}

void StateMenuLoading::NotifyLoadingFinished()
{
    Game* game = Game::Get();
    LoadingScreen* loading = game ? game->GetLoadingScreen() : nullptr;
    // The hint HUD is closed through the engine's GUI system. Its handle is cleared from the
    // loading screen even when no GUI system exists to close it.
    if (loading && loading->GetHintHud()) {
        if (KroSystem::mpSystem && KroSystem::mpSystem->mpGuiSystem)
            KroSystem::mpSystem->mpGuiSystem->CloseDialog(loading->GetHintHud(), 0);
        loading->ClearHintHud();
    }
    LogInfo("menu loaded");
    GetMode()->SetState(GetMode()->GetMainState());
}
