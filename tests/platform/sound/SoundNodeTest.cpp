/*
 * Checks SoundNode, a scene-graph node that plays a sample through a loopback SoundRenderer. It
 * covers looped and one-shot play, level from world distance and volume slides, frequency slides
 * and Doppler shift from motion, seeded random start offsets, missing or corrupt samples,
 * streaming and copying, and how nodes behave when their renderer closes or opens late. SetUp
 * initialises the object system, writes a half-second mono 441 Hz WAV, and opens the renderer with
 * the listener at the origin and all distance factors at 1. Placed builds a looped node over that
 * tone at a given distance ahead of the listener and updates it once at time 0. Levels and
 * frequencies come from Listen and Settled and are compared as ratios with a tolerance.
 */
#include "platform/foundation/object/Main.h"
#include "platform/sound/SoundNode.h"
#include "tests/platform/foundation/scene/SceneTestSupport.h"
#include "tests/platform/sound/LoopbackListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Du3;

namespace {

// A full circle in radians. Tone and the stream test pass it as cone angles.
constexpr float kTwoPi = 6.2831853f;

class SoundNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test, ahead of any node or stream the test creates.
        Main::Initialize();
        ASSERT_TRUE(WriteTone(dir.File("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441, 0.5));
        // Kept separate from SetUp so a test can close the renderer and open a new one over the
        // same directory.
        Open();
    }

    void Open()
    {
        renderer = SoundRenderer::OpenLoopback(PlainFileReader(dir.Path().string().c_str()));
        ASSERT_TRUE(renderer);
        // With the listener at the origin, a node placed at (0, 0, -d) is d units away.
        renderer->SetListener({0, 0, 0}, {0, 0, 0});
        // With all three factors at 1, the level falls as 1 / distance beyond the minimum
        // distance, as the world-distance test checks at 4 units.
        renderer->SetDistanceFactors(1, 1, 1);
    }

    // The tone with the 3D parameters the skier's ground sounds use, but full level up to 1 unit.
    SoundSamplePtr Tone()
    {
        SoundSamplePtr sample = renderer->LoadSample("tone.wav");
        if (sample) {
            sample->SetName("groundSample0");
            // Minimum distance 1, maximum 500, outside volume 0. The name "groundSample0" is what
            // the stream test expects to read back.
            sample->Set3dParams(1, 500, kTwoPi, kTwoPi, 0);
        }
        return sample;
    }

    // A looped node over the tone, in front of the listener at the distance.
    Pointer<SoundNode> Placed(float distance)
    {
        // The second argument makes the node looped, as IsLooped later confirms on the copies.
        Pointer<SoundNode> node = new SoundNode(Tone(), true);
        node->SetLocalTranslate(Vector3(0, 0, -distance));
        // One update at time 0 sets the world position before any test plays the node.
        node->UpdateGS(0.0);
        return node;
    }

    TempDir dir;
    std::unique_ptr<SoundRenderer> renderer;
};

} // namespace

TEST_F(SoundNodeTest, PlayingLoopedNodeIsHeardAndStoppedNodeIsSilent)
{
    Pointer<SoundNode> node = Placed(1);
    EXPECT_FALSE(node->IsPlaying());
    // A node that has not been played yet must be silent.
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
    ASSERT_TRUE(node->Play());
    EXPECT_TRUE(node->IsPlaying());
    const Heard heard = Settled(*renderer);
    EXPECT_GT(heard.rms, 0.05);
    EXPECT_NEAR(heard.frequency, 441, 441 * 0.03);
    Listen(*renderer, kRate); // twice the sample's length: still heard when looped
    EXPECT_NEAR(Listen(*renderer, 4096).rms / heard.rms, 1.0, 0.05);

    node->Stop();
    EXPECT_FALSE(node->IsPlaying());
    // Rendered and thrown away so the sound can die out before silence is required.
    Listen(*renderer, 1024);
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
}

TEST_F(SoundNodeTest, OneShotNodeEndsWithItsSample)
{
    Pointer<SoundNode> node = Placed(1);
    node->SetLooped(false);
    ASSERT_TRUE(node->Play());
    EXPECT_GT(Listen(*renderer, 4096).rms, 0.05);
    // kRate / 2 frames is half a second. Together with the 4096 frames already rendered, that runs
    // past the end of the 0.5 s sample.
    Listen(*renderer, kRate / 2);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
}

TEST_F(SoundNodeTest, WorldDistanceAndVolumeSlideChangeTheLevel)
{
    Pointer<Node> parent = new Node();
    Pointer<SoundNode> node = Placed(1);
    parent->AttachChild(node);
    // The parent's update carries the node's own offset of -1 into its world position.
    parent->UpdateGS(0.0);
    ASSERT_TRUE(node->Play());
    const Heard near = Settled(*renderer);
    EXPECT_GT(near.rms, 0.05);

    // The parent moves the node to four units: the level falls as 1 / distance beyond 1.
    parent->SetLocalTranslate(Vector3(0, 0, -3));
    parent->UpdateGS(1.0);
    // The parent's -3 plus the node's -1 puts the node at -4.
    EXPECT_EQ(node->GetWorldTranslate(), Vector3(0, 0, -4));
    const Heard far = Settled(*renderer);
    // With minimum distance 1 and roll-off 1, the gain at 4 units is 1 / 4, so the expected ratio
    // is 0.25.
    EXPECT_NEAR(far.rms / near.rms, 0.25, 0.02);

    // A slide from 1 to 0 over one second. The volume stays 1 until the next update.
    node->SetVolume(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(node->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(node->GetTargetVolume(), 0.0f);
    // At 1.5 s, half of the one-second slide that started at the last update (1.0 s) has passed: 1
    // - 0.5 = 0.5.
    parent->UpdateGS(1.5);
    EXPECT_FLOAT_EQ(node->GetVolume(), 0.5f);
    EXPECT_NEAR(Settled(*renderer).rms / far.rms, 0.5, 0.03);

    // A fade-out slide stops the sound when it ends, not before.
    node->SetVolume(1.0f);
    // A slide from 1 to 0 over 0.2 s that stops the sound at its end. At 1.6 s it is halfway, at
    // 0.5 and still playing. At 1.8 s it is over, and the node has stopped.
    node->SetVolume(0.0f, 0.2f, true);
    parent->UpdateGS(1.6);
    EXPECT_TRUE(node->IsPlaying());
    EXPECT_NEAR(Settled(*renderer).rms / far.rms, 0.5, 0.03);
    parent->UpdateGS(1.8);
    EXPECT_FALSE(node->IsPlaying());
    Listen(*renderer, 1024);
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
}

TEST_F(SoundNodeTest, FrequencySlideChangesTheHeardFrequency)
{
    Pointer<SoundNode> node = Placed(1);
    ASSERT_TRUE(node->Play());
    EXPECT_NEAR(Settled(*renderer).frequency, 441, 441 * 0.03);

    // Slides from 44100 Hz to 88200 Hz over one second.
    node->SetFrequency(2.0f * kRate, 1.0f); // from the sample's own rate up an octave
    node->UpdateGS(0.5);
    // At 0.5 s: 44100 + 0.5 × 44100 = 66150 Hz, 1.5 times the sample's rate, so the tone is heard
    // at 441 × 1.5 = 661.5 Hz.
    EXPECT_FLOAT_EQ(node->GetFrequency(), 1.5f * kRate);
    EXPECT_NEAR(Settled(*renderer).frequency, 661.5, 661.5 * 0.03);
    // At 2.0 s the slide is past its end and stays at twice the sample's rate: 882 Hz.
    node->UpdateGS(2.0);
    EXPECT_NEAR(Settled(*renderer).frequency, 882, 882 * 0.03);
    // Without a duration the change is immediate: 22050 Hz, heard as 220.5 Hz.
    node->SetFrequency(0.5f * kRate);
    EXPECT_NEAR(Settled(*renderer).frequency, 220.5, 220.5 * 0.03);
}

TEST_F(SoundNodeTest, FrequencySlideSetWhileTheSampleLoadsStartsAtTheSamplesRate)
{
    // Long enough that it is still decoding when the slide is set and the node plays.
    ASSERT_TRUE(WriteTone(dir.File("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441, 20));
    // The 20 s file is still decoding here. The slide must still start from the sample's own rate,
    // as the expected 1.5 × kRate at 0.5 s shows.
    Pointer<SoundNode> node = new SoundNode(renderer->LoadSample("long.wav"), true);
    node->SetLocalTranslate(Vector3(0, 0, -1));
    node->UpdateGS(0.0);
    node->SetFrequency(2.0f * kRate, 1.0f);
    ASSERT_TRUE(node->Play());
    node->UpdateGS(0.5);
    EXPECT_FLOAT_EQ(node->GetFrequency(), 1.5f * kRate);
    EXPECT_NEAR(Settled(*renderer).frequency, 661.5, 661.5 * 0.03);
}

TEST_F(SoundNodeTest, VelocityFromTheNodesMotionShiftsTheFrequency)
{
    // Five units in front of the listener.
    Pointer<SoundNode> node = Placed(5);
    ASSERT_TRUE(node->Play());
    // A tenth of the speed of sound towards the listener: f × 343.3 / (343.3 - 34.33).
    node->SetLocalTranslate(Vector3(0, 0, -5 + 3.433f));
    // Moving 3.433 units in 0.1 s is 34.33 units per second towards the listener. 343.3 / 308.97 ≈
    // 1.1111, so the tone rises to about 490 Hz.
    node->UpdateGS(0.1);
    EXPECT_NEAR(node->GetVelocity().z, 34.33f, 0.01f);
    EXPECT_NEAR(Settled(*renderer).frequency, 441 * 1.1111, 441 * 0.03);
    node->SetVelocity(Vector3(0, 0, 0)); // an explicit velocity holds from now on
    node->UpdateGS(0.2);
    EXPECT_EQ(node->GetVelocity(), Vector3(0, 0, 0));
    EXPECT_NEAR(Settled(*renderer).frequency, 441, 441 * 0.03);
}

TEST_F(SoundNodeTest, RestartAtRandomOffsetDrawsFromTheNodesOwnGenerator)
{
    Pointer<SoundNode> first = Placed(1), second = Placed(1), other = Placed(1);
    first->SetRandomSeed(7);
    second->SetRandomSeed(7);
    other->SetRandomSeed(8);
    // Play(true) starts at a random offset. The first two nodes share seed 7, and the third uses
    // 8.
    ASSERT_TRUE(first->Play(true));
    ASSERT_TRUE(second->Play(true));
    ASSERT_TRUE(other->Play(true));
    Random expected(7);
    // The expected offset is the first double drawn from Random(7) times the 0.5 s sample length,
    // within one frame.
    EXPECT_NEAR(first->GetOffset(), expected.GetDouble() * 0.5, 1.0 / kRate);
    EXPECT_FLOAT_EQ(second->GetOffset(), first->GetOffset());
    EXPECT_NE(other->GetOffset(), first->GetOffset());
    EXPECT_GE(other->GetOffset(), 0.0f);
    // Any random offset lies within the sample's length, from 0 up to but not including 0.5 s.
    EXPECT_LT(other->GetOffset(), 0.5f);
    ASSERT_TRUE(first->Play());
    EXPECT_EQ(first->GetOffset(), 0.0f) << "a plain play starts at the beginning";
}

TEST_F(SoundNodeTest, MissingOrCorruptSampleIsAbsentNotFatal)
{
    WriteFileBytes(dir.File("bad.ogg"), "OggS but nothing a decoder could use");
    // One missing file and one undecodable file, each given only as settings, with no sample
    // attached.
    for (const char* file : {"sounds/missing.ogg", "bad.ogg"}) {
        SCOPED_TRACE(file);
        Pointer<SoundNode> node = new SoundNode();
        SoundSampleSettings settings;
        settings.fileName = file;
        node->SetSampleSettings(settings);
        node->SetLooped(true);
        // Two updates give the node a chance to load its file. Play must still fail, and nothing
        // may be heard.
        node->UpdateGS(0.0);
        node->UpdateGS(0.1);
        EXPECT_FALSE(node->Play());
        EXPECT_FALSE(node->IsPlaying());
        EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
    }
    // A node with no sample settings at all cannot play either.
    Pointer<SoundNode> empty = new SoundNode();
    empty->UpdateGS(0.0);
    EXPECT_FALSE(empty->Play());
}

TEST_F(SoundNodeTest, StreamAndCopyKeepTheSettingsAndMakeAnIndependentSound)
{
    Pointer<Node> ski = new Node();
    ski->SetName("game_ski");
    SoundSamplePtr sample = Tone();
    // Every setting gets a distinct value, so each field read back can be told apart.
    sample->Set3dParams(1, 400, kTwoPi, 3.0f, 0.25f);
    sample->SetVolume(0.5f);
    Pointer<SoundNode> node = new SoundNode(sample, true);
    node->SetName("groundNode0");
    node->SetVolume(0.75f);
    node->SetFrequency(30000);
    node->SetLocalTranslate(Vector3(0, 0, -1));
    ski->AttachChild(node);

    for (bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copy" : "stream");
        // The first pass goes through a stream round trip, the second through Copy. Both must give
        // the same results.
        Pointer<Node> loaded = copied ? Pointer<Node>(DynamicCast<Node>(ski->Copy().Get())) : RoundTrip<Node>(*ski);
        ASSERT_TRUE(loaded);
        auto* copy = DynamicCast<SoundNode>(loaded->GetObjectByName("groundNode0"));
        ASSERT_NE(copy, nullptr);
        // The parent link must be restored under the loaded root.
        EXPECT_EQ(copy->GetParent(), loaded.Get());
        EXPECT_TRUE(copy->IsLooped());
        EXPECT_EQ(copy->GetTargetVolume(), 0.75f);
        EXPECT_EQ(copy->GetFrequency(), 30000.0f);
        const SoundSampleSettings settings = copy->GetSampleSettings();
        EXPECT_EQ(settings.fileName, "tone.wav");
        EXPECT_EQ(settings.name, "groundSample0");
        EXPECT_EQ(settings.minDistance, 1.0f);
        EXPECT_EQ(settings.maxDistance, 400.0f);
        EXPECT_EQ(settings.insideConeAngle, kTwoPi);
        EXPECT_EQ(settings.outsideConeAngle, 3.0f);
        EXPECT_EQ(settings.outsideVolume, 0.25f);
        EXPECT_EQ(settings.volume, 0.5f);
        // No sample is attached until the first update.
        EXPECT_EQ(copy->GetSample(), nullptr);
        loaded->UpdateGS(0.0);
        EXPECT_EQ(copy->GetSample(), sample) << "the copy shares the original's sample";
    }

    // A copy plays on its own: stopping the original leaves it heard.
    Pointer<Node> copyRoot = DynamicCast<Node>(ski->Copy().Get());
    ASSERT_TRUE(copyRoot);
    auto* copy = DynamicCast<SoundNode>(copyRoot->GetObjectByName("groundNode0"));
    // Both trees are updated so each node has its sample before playing.
    ski->UpdateGS(0.0);
    copyRoot->UpdateGS(0.0);
    ASSERT_TRUE(node->Play());
    ASSERT_TRUE(copy->Play());
    const Heard both = Settled(*renderer);
    node->Stop();
    EXPECT_TRUE(copy->IsPlaying());
    const Heard one = Settled(*renderer);
    EXPECT_GT(one.rms, 0.02);
    // With two identical sources at the same spot, stopping one leaves half the combined level.
    EXPECT_NEAR(one.rms / both.rms, 0.5, 0.03);
    copy->Stop();
    Listen(*renderer, 1024);
    EXPECT_LT(Listen(*renderer, 4096).rms, 1e-6);
}

TEST_F(SoundNodeTest, NodeLoadedWithoutARendererSoundsOnceOneOpens)
{
    Pointer<SoundNode> node = Placed(1);
    // Saved while a renderer is open.
    std::vector<unsigned char> bytes = SaveStream({node.Get()});
    node = nullptr;
    // The renderer is closed before loading, so the loaded node first meets a world with no
    // renderer.
    renderer.reset();
    Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    Pointer<SoundNode> loaded = DynamicCast<SoundNode>(loading.GetObjectAt(0));
    ASSERT_TRUE(loaded);
    loaded->UpdateGS(0.0);
    // With no renderer, Play fails.
    EXPECT_FALSE(loaded->Play());
    Open();
    // The first update after Open loads the sample, and Play then succeeds.
    loaded->UpdateGS(0.1);
    ASSERT_TRUE(loaded->Play());
    EXPECT_GT(Settled(*renderer).rms, 0.05);
}

TEST_F(SoundNodeTest, ClosingTheRendererReleasesItsNodes)
{
    Pointer<SoundNode> node = Placed(1);
    ASSERT_TRUE(node->Play());
    // Closing the renderer leaves the node stopped.
    renderer.reset();
    EXPECT_FALSE(node->IsPlaying());
    // An update, a fading slide and Stop are all run on the node while it has no renderer, before
    // a new one opens.
    node->UpdateGS(0.1);
    node->SetVolume(0.5f, 0.1f, true);
    node->Stop();
    // A later renderer: the node loads its sample again and plays there.
    Open();
    Pointer<SoundNode> neighbour = Placed(1); // takes the source name the old one had
    node->UpdateGS(0.2);
    ASSERT_TRUE(node->Play());
    EXPECT_TRUE(node->IsPlaying());
    // Playing the old node must not start the neighbour.
    EXPECT_FALSE(neighbour->IsPlaying());
    EXPECT_GT(Settled(*renderer).rms, 0.02);
}

TEST_F(SoundNodeTest, NodeOfAClosedRendererLeavesTheNextRenderersSoundsAlone)
{
    Pointer<SoundNode> node = Placed(1);
    ASSERT_TRUE(node->Play());
    renderer.reset();
    Open();
    Pointer<SoundNode> neighbour = Placed(1); // takes the source name the old one had
    ASSERT_TRUE(neighbour->Play());
    const Heard before = Settled(*renderer);
    ASSERT_GT(before.rms, 0.05);

    // Changed before its next update, the old node must not reach the neighbour's source.
    node->SetVolume(0.0f);
    node->SetFrequency(2.0f * kRate);
    node->SetLooped(false);
    const Heard after = Settled(*renderer);
    // The neighbour's level and frequency must not change.
    EXPECT_NEAR(after.rms / before.rms, 1.0, 0.05);
    EXPECT_NEAR(after.frequency, 441, 441 * 0.03);
    Listen(*renderer, kRate); // twice the sample's length: still heard when looped
    EXPECT_TRUE(neighbour->IsPlaying());
}

TEST_F(SoundNodeTest, CorruptSoundNodeStreamsAreRefused)
{
    Pointer<SoundNode> node = Placed(1);
    const std::vector<unsigned char> good = SaveStream({node.Get()});
    ASSERT_FALSE(good.empty());
    // FindFields locates the SoundNode's field block for object 0, and end is one past its last
    // byte. The cases write at fixed distances back from end: frequency 4, volume 8, looped flag
    // 9, sample volume 13, outside volume 17, outside cone 21, inside cone 25, maximum 29, minimum
    // 33.
    const FieldSpan fields = FindFields(good, 0);
    const size_t end = fields.offset + fields.size;
    // Overwrites the 4 bytes starting fromEnd bytes before end with the float's bytes in host
    // order.
    auto withFloat = [&](size_t fromEnd, float value) {
        std::vector<unsigned char> bytes = good;
        std::memcpy(bytes.data() + end - fromEnd, &value, 4);
        return bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {
        {"minimum distance NaN", withFloat(33, nan)},
        {"minimum distance 0", withFloat(33, 0.0f)},
        {"maximum below minimum", withFloat(29, 0.5f)},
        {"inside cone above a full circle", withFloat(25, 7.0f)},
        {"outside cone negative", withFloat(21, -1.0f)},
        {"outside volume above 1", withFloat(17, 2.0f)},
        {"sample volume negative", withFloat(13, -0.5f)},
        {"volume infinite", withFloat(8, inf)},
        {"frequency negative", withFloat(4, -100.0f)},
    };
    std::vector<unsigned char> looped = good;
    // The looped flag is a single byte. 2 is neither false nor true.
    looped[end - 9] = 2;
    cases.push_back({"looped flag not a bool", looped});
    std::vector<unsigned char> shortFields = good;
    // The 4 bytes just before the fields hold their length. Cutting it by one leaves the last byte
    // outside the block.
    PutU32(shortFields, fields.offset - 4, fields.size - 1);
    cases.push_back({"fields cut short", shortFields});
    std::vector<unsigned char> longName = good;
    // The sample file name's length (right after the Node part) claims more than the stream holds.
    const SoundSampleSettings settings = node->GetSampleSettings();
    // The sample name and file name sit just before the minimum distance. Stepping back over their
    // encoded sizes reaches the file name's length prefix.
    const size_t nameAt = end - 33 - Stream::SizeOf(settings.name) - Stream::SizeOf(settings.fileName);
    PutU32(longName, nameAt, 0x7FFFFFF0u);
    cases.push_back({"file name longer than the stream", longName});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must give a non-empty refusal reason.
        EXPECT_NE(LoadRefusal(c.bytes), "");
    }
    // The unmodified stream must still load, so each refusal comes from its edit alone.
    EXPECT_TRUE(RoundTrip<SoundNode>(*node));
}
