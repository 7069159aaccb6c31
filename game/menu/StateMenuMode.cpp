#include "game/menu/StateMenuMode.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuUpdater.h"
#include "platform/network/UpdateQuery.h"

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
    return game && game->GetGameConfig() && game->GetGameConfig()->GetEdition(name, online) && online;
}

bool StateMenuMode::SkipsUpdateCheck() const
{
    Game* game = Game::Get();
    return (game && game->IsDeveloper()) || GetMode()->GetUpdaterState()->GetLastCheck() == UpdateQuery::STATE_UP_TO_DATE;
}

bool StateMenuMode::Is(const GuiElement* element, const char* id)
{
    return element && element->GetID() == id;
}
