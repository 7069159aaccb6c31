#pragma once

#include "platform/sound/SoundRenderer.h"
#include "platform/sound/SoundStream.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Streams a playlist of music files (".ogg", ".mp3" and whatever else libsndfile reads) at the
// listener, one song after the other, starting again with the first after the last. Songs are
// decoded a fraction of a second ahead by the player's own thread, so a song is never held in
// memory decoded. A file that cannot be read or decoded is skipped with a logged error.
class MusicPlayer {
public:
    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Binds the player to the sound renderer, which must outlive it; stops what plays.
    void Bind(SoundRenderer& renderer);
    // Appends a song. plainFile: a file of the player's own music, read from its path as it is;
    // otherwise an installed data file, read through the renderer's resource reader.
    void AddFile(const String& fileName, bool plainFile);
    // Stops and forgets every song.
    void Clear();
    int GetFileCount() const;

    // Starts the current song from its beginning (the first song when none was current); false
    // when unbound, the list is empty or no song can be opened.
    bool Play();
    void Stop();
    bool IsPlaying() const;
    // Goes to the next or previous song (wrapping round); plays it when music was playing.
    void Next();
    void Previous();
    // Volume 0 to 1.
    void SetVolume(float volume);
    float GetVolume() const;
    // The file name of the current song as it was added; empty when there is none.
    String GetCurrentName() const;
    // True when the player's thread has refilled every buffer played so far (or nothing plays):
    // what a test that renders the sound itself waits for before it renders more.
    bool IsQueueRefilledForTesting() const;

private:
    struct Song {
        String fileName;
        bool plainFile;
    };
    void StopLocked();
    bool StartLocked();
    bool OpenSongLocked(int tries);
    bool FillBufferLocked(unsigned buffer);
    void RunStreamer();

    static constexpr int kBufferCount = 4;
    static constexpr int kBufferFrames = 4096;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    SoundRenderer* mpRenderer = nullptr;
    std::vector<Song> mSongs;
    int mCurrent = -1;
    std::unique_ptr<SoundStream> mpStream;
    unsigned mSource = 0;
    unsigned mBuffers[kBufferCount] = {};
    std::vector<int16_t> mChunk;
    bool mPlaying = false;
    float mVolume = 1.0f;
    bool mStopping = false;
    std::thread mStreamer;
};
