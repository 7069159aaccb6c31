#pragma once

#include "game/physics/RaceData.h"
#include "platform/engine/Event.h"
#include "platform/foundation/object/Pointer.h"

class Avatar;

// The milestones a running skier reports to its race mode. The skier makes them on the general
// heap and posts them to the race mode's queue; the race mode hands each to the application's
// HandleEvent after the physics step and then deletes it. The skier is the posting one, through
// which the receiver reads times, names and positions; it is not owned.

// A checkpoint or the finish line was passed.
class RaceCheckpointEvent : public Event {
public:
    static const Du3::Rtti TYPE; // "Du3.RaceCheckpointEvent", base "Event"

    // checkpointIndex: 0-based index of the checkpoint just passed (the finish line last).
    RaceCheckpointEvent(int checkpointIndex, Avatar* skier) : mCheckpointIndex(checkpointIndex), mpSkier(skier) {}

    const Du3::Rtti& GetType() const override;
    int GetCheckpointIndex() const { return mCheckpointIndex; }
    Avatar* GetSkier() const { return mpSkier; }

private:
    int mCheckpointIndex;
    Avatar* mpSkier;
};

// A take-off (landed false, length 0) or a landing (landed true, the jump's length).
class RaceJumpEvent : public Event {
public:
    static const Du3::Rtti TYPE; // "Du3.RaceJumpEvent", base "Event"

    RaceJumpEvent(bool landed, double length, Avatar* skier) : mLanded(landed), mLength(length), mpSkier(skier) {}

    const Du3::Rtti& GetType() const override;
    bool IsLanded() const { return mLanded; }
    double GetLength() const { return mLength; }
    Avatar* GetSkier() const { return mpSkier; }

private:
    bool mLanded;
    double mLength;
    Avatar* mpSkier;
};

// The skier's run ended: finished, disqualified or stopped (its RaceData's run state says which).
class RaceStoppedEvent : public Event {
public:
    static const Du3::Rtti TYPE; // "Du3.RaceStoppedEvent", base "Event"

    // Holds a reference to the skier's own run from here on.
    RaceStoppedEvent(Avatar* skier, RaceData* raceData) : mpSkier(skier), mspRaceData(raceData) {}

    const Du3::Rtti& GetType() const override;
    Avatar* GetSkier() const { return mpSkier; }
    RaceData* GetRaceData() const { return mspRaceData; }

private:
    Avatar* mpSkier;
    Du3::Pointer<RaceData> mspRaceData;
};
