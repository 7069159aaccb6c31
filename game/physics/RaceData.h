#pragma once

#include "game/physics/PlayerData.h"
#include "platform/engine/KeyEventStream.h"
#include "platform/foundation/object/Object.h"
#include "runtime/TArray.h"

#include <cstdint>

// The state of a run in its RaceData.
enum RunState : int {
    RUN_STATE_FINISHED = 0,
    RUN_STATE_DISQUALIFIED = 1,
    RUN_STATE_STOPPED = 2,
    RUN_STATE_RUNNING = 3,
};

// One recorded run: who raced (PlayerData), on which track, in which weather and race kind,
// every key change with its physics step (KeyEventStream), and the results the race rules wrote
// (run state, distance, race time, checkpoint times, top speed). Since the physics is
// deterministic, the key recording alone skis the run again.
//
// Streamable ("Du3.RaceData"); after the Object part, all 4 bytes little-endian: the link to the
// PlayerData, track, weather, race kind, the link to the KeyEventStream, credit, format, run
// state, distance, race time, the checkpoint count c, c checkpoint times, top speed. The player
// data and the key recording are saved as objects of their own in the same stream. The gate index
// is not stored.
class RaceData : public Du3::Object {
public:
    static const Du3::Rtti TYPE; // "Du3.RaceData", base "Object"

    // What the stream factory makes: no player, no key recording, no checkpoint times.
    RaceData();
    // A new run: a new empty key recording, format 1, run state running.
    RaceData(PlayerData* player, int track, int weather, int raceKind, int credit);

    const Du3::Rtti& GetType() const override { return TYPE; }

    // Shared with the RaceData; null only in a default-made or a foreign record.
    PlayerData* GetPlayerData() const { return mspPlayer; }
    KeyEventStream* GetKeyEvents() const { return mspKeys; }
    int GetTrack() const { return mTrack; }
    void SetTrack(int track) { mTrack = track; }
    int GetWeather() const { return mWeather; }
    // RaceKind: 0 training, 1 qualifying, 2 tournament.
    int GetRaceKind() const { return mRaceKind; }
    // The game credit of the online race this run belongs to; it seeds the skier's generator.
    int GetCredit() const { return mCredit; }
    // 1 in every record made here; stored and loaded unchanged.
    int GetFormat() const { return mFormat; }
    int GetRunState() const { return mRunState; }
    void SetRunState(int state) { mRunState = state; }
    // Path length skied, in whole track units (truncated).
    int GetDistance() const { return mDistance; }
    void SetDistance(int distance) { mDistance = distance; }
    // Elapsed race time in milliseconds.
    int GetRaceTimeMs() const { return mRaceTimeMs; }
    void SetRaceTimeMs(int timeMs) { mRaceTimeMs = timeMs; }
    // Race time in milliseconds at each checkpoint reached, the finish line last.
    int GetCheckpointQuantity() const { return mCheckpointTimesMs.GetQuantity(); }
    // The time at checkpoint i, i clamped into the array (0 when there is none).
    int GetCheckpointTimeMs(int i) const { return mCheckpointTimesMs[i]; }
    void AddCheckpointTimeMs(int timeMs) { mCheckpointTimesMs.Append(timeMs); }
    // Highest speed seen, in the skier's speed units (speed * 1000).
    int GetTopSpeed() const { return mTopSpeed; }
    void SetTopSpeed(int speed) { mTopSpeed = speed; }
    // Flag gates passed or missed so far; not stored.
    int GetGateIndex() const { return mGateIndex; }
    void SetGateIndex(int index) { mGateIndex = index; }

    // A negative checkpoint count loads as none. Link takes the player data, then the key
    // recording, each only when the linked object is of that type.
    bool Load(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Link(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Register(Du3::Stream& stream) const override;
    bool Save(Du3::Stream& stream) const override;
    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

    // The class's stream registration (Du3::Main initializer adding the factory), requested once.
    static bool RegisterStream();
    static void InitializeFactory();

private:
    Du3::Pointer<PlayerData> mspPlayer;
    int32_t mTrack = 0;
    int32_t mWeather = 0;
    int32_t mRaceKind = 0;
    Du3::Pointer<KeyEventStream> mspKeys;
    int32_t mCredit = 0;
    int32_t mFormat = 1;
    int32_t mRunState = RUN_STATE_RUNNING;
    int32_t mDistance = 0;
    int32_t mRaceTimeMs = 0;
    TArray<int32_t> mCheckpointTimesMs;
    int32_t mTopSpeed = 0;
    int32_t mGateIndex = 0;

    static bool msStreamRegistered;
};
