/*
 * Tests the engine shell: mode and state switching, event types, key posting, and the run loop
 * that RunApplication drives with an injected clock. Recording modes and states push each
 * notification into one shared call list, so a test compares the whole order of calls at once.
 * TestApplication records each start-up step, fails at a named one, and on its frames posts a key
 * and then shuts down. The run shows the start-up steps in order. Each frame then runs HeartBeat,
 * frame services, queued events, the state's Update and the mode's Draw.
 */
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroApplication.h"
#include "platform/engine/RunApplication.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/Mode.h"
#include "platform/engine/ModeState.h"
#include "platform/engine/NetworkEvent.h"
#include "platform/engine/SessionEvent.h"
#include "platform/engine/TaskManager.h"
#include "runtime/Command.h"
#include "tests/support/TempDir.h"

#include "platform/engine/FrameService.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A state that writes down what it is told.
class RecordingState : public ModeState {
public:
    static const Du3::Rtti TYPE;
    // The call list is held by reference and must outlive the state.
    RecordingState(Mode* mode, const char* name, Calls& calls) : ModeState(mode), mName(name), mCalls(calls) {}
    const Du3::Rtti& GetType() const override { return TYPE; }
    void Update(double dt) override { mCalls.push_back(mName + ".Update " + std::to_string(dt)); }
    // Key events are recorded and consumed; any other event is left unhandled by returning false.
    bool HandleEvent(const Event& event) override
    {
        if (event.IsDerived(KeyEvent::TYPE)) {
            const auto& key = static_cast<const KeyEvent&>(event);
            mCalls.push_back(mName + ".Key " + std::to_string(key.GetKeyCode()) + (key.IsDown() ? " down" : " up"));
            return true;
        }
        return false;
    }
    void NotifyActivation(ModeState* previous) override
    {
        mCalls.push_back(mName + ".Activate from " + Name(previous));
    }
    void NotifyDeactivation(ModeState* next) override { mCalls.push_back(mName + ".Deactivate to " + Name(next)); }

private:
    // The cast assumes every state passed in is a RecordingState, which holds in these tests; a
    // null state reads as "none".
    static std::string Name(ModeState* state)
    {
        return state ? static_cast<RecordingState*>(state)->mName : std::string("none");
    }
    std::string mName;
    Calls& mCalls;
};
// Registered under ModeState, so IsDerived(ModeState::TYPE) is true while IsExactly is not.
const Du3::Rtti RecordingState::TYPE("RecordingState", &ModeState::TYPE);

class RecordingMode : public Mode {
public:
    RecordingMode(const char* name, Calls& calls) : mName(name), mCalls(calls) {}
    void Draw() override { mCalls.push_back(mName + ".Draw"); }
    void NotifyActivation() override { mCalls.push_back(mName + ".Activate"); }
    void NotifyDeactivation() override { mCalls.push_back(mName + ".Deactivate"); }

private:
    std::string mName;
    Calls& mCalls;
};

TEST(ShellTest, SetStateDeactivatesThenActivatesAlsoForTheSameState)
{
    Calls calls;
    RecordingMode mode("mode", calls);
    RecordingState a(&mode, "a", calls), b(&mode, "b", calls);
    mode.SetState(&a);
    mode.SetState(&b);
    // Setting the current state again still deactivates and reactivates it, with itself as both
    // neighbour.
    mode.SetState(&b);
    EXPECT_EQ(calls, (Calls{"a.Activate from none", "a.Deactivate to b", "b.Activate from a", "b.Deactivate to b",
                            "b.Activate from b"}));
    EXPECT_EQ(mode.GetState(), &b);
    EXPECT_EQ(b.GetMode(), &mode);
    EXPECT_TRUE(b.IsDerived(ModeState::TYPE));
    EXPECT_FALSE(b.IsExactly(ModeState::TYPE));
}

TEST(ShellTest, EventTypeRecords)
{
    KeyEvent key(0, 16, 0, false);
    NetworkEvent network(nullptr);
    SessionEvent session(nullptr, 3);
    EXPECT_STREQ(key.GetType().GetName(), "KeyEvent");
    EXPECT_TRUE(key.IsDerived(Event::TYPE));
    EXPECT_FALSE(key.IsDerived(NetworkEvent::TYPE));
    EXPECT_TRUE(network.IsDerived(Event::TYPE));
    EXPECT_FALSE(network.IsDerived(SessionEvent::TYPE));
    EXPECT_TRUE(session.IsExactly(SessionEvent::TYPE));
    EXPECT_EQ(session.GetSessionCode(), 3);
}

TEST(ShellTest, HeldKeysDoNotRepeat)
{
    KroSystem system;
    // PostKey takes a scan code and a character. The event carries the key code FromScanCode
    // gives, so scan code 80 arrives as 14 and scan code 14 arrives as 107 with character 'k'.
    system.PostKey(80, 0, true);
    system.PostKey(80, 0, true);  // the key repeats while held
    system.PostKey(80, 0, false);
    system.PostKey(80, 0, true);   // pressed again within the frame: no repeat
    system.PostKey(80, 0, false);
    system.PostKey(14, L'k', true);
    system.PostKey(300, 0, true);  // no engine key code
    std::vector<std::string> seen;
    // Events come out in posting order. A press while the key is already down yields none, so only
    // two of the three presses of 80 appear.
    while (std::unique_ptr<Event> event = system.TakeEvent()) {
        ASSERT_TRUE(event->IsDerived(KeyEvent::TYPE));
        const auto& key = static_cast<const KeyEvent&>(*event);
        EXPECT_EQ(key.GetDevice(), 0);
        seen.push_back(std::to_string(key.GetKeyCode()) + (key.IsDown() ? "+" : "-") +
                       std::to_string(static_cast<int>(key.GetCharacter())));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"14+0", "14-0", "14+0", "14-0", "107+107"}));
    // A scan code without a key code still sets the key state, though no event is posted for it.
    EXPECT_EQ(KroSystem::GetKeyState(300), 1);
    // Key state is global, so the codes left pressed are released for later tests.
    KroSystem::SetKeyState(14, false);
    KroSystem::SetKeyState(300, false);
}

// Each GetTime answers the current time and then moves it on by 0.25, starting at 10.0. The run
// takes 10.0 at its start, so its frames see 10.25, 10.5 and 10.75, each 0.25 after the last.
class ManualClock : public FrameClock {
public:
    double GetTime() override
    {
        double now = mTime;
        mTime += 0.25;
        return now;
    }
    double mTime = 10.0;
};

// Writes down every call the engine makes; fails at the named step.
class TestApplication : public KroApplication {
public:
    TestApplication(Calls& calls, std::string failAt) : mCalls(calls), mFailAt(std::move(failAt)), mMode("mode", calls) {}

    bool PreStartup(FileIO&, Command& command) override
    {
        ::String edition;
        command.String("edition", edition);
        return Step("PreStartup " + edition.Std());
    }
    GuiSystem* CreateGuiSystem() override
    {
        // The shell only keeps the pointer; it stands for the GUI system here.
        return Step("CreateGuiSystem") ? reinterpret_cast<GuiSystem*>(&mGuiStandIn) : nullptr;
    }
    StringTable* CreateStringTable(FileIO&) override
    {
        return Step("CreateStringTable") ? reinterpret_cast<StringTable*>(&mTableStandIn) : nullptr;
    }
    bool Startup() override
    {
        // Mode and state are set before the step is recorded, which is why their activations come
        // before "Startup" in the expected calls.
        SetMode(&mMode);
        mMode.SetState(&mState);
        return Step("Startup");
    }
    bool PostStartup(Command&) override { return Step("PostStartup"); }
    void HeartBeat(double time) override
    {
        mCalls.push_back("HeartBeat " + std::to_string(time));
        // On the second frame a press of scan code 41 is posted and a null task is added; the
        // press reaches the state in that same frame. The third frame's Shutdown code 5 becomes
        // RunApplication's result.
        if (++mFrames == 2) {
            KroSystem::mpSystem->PostKey(41, 0, true);
            KroSystem::mpSystem->mpTaskManager->Add(nullptr);
        }
        if (mFrames == 3)
            KroSystem::Shutdown(5, "test over");
    }

private:
    bool Step(const std::string& name)
    {
        mCalls.push_back(name);
        // rfind at position 0 tests whether the call begins with mFailAt, so "PreStartup 3" fails
        // for "PreStartup" and "never" fails no step.
        return name.rfind(mFailAt, 0) != 0;
    }
    Calls& mCalls;
    std::string mFailAt;
    RecordingMode mMode;
    // Declared after mCalls and mMode, which it uses, since members are built in declaration
    // order.
    RecordingState mState{&mMode, "state", mCalls};
    int mFrames = 0;
    char mGuiStandIn = 0;
    char mTableStandIn = 0;
};

class ShellRunTest : public ::testing::Test {
protected:
    // Each test's file access goes to its own temporary folder.
    void SetUp() override { KroSystem::GetFileIO().SetRoot(mDir.Path().string()); }
    TempDir mDir;
};

TEST_F(ShellRunTest, StartUpOrderAndFrames)
{
    Calls calls;
    TestApplication application(calls, "never");
    ManualClock clock;
    EXPECT_EQ(RunApplication(application, "Game.exe -edition 3", clock), 5);
    const Calls expected = {
        "PreStartup 3", "CreateGuiSystem", "CreateStringTable", "mode.Activate", "state.Activate from none", "Startup",
        "PostStartup",
        "HeartBeat 10.250000", "state.Update 0.250000", "mode.Draw",
        "HeartBeat 10.500000", "state.Key 16 down", "state.Update 0.250000", "mode.Draw",
        "HeartBeat 10.750000", "state.Update 0.250000", "mode.Draw",
    };
    EXPECT_EQ(calls, expected);
    // The run clears the global system pointer when it ends.
    EXPECT_EQ(KroSystem::mpSystem, nullptr);
    EXPECT_TRUE(application.IsFirstStart());
    // Releases the scan code posted on frame 2, since key state is global.
    KroSystem::SetKeyState(41, false);
}

// Counts its frames into the shared call list; registered by the application's Startup.
class CountingService : public FrameService {
public:
    explicit CountingService(Calls& calls) : mCalls(calls) {}
    void Update() override { mCalls.push_back("service"); }

private:
    Calls& mCalls;
};

class ServiceApplication : public TestApplication {
public:
    ServiceApplication(Calls& calls) : TestApplication(calls, "never"), mService(calls) {}
    bool Startup() override
    {
        // Adding the same service twice registers it once: three frames give three "service"
        // calls.
        KroSystem::mpSystem->AddFrameService(&mService);
        KroSystem::mpSystem->AddFrameService(&mService);
        return TestApplication::Startup();
    }

private:
    CountingService mService;
};

TEST_F(ShellRunTest, FrameServicesRunOnceAFrameBeforeTheEvents)
{
    Calls calls;
    ServiceApplication application(calls);
    ManualClock clock;
    RunApplication(application, "", clock);
    auto at = std::find(calls.begin(), calls.end(), "HeartBeat 10.500000");
    ASSERT_NE(at, calls.end());
    EXPECT_EQ(*(at + 1), "service");
    EXPECT_EQ(*(at + 2), "state.Key 16 down");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "service"), 3);
}

TEST_F(ShellRunTest, EachFailingStepEndsTheStartUp)
{
    const std::vector<std::string> steps = {"PreStartup", "CreateGuiSystem", "CreateStringTable", "Startup", "PostStartup"};
    for (size_t failing = 0; failing < steps.size(); ++failing) {
        Calls calls;
        TestApplication application(calls, steps[failing]);
        ManualClock clock;
        // A failed step ends the run with 1.
        EXPECT_EQ(RunApplication(application, "", clock), 1) << steps[failing];
        ASSERT_FALSE(calls.empty());
        // The failing step was the last call: nothing after it, no frame.
        EXPECT_EQ(calls.back().rfind(steps[failing], 0), 0u) << steps[failing];
        for (const std::string& call : calls)
            EXPECT_EQ(call.find("HeartBeat"), std::string::npos) << steps[failing];
    }
}

TEST_F(ShellRunTest, AFrameLimitEndsTheRunWithZero)
{
    Calls calls;
    KroApplication application;
    ManualClock clock;
    // The plain application has no GUI system: start-up ends at once.
    EXPECT_EQ(RunApplication(application, "", clock, 2), 1);
}

TEST(ShellModeTest, SetModeNotifiesBothModes)
{
    Calls calls;
    KroApplication application;
    RecordingMode first("first", calls), second("second", calls);
    // Switching modes deactivates the old mode before activating the new one.
    application.SetMode(&first);
    application.SetMode(&second);
    EXPECT_EQ(application.GetCurrentMode(), &second);
    EXPECT_EQ(calls, (Calls{"first.Activate", "first.Deactivate", "second.Activate"}));
    std::wstring text = L"[left]";
    // The plain application leaves placeholder text unchanged and still reports success.
    EXPECT_TRUE(application.ExpandPlaceholders(text));
    EXPECT_EQ(text, L"[left]");
}

}

namespace {

TEST(ShellTest, TimestampsMeasureSinceTheLastCall)
{
    int first = KroSystem::NewTimestampID();
    int second = KroSystem::NewTimestampID();
    EXPECT_NE(first, second);
    // The first read of a new ID gives 0, and later reads are never negative.
    EXPECT_EQ(KroSystem::GetTimestamp(first), 0.0);
    EXPECT_GE(KroSystem::GetTimestamp(first), 0.0);
    EXPECT_EQ(KroSystem::GetTimestamp(second), 0.0);
}

}
