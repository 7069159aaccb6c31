// The content generator: writes the demo data files, made from code, below the data folder named
// on its command line. The build runs it into its own data folder; every run writes the same
// bytes. Each piece of content is one entry of the table below.
#include "platform/foundation/object/Main.h"
#include "tools/content/ContentWriter.h"
#include "tools/content/DemoScene.h"
#include "tools/content/DemoSounds.h"
#include "tools/content/DeveloperScenes.h"
#include "tools/content/DemoTrack.h"
#include "tools/content/GuiPictures.h"
#include "tools/content/SkierModel.h"
#include "tools/content/SkierTextures.h"

#include <cstdio>

namespace {

bool WriteDemoScene(const ContentWriter& writer)
{
    Du3::Pointer<Du3::Node> scene = DemoScene::Build();
    return writer.WriteStream(DemoScene::kSceneFile, {scene.Get()});
}

bool WriteDemoTexture(const ContentWriter& writer)
{
    return writer.WritePicture(DemoScene::kTextureFile, DemoScene::kTextureSize, DemoScene::kTextureSize, 3,
                               DemoScene::MakeTexture());
}

struct Content {
    const char* name;
    bool (*write)(const ContentWriter& writer);
};

const Content kContent[] = {
    {"demo scene", &WriteDemoScene},
    {"demo texture", &WriteDemoTexture},
    {"demo track", &DemoTrack::WriteFiles},
    {"skier", &SkierModel::WriteFiles},
    {"skier textures", &WriteSkierTextures},
    {"GUI pictures", &WriteGuiPictures},
    {"sounds and music", &DemoSounds::WriteFiles},
    {"developer scenes", &WriteDeveloperScenes},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER\n", argc > 0 ? argv[0] : "skirace_content");
        return 2;
    }
    Du3::Main::Initialize();
    const ContentWriter writer{std::filesystem::path(argv[1])};
    int failed = 0;
    for (const Content& content : kContent) {
        if (!content.write(writer)) {
            std::fprintf(stderr, "could not make the %s\n", content.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
