// e2e_replay_run DATA EDITION RUNFILE: replays a recorded run (its race-data text in RUNFILE) in
// a headless race, without window or Game: the track of the run's id as the edition's
// configuration in DATA names it, the edition's outfit, the race's shared replay state stepping
// the skier at frames of 1/60 s until the race hands over the run's end (finished, disqualified
// or stopped). Prints the run's results then, as the game stores or sends a run:
//   state S
//   race time MS
//   checkpoint I MS   (one line per checkpoint passed)
// Exit code 0 when the run replayed, 2 when it could not (the reason on standard error, with the
// log lines that say more).
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/app/ClassRegistration.h"
#include "game/app/GameConfig.h"
#include "game/physics/Avatar.h"
#include "game/physics/RaceEvents.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceMode.h"
#include "game/race/SkierPresentation.h"
#include "game/race/StateRaceReplay.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StateLoading.h"
#include "platform/foundation/object/Main.h"
#include "runtime/Logger.h"
#include "runtime/TextConversion.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

int Refuse(const char* why)
{
    std::fprintf(stderr, "e2e_replay_run: %s\n", why);
    return 2;
}

// The process's log lines on standard error: why a record was refused ("race data refused: ..."),
// and the line of a replay that ends otherwise than its record states.
class ErrorOutputLogger : public Logger {
public:
    ErrorOutputLogger() { SetProcessLogger(this); }
    ~ErrorOutputLogger() override { SetProcessLogger(nullptr); }
    void Write(const wchar_t* line) override
    {
        std::fputs(WideToUtf8(line).c_str(), stderr);
        std::fflush(stderr);
    }
};

// A race whose first state after loading is the replay of one run.
class ReplayRace : public RaceMode {
public:
    ReplayRace(AvatarResources& resources, const AvatarSet& set, RaceData* run) : mReplay(this)
    {
        SetSkierPresentationFactory(
            [&resources, set] { return std::make_unique<SkierPresentation>(resources, set); });
        mReplay.SetRuns(run, nullptr);
    }
    ~ReplayRace() override
    {
        SetState(nullptr);
        RemoveAllSkiers();
    }
    void EnterStartState() override { SetState(&mReplay); }
    Avatar* Replayed() const { return GetState() == &mReplay ? mReplay.GetFirstReplaySkier() : nullptr; }

    // The run's end as the race hands it over (as the game stores or sends a run): its state,
    // race time and checkpoint times then.
    bool HandleEvent(const Event& event) override
    {
        if (!mEnded && event.IsDerived(RaceStoppedEvent::TYPE)) {
            const auto& stopped = static_cast<const RaceStoppedEvent&>(event);
            if (stopped.GetSkier() == Replayed() && stopped.GetRaceData()) {
                const RaceData& run = *stopped.GetRaceData();
                mEnded = true;
                mResults = "state " + std::to_string(run.GetRunState()) + "\nrace time " +
                           std::to_string(run.GetRaceTimeMs()) + "\n";
                for (int i = 0; i < run.GetCheckpointQuantity(); ++i)
                    mResults += "checkpoint " + std::to_string(i) + " " + std::to_string(run.GetCheckpointTimeMs(i)) + "\n";
            }
        }
        return RaceMode::HandleEvent(event);
    }
    bool Ended() const { return mEnded; }
    const std::string& Results() const { return mResults; }

private:
    StateRaceReplay mReplay;
    bool mEnded = false;
    std::string mResults;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Refuse("usage: e2e_replay_run DATA EDITION RUNFILE");
    ErrorOutputLogger logger;
    std::ifstream in(argv[3], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty())
        return Refuse("no run in the file");

    FileIO& files = KroSystem::GetFileIO();
    files.SetRoot(argv[1]);
    files.SetDataFiles(FileIO::DataFiles::Plain);
    // The game's stream records (runs, curves, the scene's records) and the engine's.
    AvatarLog();
    Du3::Main::Initialize();

    Du3::Pointer<RaceData> run = DecodeRaceData(RaceDataText(text.c_str()));
    if (!run)
        return Refuse("the run does not decode");
    TiXmlDocument* document = KroSystem::LoadXmlDocument("AppConfig.xml", &files);
    if (!document)
        return Refuse("no AppConfig.xml in the data folder");
    GameConfig config(document, std::atoi(argv[2]), "en");
    String trackName;
    int start = 0;
    TArray<int> checkpoints;
    if (!config.GetTrack(run->GetTrack(), trackName, start, checkpoints))
        return Refuse("the configuration has no track of the run's id");
    AvatarSet set;
    if (!config.GetAvatarSet(set.dressCount, set.dressName, set.skiCount, set.skiName, set.shirtName,
                             set.helmetName))
        return Refuse("the configuration has no outfit");
    AvatarResources avatars;
    StateLoading loading(nullptr);
    avatars.LoadResources(loading, set);
    if (!avatars.LoadTemplate(loading, nullptr, nullptr))
        return Refuse("the skier template does not load");

    ReplayRace race(avatars, set, run);
    race.OpenTrack(run->GetTrack(), trackName, start, checkpoints, run->GetWeather(), run->GetRaceKind());
    constexpr double kFrame = 1.0 / 60.0;
    constexpr int kFrames = 60 * 600;
    Avatar* replay = nullptr;
    for (int i = 0; i < kFrames && !replay; ++i) {
        race.Update(kFrame);
        replay = race.Replayed();
    }
    if (!replay)
        return Refuse("the track does not load or the replay does not start");
    for (int i = 0; i < kFrames && !race.Ended(); ++i)
        race.Update(kFrame);
    if (!race.Ended())
        return Refuse("the replay did not end");
    std::fputs(race.Results().c_str(), stdout);
    return 0;
}
