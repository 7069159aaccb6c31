#pragma once

#include "runtime/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

// A sound file being decoded by libsndfile (WAV, Ogg Vorbis, MP3 and the other formats it
// reads) into 16-bit interleaved samples, from bytes in memory or from a plain file. Mono and
// stereo files only. The bytes are outside input: libsndfile checks the format, the stream
// checks the rate and channel count it reports.
class SoundStream {
public:
    // Takes over the bytes; null after one logged error when they are not a sound this reads.
    static std::unique_ptr<SoundStream> FromMemory(std::vector<unsigned char> bytes, const String& name);
    // Opens a plain file; null after one logged error.
    static std::unique_ptr<SoundStream> FromFile(const String& path);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    int GetChannels() const { return mChannels; }
    int GetFrequency() const { return mFrequency; }
    // Frames the file says it holds (a frame is one sample per channel); may be an estimate.
    int64_t GetFrameCount() const { return mFrames; }
    // Decodes up to frameCount frames into samples; returns the frames decoded, 0 at the end.
    int Read(int16_t* samples, int frameCount);
    // Starts again from the first frame; false when the stream cannot seek.
    bool Rewind();

private:
    SoundStream() = default;
    bool Open(const String& name);

    std::vector<unsigned char> mBytes;
    int64_t mPosition = 0;
    SNDFILE* mFile = nullptr;
    int mChannels = 0, mFrequency = 0;
    int64_t mFrames = 0;
    friend struct SoundStreamIo;
};
