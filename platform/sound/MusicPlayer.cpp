/*
 * Plays a playlist through one OpenAL source fed by a ring of four buffers. Public calls and the
 * streamer thread share state under one mutex, and each Locked helper expects it to be held.
 * StartLocked opens the current song and primes the queue. FillBufferLocked decodes the next chunk
 * and rolls over to later songs at a song's end, and RunStreamer wakes at least every 10 ms to
 * refill processed buffers. Nothing plays before Bind creates the source.
 */
#include "platform/sound/MusicPlayer.h"

#include "runtime/Log.h"

#include <AL/al.h>

#include <chrono>

// Room for kBufferFrames frames of up to two 16-bit channels: 4096 x 2 = 8192 samples. The thread
// starts only after every member is built.
MusicPlayer::MusicPlayer() : mChunk(size_t(kBufferFrames) * 2)
{
    mStreamer = std::thread([this] { RunStreamer(); });
}

MusicPlayer::~MusicPlayer()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The flag is raised under the lock and then notified so the streamer leaves its loop; it
        // is joined before the source it uses is deleted.
        StopLocked();
        mStopping = true;
    }
    mWake.notify_all();
    mStreamer.join();
    if (mSource) {
        alDeleteSources(1, &mSource);
        alDeleteBuffers(kBufferCount, mBuffers);
    }
}

void MusicPlayer::Bind(SoundRenderer& renderer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    StopLocked();
    // A second Bind frees the earlier source and buffers before making new ones.
    if (mSource) {
        alDeleteSources(1, &mSource);
        alDeleteBuffers(kBufferCount, mBuffers);
    }
    mpRenderer = &renderer;
    alGenSources(1, &mSource);
    alGenBuffers(kBufferCount, mBuffers);
    // Relative at the origin with no rolloff, so the music's loudness ignores the listener's
    // position.
    alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(mSource, AL_POSITION, 0, 0, 0);
    alSourcef(mSource, AL_ROLLOFF_FACTOR, 0);
    alSourcef(mSource, AL_GAIN, mVolume);
}

void MusicPlayer::AddFile(const String& fileName, bool plainFile)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSongs.push_back(Song{fileName, plainFile});
}

void MusicPlayer::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    StopLocked();
    mSongs.clear();
    mCurrent = -1;
}

int MusicPlayer::GetFileCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mSongs.size());
}

bool MusicPlayer::Play()
{
    bool started;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        StopLocked();
        started = StartLocked();
    }
    mWake.notify_all();
    return started;
}

void MusicPlayer::Stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    StopLocked();
}

bool MusicPlayer::IsPlaying() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPlaying;
}

bool MusicPlayer::IsQueueRefilledForTesting() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPlaying || !mSource)
        return true;
    ALint processed = 0;
    alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
    return processed == 0;
}

void MusicPlayer::Next()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mSongs.empty()) {
        return;
    }
    const bool wasPlaying = mPlaying;
    StopLocked();
    // From -1 (none current) this gives 0; with 3 songs, 2 wraps to 0.
    mCurrent = (mCurrent + 1) % int(mSongs.size());
    if (wasPlaying) {
        StartLocked();
    }
}

void MusicPlayer::Previous()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mSongs.empty()) {
        return;
    }
    const bool wasPlaying = mPlaying;
    StopLocked();
    const int count = int(mSongs.size());
    // With 3 songs: -1 gives 2, 0 gives (0 - 1 + 3) % 3 = 2, and 2 gives 1.
    mCurrent = mCurrent < 0 ? count - 1 : (mCurrent - 1 + count) % count;
    if (wasPlaying) {
        StartLocked();
    }
}

void MusicPlayer::SetVolume(float volume)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mVolume = volume < 0 ? 0.0f : volume;
    if (mSource) {
        alSourcef(mSource, AL_GAIN, mVolume);
    }
}

float MusicPlayer::GetVolume() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVolume;
}

String MusicPlayer::GetCurrentName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrent >= 0 && mCurrent < int(mSongs.size()) ? mSongs[size_t(mCurrent)].fileName : String();
}

void MusicPlayer::StopLocked()
{
    mPlaying = false;
    mpStream.reset();
    if (mSource) {
        alSourceStop(mSource);
        alSourcei(mSource, AL_BUFFER, 0); // unqueues every buffer
    }
}

bool MusicPlayer::StartLocked()
{
    if (!mSource || mSongs.empty()) {
        return false;
    }
    // An out-of-range index, such as -1 after Clear, selects the first song.
    if (mCurrent < 0 || mCurrent >= int(mSongs.size())) {
        mCurrent = 0;
    }
    // Passing the song count lets each song be tried once before giving up.
    if (!OpenSongLocked(int(mSongs.size()))) {
        return false;
    }
    int queued = 0;
    for (unsigned buffer : mBuffers) {
        if (!FillBufferLocked(buffer)) {
            break;
        }
        alSourceQueueBuffers(mSource, 1, &buffer);
        ++queued;
    }
    // Queuing stops at the first buffer that cannot be filled; with none queued there is nothing
    // to play.
    if (queued == 0) {
        mpStream.reset();
        return false;
    }
    alSourcePlay(mSource);
    mPlaying = true;
    return true;
}

// Opens the current song, or the songs after it when it fails, trying at most `tries` songs.
bool MusicPlayer::OpenSongLocked(int tries)
{
    // Each failure advances mCurrent, so on success it names the song opened.
    for (int attempt = 0; attempt < tries; ++attempt) {
        const Song& song = mSongs[size_t(mCurrent)];
        if (song.plainFile) {
            mpStream = SoundStream::FromFile(song.fileName);
        } else {
            std::vector<unsigned char> bytes;
            if (mpRenderer && mpRenderer->ReadResource(song.fileName, bytes)) {
                mpStream = SoundStream::FromMemory(std::move(bytes), song.fileName);
            } else {
                LogError("could not read music file %s", song.fileName.c_str());
                mpStream.reset();
            }
        }
        if (mpStream) {
            return true;
        }
        mCurrent = (mCurrent + 1) % int(mSongs.size());
    }
    return false;
}

// Decodes the next part of the playlist into buffer; at a song's end goes on with the next song.
bool MusicPlayer::FillBufferLocked(unsigned buffer)
{
    // Bounded by the song count plus one, so a list whose songs all read empty ends rather than
    // loops; a null stream after a failed reopen also ends it.
    for (int songsTried = 0; mpStream && songsTried <= int(mSongs.size()); ++songsTried) {
        const int frames = mpStream->Read(mChunk.data(), kBufferFrames);
        if (frames > 0) {
            const int channels = mpStream->GetChannels();
            // Bytes are frames x channels x 2: 4096 stereo frames give 16384 bytes. Any channel
            // count other than 2 is sent as mono.
            alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, mChunk.data(),
                         ALsizei(size_t(frames) * size_t(channels) * sizeof(int16_t)), mpStream->GetFrequency());
            return true;
        }
        mpStream.reset();
        mCurrent = (mCurrent + 1) % int(mSongs.size());
        // Left unchecked: a failure leaves mpStream null, which ends the loop.
        OpenSongLocked(int(mSongs.size()));
    }
    return false;
}

void MusicPlayer::RunStreamer()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopping) {
        // The lock is released while waiting; the timeout keeps refills going without a notify.
        mWake.wait_for(lock, std::chrono::milliseconds(10));
        if (!mPlaying || !mSource) {
            continue;
        }
        ALint processed = 0;
        alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            unsigned buffer = 0;
            alSourceUnqueueBuffers(mSource, 1, &buffer);
            // A buffer that cannot be filled stays unqueued, so the queue drains once nothing more
            // decodes.
            if (FillBufferLocked(buffer)) {
                alSourceQueueBuffers(mSource, 1, &buffer);
            }
        }
        ALint queued = 0, state = AL_STOPPED;
        alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(mSource, AL_SOURCE_STATE, &state);
        if (queued == 0) {
            StopLocked(); // nothing in the list can be played any more
        } else if (state != AL_PLAYING) {
            alSourcePlay(mSource); // the decoder fell behind: go on where the queue stands
        }
    }
}
