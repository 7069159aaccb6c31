/*
 * Gives Avatar's default answers. Run-record queries read the own or the recorded RaceData and
 * return zero or empty when a record is missing. The debug and beam operations do nothing. The
 * pre-step and post-step pair samples each step's start position and time and passes the step's
 * path to OnTrackStep.
 */
#include "game/physics/Avatar.h"

const Du3::Rtti Avatar::TYPE("Avatar", nullptr);

namespace {

// Time i of a run's checkpoint times; 0 without a run or out of range.
int CheckpointTime(const RaceData* run, int i)
{
    // The null and range checks come before the record is read, so a missing run or a negative or
    // too large index yields 0 instead of a read.
    if (!run || i < 0 || i >= run->GetCheckpointQuantity())
        return 0;
    return run->GetCheckpointTimeMs(i);
}

} // namespace

Avatar::Avatar(RaceMode* raceMode, RaceData* ownRun, RaceData* recordedRun)
    : mpRaceMode(raceMode), mspRecordedRun(recordedRun), mspOwnRun(ownRun)
{
}

Avatar::~Avatar() = default;

void Avatar::OnPreStep(double time)
{
    // GetPosition is virtual, so the skier's body position is sampled here; Avatar itself answers
    // zero.
    mLastPosition = GetPosition();
    mPreviousStepTime = time;
}

void Avatar::OnPostStep(double time)
{
    const Vector3 previous = mLastPosition;
    mLastPosition = GetPosition();
    // The start time comes from OnPreStep and the length is derived from it: a pre-step at 1.00
    // and a post-step at 1.01 give dt = 0.01.
    OnTrackStep(previous, mLastPosition, mPreviousStepTime, time - mPreviousStepTime);
}

const Du3::Rtti& Avatar::GetType() const
{
    return TYPE;
}

void Avatar::HandleDebugKey(const KeyEvent&) {}

void Avatar::BeamToCheckpoint() {}

void Avatar::BeamBack() {}

int Avatar::GetDistance()
{
    return static_cast<int>(mPathLength);
}

int Avatar::GetRaceTime()
{
    return mspOwnRun ? mspOwnRun->GetRaceTimeMs() : 0;
}

int Avatar::GetRunClockMs()
{
    return GetRaceTime();
}

int Avatar::GetCheckpointCount()
{
    return mspOwnRun ? mspOwnRun->GetCheckpointQuantity() : 0;
}

int Avatar::GetCheckpointTime(int i)
{
    return CheckpointTime(mspOwnRun, i);
}

int Avatar::GetRecordedCheckpointCount()
{
    return mspRecordedRun ? mspRecordedRun->GetCheckpointQuantity() : 0;
}

int Avatar::GetRecordedCheckpointTime(int i)
{
    return CheckpointTime(mspRecordedRun, i);
}

double Avatar::GetJumpDistance()
{
    return mJumpLength;
}

std::wstring Avatar::GetPlayerName()
{
    if (!mspOwnRun || !mspOwnRun->GetPlayerData())
        return std::wstring();
    return mspOwnRun->GetPlayerData()->GetPlayerName();
}

Vector3 Avatar::GetPosition()
{
    return Vector3(0.0f, 0.0f, 0.0f);
}

int Avatar::GetTrackDistance()
{
    return static_cast<int>(mTrackDistance);
}
