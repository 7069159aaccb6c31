/*
 * Holds the helpers that every menu state shares: dialogs through the game's GUI, profile access
 * and saving, and server requests and their answers. mpDialog is the one dialog the state owns.
 * OpenOwnDialog and OpenBox replace it, while ShowBox opens over it without touching it.
 * CloseTopDialog clears it only when it is the top dialog, and deactivation closes it. Answers
 * pass through ReadAnswer, which turns answers for a state no longer current into cancellations.
 * They end in RecordAnswer or EndAnswer, which store the registered flag and save the profile
 * file.
 */
#include "game/menu/StateMenuMode.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/app/GameSession.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuUpdater.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/NetworkEvent.h"
#include "platform/engine/SessionEvent.h"
#include "platform/network/Network.h"
#include "platform/network/UpdateQuery.h"
#include "runtime/Log.h"

const Du3::Rtti StateMenuMode::TYPE("Du3.StateMenuMode", &ModeState::TYPE);

StateMenuMode::StateMenuMode(MenuMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateMenuMode::GetType() const
{
    return TYPE;
}

void StateMenuMode::NotifyDeactivation(ModeState* next)
{
    ModeState::NotifyDeactivation(next);
    if (mpDialog) {
        if (GameGui* gui = GetGui())
            gui->CloseDialog(mpDialog);
        // Cleared even without a GUI, so the handle never outlives the deactivation.
        mpDialog = nullptr;
    }
}

MenuMode* StateMenuMode::GetMode() const
{
    return static_cast<MenuMode*>(mpMode);
}

GameGui* StateMenuMode::GetGui() const
{
    Game* game = Game::Get();
    return game ? game->GetGui() : nullptr;
}

GuiDialog* StateMenuMode::OpenOwnDialog(const String& name)
{
    GameGui* gui = GetGui();
    // Any earlier handle is overwritten without being closed.
    mpDialog = gui ? gui->OpenDialog(name) : nullptr;
    return mpDialog;
}

GuiDialog* StateMenuMode::OpenBox(const String& name)
{
    mpDialog = ShowBox(name);
    return mpDialog;
}

GuiDialog* StateMenuMode::ShowBox(const String& name)
{
    GameGui* gui = GetGui();
    GuiDialog* box = gui ? gui->OpenDialog(name, true) : nullptr;
    if (box)
        box->SetPosition(1, 1, 0.0f);
    return box;
}

GuiDialog* StateMenuMode::ShowMessage(const String& key, const String& box, const String& textElement)
{
    if (GameGui* gui = GetGui())
        gui->SetTranslation(textElement, key);
    return ShowBox(box);
}

bool StateMenuMode::HasOnlineModes()
{
    Game* game = Game::Get();
    String name;
    bool online = false;
    // Both conditions must hold: GetEdition must succeed, and the online flag it fills must be
    // set.
    return game && game->GetGameConfig() && game->GetGameConfig()->GetEdition(name, online) && online;
}

bool StateMenuMode::SkipsUpdateCheck() const
{
    Game* game = Game::Get();
    // Either condition suffices: the developer switch, or the updater state's last check having
    // found the client up to date.
    return (game && game->IsDeveloper()) || GetMode()->GetUpdaterState()->GetLastCheck() == UpdateQuery::STATE_UP_TO_DATE;
}

bool StateMenuMode::Is(const GuiElement* element, const char* id)
{
    return element && element->GetID() == id;
}

void StateMenuMode::CloseTopDialog()
{
    GameGui* gui = GetGui();
    if (!gui)
        return;
    // The comparison must come before CloseDialog. When another box sits over the state's dialog,
    // only that box closes and mpDialog stays set.
    if (gui->GetTopDialog() == mpDialog)
        mpDialog = nullptr;
    gui->CloseDialog();
}

bool StateMenuMode::IsInDialog(GuiElement* element, const char* dialog)
{
    GuiDialog* owner = element ? element->GetDialog() : nullptr;
    return owner && owner->GetName() == dialog;
}

GameProfile* StateMenuMode::GetProfile()
{
    Game* game = Game::Get();
    return game ? game->GetActiveProfile() : nullptr;
}

void StateMenuMode::SaveProfiles()
{
    Game* game = Game::Get();
    if (game && game->GetProfileConfig() && !game->GetProfileConfig()->Save())
        LogError("could not save the profile file");
}

bool StateMenuMode::IsCurrent() const
{
    Game* game = Game::Get();
    // Without a game, only the menu's own current state is checked.
    return mpMode && mpMode->GetState() == this && (!game || game->GetCurrentMode() == mpMode);
}

void StateMenuMode::SendOnSession(const ClientRequestPtr& request)
{
    Game* game = Game::Get();
    GameSession* session = game ? game->GetSession() : nullptr;
    if (!session) {
        LogError("no session for a request of %s", GetType().GetName());
        return;
    }
    // Connects before each send, so the request goes out with the active profile's login.
    session->ConnectForMenu();
    session->Send(request, GetMode(), this);
}

void StateMenuMode::SendWithoutSession(const ClientRequestPtr& request)
{
    Network* network = KroSystem::mpSystem ? KroSystem::mpSystem->mpNetwork : nullptr;
    if (!network) {
        LogError("no network for a request of %s", GetType().GetName());
        return;
    }
    network->Send(request, GetMode(), this);
}

void StateMenuMode::CancelRequests()
{
    if (Network* network = KroSystem::mpSystem ? KroSystem::mpSystem->mpNetwork : nullptr)
        network->Cancel();
}

ServerAnswer StateMenuMode::ReadAnswer(const Event& event)
{
    const bool answer = event.IsDerived(SessionEvent::TYPE) || event.IsDerived(NetworkEvent::TYPE);
    // Only session and network events are checked here; any other event goes straight to
    // ServerAnswer::Read.
    if (answer && !IsCurrent()) {
        LogDebug("an answer for %s, which is not current, is dropped", GetType().GetName());
        ServerAnswer dropped;
        // A default answer with only its outcome set. Callers that return on Cancelled read none
        // of its other fields.
        dropped.outcome = ServerAnswer::Cancelled;
        return dropped;
    }
    return ServerAnswer::Read(event);
}

void StateMenuMode::RecordAnswer(bool success)
{
    if (GameProfile* profile = GetProfile())
        profile->SetRegistered(success);
    SaveProfiles();
}

void StateMenuMode::EndAnswer(const String& box, bool success)
{
    RecordAnswer(success);
    // A state whose waiting box was closed has no dialog, so the box becomes its own and
    // deactivation closes it. Otherwise the box only sits over the state's dialog.
    if (mpDialog)
        ShowBox(box);
    else
        OpenBox(box);
}
