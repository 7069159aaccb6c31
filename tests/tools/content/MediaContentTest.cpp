// The generated pictures and sounds decode as the game decodes them, at their sizes; sounds are
// not silent and loops repeat without a step; two runs make the same content.
#include "platform/image/ImageLoader.h"
#include "tests/support/TempDir.h"
#include "tests/tools/content/ContentFixture.h"
#include "tools/content/ContentTable.h"
#include "tools/content/ContentWriter.h"
#include "tools/content/DemoSounds.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// One expected picture: the file, a separate alpha file or "" when there is none, and the size and
// Image format it must decode to.
struct PictureRow {
    const char* file;
    const char* alpha;
    int width, height;
    int format;
};

TEST(MediaContentTest, PicturesDecodeAtTheirSizes)
{
    // Rows with an alpha file expect RGBA8888 even where the colour file is a JPEG; some paths use
    // '\' separators as given.
    const std::vector<PictureRow> rows = {
        {"gui/gui_menuimage.jpg", "", 1024, 768, Image::RGB888},
        {"gui/splash1.jpg", "", 1024, 768, Image::RGB888},
        {"gui/splash2.jpg", "", 1024, 768, Image::RGB888},
        {"gui/map_demo.jpg", "", 256, 256, Image::RGB888},
        {"gui/flag_germany.png", "", 64, 40, Image::RGBA8888},
        {"gui/flag_switzerland.png", "", 64, 40, Image::RGBA8888},
        {"gui/flag_austria.png", "", 64, 40, Image::RGBA8888},
        {"gui/flag_eu.png", "", 64, 40, Image::RGBA8888},
        {"gui/weather_sunny_dwn.png", "", 128, 128, Image::RGBA8888},
        {"gui/weather_icy_dwn.png", "", 128, 128, Image::RGBA8888},
        {"gui/weather_snowy_dwn.png", "", 128, 128, Image::RGBA8888},
        {"gui/radar_player.png", "", 128, 128, Image::RGBA8888},
        {"gui/radar_ghost.png", "", 128, 128, Image::RGBA8888},
        {"gui/arrow_left.png", "", 64, 64, Image::RGBA8888},
        {"gui/arrow_right.png", "", 64, 64, Image::RGBA8888},
        {"gui/box.png", "", 64, 64, Image::RGBA8888},
        {"textures/ad_demo.jpg", "", 512, 256, Image::RGB888},
        {"textures/demo/trackarea.png", "", 120, 1330, Image::L8},
        {"textures/demo/eco.png", "", 120, 1330, Image::L8},
        {"textures/demo_short/trackarea.png", "", 120, 430, Image::L8},
        {"textures/demo_eco.png", "", 120, 430, Image::L8},
        {"textures\\snowflake.dds", "textures\\alphaspot.png", 32, 32, Image::RGBA8888},
        {"textures/skier/dress_colorblend0.jpg", "", 256, 256, Image::RGB888},
        {"textures/skier/dress_colorblend1.jpg", "", 256, 256, Image::RGB888},
        {"textures/skier/dress_detail0_color.jpg", "textures/skier/dress_detail0_alpha.png", 256, 256, Image::RGBA8888},
        {"textures/skier/dress_detail1_color.jpg", "textures/skier/dress_detail1_alpha.png", 256, 256, Image::RGBA8888},
        {"textures/skier/dress_detail_suit_color.jpg", "textures/skier/dress_detail_suit_alpha.png", 256, 256, Image::RGBA8888},
        {"textures/skier/shirt_tolvik_color.jpg", "textures/skier/shirt_alpha.png", 256, 256, Image::RGBA8888},
        {"textures/skier/equip0_color.jpg", "textures/skier/equip0_alpha.png", 64, 256, Image::RGBA8888},
        {"textures/skier/equip1_color.jpg", "textures/skier/equip1_alpha.png", 64, 256, Image::RGBA8888},
        {"textures/skier/equip_ski_color.jpg", "textures/skier/equip_ski_alpha.png", 64, 256, Image::RGBA8888},
        {"textures/skier/helmet_tolvik.dds", "", 128, 64, Image::RGBA8888},
        {"textures/skier/equipcolors.jpg", "", 64, 64, Image::RGB888},
        {"textures/skier/dress_colorblend0.dds", "", 256, 256, Image::RGBA8888},
        {"textures/skier/dress_detail0.dds", "", 256, 256, Image::RGBA8888},
        {"textures/skier/shirt_tolvik.dds", "", 256, 256, Image::RGBA8888},
        {"textures/demo/snow.jpg", "", 256, 256, Image::RGB888},
        {"textures/demo/sky.jpg", "", 1024, 512, Image::RGB888},
        {"textures/eco/tree_a.png", "", 128, 256, Image::RGBA8888},
    };
    // Pictures are read through the build data's resource reader, the same way the game's loader
    // reads them.
    const ResourceReader reader = BuildData().GetResourceReader();
    for (const PictureRow& row : rows) {
        ImagePtr image = ImageLoader::Load(reader, row.file, row.alpha);
        ASSERT_NE(image, nullptr) << row.file;
        EXPECT_EQ(image->GetWidth(), row.width) << row.file;
        EXPECT_EQ(image->GetHeight(), row.height) << row.file;
        EXPECT_EQ(image->GetFormat(), row.format) << row.file;
    }
    // A DDS carries every mip level down to 1 x 1.
    ImagePtr helmet = ImageLoader::Load(reader, "textures/skier/helmet_tolvik.dds");
    ASSERT_NE(helmet, nullptr);
    EXPECT_EQ(helmet->GetLevelCount(), Image::GetFullLevelCount(128, 64));
}

// Decoded samples of a sound file (interleaved), or empty.
std::vector<float> Decode(const std::string& path, int& channels, int& rate)
{
    // libsndfile expects a zeroed SF_INFO when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    // A file that cannot be opened gives an empty vector and leaves channels and rate untouched,
    // so callers start both at 0.
    if (!sound)
        return {};
    // Room for every frame of every channel: one second of stereo at 44100 Hz is 88200 floats.
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_float(sound, samples.data(), info.frames);
    sf_close(sound);
    // sf_readf_float counts frames and may read fewer than announced, so the vector is cut to what
    // was actually read.
    samples.resize(size_t(read) * size_t(info.channels));
    channels = info.channels;
    rate = info.samplerate;
    return samples;
}

TEST(MediaContentTest, SoundsAreHeardAndLoopsRepeatWithoutAStep)
{
    // The generator's sound list must hold exactly 16 entries.
    ASSERT_EQ(DemoSounds::Files().size(), 16u);
    for (const DemoSounds::Sound& sound : DemoSounds::Files()) {
        int channels = 0, rate = 0;
        // Sounds are read straight from the build data folder by path, not through a resource
        // reader.
        const std::vector<float> samples = Decode(std::string(SKIRACE_BUILD_DATA_DIR) + "/" + sound.file, channels, rate);
        ASSERT_FALSE(samples.empty()) << sound.file;
        ASSERT_GT(rate, 8000) << sound.file;
        double energy = 0;
        float peak = 0, largestStep = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            energy += double(samples[i]) * samples[i];
            peak = std::max(peak, std::fabs(samples[i]));
            // A step compares a sample with the one a frame earlier in the same channel (index i -
            // channels), so stereo left is only compared with left. The largest step is taken over
            // all channels together.
            if (i >= size_t(channels))
                largestStep = std::max(largestStep, std::fabs(samples[i] - samples[i - size_t(channels)]));
        }
        // RMS over every sample of every channel; a value above 0.01 means the sound is not
        // silent.
        const double rms = std::sqrt(energy / double(samples.size()));
        EXPECT_GT(rms, 0.01) << sound.file;
        EXPECT_LE(peak, 1.0f) << sound.file;
        const size_t frames = samples.size() / size_t(channels);
        // Longer than a fiftieth of a second, which at 44100 Hz means more than 882 frames.
        EXPECT_GT(frames, size_t(rate) / 50) << sound.file;
        if (!sound.loop) {
            // A one-shot starts from silence.
            EXPECT_LT(std::fabs(samples[0]), 0.05f) << sound.file;
            continue;
        }
        // A loop must last more than one second.
        EXPECT_GT(frames, size_t(rate)) << sound.file;
        // From the last frame to the first is a step like any other of the sound.
        for (int c = 0; c < channels; ++c) {
            const float seam = std::fabs(samples[size_t(c)] - samples[(frames - 1) * size_t(channels) + size_t(c)]);
            // The bound is 1.2 times the largest step inside the sound, but never below 0.02. A
            // largest step of 0.1 allows a seam up to 0.12, while a step of 0.01 still allows
            // 0.02.
            EXPECT_LT(seam, std::max(0.02f, 1.2f * largestStep)) << sound.file;
        }
        // The level just before the seam matches the level just after it (music has its beats).
        if (std::string(sound.file).find("music") != std::string::npos)
            continue;
        double before = 0, after = 0;
        // The window is a twentieth of a second (2205 frames at 44100 Hz). It is summed over
        // channel 0 only, once at the start and once at the end.
        const size_t window = size_t(rate) / 20;
        for (size_t i = 0; i < window; ++i) {
            after += std::fabs(samples[i * size_t(channels)]);
            before += std::fabs(samples[(frames - 1 - i) * size_t(channels)]);
        }
        // Relative difference of the two levels: sums of 100 and 60 give 40 / 160 = 0.25, which
        // passes.
        EXPECT_LT(std::fabs(before - after) / (before + after), 0.35) << sound.file;
    }
}

// Regular files below root, as paths relative to it. They are sorted so two trees compare as equal
// lists whatever order the directory walk returns.
std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), root));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MediaContentTest, TwoRunsMakeTheSameContent)
{
    // The factories are registered before either run writes content.
    RegisterContentFactories();
    TempDir first, second;
    // Two runs into separate temporary folders; each must return 0.
    ASSERT_EQ(WriteDemoContent(ContentWriter(first.Path())), 0);
    ASSERT_EQ(WriteDemoContent(ContentWriter(second.Path())), 0);
    const std::vector<std::filesystem::path> files = FilesBelow(first.Path());
    // Both runs must write the same set of relative paths.
    ASSERT_EQ(files, FilesBelow(second.Path()));
    // More than 150 files are required, so a run that writes little or nothing cannot pass.
    ASSERT_GT(files.size(), 150u);
    for (const std::filesystem::path& file : files) {
        // Ogg files are compared by their decoded samples rather than their bytes. Only the other
        // files are also compared with the build data folder.
        if (file.extension() == ".ogg") {
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            EXPECT_EQ(Decode((first.Path() / file).string(), c1, r1), Decode((second.Path() / file).string(), c2, r2)) << file;
        } else {
            EXPECT_EQ(Bytes(first.Path() / file), Bytes(second.Path() / file)) << file;
        }
        // And the build's data folder holds what the generator makes now.
        if (file.extension() != ".ogg") {
            EXPECT_EQ(Bytes(first.Path() / file), Bytes(std::filesystem::path(SKIRACE_BUILD_DATA_DIR) / file)) << file;
        }
    }
}

// Every kind of file is written through a temporary file of its own: a link planted under the
// name "FILE.tmp" is not written through.
TEST(MediaContentTest, WritesNothingThroughALinkBesideAFile)
{
    TempDir dir;
    const ContentWriter writer(dir.Path());
    // A 16 x 16 single-channel picture, all grey 128.
    const std::vector<unsigned char> grey(16 * 16, 128);
    // 0.1 s of a 441 Hz sine at 44100 Hz with amplitude 0.5: 4410 samples, or 44.1 cycles.
    std::vector<float> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * M_PI * 441 * double(i) / 44100));
    // Every planted link points at this file, and its text must survive every write.
    WriteFileBytes(dir.File("victim.txt"), "keep me");
    struct Row {
        const char* file;
        std::function<bool()> write;
    };
    const Row rows[] = {
        {"a.bin", [&] { return writer.WriteBytes("a.bin", {1, 2, 3}); }},
        {"b.jpg", [&] { return writer.WriteJpeg("b.jpg", 16, 16, 1, grey); }},
        {"c.png", [&] { return writer.WritePicture("c.png", 16, 16, 1, grey); }},
        {"d.ogg", [&] { return writer.WriteOgg("d.ogg", 1, 44100, tone); }},
    };
    for (const Row& row : rows) {
        // The link's relative target resolves inside the temporary folder. Each row plants its own
        // link, named after its output file.
        std::filesystem::create_symlink("victim.txt", dir.File(std::string(row.file) + ".tmp"));
        EXPECT_TRUE(row.write()) << row.file;
        EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me") << row.file;
        // The real output file must exist and must not be empty.
        EXPECT_GT(std::filesystem::file_size(dir.File(row.file)), 0u) << row.file;
    }
    int channels = 0, rate = 0;
    // The written Ogg must decode to as many mono samples as the tone holds.
    EXPECT_EQ(Decode(dir.File("d.ogg"), channels, rate).size(), tone.size());
}

} // namespace
