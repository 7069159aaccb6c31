/*
 * Loads a scene file in two phases: reading its bytes through FileIO, then parsing them with
 * Du3::Stream. Both phases run either at once or as a queued task. Loader and task share a Shared
 * block holding a pointer back to the loader, which the loader's destructor clears. A task that
 * outlives its loader therefore ends without touching it. The task clears mPending when it ends,
 * whatever the outcome.
 */
#include "platform/engine/StreamLoader.h"

#include "platform/engine/FileIO.h"
#include "platform/engine/TaskManager.h"
#include "platform/foundation/object/Stream.h"
#include "runtime/Log.h"

// What a queued task and its loader share: the loader, cleared when the loader goes first.
struct StreamLoader::Shared {
    StreamLoader* loader;
};

class StreamLoadTask : public Task {
public:
    explicit StreamLoadTask(std::shared_ptr<StreamLoader::Shared> shared) : mShared(std::move(shared)) {}
    bool Step() override
    {
        StreamLoader* loader = mShared->loader;
        // The loader is gone, so the task just ends.
        if (!loader)
            return true;
        if (!mRead) {
            mRead = true;
            // The first step only reads. Returning false keeps the task queued for the parsing
            // step.
            if (loader->Read())
                return false;
            // A failed read ends the load with mFinished still false and no objects.
            loader->mPending = false;
            return true;
        }
        loader->Parse();
        loader->mPending = false;
        return true;
    }

private:
    std::shared_ptr<StreamLoader::Shared> mShared;
    bool mRead = false;
};

// Shared starts out pointing at this loader; tasks keep the block alive even after the loader is
// gone.
StreamLoader::StreamLoader() : mShared(std::make_shared<Shared>(Shared{this})) {}

StreamLoader::~StreamLoader()
{
    mShared->loader = nullptr;
}

bool StreamLoader::Load(const String& name, const FileIO& fileAccess, TaskManager* taskManager)
{
    // A pending load is never replaced by a new one.
    if (mPending)
        return false;
    mName = name;
    mpFileAccess = &fileAccess;
    mObjects.clear();
    mFinished = false;
    if (!taskManager)
        return Read() && Parse();
    mPending = true;
    taskManager->Add(std::make_unique<StreamLoadTask>(mShared));
    return true;
}

bool StreamLoader::Read()
{
    mBytes.clear();
    return mpFileAccess->ReadFile(mName + Extension, mBytes, MaxFileBytes);
}

bool StreamLoader::Parse()
{
    Du3::Stream stream;
    bool loaded = stream.Load(mBytes.data(), mBytes.size());
    mBytes.clear();
    // The bytes are released whether or not parsing worked.
    mBytes.shrink_to_fit();
    if (!loaded) {
        LogError("could not load scene file '%s'", (mName + Extension).c_str());
        return false;
    }
    // Objects are appended in stream order after Load cleared the list.
    for (int i = 0; i < stream.GetObjectCount(); ++i)
        mObjects.emplace_back(stream.GetObjectAt(i));
    mFinished = true;
    return true;
}
