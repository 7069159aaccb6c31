/*
 * Tests the global table of ConsoleCommand objects and the statistics commands that run through
 * it. Constructing a command registers it by name unless the name is taken, deleting it
 * unregisters it, and DeleteAll empties the table. RunCommand reaches a command through Find and
 * Execute. The statistics fixture builds a tree of Statistics under a root it owns, makes that
 * tree the global root and registers the four statistics commands. TearDown empties the table
 * again and unfreezes, so later tests find neither the commands nor the frozen state.
 */
#include "runtime/ConsoleCommand.h"
#include "runtime/Statistics.h"
#include "runtime/StatisticsCommands.h"

#include <gtest/gtest.h>

namespace {

class EchoCommand : public ConsoleCommand {
public:
    EchoCommand(const char* name, const char* answer) : ConsoleCommand(name, -1, "echo"), mAnswer(answer) {}
    // Ignores its arguments and appends its fixed answer as the only result.
    bool Execute(const TArray<String>&, TArray<String>& results) override
    {
        results.Append(mAnswer);
        return true;
    }

private:
    String mAnswer;
};

TArray<String> Args(std::initializer_list<const char*> items)
{
    TArray<String> list;
    for (const char* item : items)
        list.Append(item);
    return list;
}

// A missing command or a false return from Execute is recorded as a test failure, and the results
// gathered so far are still returned.
TArray<String> RunCommand(const char* name, std::initializer_list<const char*> arguments)
{
    TArray<String> results;
    ConsoleCommand* command = ConsoleCommand::Find(name);
    EXPECT_NE(command, nullptr) << name;
    if (command) {
        EXPECT_TRUE(command->Execute(Args(arguments), results));
    }
    return results;
}

TEST(ConsoleCommandTest, ADuplicateNameKeepsTheFirstAndDeletingItLeavesTheFirstRegistered)
{
    auto* first = new EchoCommand("Echo", "first");
    auto* second = new EchoCommand("Echo", "second");
    EXPECT_TRUE(first->IsRegistered());
    // The name is already taken, so the second object stays out of the table.
    EXPECT_FALSE(second->IsRegistered());
    // Deleting the unregistered duplicate must leave the first one registered under the name.
    delete second;
    EXPECT_EQ(ConsoleCommand::Find("Echo"), first);
    EXPECT_EQ(RunCommand("Echo", {})[0], "first");
    delete first;
    EXPECT_EQ(ConsoleCommand::Find("Echo"), nullptr);
}

TEST(ConsoleCommandTest, DeleteAllEmptiesTheTable)
{
    // The objects are not kept here; DeleteAll is what takes them out of the table. The count
    // check uses GE because other commands may already be registered.
    for (const char* name : {"A", "B", "C", "D"})
        new EchoCommand(name, name);
    EXPECT_GE(ConsoleCommand::GetRegisteredCount(), 4);
    ConsoleCommand::DeleteAll();
    EXPECT_EQ(ConsoleCommand::GetRegisteredCount(), 0);
}

// root -> race -> {physics -> {step}, render}
class StatisticsCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto* race = mRoot.AddChild(new Statistics("race"));
        auto* physics = race->AddChild(new Statistics("physics"));
        physics->AddChild(new Statistics("step"))->GetCounter("steps").value = 12;
        race->AddChild(new Statistics("render"));
        physics->GetCounter("bodies").value = 5;
        // The global root points at the member mRoot, so it is valid only for the fixture's
        // lifetime.
        Statistics::SetRoot(&mRoot);
        new ListStatisticsCommand;
        new GetStatisticsCommand;
        new ResetStatisticsCommand;
        new FreezeStatisticsCommand;
    }
    void TearDown() override
    {
        ConsoleCommand::DeleteAll();
        Statistics::SetFrozen(false);
    }
    Statistics mRoot{"root"};
};

TEST_F(StatisticsCommandsTest, ListAndGetWalkThePath)
{
    // The arguments form a path from the root, and ListStat returns the names of that node's
    // children. An empty path lists the root's children, and a leaf or an unknown name yields
    // nothing.
    auto list = RunCommand("ListStat", {"race"});
    ASSERT_EQ(list.GetQuantity(), 2);
    EXPECT_EQ(list[0], "physics");
    EXPECT_EQ(list[1], "render");
    EXPECT_EQ(RunCommand("ListStat", {})[0], "race");
    EXPECT_EQ(RunCommand("ListStat", {"race", "physics", "step"}).GetQuantity(), 0); // a leaf
    EXPECT_EQ(RunCommand("ListStat", {"nothing"}).GetQuantity(), 0);

    // GetStat answers with the node's name, then one "name=value" line per counter. The root has
    // no counters, so it gives its name alone.
    EXPECT_EQ(RunCommand("GetStat", {"race", "physics"})[0], "physics\nbodies=5");
    EXPECT_EQ(RunCommand("GetStat", {"race", "physics", "none"})[0], "statistics not found");
    EXPECT_EQ(RunCommand("GetStat", {})[0], "root");
}

TEST_F(StatisticsCommandsTest, ResetClearsEveryCounter)
{
    RunCommand("ResetStat", {});
    EXPECT_EQ(RunCommand("GetStat", {"race", "physics"})[0], "physics\nbodies=0");
    EXPECT_EQ(RunCommand("GetStat", {"race", "physics", "step"})[0], "step\nsteps=0");
}

TEST_F(StatisticsCommandsTest, FreezeFlag)
{
    struct Case {
        std::initializer_list<const char*> arguments;
        bool frozen;
    };
    // Only the exact text "0" unfreezes; "00" or no argument freezes. Each case starts from the
    // opposite state, so the check proves the command changed it.
    const Case cases[] = {{{"0"}, false}, {{"00"}, true}, {{"1"}, true}, {{}, true}};
    for (const auto& c : cases) {
        Statistics::SetFrozen(!c.frozen);
        RunCommand("FreezeStat", c.arguments);
        EXPECT_EQ(Statistics::IsFrozen(), c.frozen);
    }
}

TEST_F(StatisticsCommandsTest, ARootThatGoesAwayClearsItself)
{
    auto* temporary = new Statistics("temporary");
    Statistics::SetRoot(temporary);
    // Deleting the Statistics that is the current root must set the global root to null.
    delete temporary;
    EXPECT_EQ(Statistics::GetRoot(), nullptr);
    EXPECT_EQ(RunCommand("GetStat", {"race"})[0], "statistics not found");
    EXPECT_EQ(RunCommand("ListStat", {}).GetQuantity(), 0);
    // ResetStat must also run without a root.
    RunCommand("ResetStat", {});
}

TEST(PhaseStatisticsTest, CountsRunsOfEachPhase)
{
    PhaseStatistics phases("frame");
    phases.Start("update");
    phases.Start("draw"); // ends "update"
    phases.Stop();
    phases.Start("update");
    phases.Stop();
    ASSERT_NE(phases.FindChild("update"), nullptr);
    EXPECT_EQ(phases.FindChild("update")->GetCounter("count").value, 2);
    EXPECT_EQ(phases.FindChild("draw")->GetCounter("count").value, 1);
    // While frozen, Start and Stop leave the counts unchanged, so "draw" stays at 1.
    Statistics::SetFrozen(true);
    phases.Start("draw");
    phases.Stop();
    Statistics::SetFrozen(false);
    EXPECT_EQ(phases.FindChild("draw")->GetCounter("count").value, 1);
}

} // namespace
