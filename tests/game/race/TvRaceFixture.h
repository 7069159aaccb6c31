#pragma once

// The TV race in the running game, in this process on the headless shell: a temporary
// installation of the generated demo content, a fake game server on loopback that serves runs
// recorded here on the demo track by the headless race, and the images in a folder of their own.
#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/app/GameSession.h"
#include "game/physics/SkierKey.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceTvMode.h"
#include "game/race/StateRaceTvMenu.h"
#include "game/race/StateRaceTvReplay.h"
#include "platform/gui/GuiSystem.h"
#include "platform/network/Network.h"
#include "runtime/HTTPConnection.h"
#include "tests/game/race/SkierRaceFixture.h"
#include "tests/support/ShortDemoTrack.h"
#include "tests/support/FakeGameServer.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/GuiTestDriver.h"
#include "tests/support/NetworkPump.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace TvRace {

constexpr int kRunningTimeMs = 2000;
constexpr int kShortTimeMs = 600;
constexpr int kStatedTimeMs = 1000;
// The track the TV race shows, and that the runs it is served were raced on.
constexpr int kTvTrack = 3;

// A run of the demo track in a headless race: the keys held from the start, the race advanced
// in steps until done says so; the run is encoded as it stands then, after change.
inline RaceDataText RecordRun(std::initializer_list<int> keys, const std::function<bool(const RaceData&)>& done,
                              const std::function<void(RaceData&)>& change = {})
{
    RaceDataText text;
    SkierRace::HeadlessRace race;
    Skier* skier = race.NewSkier(RACEKIND_QUALIFYING, 4242);
    if (!skier || !skier->HasPhysics())
        return text;
    for (int i = 0; i < 20; ++i)
        race.Update(0.1);
    race.StartPhysics();
    for (int key : keys)
        skier->SetKey(key, true);
    for (int frame = 0; frame < 30000 && !done(*skier->GetOwnRun()); ++frame)
        race.Update(0.01);
    // The headless race has no track id of its own; the run is the demo track's.
    skier->GetOwnRun()->SetTrack(kTvTrack);
    if (change)
        change(*skier->GetOwnRun());
    EncodeRaceData(text, skier->GetOwnRun());
    return text;
}

// The runs the server hands out, each recorded once per process when first asked for (before
// any game runs in the process: the headless race reads the build's content).
// Saved timeMs into the run, still running (run state 3): its replay stops at that time.
inline RaceDataText RecordRunningRun(int timeMs)
{
    return RecordRun({SKIER_KEY_ACCELERATE}, [timeMs](const RaceData& run) { return run.GetRaceTimeMs() >= timeMs; });
}
inline const RaceDataText& RunningRun()
{
    static const RaceDataText run = RecordRunningRun(kRunningTimeMs);
    return run;
}
inline const RaceDataText& ShortRun()
{
    static const RaceDataText run = RecordRunningRun(kShortTimeMs);
    return run;
}
// A run to its end (finished, or disqualified), and its race time.
struct EndedRun {
    RaceDataText text;
    int timeMs = 0;
};
inline const EndedRun& FinishedRun()
{
    static const EndedRun run = [] {
        EndedRun made;
        made.text = RecordRun({SKIER_KEY_ACCELERATE}, [&](const RaceData& run) {
            made.timeMs = run.GetRaceTimeMs();
            return run.GetRunState() != RUN_STATE_RUNNING;
        });
        return made;
    }();
    return run;
}
// Recorded with only the brake held, stating "finished at 1000 ms": it never gets there.
inline const RaceDataText& NeverThereRun()
{
    static const RaceDataText run = RecordRun(
        {SKIER_KEY_BRAKE}, [](const RaceData& run) { return run.GetRaceTimeMs() >= kStatedTimeMs; },
        [](RaceData& run) {
            run.SetRunState(RUN_STATE_FINISHED);
            run.SetRaceTimeMs(kStatedTimeMs);
        });
    return run;
}

// The game started in TV mode on the demo track (track 3) for a tournament, its images going to
// a folder of their own, its server the fake one.
class TvGame {
public:
    static constexpr int kTrack = kTvTrack;
    static constexpr const char* kNick = "tvcrew";
    static constexpr const char* kPasswordHash = "0123456789abcdef0123456789abcdef";
    static constexpr const char* kLegacyHash = "fedcba9876543210fedcba9876543210";

    // The tests draw the track without its trees and shadows (effects level 0), which only cost
    // time there.
    static constexpr const char* kPlainTrack = "  <option id=\"effects\" value=\"0\"/>\n";

    // extraOptions: further option elements of the system options.
    explicit TvGame(int width = GameInstallation::kWidth, int height = GameInstallation::kHeight,
                    const std::string& extraOptions = kPlainTrack)
    {
        std::filesystem::copy(SKIRACE_BUILD_DATA_DIR, installation.Folder(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        ShortDemoTrack::Configure(installation.Folder());
        installation.SetOptions("  <option id=\"server\" value=\"127.0.0.1:" + std::to_string(server.Port()) +
                                "\"/>\n  <option id=\"resolution\" value=\"" + std::to_string(width) + "x" +
                                std::to_string(height) + "\"/>\n  <option id=\"tvfolder\" value=\"" +
                                images.Path().string() + "\"/>\n" + extraOptions);
        HTTPConnection::setTimings(LoopbackTimings());
    }
    ~TvGame()
    {
        run.reset();
        HTTPConnection::setTimings(HTTPTimings());
        for (const char* option : {"tvfolder", "tvmaximages", "effects"})
            KroSystem::GetSystemConfig().SetSelectedOption(option, "");
    }

    // Starts the program as "Game.exe ... -initialmode tvmode -trackid 3 [-tournamentid M]" and
    // runs frames until the TV menu shows; false when it did not.
    bool Start(int tournamentId = 12, bool withTournament = true, double frame = GameRun::kFrame)
    {
        return Launch(tournamentId, withTournament) && run->FramesUntil([&] { return InMenu(); }, 2000, frame);
    }
    // The program started, the race loading.
    bool Launch(int tournamentId = 12, bool withTournament = true)
    {
        std::string arguments = "-edition 1 -language en -initialmode tvmode -trackid " + std::to_string(kTrack);
        if (withTournament)
            arguments += " -tournamentid " + std::to_string(tournamentId);
        run = std::make_unique<GameRun>(arguments);
        if (!run->Start())
            return false;
        GameProfile* profile = run->GetGame().GetActiveProfile();
        if (!profile || !Tv())
            return false;
        profile->SetNickname(L"tvcrew");
        profile->SetPassword(kPasswordHash, kLegacyHash);
        driver = std::make_unique<GuiTestDriver>(*run->GetGame().GetGui());
        return true;
    }

    RaceTvMode* Tv() const { return dynamic_cast<RaceTvMode*>(run->GetGame().GetRaceMode()); }
    bool InMenu() const
    {
        RaceTvMode* tv = Tv();
        return tv && tv->GetState() == tv->GetMenuState() && tv->GetMenuState()->GetDialog();
    }
    bool Recording() const
    {
        RaceTvMode* tv = Tv();
        return tv && tv->GetState() == tv->GetReplayState() && tv->IsRecording();
    }
    // The answer of the next "getghost": the run's race-data text and the ghost list.
    void Serve(const std::string& raceData, const std::string& list = "1,Anna,2000,2,Ben,2100")
    {
        FakeGameServer::CommandAnswer answer;
        answer.columns = {"", raceData, list};
        server.QueueCommandAnswer("getghost", answer);
    }
    // Presses the menu's "batch" as a player would.
    bool Batch()
    {
        RaceTvMode* tv = Tv();
        return tv && driver->Click(tv->GetMenuState()->GetDialog(), "batch");
    }
    // Frames until the condition holds; the download's answer comes from the server's thread,
    // so frames run for at most ms of real time meanwhile.
    bool FramesUntil(const std::function<bool()>& condition, int ms = 120000, double frame = GameRun::kFrame)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            if (!run->Frame(frame))
                break;
        }
        return condition();
    }
    // A job from "batch" until the menu is back.
    bool Job(double frame = GameRun::kFrame)
    {
        return Batch() && FramesUntil([&] { return !InMenu(); }, 120000, frame) &&
               FramesUntil([&] { return InMenu(); }, 600000, frame);
    }

    // The names of the files in the image folder, sorted.
    std::vector<std::string> Images() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(images.Path(), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Image(const std::string& prefix, int number) const
    {
        return RaceTvMode::ImageName(String(images.Path().string()), String(prefix), number).Std() + ".png";
    }

    FakeGameServer server;
    GameInstallation installation;
    ScopedWorkingDirectory inInstallation{installation.Folder()};
    TempDir images;
    std::unique_ptr<GameRun> run;
    std::unique_ptr<GuiTestDriver> driver;
};

} // namespace TvRace
