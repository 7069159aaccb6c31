#pragma once

#include "game/app/GameSession.h"
#include "game/app/ServerAnswer.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/ModeState.h"
#include "platform/engine/NetworkEvent.h"
#include "platform/engine/SessionEvent.h"
#include "platform/gui/GuiSystem.h"
#include "platform/network/Network.h"
#include "runtime/HTTPConnection.h"
#include "tests/support/FakeGameServer.h"
#include "tests/support/NetworkPump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A requesting state as the game's are: it reads every answer with the shared answer handling
// while the event is being delivered.
class AnsweringState : public ModeState {
public:
    AnsweringState() : ModeState(nullptr) {}
    bool HandleEvent(const Event& event) override
    {
        answers.push_back(ServerAnswer::Read(event));
        return true;
    }
    std::vector<ServerAnswer> answers;
};

// The game's session against a fake game server on 127.0.0.1, with a running system whose GUI
// system the network boxes write into.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HTTPConnection::setTimings(LoopbackTimings());
        KroSystem::mpSystem = &system;
        system.mpGuiSystem = &gui;
        network = std::make_unique<Network>();
        network->SetServer("127.0.0.1", server.Port(), "/vqm9");
        session = std::make_unique<GameSession>(*network);
        session->Connect(1, "en", L"Anna", "0123456789abcdef0123456789abcdef", "", "fedcba9876543210fedcba9876543210");
    }
    void TearDown() override
    {
        session.reset();
        network.reset();
        KroSystem::mpSystem = nullptr;
        HTTPConnection::setTimings(HTTPTimings());
    }

    // Runs the frame loop's network step until the state has count answers (or 10 s pass).
    bool PumpUntil(const AnsweringState& state, size_t count)
    {
        return PumpNetworkUntil(*network, [&] { return state.answers.size() >= count; });
    }
    // Sends a request of these commands on the session and waits for its answer.
    ClientRequestPtr SendAndWait(const std::vector<ClientCommand>& commands)
    {
        auto request = std::make_shared<ClientRequest>();
        for (const ClientCommand& command : commands)
            request->AddCommand(command);
        const size_t before = state.answers.size();
        session->Send(request, nullptr, &state);
        EXPECT_TRUE(PumpUntil(state, before + 1));
        return request;
    }
    // What the element shows: its text, or the string-table key set for it (this GUI system has
    // no string table).
    std::wstring Shown(const char* element) { return gui.ResolveLabel(element, ""); }

    KroSystem system;
    GuiSystem gui;
    FakeGameServer server;
    std::unique_ptr<Network> network;
    std::unique_ptr<GameSession> session;
    AnsweringState state;
};
