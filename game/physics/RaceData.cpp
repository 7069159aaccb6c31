/*
 * RaceData is streamed in the Du3 object stream's phases. Register adds the player data and key
 * recording so they are saved as objects of their own. Save writes links to them among the run's
 * fields, and Load reads the fields back in the same order, recording the links. Link then
 * resolves those links into the player data and the key recording. The statics at the end queue
 * the factories of all three classes with Du3::Main during static initialisation.
 */
#include "game/physics/RaceData.h"

#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"

const Du3::Rtti RaceData::TYPE("Du3.RaceData", &Du3::Object::TYPE);
bool RaceData::msStreamRegistered = false;

RaceData::RaceData() : mCheckpointTimesMs(1, 1) {}

RaceData::RaceData(PlayerData* player, int track, int weather, int raceKind, int credit)
    : mspPlayer(player),
      mTrack(track),
      mWeather(weather),
      mRaceKind(raceKind),
      mspKeys(new KeyEventStream),
      mCredit(credit),
      mCheckpointTimesMs(1, 1)
{
}

bool RaceData::Load(Du3::Stream& stream, Du3::StreamLink* link)
{
    if (!Object::Load(stream, link))
        return false;
    int32_t checkpointCount = 0;
    // The player link is read first and the key link fifth, matching Save. Link resolves them in
    // that same order.
    stream.ReadLink(link);
    stream.Read(mTrack);
    stream.Read(mWeather);
    stream.Read(mRaceKind);
    stream.ReadLink(link);
    stream.Read(mCredit);
    stream.Read(mFormat);
    stream.Read(mRunState);
    stream.Read(mDistance);
    stream.Read(mRaceTimeMs);
    stream.Read(checkpointCount);
    // A negative count loads as an empty list.
    if (checkpointCount < 0)
        checkpointCount = 0;
    // This checks that count four-byte times remain before the array is sized. A damaged count
    // such as 1,000,000 with fewer than 4,000,000 bytes left fails here instead of allocating.
    if (!stream.HasBytes(static_cast<size_t>(checkpointCount), 4))
        return false;
    mCheckpointTimesMs.RemoveAll();
    mCheckpointTimesMs.SetQuantity(checkpointCount);
    for (int32_t i = 0; i < checkpointCount; ++i)
        stream.Read(mCheckpointTimesMs[i]);
    stream.Read(mTopSpeed);
    // The gate index is not in the stream, so a loaded run starts at gate 0.
    mGateIndex = 0;
    return stream.IsOK();
}

bool RaceData::Link(Du3::Stream& stream, Du3::StreamLink* link)
{
    if (!Object::Link(stream, link))
        return false;
    // && stops at the first failure, so the key recording is not resolved when the player data
    // fails.
    return stream.ResolveLink(link, mspPlayer) && stream.ResolveLink(link, mspKeys);
}

bool RaceData::Register(Du3::Stream& stream) const
{
    if (!Object::Register(stream))
        return false;
    // Null links are skipped, so a default-made record registers only itself.
    if (mspPlayer)
        mspPlayer->Register(stream);
    if (mspKeys)
        mspKeys->Register(stream);
    return true;
}

bool RaceData::Save(Du3::Stream& stream) const
{
    Object::Save(stream);
    stream.WriteLink(mspPlayer);
    stream.Write(mTrack);
    stream.Write(mWeather);
    stream.Write(mRaceKind);
    stream.WriteLink(mspKeys);
    stream.Write(mCredit);
    stream.Write(mFormat);
    stream.Write(mRunState);
    stream.Write(mDistance);
    stream.Write(mRaceTimeMs);
    // The count is written as a 32-bit value ahead of the times, and Load reads it back under the
    // same size check.
    stream.Write(static_cast<int32_t>(mCheckpointTimesMs.GetQuantity()));
    for (int i = 0; i < mCheckpointTimesMs.GetQuantity(); ++i)
        stream.Write(static_cast<int32_t>(mCheckpointTimesMs[i]));
    stream.Write(mTopSpeed);
    return stream.IsOK();
}

std::unique_ptr<Du3::StringTree> RaceData::SaveStrings() const
{
    auto tree = std::make_unique<Du3::StringTree>();
    tree->Append(TypeAndName(TYPE));
    return tree;
}

int RaceData::GetMemoryUsed() const
{
    // The times' memory is counted by the array's allocated maximum, not its quantity.
    return Object::GetMemoryUsed() + static_cast<int>(sizeof(RaceData) - sizeof(Object)) +
           mCheckpointTimesMs.GetMaximum() * static_cast<int>(sizeof(int32_t));
}

int RaceData::GetDiskUsed() const
{
    // 48 is the twelve four-byte fields around the list (two links and ten values, the count among
    // them), plus 4 per checkpoint time.
    return Object::GetDiskUsed() + 4 * mCheckpointTimesMs.GetQuantity() + 48;
}

bool RaceData::RegisterStream()
{
    if (!msStreamRegistered) {
        Du3::Main::AddInitializer(&RaceData::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

void RaceData::InitializeFactory()
{
    Du3::Stream::RegisterFactory(TYPE.GetName(), &Du3::StreamFactory<RaceData>);
}

namespace {
// A run's stream holds its player data and key recording: whoever streams a RaceData needs all
// three factories.
const bool gRaceDataStream = RaceData::RegisterStream();
// Each RegisterStream queues its initializer only once, so a call from other code as well does not
// queue it twice.
const bool gPlayerDataStream = PlayerData::RegisterStream();
const bool gKeyEventStreamStream = KeyEventStream::RegisterStream();
} // namespace
