/*
 * Pages through the help text. ShowPage builds one page from string-table entries, then updates
 * the page buttons' selection and the focus. Element actions pick a page by button id or return to
 * the main menu. mPage remembers the shown page, so its button can be unselected when another page
 * is chosen.
 */
#include "game/menu/StateMenuHelp.h"

#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "platform/gui/GuiText.h"

#include <cstdio>
#include <string>

namespace {

String PageButton(int page)
{
    // For example, page 2 gives "page2".
    return String("page") + String(std::to_string(page));
}

}

const Du3::Rtti StateMenuHelp::TYPE("Du3.StateMenuHelp", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuHelp::GetType() const
{
    return TYPE;
}

void StateMenuHelp::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("help");
    ShowPage(0);
}

void StateMenuHelp::ShowPage(int page)
{
    GameGui* gui = GetGui();
    if (mpDialog)
        mpDialog->SetSelected(PageButton(mPage), false);
    mPage = page;
    std::wstring text;
    for (int i = 0; i < kMessagesPerPage; ++i) {
        char key[32];
        // For example, page 1 with message 3 gives "help_page1_msg3". Missing keys are skipped, so
        // a page may have fewer messages.
        std::snprintf(key, sizeof key, "help_page%d_msg%d", page, i);
        std::wstring message;
        if (gui && gui->GetText(message, key))
            text += message + L"<br/><br/>";
    }
    if (!mpDialog)
        return;
    mpDialog->SetText("message", text, GuiText::TYPE);
    mpDialog->SetSelected(PageButton(page), true);
    // Pages 0 to 2 focus the next page's button. Page 3 has no next page, so it focuses "back".
    mpDialog->SetFokus(page > 2 ? String("back") : PageButton(page + 1));
}

void StateMenuHelp::NotifyElementAction(GuiElement* element)
{
    if (Is(element, "back")) {
        GetMode()->SetState(GetMode()->GetMainState());
        return;
    }
    const String& id = element ? element->GetID() : String();
    // Accepts only "page" followed by one digit below kPageCount, that is "page0" to "page3". Any
    // other id goes to the base handling.
    if (id.GetLength() == 5 && id.Std().compare(0, 4, "page") == 0 && id[4] >= '0' && id[4] < '0' + kPageCount) {
        ShowPage(id[4] - '0');
        // Read with the keys, Return leads on to the next page; a click leaves the focus on the
        // page clicked.
        GameGui* gui = GetGui();
        if (mpDialog && gui && gui->IsPointerAction())
            mpDialog->SetFokus(id);
        return;
    }
    StateMenuMode::NotifyElementAction(element);
}
