/*
 * Checks MusicPlayer against a loopback SoundRenderer: playlist order and wrap-around, volume,
 * stop and clear, streaming from one song into the next, and skipping files that can't be played.
 * SetUp writes three tones into a temporary directory: a two-second stereo 441 Hz Ogg Vorbis file
 * under music/, a two-second stereo 882 Hz MP3 at the root, and a 50 ms mono blip. It then opens
 * the renderer over a reader rooted there and binds the player to it. Measurements render through
 * Listen, and before each slice they wait until the player's streaming thread reports a refilled
 * queue, so a busy machine doesn't starve the stream.
 */
#include "platform/sound/MusicPlayer.h"
#include "tests/platform/sound/LoopbackListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The music subdirectory must exist before WriteTone can create files in it.
        std::filesystem::create_directory(dir.Path() / "music");
        ASSERT_TRUE(WriteTone(dir.File("music/low.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 441, 2.0, 2));
        ASSERT_TRUE(WriteTone(dir.File("high.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 882, 2.0, 2));
        ASSERT_TRUE(WriteTone(dir.File("music/blip.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 441, 0.05));
        // The reader is rooted at the temporary directory, so installed names like
        // "music\\low.ogg" resolve to files inside it.
        renderer = SoundRenderer::OpenLoopback(PlainFileReader(dir.Path().string().c_str()));
        ASSERT_TRUE(renderer);
        player.Bind(*renderer);
    }

    // Skips the start of a song (the MP3 encoder's leading silence), then measures.
    Heard Measure()
    {
        // The first 4096 frames, about 93 ms, are rendered and thrown away before the 8192 frames
        // that are measured.
        Listen(*renderer, 4096, Refilled());
        return Listen(*renderer, 8192, Refilled());
    }
    // Each slice is rendered once the player's thread has refilled its queue.
    std::function<bool()> Refilled()
    {
        // Captures this, so the function is only valid while the fixture exists.
        return [this] { return player.IsQueueRefilledForTesting(); };
    }

    // Members are destroyed in reverse order: the player first, then the renderer it is bound to,
    // then the directory holding the files.
    TempDir dir;
    std::unique_ptr<SoundRenderer> renderer;
    MusicPlayer player;
};

} // namespace

TEST_F(MusicPlayerTest, PlaysThePlaylistForwardAndBack)
{
    EXPECT_FALSE(player.Play()) << "an empty list plays nothing";
    EXPECT_EQ(player.GetCurrentName(), "");
    player.AddFile("music\\low.ogg", false);              // an installed file, through the reader
    player.AddFile(dir.File("high.mp3").c_str(), true); // the player's own file, by its path
    EXPECT_EQ(player.GetFileCount(), 2);
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    // The current name is reported exactly as it was added, backslash included.
    EXPECT_EQ(player.GetCurrentName(), "music\\low.ogg");
    const Heard low = Measure();
    EXPECT_GT(low.rms, 0.1);
    // A 3% tolerance: 441 ± 13.23 Hz.
    EXPECT_NEAR(low.frequency, 441, 441 * 0.03);

    player.Next();
    EXPECT_EQ(player.GetCurrentName(), dir.File("high.mp3"));
    EXPECT_NEAR(Measure().frequency, 882, 882 * 0.03);
    player.Next(); // wraps round
    EXPECT_EQ(player.GetCurrentName(), "music\\low.ogg");
    // The current song was the first again after the wrap, so Previous wraps backwards to the last
    // entry.
    player.Previous();
    EXPECT_EQ(player.GetCurrentName(), dir.File("high.mp3"));
    player.Previous();
    EXPECT_NEAR(Measure().frequency, 441, 441 * 0.03);

    player.SetVolume(0.5f);
    // Halving the volume must halve the RMS measured at full volume.
    EXPECT_NEAR(Measure().rms / low.rms, 0.5, 0.05);
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    // A short stretch after Stop is rendered and discarded before silence below 1e-6 is required.
    Listen(*renderer, 1024);
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
    player.Next(); // while stopped: only the current song changes
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetCurrentName(), dir.File("high.mp3"));

    player.Clear();
    EXPECT_EQ(player.GetFileCount(), 0);
    EXPECT_EQ(player.GetCurrentName(), "");
    // An emptied list behaves like the empty list at the start: Play returns false.
    EXPECT_FALSE(player.Play());
}

TEST_F(MusicPlayerTest, StreamsOnIntoTheNextSongAndSkipsFilesThatDoNotPlay)
{
    // The file starts with an ID3 tag but holds no audio.
    WriteFileBytes(dir.File("music/broken.mp3"), "ID3 this is no music");
    player.AddFile("music/blip.ogg", false);
    player.AddFile("music/missing.ogg", false);
    player.AddFile("music/broken.mp3", false);
    player.AddFile("music/low.ogg", false);
    ASSERT_TRUE(player.Play());
    // Well past the short first song, streamed for longer than the queued buffers hold.
    Listen(*renderer, kRate, Refilled());
    // After about a second, the 50 ms blip is over, the missing and broken entries have been
    // passed over, and low.ogg is the current song.
    EXPECT_EQ(player.GetCurrentName(), "music/low.ogg");
    const Heard heard = Listen(*renderer, 8192, Refilled());
    EXPECT_GT(heard.rms, 0.1);
    EXPECT_NEAR(heard.frequency, 441, 441 * 0.03);
}

TEST_F(MusicPlayerTest, AListOfUnplayableFilesDoesNotPlay)
{
    player.AddFile("music/missing.ogg", false);
    // A path to a file of the player's own that does not exist.
    player.AddFile(dir.File("nowhere.mp3").c_str(), true);
    // When no entry can be opened, Play returns false and nothing is heard.
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
}
