#pragma once

#include "game/physics/RaceData.h"
#include "platform/foundation/object/Pointer.h"
#include "runtime/String.h"

#include <cstdint>

// The text form of a recorded run, as the game server sends and receives ghosts and replays and
// as the profile stores the best training runs: the Base64 text of the uncompressed size
// (4 bytes, little-endian), the format number 5 (4 bytes) and the bzip2 stream of an object
// stream whose only top-level object is the RaceData (with its PlayerData and KeyEventStream).
using RaceDataText = String;

// Format number of the race-data text.
constexpr int32_t RACE_DATA_TEXT_FORMAT = 5;
// Largest object stream a race-data text may announce and hold (uncompressed).
constexpr uint32_t MAX_RACE_DATA_BYTES = 16u << 20;

// Replaces text with the race-data text of data and returns true. False, text unchanged, when the
// run cannot be saved or compressed, or its stream is larger than MAX_RACE_DATA_BYTES.
bool EncodeRaceData(RaceDataText& text, const RaceData* data);

// The run a race-data text holds, or null (one line logged) for anything that is not a
// well-formed record: wrong Base64, too short, another format number, no bzip2 signature, an
// announced size above MAX_RACE_DATA_BYTES or other than the decompressed size, a stream that
// does not load, a first object that is not a RaceData, a run without its player data or key
// recording. No partial object is returned. Key changes of keys that are no skier key are kept
// (the skier records every key; replays steer with the skier keys only).
Du3::Pointer<RaceData> DecodeRaceData(const RaceDataText& text);
