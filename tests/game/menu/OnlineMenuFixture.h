#pragma once

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuMode.h"
#include "game/menu/StateMenuUpdater.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiText.h"
#include "platform/network/Network.h"
#include "platform/network/UpdateQuery.h"
#include "runtime/HTTPConnection.h"
#include "tests/support/FakeGameServer.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/GuiTestDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NetworkPump.h"
#include "tests/support/ScopedWorkingDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// The stored hashes of the password "secret" (modified MD5 and MD5), as the profile holds them.
inline const String kSecretHash = GameProfile::HashPasswordModified(L"secret");
inline const String kSecretLegacyHash = GameProfile::HashPassword(L"secret");

// The game in its menu, talking to a fake game server on 127.0.0.1, with the installation as
// the working folder (where the update check looks for "updater.exe"). The poll sleep of the
// update check is counted, not slept.
class OnlineMenuTest : public ::testing::Test {
protected:
    static inline int sleeps = 0;
    static inline int sleptMilliseconds = 0;
    static void CountSleep(int milliseconds)
    {
        ++sleeps;
        sleptMilliseconds = milliseconds;
    }

    void SetUp() override
    {
        HTTPConnection::setTimings(LoopbackTimings());
        installation.SetOptions("  <option id=\"server\" value=\"127.0.0.1:" + std::to_string(server.Port()) + "\"/>\n");
        StateMenuUpdater::SetSleeper(&CountSleep);
        sleeps = 0;
        sleptMilliseconds = 0;
    }
    void TearDown() override
    {
        run.reset();
        StateMenuUpdater::SetSleeper(nullptr);
        HTTPConnection::setTimings(HTTPTimings());
    }

    // Starts the game in its main menu with a profile "Player1" that logs in as Anna with the
    // password "secret" (registered as asked), the update check passed when upToDate is set.
    void Start(const std::string& arguments = "", bool registered = true)
    {
        run = std::make_unique<GameRun>("-edition 1 -language en -endowment demo -initialmode menumode " + arguments);
        ASSERT_TRUE(run->Start());
        menu = run->GetGame().GetMenuMode();
        ASSERT_TRUE(run->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }));
        driver = std::make_unique<GuiTestDriver>(*run->GetGame().GetGui());
        profile = run->GetGame().GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        profile->SetNickname(L"Anna");
        profile->SetPassword(kSecretHash, kSecretLegacyHash);
        profile->SetRegistered(registered);
        if (upToDate)
            menu->GetUpdaterState()->SetLastCheck(UpdateQuery::STATE_UP_TO_DATE);
    }
    // The account of Anna on the server, which checks logins.
    void AddAnna()
    {
        FakeGameServer::Account account;
        account.pass = kSecretHash.Std();
        account.email = "anna@example.org";
        account.firstName = "Anna";
        account.lastName = "Muster";
        account.birthDate = "1975-03-02";
        account.country = "2";
        account.zip = "8000";
        account.male = "0";
        account.location = "1";
        server.AddAccount("Anna", account);
        server.CheckLogins(true);
    }

    // Frames until the condition holds or ms of real time pass (answers and checks come from
    // threads of their own).
    bool WaitFor(const std::function<bool()>& condition, int ms = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            if (!run->Frame())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }
    // Clicks the element in the top dialog (what the player sees in front), then runs a frame.
    void Click(const char* id)
    {
        GuiDialog* top = run->GetGame().GetGui()->GetTopDialog();
        ASSERT_NE(top, nullptr) << id;
        ASSERT_TRUE(driver->Click(top, id)) << id << " in " << top->GetName().Std();
        run->Frame();
    }
    // Clicks the main menu's "play", then the play menu's button.
    void Play(const char* button)
    {
        Click("play");
        Click(button);
    }
    const char* StateName() const { return menu->GetState()->GetType().GetName(); }
    // The name of the top dialog; empty when none is open.
    std::string TopDialog() const
    {
        GuiDialog* top = run->GetGame().GetGui()->GetTopDialog();
        return top ? top->GetName().Std() : std::string();
    }
    // The text an element of the top dialog shows.
    std::wstring Shown(const char* element) const
    {
        GuiDialog* top = run->GetGame().GetGui()->GetTopDialog();
        auto* text = top ? dynamic_cast<GuiText*>(top->GetElementByID(element)) : nullptr;
        return text ? text->GetShownText() : std::wstring(L"<no element>");
    }
    // The text of a string-table key.
    std::wstring Text(const char* key) const
    {
        std::wstring text;
        run->GetGame().GetGui()->GetText(text, key);
        return text;
    }
    // Waits until every request sent has been answered (the answers delivered).
    bool WaitForAnswer()
    {
        Network* network = run->GetSystem().mpNetwork;
        return WaitFor([&] { return network->GetPendingQuantity() == 0; });
    }
    // The profile file as saved.
    std::string SavedProfiles() const { return ReadFileBytes(installation.UserFile("ProfileConfig.xml")); }

    // The run starts as if the update check had found the client up to date.
    bool upToDate = false;
    FakeGameServer server;
    GameInstallation installation;
    ScopedWorkingDirectory inInstallation{installation.Folder()};
    std::unique_ptr<GameRun> run;
    MenuMode* menu = nullptr;
    GameProfile* profile = nullptr;
    std::unique_ptr<GuiTestDriver> driver;
};
