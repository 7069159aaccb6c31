/*
 * Checks sample loading and SoundPlayer and SoundSource over a loopback renderer. It covers
 * background decoding, missing or corrupt files, volume from the player, the sample and the
 * renderer, looped and one-shot play, pitch, and distance attenuation. SetUp writes a half-second
 * mono 441 Hz WAV and a 0.1 s Ogg Vorbis file, opens the renderer over the temporary directory,
 * puts the listener at the origin and sets all distance factors to 1. Each test renders through
 * Listen or Settled and compares levels as ratios to a reference measured earlier in the same
 * test.
 */
#include "platform/sound/SoundPlayer.h"
#include "platform/sound/SoundRenderer.h"
#include "platform/sound/SoundSource.h"
#include "tests/platform/sound/LoopbackListener.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

constexpr float kTwoPi = 6.2831853f;

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteTone(dir.File("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441, 0.5));
        ASSERT_TRUE(WriteTone(dir.File("short.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 441, 0.1));
        renderer = SoundRenderer::OpenLoopback(PlainFileReader(dir.Path().string().c_str()));
        ASSERT_TRUE(renderer);
        renderer->SetListener({0, 0, 0}, {0, 0, 0});
        renderer->SetDistanceFactors(1, 1, 1);
    }

    TempDir dir;
    std::unique_ptr<SoundRenderer> renderer;
};

} // namespace

TEST_F(SoundTest, LoadsInTheBackgroundAndReportsWhenLoaded)
{
    SoundSamplePtr sample = renderer->LoadSample("tone.wav");
    ASSERT_TRUE(sample);
    // WaitLoaded blocks until decoding ends. The channel count, the 44100 rate and the 0.5 s
    // length must then match what WriteTone wrote.
    sample->WaitLoaded();
    EXPECT_TRUE(sample->IsLoaded());
    EXPECT_FALSE(sample->HasFailed());
    EXPECT_EQ(sample->GetChannels(), 1);
    EXPECT_EQ(sample->GetFrequency(), kRate);
    EXPECT_NEAR(sample->GetDuration(), 0.5, 1e-3);
}

TEST_F(SoundTest, MissingOrCorruptSamplesAreAbsentNotFatal)
{
    // A missing file gives a null sample. A corrupt one still gives a sample, which reports
    // failure once decoded.
    EXPECT_FALSE(renderer->LoadSample("sounds/missing.ogg"));
    WriteFileBytes(dir.File("bad.ogg"), "OggS but nothing a decoder could use");
    SoundSamplePtr bad = renderer->LoadSample("bad.ogg");
    ASSERT_TRUE(bad);
    bad->WaitLoaded();
    EXPECT_TRUE(bad->HasFailed());
    SoundPlayer player(bad);
    player.Bind(*renderer);
    // A player whose sample failed refuses to play and stays silent.
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
    // A player never bound to a renderer refuses to play.
    SoundPlayer unbound(renderer->LoadSample("tone.wav"));
    EXPECT_FALSE(unbound.Play());
}

TEST_F(SoundTest, DecoderReadsOnlyTheFileNameOfASampleRenamedWhileItWaits)
{
    // A long tone keeps the decoder busy while the corrupt file waits behind it and is renamed,
    // as set-up code names its samples right after loading them.
    ASSERT_TRUE(WriteTone(dir.File("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441, 20));
    WriteFileBytes(dir.File("bad.ogg"), "OggS but nothing a decoder could use");
    LogCapture log;
    SoundSamplePtr busy = renderer->LoadSample("long.wav");
    SoundSamplePtr bad = renderer->LoadSample("bad.ogg");
    ASSERT_TRUE(busy && bad);
    // bad.ogg is still queued behind the 20 s decode when it is renamed.
    bad->SetName("collisionSample");
    bad->WaitLoaded();
    EXPECT_TRUE(bad->HasFailed());
    EXPECT_TRUE(log.Contains(L"bad.ogg"));
    // The failure is logged under the file name, not the name given later.
    EXPECT_FALSE(log.Contains(L"collisionSample"));
    busy->WaitLoaded();
    EXPECT_FALSE(busy->HasFailed());
}

TEST_F(SoundTest, PlayerIsHeardAtItsVolumeAndSilentWhenStopped)
{
    SoundSamplePtr sample = renderer->LoadSample("tone.wav");
    ASSERT_TRUE(sample);
    SoundPlayer player(sample);
    player.Bind(*renderer);
    player.SetLooped(true);
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    const Heard full = Settled(*renderer);
    EXPECT_GT(full.rms, 0.1);
    EXPECT_NEAR(full.frequency, 441, 441 * 0.03);

    player.SetVolume(0.5f);
    EXPECT_NEAR(Settled(*renderer).rms / full.rms, 0.5, 0.03);
    // Sample volume 0.5 times player volume 1.0 gives the same half level as before.
    sample->SetVolume(0.5f);
    player.SetVolume(1.0f); // the sample's volume multiplies in
    EXPECT_NEAR(Settled(*renderer).rms / full.rms, 0.5, 0.03);
    sample->SetVolume(1.0f);
    player.SetVolume(1.0f);
    // The renderer's volume scales everything: 0.25 of the full level.
    renderer->SetVolume(0.25f);
    EXPECT_NEAR(Settled(*renderer).rms / full.rms, 0.25, 0.03);
    renderer->SetVolume(1.0f);

    // Looped: still heard long after the half-second sample would have ended.
    Listen(*renderer, kRate);
    EXPECT_NEAR(Listen(*renderer, 4096).rms / full.rms, 1.0, 0.05);
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    // Rendered and thrown away so the sound can die out before silence is required.
    Listen(*renderer, 1024);
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
}

TEST_F(SoundTest, OneShotPlayerEndsWithItsSample)
{
    SoundPlayer player(renderer->LoadSample("short.ogg"));
    player.Bind(*renderer);
    ASSERT_TRUE(player.Play());
    // 2048 frames fall inside the 0.1 s sample, which is 4410 frames long.
    EXPECT_GT(Listen(*renderer, 2048).rms, 0.1);
    // kRate / 5 frames is 0.2 s, well past the sample's end.
    Listen(*renderer, kRate / 5);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
    ASSERT_TRUE(player.Play()); // plays again from the start
    EXPECT_GT(Listen(*renderer, 2048).rms, 0.1);
}

TEST_F(SoundTest, PitchChangesTheHeardFrequency)
{
    // Drives a SoundSource directly, without a player.
    SoundSource source(*renderer);
    SoundSamplePtr sample = renderer->LoadSample("tone.wav");
    ASSERT_TRUE(source.SetSample(sample));
    source.SetLooped(true);
    ASSERT_TRUE(source.Play());
    EXPECT_NEAR(Settled(*renderer).frequency, 441, 441 * 0.03);
    // Pitch scales the heard frequency: 2 gives 882 Hz, and 0.5 gives 220.5 Hz.
    source.SetPitch(2.0f);
    EXPECT_NEAR(Settled(*renderer).frequency, 882, 882 * 0.03);
    source.SetPitch(0.5f);
    EXPECT_NEAR(Settled(*renderer).frequency, 220.5, 220.5 * 0.03);
}

TEST_F(SoundTest, DistanceAttenuatesFromTheMinimumToTheMaximumDistance)
{
    SoundSamplePtr sample = renderer->LoadSample("tone.wav");
    ASSERT_TRUE(sample);
    // Minimum distance 2 and maximum 16, with full-circle cones.
    sample->Set3dParams(2, 16, kTwoPi, kTwoPi, 0);
    SoundSource source(*renderer);
    // Positional, so the source's position and distance change its level.
    source.SetPositional(true);
    ASSERT_TRUE(source.SetSample(sample));
    source.SetLooped(true);
    struct Case {
        float distance;
        double expectedRatio; // to the level at the minimum distance
    };
    source.SetPosition({0, 0, -2});
    ASSERT_TRUE(source.Play());
    const double atMinimum = Settled(*renderer).rms;
    ASSERT_GT(atMinimum, 0.05);
    // The ratio is minimum / distance. Inside the minimum it stays 1. At 4 units it is 2/4 = 0.5,
    // at 8 units 0.25 and at 16 units 0.125. At 64 units, beyond the maximum, it holds at the
    // 16-unit level of 0.125.
    const Case cases[] = {{1, 1.0}, {4, 0.5}, {8, 0.25}, {16, 0.125}, {64, 0.125}};
    for (const Case& c : cases) {
        source.SetPosition({0, 0, -c.distance});
        EXPECT_NEAR(Settled(*renderer).rms / atMinimum, c.expectedRatio, 0.01) << c.distance;
    }
    // Moving the listener instead of the source gives the same level.
    source.SetPosition({0, 0, -2});
    // The listener at z = 6 and the source at z = -2 are 8 units apart, so the expected ratio is
    // 0.25.
    renderer->SetListener({0, 0, 6}, {0, 0, 0});
    EXPECT_NEAR(Settled(*renderer).rms / atMinimum, 0.25, 0.01);
    // A roll-off factor of 0 turns attenuation off.
    renderer->SetDistanceFactors(1, 1, 0);
    source.Play();
    EXPECT_NEAR(Settled(*renderer).rms / atMinimum, 1.0, 0.01);
}
