#pragma once

#include "platform/image/Image.h"
#include "platform/resource/ResourceReader.h"
#include "runtime/String.h"

#include <memory>

class TaskManager;

// The task form of ImageLoader: loads one image (a colour file and, when given, an alpha file)
// through a resource reader, at once without a task manager, else as a task that the task manager
// runs at one of its next steps while IsPending holds. The loader must outlive a queued load or be
// the one to end it: destroying the loader cancels what is still queued.
class ImageTaskLoader {
public:
    ImageTaskLoader();
    ~ImageTaskLoader();
    ImageTaskLoader(const ImageTaskLoader&) = delete;
    ImageTaskLoader& operator=(const ImageTaskLoader&) = delete;

    // Starts loading; false when a load is already pending or, without a task manager, when it
    // failed (logged by ImageLoader).
    bool Load(const ResourceReader& reader, const String& fileName, const String& alphaFileName,
              TaskManager* taskManager);
    // True while a queued load has not run.
    bool IsPending() const { return mPending; }
    // Runs a pending load now (its task then does nothing) and answers the image.
    const ImagePtr& Finish();
    // The loaded image; null while pending and after a failure.
    const ImagePtr& GetImage() const { return mImage; }
    const String& GetFileName() const { return mFileName; }
    const String& GetAlphaFileName() const { return mAlphaFileName; }

private:
    friend class ImageLoadTask;
    void Run();

    struct Shared;
    std::shared_ptr<Shared> mShared;
    ResourceReader mReader;
    String mFileName;
    String mAlphaFileName;
    ImagePtr mImage;
    bool mPending = false;
};
