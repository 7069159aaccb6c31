// The start menu's friends page: seven rows of the friends list ("getfriends", asked for once per
// race) with their rank and time, a ghost and a remove button each; adding by name.
#include "game/race/StateRaceLiveStartMenu.h"

#include "game/app/ClassRegistration.h"
#include "game/app/GameProfile.h"
#include "game/app/GameSession.h"
#include "game/app/ServerAnswer.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/RaceTimeText.h"
#include "game/race/StateRaceLiveFriend.h"
#include "game/race/StateRaceLiveRequest.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"

#include <string>

namespace {

// The digit of an id that is prefix followed by one digit; -1 otherwise.
int RowDigit(const GuiElement& element, const std::string& prefix)
{
    // The id must be exactly the prefix plus one character, and that character must lie from '0'
    // to '8'. So "remove3" with prefix "remove" gives 3, while "remove10" (one character too long)
    // and "removeX" both give -1.
    const std::string& id = element.GetID().Std();
    if (id.size() != prefix.size() + 1 || id.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const char digit = id.back();
    return digit >= '0' && digit <= '8' ? digit - '0' : -1;
}

// Builds a per-row element id: Row("rank", 2) gives "rank2".
String Row(const char* name, int row)
{
    return String(name + std::to_string(row));
}

} // namespace

// The rows are first drawn from whatever mFriends already holds. The server is asked only while
// mFriendsLoaded is still false. Its reply arrives in HandleFriendsAnswer, which fills mFriends,
// sets the flag and redraws the rows.
void StateRaceLiveStartMenu::FillFriendsPage()
{
    mpPageDialog->SetText("up", L"");
    mpPageDialog->SetText("down", L"");
    mpPageDialog->SetText("name", L"");
    FillFriendRows(0);
    if (mFriendsLoaded)
        return;
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(StateRaceLiveRequest::MakeFriendsCommand(*GetLiveMode()));
    // The "networkbox" waiting dialog opens only if the request was actually sent, so a failed
    // send leaves no box open waiting for an answer.
    if (StateRaceLiveRequest::SendOnSession(this, request)) {
        mpGuiSystem->SetTranslation("networkbox_message", "message_getfriends");
        mpGuiSystem->OpenDialog("networkbox", true);
    }
}

void StateRaceLiveStartMenu::FillFriendRows(int offset)
{
    if (!mpPageDialog)
        return;
    // Paging "up" from a small offset can go negative, so it is clamped to 0. Only the upper end
    // is guarded by ghosting "down".
    mFriendsOffset = offset < 0 ? 0 : offset;
    const int count = mFriends.GetQuantity();
    for (int row = 0; row < kFriendRows; ++row) {
        const int index = mFriendsOffset + row;
        // Rows past the list's end get empty texts and hidden buttons, so a short list leaves no
        // stale names from an earlier fill.
        if (index < count) {
            const GhostEntry& entry = mFriends[index];
            mpPageDialog->SetText(Row("name", row), entry.name);
            mpPageDialog->SetText(Row("rank", row), entry.rank < 1 ? L"-" : std::to_wstring(entry.rank));
            // A rank or time below 1 means none is known, so placeholders are shown instead of
            // numbers.
            mpPageDialog->SetText(Row("time", row), entry.time < 1 ? L"-:--.---" : FormatRaceTime(entry.time, 3));
            for (const char* button : {"ghost", "remove"}) {
                // The buttons are made visible again, because an earlier fill with fewer friends
                // may have hidden this row's buttons.
                mpPageDialog->SetText(Row(button, row), L"");
                mpPageDialog->SetInvisible(Row(button, row), false);
            }
            // The checkbox is ticked for the friend who is the current ghost. That is the same
            // mode 4 plus name that the "ghost" button stores in FriendsAction.
            const bool ghost = mpProfile && mpProfile->GetGhostMode() == 4 && mpProfile->GetGhostParameter() == entry.name;
            mpPageDialog->SetChecked(Row("ghost", row), ghost);
        } else {
            for (const char* text : {"name", "rank", "time"})
                mpPageDialog->SetText(Row(text, row), L"");
            for (const char* button : {"ghost", "remove"})
                mpPageDialog->SetInvisible(Row(button, row), true);
        }
    }
    // For example, with count 10 and kFriendRows 7: at offset 0, "down" stays active because 7 <
    // 10. At offset 7, 14 >= 10 ghosts it.
    mpPageDialog->SetGhosted("up", mFriendsOffset < 1);
    mpPageDialog->SetGhosted("down", mFriendsOffset + kFriendRows >= count);
}

bool StateRaceLiveStartMenu::FriendsAction(GuiElement* element)
{
    RaceLiveMode* race = GetLiveMode();
    if (element->HasID("up") || element->HasID("down")) {
        FillFriendRows(mFriendsOffset + (element->HasID("up") ? -kFriendRows : kFriendRows));
        return true;
    }
    // The name input's own action is consumed without effect; its text is read only when "add" is
    // pressed.
    if (element->HasID("name"))
        return true;
    if (element->HasID("add")) {
        FriendName = mpPageDialog->GetElementText("name");
        // FriendName and FriendAction are set before the friend state is entered: 2 for adding, 1
        // for removing. With an empty name the values are still stored, but no state change
        // happens.
        FriendAction = 2;
        if (!FriendName.empty())
            race->SetState(race->GetFriendState());
        return true;
    }
    if (const int row = RowDigit(*element, "remove"); row >= 0) {
        // A row past the list names nobody: nothing is sent.
        if (mFriendsOffset + row < mFriends.GetQuantity()) {
            FriendAction = 1;
            FriendName = mFriends[mFriendsOffset + row].name;
            race->SetState(race->GetFriendState());
        }
        return true;
    }
    if (const int row = RowDigit(*element, "ghost"); row >= 0) {
        if (mFriendsOffset + row < mFriends.GetQuantity()) {
            // Picking a friend's ghost sets ghost mode 4 with that friend's name as parameter,
            // marks the ghost settings changed, and switches to the ghost page.
            mpProfile->SetGhostMode(4);
            mpProfile->SetGhostParameter(mFriends[mFriendsOffset + row].name);
            mGhostChanged = true;
            OpenPage(PAGE_GHOST);
        }
        return true;
    }
    if (element->HasID("cancel")) {
        // "cancel" and "retry" come from the network dialog. Cancel drops the pending requests
        // before closing it.
        StateRaceLiveRequest::CancelRequests();
        mpGuiSystem->CloseDialog();
        return true;
    }
    if (element->HasID("retry")) {
        mpGuiSystem->CloseDialog();
        // Reopening the friends page sends the request again, since a failed answer never set
        // mFriendsLoaded.
        OpenPage(PAGE_FRIENDS);
        return true;
    }
    return false;
}

void StateRaceLiveStartMenu::HandleFriendsAnswer(const Event& event)
{
    ServerAnswer answer = ServerAnswer::Read(event);
    // Cancelled requests and events that are not server answers leave the dialogs untouched. Every
    // other outcome first closes the waiting box.
    if (answer.outcome == ServerAnswer::Cancelled || answer.outcome == ServerAnswer::NotAnAnswer)
        return;
    if (mpGuiSystem)
        mpGuiSystem->CloseDialog();
    if (answer.outcome == ServerAnswer::Succeeded) {
        std::wstring text;
        // Only the first command of the request is parsed. On success the cached list is replaced,
        // not appended to, and shown from the top.
        const ClientCommand* command = answer.request->GetCommand(0);
        if (command && GameSession::ParseFriendsResponse(*command, text)) {
            mFriends.RemoveAll();
            GameSession::ParseGhostEntryList(text, mFriends);
            mFriendsLoaded = true;
            FillFriendRows(0);
            return;
        }
        // A successful answer whose text cannot be parsed is treated as a network error. It then
        // falls through to the same error dialog as any other failed answer.
        answer.FailAsNetworkError();
    }
    if (mpGuiSystem)
        mpGuiSystem->OpenDialog(answer.dialog, true);
}
