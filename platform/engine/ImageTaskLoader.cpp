/*
 * Loads an image either at once or through a queued task. The task reaches its loader only through
 * a shared record that the loader's destructor clears, so a task that outlives its loader does
 * nothing.
 */
#include "platform/engine/ImageTaskLoader.h"

#include "platform/engine/TaskManager.h"
#include "platform/image/ImageLoader.h"

// What a queued task and its loader share: the loader, cleared when the loader goes first.
struct ImageTaskLoader::Shared {
    ImageTaskLoader* loader;
};

class ImageLoadTask : public Task {
public:
    explicit ImageLoadTask(std::shared_ptr<ImageTaskLoader::Shared> shared) : mShared(std::move(shared)) {}
    bool Step() override
    {
        // Skips the load when the loader is gone or when Finish has already run it.
        if (ImageTaskLoader* loader = mShared->loader; loader && loader->mPending)
            loader->Run();
        return true;
    }

private:
    std::shared_ptr<ImageTaskLoader::Shared> mShared;
};

ImageTaskLoader::ImageTaskLoader() : mShared(std::make_shared<Shared>(Shared{this})) {}

ImageTaskLoader::~ImageTaskLoader()
{
    mShared->loader = nullptr;
}

bool ImageTaskLoader::Load(const ResourceReader& reader, const String& fileName, const String& alphaFileName,
                           TaskManager* taskManager)
{
    if (mPending)
        return false;
    mReader = reader;
    mFileName = fileName;
    mAlphaFileName = alphaFileName;
    mImage.reset();
    // Set before either path, so that Finish or the queued task, whichever comes first, runs the
    // load.
    mPending = true;
    if (!taskManager) {
        Run();
        return mImage != nullptr;
    }
    taskManager->Add(std::make_unique<ImageLoadTask>(mShared));
    return true;
}

const ImagePtr& ImageTaskLoader::Finish()
{
    if (mPending)
        Run();
    return mImage;
}

void ImageTaskLoader::Run()
{
    // Cleared first, so whichever of Finish and the task comes second finds nothing to do.
    mPending = false;
    mImage = ImageLoader::Load(mReader, mFileName, mAlphaFileName);
}
