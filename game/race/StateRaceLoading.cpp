/*
 * Loads a race track's files and builds its scene while the loading screen shows a hint. The
 * engine's loading state calls three methods in turn. AddLoaders queues the scene with its "_bsp"
 * and "_cam" files, the skybox, the ecosystem models and the avatar resources. NotifyLoaded runs
 * once they are in and stores in mRaceable whether InitScene succeeded. NotifyLoadingFinished then
 * uses that flag to enter the race's start state or to switch back to the menu mode.
 */
#include "game/race/StateRaceLoading.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "game/menu/LoadingScreen.h"
#include "game/race/RaceMode.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiSystem.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"

const Du3::Rtti StateRaceLoading::TYPE("StateRaceLoading", &StateLoading::TYPE);

StateRaceLoading::StateRaceLoading(RaceMode* mode) : StateLoading(mode) {}

const Du3::Rtti& StateRaceLoading::GetType() const
{
    return TYPE;
}

RaceMode* StateRaceLoading::GetMode() const
{
    return static_cast<RaceMode*>(mpMode);
}

void StateRaceLoading::Update(double dt)
{
    StateLoading::Update(dt);
    Game* game = Game::Get();
    if (game && KroSystem::mpSystem)
        game->GetLoadingScreen()->Update(KroSystem::mpSystem->GetApplicationTime());
}

void StateRaceLoading::NotifyActivation(ModeState* previous)
{
    // Cleared before the base activation, so that a flag left from an earlier load never counts
    // for this one.
    mRaceable = false;
    StateLoading::NotifyActivation(previous);
    if (Game* game = Game::Get())
        game->GetLoadingScreen()->ShowHint();
}

void StateRaceLoading::NotifyDeactivation(ModeState* next)
{
    StateLoading::NotifyDeactivation(next);
    Game* game = Game::Get();
    LoadingScreen* screen = game ? game->GetLoadingScreen() : nullptr;
    // The hint is forgotten whenever it exists, even with no GUI system to close it through, so
    // the screen never keeps a pointer to it.
    if (screen && screen->GetHintHud()) {
        if (mpGuiSystem)
            mpGuiSystem->CloseDialog(screen->GetHintHud(), 0);
        screen->ClearHintHud();
    }
}

bool StateRaceLoading::AddLoaders()
{
    RaceMode* race = GetMode();
    AddLoader(race->GetSceneFile());
    AddLoader(race->GetSceneFile() + "_bsp");
    AddLoader(race->GetSceneFile() + "_cam");
    AddLoader(race->GetSkyboxFile());
    const TArray<String>& models = race->GetEcosystemModelFiles();
    for (int i = 0; i < models.GetQuantity(); ++i)
        AddLoader(models[i]);
    if (Game* game = Game::Get())
        game->LoadAvatarResources(this);
    return true;
}

bool StateRaceLoading::NotifyLoaded()
{
    Game* game = Game::Get();
    if (game)
        game->LoadAvatarTemplate(this);
    // A race started before any menu (the TV mode's start) draws its dialogs too, and their
    // models (the radar): the GUI is bound to the scene renderer, as the menu's loading does.
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    if (game && game->GetGui() && renderer && !game->GetGui()->GetFont())
        game->GetGui()->Bind(*renderer);
    // InitScene's result only decides, in NotifyLoadingFinished, whether the race starts;
    // NotifyLoaded still returns true, so the loading itself finishes either way.
    mRaceable = GetMode()->InitScene();
    return true;
}

void StateRaceLoading::NotifyLoadingFinished()
{
    RaceMode* race = GetMode();
    if (mRaceable) {
        race->EnterStartState();
        return;
    }
    LogError("track %s can not be raced", race->GetTrackName().c_str());
    Game* game = Game::Get();
    if (game && game->GetMenuMode())
        game->SetMode(game->GetMenuMode());
}
