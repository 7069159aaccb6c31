#pragma once

#include "platform/engine/ModeState.h"
#include "platform/engine/StreamLoader.h"

#include <memory>
#include <vector>

// A state that loads scene files before its mode goes on. On activation it asks AddLoaders for
// its files (AddLoader), which the task manager loads step by step over the following frames;
// once none is pending it calls NotifyLoaded and then NotifyLoadingFinished, once. A false
// result of AddLoaders or NotifyLoaded is logged and ends the loading there. A file that fails
// to load is logged and leaves no objects; the state goes on.
class StateLoading : public ModeState {
public:
    static const Du3::Rtti TYPE;  // "StateLoading", base "ModeState"

    explicit StateLoading(Mode* mode);
    ~StateLoading() override;

    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    // Queues the files to load; true to go on.
    virtual bool AddLoaders();
    // Every queued file has been loaded (or has failed); true to go on.
    virtual bool NotifyLoaded();
    virtual void NotifyLoadingFinished();

    // Queues a scene file (name without extension); a name queued already is not loaded again.
    void AddLoader(const String& name);
    // True while a queued file is still loading.
    bool IsLoading() const;
    // The loaded object at index of a file's top-level objects; null when the file is unknown,
    // failed to load, or has no such object.
    Du3::Object* GetObject(const String& name, int index = 0) const;
    // The number of top-level objects a file loaded.
    int GetObjectCount(const String& name) const;
    // The files queued since the activation, in the order they were queued.
    int GetLoaderCount() const { return static_cast<int>(mLoaders.size()); }
    const String& GetLoaderName(int i) const { return mLoaders.at(static_cast<size_t>(i))->GetName(); }

private:
    const StreamLoader* Find(const String& name) const;

    std::vector<std::unique_ptr<StreamLoader>> mLoaders;
    bool mActive = false;
};
