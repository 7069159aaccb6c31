/*
 * Implements a mode state that queues scene-file loaders when activated. Polled from Update, it
 * tells derived classes once every loader has stopped pending. mActive gates that notification: it
 * is set on activation and cleared on deactivation, after a failed AddLoaders, and just before the
 * notifications run. Loaded objects are read back by file name through the queued loaders.
 */
#include "platform/engine/StateLoading.h"

#include "platform/engine/KroSystem.h"
#include "runtime/Log.h"

const Du3::Rtti StateLoading::TYPE("StateLoading", &ModeState::TYPE);

StateLoading::StateLoading(Mode* mode) : ModeState(mode) {}

StateLoading::~StateLoading() = default;

const Du3::Rtti& StateLoading::GetType() const
{
    return TYPE;
}

void StateLoading::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    // Loaders of an earlier activation are dropped. Destroying a StreamLoader cancels its queued
    // task.
    mLoaders.clear();
    mActive = true;
    if (!AddLoaders()) {
        LogError("loading state: could not queue its files");
        // With mActive false, Update never notifies.
        mActive = false;
    }
}

void StateLoading::NotifyDeactivation(ModeState* next)
{
    mActive = false;
    ModeState::NotifyDeactivation(next);
}

void StateLoading::Update(double dt)
{
    ModeState::Update(dt);
    // The base Update runs every frame, whether or not loading is going on.
    if (!mActive || IsLoading())
        return;
    // Once only: the notifications may switch the state, which ends the loading.
    mActive = false;
    if (!NotifyLoaded()) {
        LogError("loading state: the loaded files were refused");
        return;
    }
    NotifyLoadingFinished();
}

// The base queues nothing, so the first Update after activation notifies at once.
bool StateLoading::AddLoaders()
{
    return true;
}

bool StateLoading::NotifyLoaded()
{
    return true;
}

void StateLoading::NotifyLoadingFinished() {}

void StateLoading::AddLoader(const String& name)
{
    // A repeated name is ignored, so each file appears once in mLoaders.
    if (Find(name))
        return;
    auto loader = std::make_unique<StreamLoader>();
    // Without a system there is no task manager, and Load reads and parses the file on the spot.
    TaskManager* tasks = KroSystem::mpSystem ? KroSystem::mpSystem->mpTaskManager : nullptr;
    loader->Load(name, KroSystem::GetFileIO(), tasks);
    mLoaders.push_back(std::move(loader));
}

bool StateLoading::IsLoading() const
{
    for (const auto& loader : mLoaders)
        if (loader->IsPending())
            return true;
    return false;
}

const StreamLoader* StateLoading::Find(const String& name) const
{
    for (const auto& loader : mLoaders)
        if (loader->GetName() == name)
            return loader.get();
    return nullptr;
}

Du3::Object* StateLoading::GetObject(const String& name, int index) const
{
    const StreamLoader* loader = Find(name);
    // A failed load leaves no objects, so any index gives null for it.
    if (!loader || index < 0 || index >= static_cast<int>(loader->GetObjects().size()))
        return nullptr;
    return loader->GetObjects()[static_cast<size_t>(index)];
}

int StateLoading::GetObjectCount(const String& name) const
{
    const StreamLoader* loader = Find(name);
    return loader ? static_cast<int>(loader->GetObjects().size()) : 0;
}
