#pragma once

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuMode.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/GuiTestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The game started in its menu (past the loading state, on the main menu), in a temporary
// installation that a test may change before it starts.
class MenuFixture : public ::testing::Test {
protected:
    void Start(const std::string& arguments = "")
    {
        run = std::make_unique<GameRun>("-edition 1 -language en -initialmode menumode " + arguments);
        ASSERT_TRUE(run->Start());
        menu = run->GetGame().GetMenuMode();
        ASSERT_EQ(run->CurrentMode(), menu);
        ASSERT_TRUE(run->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }));
        driver = std::make_unique<GuiTestDriver>(*run->GetGame().GetGui());
    }
    // Clicks the element of the current state's dialog, then runs a frame.
    void Click(const char* id)
    {
        auto* state = dynamic_cast<StateMenuMode*>(menu->GetState());
        ASSERT_NE(state, nullptr) << id;
        ASSERT_NE(state->GetDialog(), nullptr) << id;
        ASSERT_TRUE(driver->Click(state->GetDialog(), id)) << id;
        run->Frame();
    }
    // Clicks the element of the top dialog (a box over the state's dialog), then runs a frame.
    void ClickInBox(const char* id)
    {
        GuiDialog* top = run->GetGame().GetGui()->GetTopDialog();
        ASSERT_NE(top, nullptr) << id;
        ASSERT_TRUE(driver->Click(top, id)) << id;
        run->Frame();
    }
    // A profile file of count profiles "P0", "P1", ... with the one of index active active.
    void WriteProfiles(int count, int active)
    {
        std::string file = "<profiles active=\"P" + std::to_string(active) + "\">";
        for (int i = 0; i < count; ++i)
            file += "<profile id=\"P" + std::to_string(i) + "\"/>";
        WriteFileBytes(installation.UserFile("ProfileConfig.xml"), file + "</profiles>");
    }
    const char* StateName() const { return menu->GetState()->GetType().GetName(); }
    GameGui& Gui() const { return *run->GetGame().GetGui(); }

    GameInstallation installation;
    std::unique_ptr<GameRun> run;
    MenuMode* menu = nullptr;
    std::unique_ptr<GuiTestDriver> driver;
};
