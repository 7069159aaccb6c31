/*
 * Checks that SoundStream decodes sound held in memory or on disk. Each case writes a tone into a
 * temporary directory with WriteTone, reads the file back as bytes and hands them to
 * SoundStream::FromMemory. The stream's channel count, rate and frame count are then compared with
 * what was written, and Rewind must let a second Read return the same number of frames. A second
 * test feeds byte strings that only begin like sound, a truncated WAV and a six-channel WAV, and
 * expects FromMemory to refuse each one, as FromFile refuses a missing path.
 */
#include "platform/sound/SoundStream.h"
#include "tests/platform/sound/LoopbackListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace

TEST(SoundStream, DecodesWavOggAndMp3FromMemory)
{
    TempDir dir;
    struct Case {
        const char* file;
        int format;
        int channels;
    };
    const Case cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
        {"c.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteTone(dir.File(c.file), c.format, 441, 0.25, c.channels)) << c.file;
        auto stream = SoundStream::FromMemory(Bytes(ReadFileBytes(dir.File(c.file))), c.file);
        ASSERT_TRUE(stream) << c.file;
        EXPECT_EQ(stream->GetChannels(), c.channels) << c.file;
        EXPECT_EQ(stream->GetFrequency(), kRate) << c.file;
        // The buffer holds one second of frames, four times the quarter-second tone, so a single
        // Read returns the whole stream.
        std::vector<int16_t> samples(size_t(kRate) * size_t(c.channels));
        const int frames = stream->Read(samples.data(), kRate);
        // The window is 0.05 s of frames around the 0.25 s that was written.
        EXPECT_NEAR(frames, kRate / 4, kRate / 20) << c.file; // MP3 adds encoder padding
        EXPECT_TRUE(stream->Rewind());
        // Rewind must restart decoding from the first frame, or this second Read would return
        // fewer frames.
        EXPECT_EQ(stream->Read(samples.data(), kRate), frames) << c.file;
    }
}

TEST(SoundStream, RefusesWhatIsNotSoundAndMissingFiles)
{
    TempDir dir;
    ASSERT_TRUE(WriteTone(dir.File("ok.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441, 0.1));
    ASSERT_TRUE(WriteTone(dir.File("surround.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441, 0.1, 6));
    const std::string wav = ReadFileBytes(dir.File("ok.wav"));
    // The cases are an empty buffer, text that starts with a tag marker or a container marker, the
    // first 20 bytes of a good WAV, and a well-formed six-channel WAV.
    const std::string cases[] = {"", "ID3 this is no music", "OggS but nothing a decoder could use",
                                 wav.substr(0, 20), ReadFileBytes(dir.File("surround.wav"))};
    for (const std::string& bytes : cases) {
        // The buffer size labels a failing case, because the bytes themselves may not print.
        EXPECT_FALSE(SoundStream::FromMemory(Bytes(bytes), "bad")) << bytes.size();
    }
    EXPECT_FALSE(SoundStream::FromFile(dir.File("missing.ogg").c_str()));
    EXPECT_TRUE(SoundStream::FromFile(dir.File("ok.wav").c_str()));
}
