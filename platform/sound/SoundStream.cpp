/*
 * Opens a sound through libsndfile, either from a file path or from bytes owned by the stream.
 * Those bytes are read through the SoundStreamIo callbacks, which move mPosition. Both factories
 * copy the reported channels, rate and frame count, then let Open refuse values outside the
 * supported range. The SNDFILE handle stays open for Read and Rewind until the destructor closes
 * it, including when Open refuses and the stream is dropped.
 */
#include "platform/sound/SoundStream.h"

#include "runtime/Log.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

// Virtual I/O callbacks over mBytes; the stream object itself arrives as the user pointer.
struct SoundStreamIo {
    static sf_count_t Length(void* user) { return sf_count_t(static_cast<SoundStream*>(user)->mBytes.size()); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user)
    {
        auto* stream = static_cast<SoundStream*>(user);
        const int64_t size = int64_t(stream->mBytes.size());
        int64_t base = whence == SEEK_CUR ? stream->mPosition : whence == SEEK_END ? size : 0;
        // Seeks clamp to [0, size]; e.g. SEEK_END with offset 10 on 100 bytes stays at 100.
        stream->mPosition = std::clamp<int64_t>(base + offset, 0, size);
        return stream->mPosition;
    }
    static sf_count_t Read(void* target, sf_count_t count, void* user)
    {
        auto* stream = static_cast<SoundStream*>(user);
        const int64_t left = int64_t(stream->mBytes.size()) - stream->mPosition;
        // A read near the end returns fewer bytes than asked, and 0 at the end.
        const int64_t n = std::clamp<int64_t>(count, 0, left);
        if (n > 0) {
            std::memcpy(target, stream->mBytes.data() + stream->mPosition, size_t(n));
        }
        stream->mPosition += n;
        return n;
    }
    // Writes are refused; the stream is only opened for reading.
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* user) { return static_cast<SoundStream*>(user)->mPosition; }
};

std::unique_ptr<SoundStream> SoundStream::FromMemory(std::vector<unsigned char> bytes, const String& name)
{
    std::unique_ptr<SoundStream> stream(new SoundStream());
    stream->mBytes = std::move(bytes);
    // The table holds no per-stream state, so one static copy serves every stream.
    static SF_VIRTUAL_IO io = {SoundStreamIo::Length, SoundStreamIo::Seek, SoundStreamIo::Read,
                               SoundStreamIo::Write, SoundStreamIo::Tell};
    SF_INFO info{};
    // mBytes must be filled before this call, since libsndfile reads the header here through the
    // callbacks.
    stream->mFile = sf_open_virtual(&io, SFM_READ, &info, stream.get());
    if (!stream->mFile) {
        LogError("could not decode sound %s: %s", name.c_str(), sf_strerror(nullptr));
        return nullptr;
    }
    stream->mChannels = info.channels;
    stream->mFrequency = info.samplerate;
    stream->mFrames = info.frames;
    return stream->Open(name) ? std::move(stream) : nullptr;
}

std::unique_ptr<SoundStream> SoundStream::FromFile(const String& path)
{
    std::unique_ptr<SoundStream> stream(new SoundStream());
    SF_INFO info{};
    stream->mFile = sf_open(path.c_str(), SFM_READ, &info);
    if (!stream->mFile) {
        LogError("could not open sound file %s: %s", path.c_str(), sf_strerror(nullptr));
        return nullptr;
    }
    stream->mChannels = info.channels;
    stream->mFrequency = info.samplerate;
    stream->mFrames = info.frames;
    return stream->Open(path) ? std::move(stream) : nullptr;
}

bool SoundStream::Open(const String& name)
{
    // E.g. 6 channels or 500 Hz is refused.
    if (mChannels < 1 || mChannels > 2 || mFrequency < 1000 || mFrequency > 384000 || mFrames < 0) {
        LogError("could not decode sound %s: %i channels at %i Hz not supported", name.c_str(), mChannels, mFrequency);
        return false;
    }
    return true;
}

SoundStream::~SoundStream()
{
    if (mFile) {
        sf_close(mFile);
    }
}

int SoundStream::Read(int16_t* samples, int frameCount)
{
    if (frameCount <= 0) {
        return 0;
    }
    // Counts are in frames, so samples must hold frameCount times the channel count values.
    const sf_count_t frames = sf_readf_short(mFile, samples, frameCount);
    return frames > 0 ? int(frames) : 0;
}

bool SoundStream::Rewind()
{
    return sf_seek(mFile, 0, SEEK_SET) == 0;
}
