#pragma once

#include "platform/foundation/object/Object.h"
#include "platform/foundation/object/Pointer.h"
#include "runtime/String.h"

#include <memory>
#include <string>
#include <vector>

class FileIO;
class TaskManager;

// Loads one scene file (the foundation's object stream) through the engine's file access. The
// name is given without extension: "scene/skier/skier" reads "scene/skier/skier.wmof". Without
// a task manager the file is read at once; with one, a task reads it and then parses it on two
// later steps while IsPending holds. The loader must outlive a queued load or be the one to end
// it: destroying the loader cancels what is still queued.
class StreamLoader {
public:
    static constexpr const char* Extension = ".wmof";
    // Scene files larger than this are refused.
    static constexpr size_t MaxFileBytes = size_t(256) << 20;

    StreamLoader();
    ~StreamLoader();
    StreamLoader(const StreamLoader&) = delete;
    StreamLoader& operator=(const StreamLoader&) = delete;

    // Starts loading; false when a load is already pending or, without a task manager, when it
    // failed (logged).
    bool Load(const String& name, const FileIO& fileAccess, TaskManager* taskManager);
    // True while a queued load has not finished.
    bool IsPending() const { return mPending; }
    // True once a load ended with its objects.
    bool LoadingFinished() const { return mFinished; }
    const String& GetName() const { return mName; }
    // The top-level objects of the file, in stream order (empty until finished).
    const std::vector<Du3::Pointer<Du3::Object>>& GetObjects() const { return mObjects; }

private:
    friend class StreamLoadTask;
    bool Read();
    bool Parse();

    struct Shared;
    std::shared_ptr<Shared> mShared;
    String mName;
    const FileIO* mpFileAccess = nullptr;
    std::string mBytes;
    std::vector<Du3::Pointer<Du3::Object>> mObjects;
    bool mPending = false;
    bool mFinished = false;
};
