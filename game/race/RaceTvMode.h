#pragma once

#include "game/race/RaceMode.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <memory>
#include <vector>

class AccumulationBuffer;
class RaceData;
class StateRaceTvGetGhost;
class StateRaceTvMenu;
class StateRaceTvReplay;

// The TV race: a tournament's best run downloaded from the game server and replayed into
// numbered still images, one motion-blurred image per 1/25 s of race time, each the average of 16
// sub-frames. A small menu ("tvmenu") starts a job ("batch") or ends the program ("exit"); a job
// downloads the run (StateRaceTvGetGhost), replays it while recording (StateRaceTvReplay) and
// returns to the menu, or starts the next queued job.
//
// While recording, every Update advances the race by 1 / (frames per second x sub-frames) and
// every Draw adds one sub-frame, so the images depend only on the frames drawn, never on the
// machine's speed. Each image is saved as "<tvfolder>/<prefix><number>.png" while the next one is
// drawn. A job also ends when its watched skier runs 5000 ms past the recorded race time, at the
// "tvmaximages" limit, and when an image cannot be written (each logged).
class RaceTvMode : public RaceMode {
public:
    static constexpr int kFramesPerSecond = 25;
    static constexpr int kSubFrames = 16;
    // The images of one job when "tvmaximages" is unset or not a number above 0: ten minutes.
    static constexpr int kDefaultMaxImages = 15000;
    // How far past the recorded race time (ms) a replay may run before the job ends.
    static constexpr int kOverrunMs = 5000;

    explicit RaceTvMode(int tournamentId);
    ~RaceTvMode() override;

    // The real frame time while loading; else 1 / (frames per second x sub-frames) while
    // recording and 0 when not (the race stands still). Download states of finished jobs are
    // deleted here, and a recording that ran past its limits ends.
    void Update(double dt) override;
    // The race's frame; then, while recording (never while loading), one sub-frame captured.
    void Draw() override;
    // Closes the menu-background adverts, then the menu.
    void EnterStartState() override;

    // Starts the first queued job, else shows the menu. Recording stops first, so that a queued
    // job's download is not recorded under the previous job's name.
    void NextJob();
    // A job for the best run (rank 1): its download state queued, then NextJob.
    void AddJob();
    // The download's answer: records the replay of the run to watch (and the second run beside
    // it) under the prefix. Without a run to watch, or when the images cannot be written to
    // "tvfolder", the job ends (logged) and the next one starts.
    void StartRecording(const String& prefix, int framesPerSecond, int subFrames, RaceData* runToWatch,
                        RaceData* secondRun);
    // Recording off; the images already queued are written before this returns (a failed write
    // not yet reported is logged then).
    void StopRecording();

    // The folder the images go to (system option "tvfolder"; empty: the working directory) and
    // the image limit of a job ("tvmaximages").
    static String ImageFolder();
    static int MaxImages();
    // The file name (without ".png") of image number of a job's prefix in the folder.
    static String ImageName(const String& folder, const String& prefix, int number);

    int GetTournamentId() const { return mTournamentId; }
    bool IsRecording() const { return mRecording; }
    const String& GetFilePrefix() const { return mFilePrefix; }
    int GetFramesPerSecond() const { return mFramesPerSecond; }
    int GetSubFrames() const { return mSubFrames; }
    int GetSubFrameCounter() const { return mSubFrameCounter; }
    int GetQueuedJobCount() const { return mJobQueue.GetQuantity(); }
    // The download states the mode still owns (queued, current, or finished and not yet deleted).
    int GetDownloadStateCount() const { return int(mDownloads.size()); }
    StateRaceTvMenu* GetMenuState() const { return mpMenuState.get(); }
    StateRaceTvReplay* GetReplayState() const { return mpReplayState.get(); }
    AccumulationBuffer& GetAccumulationBuffer() const { return *mpAccumulation; }

private:
    // One sub-frame into the accumulation buffer; every sub-frames-th one saves an image.
    void CaptureSubFrame();
    // Ends the current job with one logged line (an error), then the next job.
    void FailJob(const String& line);
    void DeleteFinishedDownloads();
    String WriteFailureLine() const;

    std::unique_ptr<StateRaceTvReplay> mpReplayState;
    std::unique_ptr<StateRaceTvMenu> mpMenuState;
    TArray<StateRaceTvGetGhost*> mJobQueue{1, 1};
    bool mRecording = false;
    bool mStaleImagesRemoved = false; // once per mode, at its first recording
    std::unique_ptr<AccumulationBuffer> mpAccumulation;
    String mFilePrefix;
    int mFramesPerSecond = kFramesPerSecond;
    int mSubFrames = kSubFrames;
    int mSubFrameCounter = 0;
    int mTournamentId;

    // Every download state made, in the order made: the mode owns them.
    std::vector<std::unique_ptr<StateRaceTvGetGhost>> mDownloads;
    // Of the current job: where its images go, its image limit, the buffer's failed writes when
    // it began.
    String mImageFolder;
    int mMaxImages = kDefaultMaxImages;
    int mFailedWritesAtStart = 0;
    bool mWriteFailureReported = false;
};
