#include "game/race/StateRaceLiveFriend.h"

#include "game/app/ClassRegistration.h"
#include "game/app/GameSession.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/SessionEvent.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"

#include <string>

namespace {

ClientCommand MakeAddFriendCommand()
{
    ClientCommand command("setfriend");
    command.AddParameter("nick", FriendName);
    command.AddParameter("active", 1);
    return command;
}

// The digit of "name0" ... "name9"; -1 for any other id.
int ListedIndex(const GuiElement& element)
{
    const std::string& id = element.GetID().Std();
    if (id.size() != 5 || id.compare(0, 4, "name") != 0 || id[4] < '0' || id[4] > '9')
        return -1;
    return id[4] - '0';
}

} // namespace

const Du3::Rtti StateRaceLiveFriend::TYPE("StateRaceLiveFriend", &ModeState::TYPE);

StateRaceLiveFriend::StateRaceLiveFriend(RaceLiveMode* mode) : StateRaceLiveRequest(mode) {}

const Du3::Rtti& StateRaceLiveFriend::GetType() const
{
    return TYPE;
}

void StateRaceLiveFriend::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    if (FriendAction == 2)
        Send(GameSession::MakeQueryPlayersCommand());
    else if (FriendAction == 1)
        Send(GameSession::MakeRemoveFriendCommand());
    else
        Send(MakeAddFriendCommand());
}

void StateRaceLiveFriend::Send(ClientCommand command)
{
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(command);
    if (mpGuiSystem) {
        mpGuiSystem->SetTranslation("networkbox_message", "message_getfriends");
        mpGuiSystem->OpenDialog("networkbox", true);
    }
    SendOnSession(this, request);
}

bool StateRaceLiveFriend::HandleEvent(const Event& event)
{
    if (!event.IsDerived(SessionEvent::TYPE))
        return ModeState::HandleEvent(event);
    ServerAnswer answer = ServerAnswer::Read(event);
    if (answer.outcome == ServerAnswer::Succeeded) {
        RaceLiveMode* race = GetLiveMode();
        StateRaceLiveStartMenu* menu = race->GetStartMenuState();
        const ClientCommand* command = answer.request->GetCommand(0);
        if (FriendAction == 2) {
            if (command)
                ListPlayers(*command);
            return true;
        }
        GhostEntryList& friends = menu->GetFriends();
        int found = -1;
        for (int i = 0; i < friends.GetQuantity() && found < 0; ++i) {
            if (friends[i].name == FriendName)
                found = i;
        }
        if (FriendAction == 1 && found >= 0)
            friends.Remove(found);
        if (FriendAction == 0 && found < 0)
            friends.Append(GhostEntry{0, FriendName, 0});
        race->SetState(menu);
        return true;
    }
    if (answer.outcome == ServerAnswer::Failed)
        OpenFailureBox(answer);
    return true;
}

void StateRaceLiveFriend::ListPlayers(const ClientCommand& answer)
{
    if (!mpGuiSystem)
        return;
    mpGuiSystem->CloseDialog();
    GuiDialog* list = mpGuiSystem->OpenDialog("friend_add_list", true);
    TArray<std::wstring> names(1, 1);
    if (!list || !GameSession::ParseQueryPlayersResponse(answer, names))
        return;
    for (int i = 0; i < kMaxListed; ++i) {
        const String id("name" + std::to_string(i));
        if (i < names.GetQuantity()) {
            list->SetText(id, names[i]);
            list->SetInvisible(id, false);
        } else {
            list->SetInvisible(id, true);
        }
    }
}

void StateRaceLiveFriend::NotifyElementAction(GuiElement* element)
{
    if (RetryOrCancel(element, false))
        return;
    // Every listed player, "name9" as well, is added the same way.
    if (const int index = element ? ListedIndex(*element) : -1; index >= 0) {
        GuiDialog* dialog = element->GetDialog();
        const std::wstring name = dialog ? dialog->GetElementText(element->GetID()) : std::wstring();
        if (name.empty())
            return;
        if (mpGuiSystem)
            mpGuiSystem->CloseDialog();
        FriendAction = 0;
        FriendName = name;
        Send(MakeAddFriendCommand());
        if (GuiDialog* box = mpGuiSystem ? mpGuiSystem->GetTopDialog() : nullptr)
            box->SetPosition(1, 1, 0.0f);
        return;
    }
    ModeState::NotifyElementAction(element);
}
