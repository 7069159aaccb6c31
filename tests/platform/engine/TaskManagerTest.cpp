/*
 * Tests that TaskManager steps its tasks one Update at a time in the order they were added, drops
 * a task once its Step returns true, and that Flush keeps stepping until tasks queued during the
 * run have also finished. LetterTask appends one letter per step to a shared log, so the order of
 * the steps can be read off the string.
 */
#include "platform/engine/TaskManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Appends its letter once per step; finished after `steps` steps; may queue a follower.
struct LetterTask : Task {
    LetterTask(std::string& log, char letter, int steps, TaskManager* manager = nullptr)
        : mLog(log), mLetter(letter), mSteps(steps), mManager(manager) {}
    bool Step() override
    {
        mLog += mLetter;
        if (mManager) {
            // The follower takes the next letter, so 'a' queues a one-step 'b'. Clearing mManager
            // afterwards means only one follower is ever queued.
            mManager->Add(std::make_unique<LetterTask>(mLog, static_cast<char>(mLetter + 1), 1));
            mManager = nullptr;
        }
        // Returns true on the step that brings mSteps to zero, so a task made with 2 steps runs
        // twice.
        return --mSteps <= 0;
    }
    std::string& mLog;
    char mLetter;
    int mSteps;
    TaskManager* mManager;
};

TEST(TaskManagerTest, StepwiseInOrder)
{
    TaskManager manager;
    std::string log;
    EXPECT_TRUE(manager.IsEmpty());
    manager.Add(std::make_unique<LetterTask>(log, 'a', 2));
    manager.Add(std::make_unique<LetterTask>(log, 'x', 1));
    // One Update steps only the first task: the log is "a" and both tasks are still queued.
    manager.Update();
    EXPECT_EQ(log, "a");
    EXPECT_EQ(manager.GetQuantity(), 2);
    manager.Update();
    manager.Update();
    EXPECT_EQ(log, "aax");
    EXPECT_TRUE(manager.IsEmpty());
    // An Update on an empty manager changes nothing.
    manager.Update();
    EXPECT_EQ(log, "aax");
}

TEST(TaskManagerTest, FlushFinishesTasksAddedMeanwhile)
{
    TaskManager manager;
    std::string log;
    manager.Add(std::make_unique<LetterTask>(log, 'a', 2, &manager));
    manager.Add(std::make_unique<LetterTask>(log, 'x', 1));
    manager.Flush();
    // 'a' runs both its steps before 'x' runs, and the 'b' that 'a' queued during its first step
    // runs last.
    EXPECT_EQ(log, "aaxb");
    EXPECT_TRUE(manager.IsEmpty());
}

}
