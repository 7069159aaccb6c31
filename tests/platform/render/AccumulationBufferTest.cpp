/*
 * Tests AccumulationBuffer, which sums RGBA frames of one fixed size into per-channel totals and
 * saves their rounded average as an RGB PNG named after the given path plus ".png". Frames come
 * either as byte arrays checked against the size given to Init, or straight from a GlRenderer
 * whose size Init takes. The expected pictures are computed alongside as (sum + count / 2) / count
 * per channel, with alpha left out. Save queues the write, so each test reads the PNGs only after
 * Flush or the buffer's destructor. Further cases cover what Save and Clear keep, sums past 16
 * bits, failed writes, and frames still being read back from the GL.
 */
#include "platform/render/AccumulationBuffer.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace {

// Reads a PNG through libpng's simplified API, accepting only files stored as 8-bit RGB without
// alpha, so every test also checks that Save drops the alpha channel; rows come back packed, top
// row first, three bytes per pixel.
bool ReadRgbPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb)
{
    png_image image;
    // The simplified API needs a zeroed struct with version set before begin_read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()) || image.format != PNG_FORMAT_RGB) {
        // Frees what begin_read may have allocated, also when only the format was refused.
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for rows packed without padding, matching the size from
    // PNG_IMAGE_SIZE.
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

} // namespace

TEST(AccumulationBuffer, AveragesSixteenFramesExactlyAndWritesThemAsPng)
{
    // The TV mode's 16, a count that is no power of two, and more frames than 16-bit sums hold.
    for (const int frames : {16, 13, 600}) {
        SCOPED_TRACE(frames);
        TempDir dir;
        const int w = 7, h = 3;
        // Expected RGB bytes: the frames carry four bytes per pixel, the picture three.
        std::vector<unsigned char> expected(size_t(w * h * 3));
        {
            AccumulationBuffer buffer;
            ASSERT_TRUE(buffer.Init(w, h));
            std::vector<unsigned char> frame(size_t(w * h * 4));
            std::vector<int> sums(expected.size(), 0);
            for (int f = 0; f < frames; ++f) {
                for (int i = 0; i < w * h; ++i) {
                    for (int c = 0; c < 4; ++c) {
                        // The first pixel is white throughout: the largest sums.
                        const int value = i == 0 ? 255 : (i * 31 + c * 77 + f * f * 13) % 256;
                        frame[size_t(i * 4 + c)] = static_cast<unsigned char>(value);
                        if (c < 3) {
                            // Alpha (c == 3) is never summed; the white pixel reaches 255 x 600 =
                            // 153000 here, above 65535.
                            sums[size_t(i * 3 + c)] += value;
                        }
                    }
                }
                ASSERT_TRUE(buffer.Add(frame.data(), w, h));
            }
            for (size_t i = 0; i < sums.size(); ++i) {
                // Rounds half up: with 13 frames a sum of 1000 gives (1000 + 6) / 13 = 77.
                expected[i] = static_cast<unsigned char>((sums[i] + frames / 2) / frames);
            }
            EXPECT_EQ(buffer.GetFrameCount(), frames);
            // Save appends ".png" to the name given, as the file read back below shows.
            ASSERT_TRUE(buffer.Save(dir.File("track3_tournament12_rank1_0000").c_str()));
            buffer.Clear();
            EXPECT_EQ(buffer.GetFrameCount(), 0);
            // With no frames since the Clear, Save refuses and no file appears.
            EXPECT_FALSE(buffer.Save(dir.File("empty").c_str()));
            // A frame of another width than Init's is refused.
            EXPECT_FALSE(buffer.Add(frame.data(), w + 1, h));
        } // the destructor finishes the pending write

        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadRgbPng(dir.File("track3_tournament12_rank1_0000.png"), width, height, rgb));
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_EQ(rgb, expected);
        EXPECT_FALSE(std::filesystem::exists(dir.File("empty.png")));
    }
}

TEST(AccumulationBuffer, EachPictureHoldsTheFramesSinceTheLastClear)
{
    // Pictures of more frames than 16-bit sums hold, saved while the next frames are summed: a
    // saved picture keeps counting until a Clear, and a Clear forgets the 32-bit sums too.
    struct Picture {
        bool clearFirst;
        int frames;
    };
    // The second picture adds to the first one's 300 frames and averages 600; the third starts
    // over with 270; the last adds one frame to the fourth's 16 and averages 17.
    const Picture pictures[] = {{true, 300}, {false, 300}, {true, 270}, {true, 16}, {false, 1}};
    const int w = 5, h = 2;
    TempDir dir;
    std::vector<std::vector<unsigned char>> expected;
    {
        AccumulationBuffer buffer;
        ASSERT_TRUE(buffer.Init(w, h));
        std::vector<unsigned char> frame(size_t(w * h * 4));
        std::vector<int> sums(size_t(w * h * 3), 0);
        int count = 0, f = 0;
        for (const Picture& picture : pictures) {
            if (picture.clearFirst) {
                buffer.Clear();
                std::fill(sums.begin(), sums.end(), 0);
                count = 0;
            }
            for (int i = 0; i < picture.frames; ++i, ++f) {
                for (size_t b = 0; b < frame.size(); ++b) {
                    // The (f / 100) * 90 term shifts every value every 100 frames, so sums left
                    // over from before a Clear would change the average.
                    const int value = (int(b) * 37 + f * 11 + (f / 100) * 90) % 256;
                    frame[b] = static_cast<unsigned char>(value);
                    if (b % 4 != 3)
                        sums[b / 4 * 3 + b % 4] += value;
                }
                ASSERT_TRUE(buffer.Add(frame.data(), w, h));
            }
            count += picture.frames;
            ASSERT_EQ(buffer.GetFrameCount(), count);
            std::vector<unsigned char> average(sums.size());
            for (size_t i = 0; i < sums.size(); ++i)
                average[i] = static_cast<unsigned char>((sums[i] + count / 2) / count);
            expected.push_back(average);
            ASSERT_TRUE(buffer.Save(dir.File("picture" + std::to_string(expected.size() - 1)).c_str()));
        }
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadRgbPng(dir.File("picture" + std::to_string(i) + ".png"), width, height, rgb));
        EXPECT_EQ(rgb, expected[i]) << "picture " << i;
    }
}

TEST(AccumulationBuffer, EveryQueuedPictureIsWrittenBeforeShutdown)
{
    TempDir dir;
    const int w = 64, h = 48;
    {
        // Twenty pictures are saved back to back without waiting, so their writes queue behind
        // each other.
        AccumulationBuffer buffer(3);
        ASSERT_TRUE(buffer.Init(w, h));
        std::vector<unsigned char> frame(size_t(w * h * 4));
        for (int picture = 0; picture < 20; ++picture) {
            // Each picture is one frame filled with picture * 10, so the first and last bytes of a
            // file show which frame it got.
            std::fill(frame.begin(), frame.end(), static_cast<unsigned char>(picture * 10));
            buffer.Clear();
            buffer.Add(frame.data(), w, h);
            char name[32];
            std::snprintf(name, sizeof name, "frame%04i", picture);
            ASSERT_TRUE(buffer.Save(dir.File(name).c_str()));
        }
        buffer.Clear();
        buffer.Add(frame.data(), w, h);
        // Save only queues the write and returns true although the folder does not exist; the
        // failure appears in GetFailedWrites after Flush.
        ASSERT_TRUE(buffer.Save(dir.File("missing/folder/x").c_str()));
        buffer.Flush();
        EXPECT_EQ(buffer.GetFailedWrites(), 1);
    }
    for (int picture = 0; picture < 20; ++picture) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04i.png", picture);
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadRgbPng(dir.File(name), width, height, rgb)) << name;
        // Picture 19, for example, must hold 190 at both ends.
        EXPECT_EQ(rgb.front(), picture * 10);
        EXPECT_EQ(rgb.back(), picture * 10);
    }
}

TEST(AccumulationBuffer, AddsTheRenderersFrames)
{
    const OffscreenTarget target = OpenOffscreen(32, 16, "tv");
    GlRenderer* renderer = target.renderer.get();
    ASSERT_TRUE(renderer);
    TempDir dir;
    {
        AccumulationBuffer buffer;
        // Init takes its size from the renderer, so the PNG must come out 32 by 16.
        ASSERT_TRUE(buffer.Init(*renderer));
        renderer->BeginScene();
        // Four sub-frames: a white rectangle on black moving one quarter to the right each time;
        // every pixel is covered by exactly one, so the average is a quarter of white everywhere.
        for (int step = 0; step < 4; ++step) {
            renderer->SetBackgroundColor(0, 0, 0);
            renderer->ClearBuffers();
            // Step 0 spans x from -1 to -0.5 and step 3 from 0.5 to 1, so the four quarters tile
            // the width.
            const float x0 = -1.0f + 0.5f * float(step);
            const auto quad = Rectangle(x0, -1, x0 + 0.5f, 1, 0, 1, 1, 1);
            renderer->DrawTriangles(quad.data(), 6, nullptr);
            // Add without arguments takes the renderer's current frame.
            ASSERT_TRUE(buffer.Add());
        }
        ASSERT_TRUE(buffer.Save(dir.File("blur").c_str()));
    }
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadRgbPng(dir.File("blur.png"), width, height, rgb));
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 16);
    for (unsigned char value : rgb) {
        ASSERT_EQ(value, 64); // (255 + 2) / 4, rounded
    }
}

TEST(AccumulationBuffer, KeepsTheRenderersTopRowsAtTheTop)
{
    // Frames drawn one after another are summed while the next is drawn; the picture still
    // holds every frame, upright: white over the top quarter in one frame of two, a grey band
    // below it in both.
    const OffscreenTarget target = OpenOffscreen(24, 40, "tv");
    GlRenderer* renderer = target.renderer.get();
    ASSERT_TRUE(renderer);
    TempDir dir;
    {
        AccumulationBuffer buffer;
        ASSERT_TRUE(buffer.Init(*renderer));
        // Three pictures in a row check that a Clear between them keeps later pictures upright and
        // unmixed.
        for (int picture = 0; picture < 3; ++picture) {
            buffer.Clear();
            for (int step = 0; step < 2; ++step) {
                renderer->BeginScene();
                renderer->SetBackgroundColor(0, 0, 0);
                renderer->ClearBuffers();
                // y from 0 to 0.5 is the second quarter from the top: rows 10 to 19 of 40 in the
                // PNG.
                const auto band = Rectangle(-1, 0, 1, 0.5f, 0, 0.4f, 0.4f, 0.4f);
                renderer->DrawTriangles(band.data(), 6, nullptr);
                if (step == 0) {
                    // The top quarter, rows 0 to 9, is white only in step 0.
                    const auto top = Rectangle(-1, 0.5f, 1, 1, 0, 1, 1, 1);
                    renderer->DrawTriangles(top.data(), 6, nullptr);
                }
                renderer->EndScene();
                ASSERT_TRUE(buffer.Add());
            }
            ASSERT_TRUE(buffer.Save(dir.File("upright" + std::to_string(picture)).c_str()));
        }
    }
    for (int picture = 0; picture < 3; ++picture) {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadRgbPng(dir.File("upright" + std::to_string(picture) + ".png"), width, height, rgb));
        ASSERT_EQ(width, 24);
        ASSERT_EQ(height, 40);
        // Red byte of the first pixel of PNG row y, where row 0 is the top.
        auto red = [&](int y) { return int(rgb[size_t(y * width * 3)]); };
        EXPECT_EQ(red(0), 128);  // (255 + 1) / 2
        EXPECT_EQ(red(9), 128);
        EXPECT_EQ(red(10), 102); // 0.4 x 255 in both frames
        EXPECT_EQ(red(19), 102);
        // Rows 20 to 39 stay black in both frames.
        EXPECT_EQ(red(20), 0);
        EXPECT_EQ(red(39), 0);
    }
}

TEST(AccumulationBuffer, ClearForgetsAFrameStillBeingReadBack)
{
    // The last frame added before a Clear is still being copied by the GL when Clear comes; it
    // belongs to the picture that was cleared, not to the next one.
    const OffscreenTarget target = OpenOffscreen(16, 8, "tv");
    GlRenderer* renderer = target.renderer.get();
    ASSERT_TRUE(renderer);
    TempDir dir;
    {
        AccumulationBuffer buffer;
        ASSERT_TRUE(buffer.Init(*renderer));
        renderer->BeginScene();
        renderer->SetBackgroundColor(1, 1, 1);
        renderer->ClearBuffers();
        // A white frame is added and then cleared, before its read-back has finished.
        ASSERT_TRUE(buffer.Add());
        EXPECT_EQ(buffer.GetFrameCount(), 1);
        buffer.Clear();
        EXPECT_EQ(buffer.GetFrameCount(), 0);
        renderer->SetBackgroundColor(0, 0, 0);
        renderer->ClearBuffers();
        ASSERT_TRUE(buffer.Add());
        // The saved picture must hold only the black frame; any white would show as a non-zero
        // byte.
        ASSERT_TRUE(buffer.Save(dir.File("black").c_str()));
    }
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadRgbPng(dir.File("black.png"), width, height, rgb));
    for (unsigned char value : rgb) {
        ASSERT_EQ(value, 0);
    }
}

TEST(AccumulationBuffer, APictureSavedWhileItsLastFrameIsCopiedGetsThatFrame)
{
    // Save leaves the frame the GL is still copying to the adders: a second Save, a Clear, the
    // next frames and Flush each find the picture complete.
    const OffscreenTarget target = OpenOffscreen(16, 8, "tv");
    GlRenderer* renderer = target.renderer.get();
    ASSERT_TRUE(renderer);
    TempDir dir;
    // Declared after target, the buffer is destroyed first, while the renderer it reads from still
    // exists.
    AccumulationBuffer buffer;
    ASSERT_TRUE(buffer.Init(*renderer));
    renderer->BeginScene();
    // Clears the screen to one grey level and adds it, returning Add's result.
    const auto frame = [&](float grey) {
        renderer->SetBackgroundColor(grey, grey, grey);
        renderer->ClearBuffers();
        return buffer.Add();
    };
    ASSERT_TRUE(frame(1));
    ASSERT_TRUE(buffer.Save(dir.File("white").c_str()));
    // Save does not end the picture: the count stays at 1.
    EXPECT_EQ(buffer.GetFrameCount(), 1);
    // A second Save of the same picture must still hold the white frame.
    ASSERT_TRUE(buffer.Save(dir.File("white again").c_str()));
    buffer.Clear();
    EXPECT_EQ(buffer.GetFrameCount(), 0);
    ASSERT_TRUE(frame(0));
    ASSERT_TRUE(frame(0.6f));
    ASSERT_TRUE(buffer.Save(dir.File("grey").c_str())); // (0 + 153 + 1) / 2
    buffer.Clear();
    ASSERT_TRUE(frame(0));
    ASSERT_TRUE(buffer.Save(dir.File("black").c_str()));
    // Flush waits for every queued write, so the files can be read while the buffer still lives,
    // and none may have failed.
    buffer.Flush();
    EXPECT_EQ(buffer.GetFailedWrites(), 0);
    // 0.6 grey is 153 per channel, so the grey picture expects 77.
    for (const auto& [name, value] : {std::pair<const char*, int>{"white", 255}, {"white again", 255}, {"grey", 77},
                                      {"black", 0}}) {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadRgbPng(dir.File(std::string(name) + ".png"), width, height, rgb)) << name;
        EXPECT_EQ(rgb, std::vector<unsigned char>(rgb.size(), static_cast<unsigned char>(value))) << name;
    }
}
