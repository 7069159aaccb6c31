/*
 * Runs every content writer and counts the ones that fail. The sound writer starts first on its
 * own thread through std::async. The table's writers then run one after another on the calling
 * thread, and the sound result is collected last. Every writer gets the same ContentWriter, so all
 * files land below one folder.
 */
#include "tools/content/ContentTable.h"

#include "tools/content/ContentWriter.h"
#include "tools/content/DemoScene.h"
#include "tools/content/DemoSounds.h"
#include "tools/content/DemoTrack.h"
#include "tools/content/DeveloperScenes.h"
#include "tools/content/GuiPictures.h"
#include "tools/content/SkierModel.h"
#include "tools/content/SkierTextures.h"

#include <cstdio>
#include <future>

namespace {

bool WritePatchScene(const ContentWriter& writer)
{
    // The Pointer keeps the root, and with it the whole tree, alive until the stream has been
    // written.
    Du3::Pointer<Du3::Node> scene = DemoScene::Build();
    return writer.WriteStream(DemoScene::kSceneFile, {scene.Get()});
}

bool WritePatchTexture(const ContentWriter& writer)
{
    return writer.WritePicture(DemoScene::kTextureFile, DemoScene::kTextureSize, DemoScene::kTextureSize, 3,
                               DemoScene::MakeTexture());
}

struct Content {
    const char* name;
    bool (*write)(const ContentWriter& writer);
};

// Everything made of scene objects runs on this thread (objects and their ids are not shared
// between threads); the sounds, which are plain samples, are made meanwhile on another.
const Content kContent[] = {
    {"viewer's patch scene", &WritePatchScene},
    {"viewer's patch texture", &WritePatchTexture},
    {"demo track", &DemoTrack::WriteFiles},
    {"skier", &SkierModel::WriteFiles},
    {"skier textures", &WriteSkierTextures},
    {"GUI pictures", &WriteGuiPictures},
    {"developer scenes", &WriteDeveloperScenes},
};

} // namespace

int WriteDemoContent(const ContentWriter& writer)
{
    std::future<bool> sounds = std::async(std::launch::async, [&writer] { return DemoSounds::WriteFiles(writer); });
    int failed = 0;
    for (const Content& content : kContent) {
        if (!content.write(writer)) {
            std::fprintf(stderr, "could not make the %s\n", content.name);
            ++failed;
        }
    }
    // get() blocks until the sound thread has finished, so the count is final by the time the
    // writer's reference goes out of use.
    if (!sounds.get()) {
        std::fprintf(stderr, "could not make the sounds and music\n");
        ++failed;
    }
    return failed;
}
