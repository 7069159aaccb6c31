#include "game/race/RaceTvMode.h"

#include "game/app/GameModeTable.h"
#include "game/app/GameSession.h"
#include "game/app/Game.h"
#include "game/physics/Avatar.h"
#include "game/physics/RaceData.h"
#include "game/race/RaceSystems.h"
#include "game/race/StateRaceLoading.h"
#include "game/race/StateRaceTvGetGhost.h"
#include "game/race/StateRaceTvMenu.h"
#include "game/race/StateRaceTvReplay.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiSystem.h"
#include "platform/render/AccumulationBuffer.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"
#include "runtime/TemporaryFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

RaceMode* MakeTvRace(int tournamentId, int track)
{
    auto* race = new RaceTvMode(tournamentId);
    if (!race->OpenRace(track, Game::kTvWeather, RACEKIND_QUALIFYING)) {
        delete race;
        return nullptr;
    }
    return race;
}

const bool gRegistered = (GameModeTable::Get().makeTvRace = &MakeTvRace, true);

// Whether a file can be made in the folder: a probe file is created and removed again, so that
// the answer is the file system's (read-only mounts, permissions, a name that is no folder).
bool IsWritableFolder(const String& folder)
{
    struct stat status {};
    const std::string path = folder.IsEmpty() ? std::string(".") : folder.Std();
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    std::string probe = path + "/.tvprobeXXXXXX";
    const int file = mkstemp(probe.data());
    if (file < 0)
        return false;
    close(file);
    unlink(probe.c_str());
    return true;
}

} // namespace

RaceTvMode::RaceTvMode(int tournamentId)
    : mpReplayState(std::make_unique<StateRaceTvReplay>(this)), mpMenuState(std::make_unique<StateRaceTvMenu>(this)),
      mpAccumulation(std::make_unique<AccumulationBuffer>()), mTournamentId(tournamentId)
{
}

RaceTvMode::~RaceTvMode()
{
    // The states leave while the race still stands; the pictures queued are written by the
    // buffer's destructor.
    SetState(nullptr);
    RemoveAllSkiers();
    mJobQueue.RemoveAll();
    mDownloads.clear();
}

void RaceTvMode::Update(double dt)
{
    if (GetState() == GetLoadingState())
        RaceMode::Update(dt);
    else
        RaceMode::Update(mRecording ? 1.0 / double(mFramesPerSecond * mSubFrames) : 0.0);
    DeleteFinishedDownloads();
    if (!mRecording || GetState() != mpReplayState.get())
        return;
    // A replay that drifts from its recording, or a run that states a time it never reaches,
    // would otherwise record until the disk is full.
    Avatar* watched = mpReplayState->GetFirstReplaySkier();
    if (!HasSkier(watched) || watched->GetRunState() == RUN_STATE_STOPPED) {
        // Stopped without its stop event (the race ends a replay that ran past its end quietly):
        // nothing else would end the job.
        FailJob("tv job " + mFilePrefix.Std() + " ended: the watched skier stopped");
        return;
    }
    RaceData* recorded = watched->GetRecordedRun();
    if (recorded && int64_t(watched->GetRunClockMs()) > int64_t(recorded->GetRaceTimeMs()) + kOverrunMs) {
        char line[160];
        std::snprintf(line, sizeof line, "tv job %s ended: the replay ran %d ms past the recorded race time of %d ms",
                      mFilePrefix.c_str(), kOverrunMs, recorded->GetRaceTimeMs());
        FailJob(line);
    }
}

void RaceTvMode::Draw()
{
    const bool loading = GetState() == GetLoadingState();
    RaceMode::Draw();
    if (!loading && mRecording)
        CaptureSubFrame();
}

void RaceTvMode::EnterStartState()
{
    // The menu-background adverts belong to the menus of a live race, not to the pictures.
    CloseMenuAds();
    SetState(mpMenuState.get());
}

void RaceTvMode::NextJob()
{
    StopRecording();
    if (!mJobQueue.IsEmpty()) {
        StateRaceTvGetGhost* next = mJobQueue[0];
        mJobQueue.Remove(0);
        SetState(next);
        return;
    }
    SetState(mpMenuState.get());
}

void RaceTvMode::AddJob()
{
    constexpr int kRank = 1;
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "track%i_tournament%i_rank%i_", GetTrackId(), mTournamentId, kRank);
    auto download = std::make_unique<StateRaceTvGetGhost>(this, mTournamentId, String(prefix), kFramesPerSecond, kSubFrames);
    const std::wstring rank = std::to_wstring(kRank);
    constexpr int kGhostModeRank = 3;
    if (mTournamentId < 0)
        download->GetRequest().AddCommand(
            GameSession::MakeGetGhostCommand(kGhostModeRank, rank, GetTrackId(), GetWeather()));
    else
        download->GetRequest().AddCommand(GameSession::MakeGetGhostCommand(kGhostModeRank, rank, mTournamentId));
    mJobQueue.Append(download.get());
    mDownloads.push_back(std::move(download));
    NextJob();
}

void RaceTvMode::StartRecording(const String& prefix, int framesPerSecond, int subFrames, RaceData* runToWatch,
                                RaceData* secondRun)
{
    if (!runToWatch) {
        FailJob("getghost: no run to record");
        return;
    }
    // The server's answer is trusted no further than the live race trusts a ghost.
    if (runToWatch->GetTrack() != GetTrackId()) {
        FailJob("tv job " + prefix.Std() + " not recorded: the run is of track " +
                std::to_string(runToWatch->GetTrack()) + ", not of track " + std::to_string(GetTrackId()));
        return;
    }
    if (secondRun && secondRun->GetTrack() != GetTrackId()) {
        LogError("tv job %s: the second run is of track %i and is left out", prefix.c_str(), secondRun->GetTrack());
        secondRun = nullptr;
    }
    const String folder = ImageFolder();
    if (!IsWritableFolder(folder)) {
        FailJob("tv job " + prefix.Std() + " not recorded: tvfolder '" + folder.Std() + "' is no writable folder");
        return;
    }
    SceneRenderer* renderer = RaceRenderer();
    if (!renderer || !mpAccumulation->Init(renderer->GetRenderer())) {
        FailJob("tv job " + prefix.Std() + " not recorded: nothing to draw the images with");
        return;
    }
    // An image whose write a killed recording interrupted is left under its temporary name.
    if (!mStaleImagesRemoved) {
        if (int removed = RemoveStaleTemporaryFiles(folder.Std(), "", ".png"))
            LogInfo("tv: removed %d unfinished images of an interrupted recording", removed);
        mStaleImagesRemoved = true;
    }
    mFilePrefix = prefix;
    mFramesPerSecond = std::max(framesPerSecond, 1);
    mSubFrames = std::max(subFrames, 1);
    mImageFolder = folder;
    mMaxImages = MaxImages();
    mFailedWritesAtStart = mpAccumulation->GetFailedWrites();
    mWriteFailureReported = false;
    mSubFrameCounter = 0;
    mRecording = true;
    LogInfo("tv job %s: recording", prefix.c_str());
    // The spray and the snowfall of an earlier job (or of the menu's frames) would reach into
    // this job's pictures.
    ResetParticles();
    mpReplayState->SetRuns(runToWatch, secondRun);
    SetState(mpReplayState.get());
    if (!mpReplayState->GetFirstReplaySkier())
        FailJob("tv job " + prefix.Std() + " not recorded: the run to watch could not be replayed");
}

void RaceTvMode::StopRecording()
{
    if (!mRecording)
        return;
    mRecording = false;
    // The job's pictures are complete once the next job or the menu shows; a write that failed
    // after the last image was queued is reported now.
    mpAccumulation->Flush();
    if (!mWriteFailureReported && mpAccumulation->GetFailedWrites() > mFailedWritesAtStart)
        LogError("%s", WriteFailureLine().c_str());
}

String RaceTvMode::WriteFailureLine() const
{
    return "tv job " + mFilePrefix.Std() + " ended: an image could not be written to '" +
           (mImageFolder.IsEmpty() ? std::string(".") : mImageFolder.Std()) + "'";
}

void RaceTvMode::FailJob(const String& line)
{
    LogError("%s", line.c_str());
    NextJob();
}

void RaceTvMode::CaptureSubFrame()
{
    if (!mpAccumulation->Add()) {
        FailJob("tv job " + mFilePrefix.Std() + " ended: the frame could not be captured");
        return;
    }
    if ((mSubFrameCounter + 1) % mSubFrames == 0) {
        const int number = mSubFrameCounter / mSubFrames;
        mpAccumulation->Save(ImageName(mImageFolder, mFilePrefix, number));
        mpAccumulation->Clear();
        ++mSubFrameCounter;
        // Pictures are written while the next ones are drawn: a failure shows up a few images
        // later, and ends the job once.
        if (mpAccumulation->GetFailedWrites() > mFailedWritesAtStart) {
            mWriteFailureReported = true;
            FailJob(WriteFailureLine());
            return;
        }
        if (number + 1 >= mMaxImages) {
            FailJob("tv job " + mFilePrefix.Std() + " ended at the image limit of " + std::to_string(mMaxImages));
            return;
        }
        return;
    }
    ++mSubFrameCounter;
}

void RaceTvMode::DeleteFinishedDownloads()
{
    // A download state is done once it is neither current nor queued; it is deleted here, never
    // inside its own handler.
    std::erase_if(mDownloads, [this](const std::unique_ptr<StateRaceTvGetGhost>& download) {
        if (download.get() == GetState())
            return false;
        for (int i = 0; i < mJobQueue.GetQuantity(); ++i)
            if (mJobQueue[i] == download.get())
                return false;
        return true;
    });
}

String RaceTvMode::ImageFolder()
{
    return KroSystem::GetSystemConfig().GetSelectedOptionString("tvfolder");
}

int RaceTvMode::MaxImages()
{
    const int value = KroSystem::GetSystemConfig().GetSelectedOptionInt("tvmaximages");
    return value > 0 ? value : kDefaultMaxImages;
}

String RaceTvMode::ImageName(const String& folder, const String& prefix, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04i", number);
    std::string name = folder.Std();
    if (!name.empty() && name.back() != '/')
        name += '/';
    return String(name + prefix.Std() + digits);
}
