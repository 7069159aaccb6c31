#include "tests/support/GameInstallation.h"

#include "game/app/AvatarTemplate.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/WritableFile.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/PngWriter.h"
#include "runtime/Scramble.h"
#include "tests/support/SkierTemplateFixture.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kToneRate = 44100;

std::string StreamBytes(Du3::Object* object)
{
    Du3::Stream stream;
    stream.Insert(object);
    std::vector<unsigned char> bytes;
    stream.Save(bytes);
    return std::string(bytes.begin(), bytes.end());
}

}

std::string GameInstallation::TreeFile(const std::string& path)
{
    return ReadFileBytes(std::string(SKIRACE_DATA_DIR) + "/" + path);
}

std::string GameInstallation::LoadingScene(std::initializer_list<int> frames)
{
    Du3::Main::Initialize();
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    root->SetName("loading");
    for (int i : frames) {
        const float x = float(i % 4) * 0.25f - 0.5f, y = float(i / 4) * 0.25f - 0.5f;
        auto* vertices = new Du3::Vector3Array(
            {{x, y, 0}, {x + 0.2f, y, 0}, {x + 0.2f, y + 0.2f, 0}, {x, y + 0.2f, 0}});
        Du3::Pointer<Du3::TriMesh> frame = new Du3::TriMesh(vertices, new Du3::IntArray({0, 1, 2, 0, 2, 3}));
        char name[32];
        std::snprintf(name, sizeof name, "loading_ani_%d_shape", i);
        frame->SetName(name);
        root->AttachChild(frame);
    }
    return StreamBytes(root);
}

std::string GameInstallation::DefaultAppConfig()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<appconfig>
  <editions>
    <edition id="1" name="Demo" onlinemodes="1" changeuserdata="1">
      <avatar dressCount="2" dressName="suit" skiCount="2" skiName="ski" shirtName="shirt" helmetName="helmet"/>
      <music>
        <track id="menu" file="sounds/music/menu.ogg"/>
      </music>
    </edition>
  </editions>
  <tracks>
    <track id="3" name="demo" startposition="0">
      <checkpoints>
        <checkpoint id="1" position="120"/>
      </checkpoints>
    </track>
  </tracks>
  <texturereplacements>
    <replacementgroup edition="Demo">
      <texture id="splash1" imagefilename="gui/splash1.jpg" alphafilename=""/>
      <texture id="splash2" imagefilename="gui/splash2.jpg" alphafilename=""/>
    </replacementgroup>
  </texturereplacements>
</appconfig>
)";
}

GameInstallation::GameInstallation(Files files) : mFiles(files)
{
    for (const char* path : {"gui/gui.xml", "gui/flags.xml", "strings.xml", "fonts/DejaVuSans.ttf"})
        Write(path, TreeFile(path));
    SetAppConfig(DefaultAppConfig());
    WritePicture("gui/gui_menuimage.jpg", kMenuColour, kWidth, kHeight);
    WritePicture("gui/splash1.jpg", kSplash1Colour, kWidth, kHeight);
    WritePicture("gui/splash2.jpg", kSplash2Colour, kWidth, kHeight);
    const unsigned char grey[3] = {128, 128, 128};
    WritePicture("textures/ad_demo.jpg", grey, 32, 8);
    for (const char* flag : {"flag_germany", "flag_switzerland", "flag_austria", "flag_eu"})
        WritePicture(std::string("gui/") + flag + ".png", grey, 16, 10);
    WriteTone("sounds/click1.ogg", 880, 0.25);
    WriteTone("sounds/music/menu.ogg", 441, 1.0);
    Write("gui/loading.wmof", LoadingScene());
    WriteSkier();
    SetOptions("");
    setenv(WritableFile::UserDirectoryVariable, mUser.Path().c_str(), 1);
    KroSystem::GetFileIO().SetRoot(mInstallation.Path().string());
}

GameInstallation::~GameInstallation()
{
    unsetenv(WritableFile::UserDirectoryVariable);
    KroSystem::GetFileIO() = FileIO();
}

void GameInstallation::WriteSkier()
{
    Write("scene/skier/skier.wmof", StreamBytes(SkierFixture::MakeSkierTemplate()));
    for (const String& name : SkierAnimationNames()) {
        Du3::Pointer<Du3::Animation> animation = new Du3::Animation;
        animation->SetName(name);
        Write("scene/skier/ani/" + name.Std() + ".wmof", StreamBytes(animation));
    }
    for (const char* sound : {"wind1", "ski_weich_langsam", "ski_kurve_schnell3a", "ski_carve2a", "ski_weich_langsamb",
                              "ski_kurve_schnell3b", "ski_carve2b", "ski_jump_landing", "collision1"})
        WriteTone(std::string("sounds/") + sound + ".ogg", 300, 0.1);
    const unsigned char grey[3] = {128, 128, 128}, clear[3] = {0, 0, 0};
    const std::string folder = "textures/skier/";
    for (const char* name : {"dress_colorblend0.jpg", "dress_colorblend1.jpg", "dress_detail0_color.jpg",
                             "dress_detail1_color.jpg", "dress_detail_suit_color.jpg", "shirt_shirt_color.jpg",
                             "equip0_color.jpg", "equip1_color.jpg", "gloves.png", "glass.png", "glassframe.png",
                             "shoes.png"})
        WritePicture(folder + name, grey, 8, 8);
    for (const char* name :
         {"dress_detail0_alpha.png", "dress_detail1_alpha.png", "shirt_alpha.png", "equip0_alpha.png", "equip1_alpha.png"})
        WritePicture(folder + name, clear, 8, 8);
}

void GameInstallation::Write(const std::string& path, const std::string& bytes)
{
    const fs::path file = mInstallation.Path() / path;
    fs::create_directories(file.parent_path());
    std::string stored = bytes;
    if (mFiles == Files::Scrambled)
        Scramble(path, stored.data(), stored.size());
    WriteFileBytes(file.string(), stored);
}

void GameInstallation::WritePicture(const std::string& path, const unsigned char colour[3], int width, int height)
{
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = colour[0];
        pixels[i + 1] = colour[1];
        pixels[i + 2] = colour[2];
    }
    const std::string temporary = mUser.File("picture.png");
    WritePng(temporary.c_str(), width, height, 3, pixels.data());
    Write(path, ReadFileBytes(temporary));
    fs::remove(temporary);
}

void GameInstallation::WriteTone(const std::string& path, double frequency, double seconds)
{
    const std::string temporary = mUser.File("tone.ogg");
    SF_INFO info{};
    info.samplerate = kToneRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (file) {
        const int frames = int(seconds * kToneRate);
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * frequency * i / kToneRate));
        sf_writef_float(file, samples.data(), frames);
        sf_close(file);
    }
    Write(path, ReadFileBytes(temporary));
    fs::remove(temporary);
}

void GameInstallation::Remove(const std::string& path)
{
    fs::remove(mInstallation.Path() / path);
}

void GameInstallation::SetOptions(const std::string& options)
{
    const char* files = mFiles == Files::Plain ? "plain" : "scrambled";
    std::string text = std::string("<systemconfig>\n  <option id=\"datafiles\" value=\"") + files + "\"/>\n";
    if (options.find("\"resolution\"") == std::string::npos)
        text += "  <option id=\"resolution\" value=\"" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "\"/>\n";
    WriteFileBytes(mUser.File("SystemConfig.xml"), text + options + "</systemconfig>\n");
}
