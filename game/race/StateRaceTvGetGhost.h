#pragma once

#include "game/race/StateRaceTvMode.h"
#include "platform/network/ClientRequest.h"
#include "runtime/String.h"

// One TV job's download of a run: entered, it removes every skier, logs in for the TV download
// (without "paidtrack", both password hashes, the developer client version) and sends its
// "getghost" request; the answer starts the recording of the run, or ends the job (logged).
// The TV race owns it; it is never reused.
class StateRaceTvGetGhost : public StateRaceTvMode {
public:
    static const Du3::Rtti TYPE; // "StateRaceTvGetGhost", base "StateRaceTvMode"

    // The request of the job's run (its commands added by the maker), the tournament id, the
    // images' file prefix, frames per second and sub-frames of each image.
    StateRaceTvGetGhost(RaceTvMode* mode, int tournamentId, const String& filePrefix, int framesPerSecond,
                        int subFrames);
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    // Only the answer of its request: a session error logs "getghost failed" and ends the job;
    // otherwise the "getghost" commands give the runs (the first the run to watch, a second one
    // the second run) and the ranking list, and the recording starts.
    bool HandleEvent(const Event& event) override;

    ClientRequest& GetRequest() { return *mspRequest; }
    const ClientRequestPtr& GetRequestPtr() const { return mspRequest; }
    int GetTournamentId() const { return mTournamentId; }
    const String& GetFilePrefix() const { return mFilePrefix; }
    int GetFramesPerSecond() const { return mFramesPerSecond; }
    int GetSubFrames() const { return mSubFrames; }

private:
    ClientRequestPtr mspRequest;
    int mTournamentId;
    String mFilePrefix;
    int mFramesPerSecond;
    int mSubFrames;
    int mUnused = 0;
};
