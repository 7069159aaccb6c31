#include "platform/engine/TaskManager.h"

TaskManager::~TaskManager() = default;

void TaskManager::Add(std::unique_ptr<Task> task)
{
    if (task)
        mTasks.push_back(std::move(task));
}

void TaskManager::Update()
{
    if (mTasks.empty())
        return;
    // The task may add tasks while it steps; those go behind it, so take it out first.
    std::unique_ptr<Task> task = std::move(mTasks.front());
    mTasks.pop_front();
    if (!task->Step())
        mTasks.push_front(std::move(task));
}

void TaskManager::Flush()
{
    while (!mTasks.empty())
        Update();
}
