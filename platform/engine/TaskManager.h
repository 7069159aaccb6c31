#pragma once

#include <deque>
#include <memory>

// A piece of work that the task manager advances a step at a time on the main thread.
class Task {
public:
    virtual ~Task() = default;
    // Does the next part of the work; true when the task is finished.
    virtual bool Step() = 0;
};

// The engine's queue of background work (loading scene files, textures): each frame advances
// the first task by one step, Flush finishes everything at once. Everything runs on the main
// thread, so tasks may touch the scene and the GUI freely.
class TaskManager {
public:
    TaskManager() = default;
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Queues a task (owned from now on) behind the others.
    void Add(std::unique_ptr<Task> task);
    // One step of the first task; a finished task is removed.
    void Update();
    // Runs every queued task to its end, including tasks that tasks add meanwhile.
    void Flush();
    // True when no task is queued.
    bool IsEmpty() const { return mTasks.empty(); }
    int GetQuantity() const { return static_cast<int>(mTasks.size()); }

private:
    std::deque<std::unique_ptr<Task>> mTasks;
};
