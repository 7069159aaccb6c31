// A TV job on the generated demo track at 1024 x 768 in the running game on the headless display:
// the 2000 ms run served by the fake game server, replayed and recorded into its 50 images (each
// frame captured, every 16th saving a PNG while the next ones are drawn), against the same replay
// in the same frame loop drawn at 16 frames per image with the capture off. Jobs of both kinds
// alternate, so that a change of load on a shared machine hits both alike. Run by hand; it prints
// the median seconds of each, their ratio (the goal is at most 1.25) and the images per second.
#include "game/app/GameModeTable.h"
#include "tests/game/race/TvRaceFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The TV race, drawing its frames without capturing them while captureOff is set: the race and
// its replay advance exactly as in a recording job.
class UncapturedTvMode : public RaceTvMode {
public:
    using RaceTvMode::RaceTvMode;
    void Draw() override
    {
        if (captureOff)
            RaceMode::Draw();
        else
            RaceTvMode::Draw();
    }
    static inline bool captureOff = false;
};

RaceMode* MakeBenchmarkTvRace(int tournamentId, int track)
{
    auto* race = new UncapturedTvMode(tournamentId);
    if (!race->OpenRace(track, Game::kTvWeather, RACEKIND_QUALIFYING)) {
        delete race;
        return nullptr;
    }
    return race;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const RaceDataText& run = TvRace::RunningRun();
    if (run.IsEmpty()) {
        std::fprintf(stderr, "could not record the run\n");
        return 1;
    }
    const GameModeTable saved = GameModeTable::Get();
    GameModeTable::Get().makeTvRace = &MakeBenchmarkTvRace;
    int status = 0;
    {
        // The track as players see it: the default effects level, trees and shadows.
        TvRace::TvGame game(1024, 768, "");
        if (!game.Start()) {
            std::fprintf(stderr, "the TV race did not start\n");
            return 1;
        }
        std::vector<double> captured, uncaptured;
        int images = 0;
        for (int i = 0; i < 2 * repetitions + 1 && status == 0; ++i) {
            // The first job warms up (textures, shaders, the page cache) and is not counted.
            const bool capture = i % 2 == 1;
            UncapturedTvMode::captureOff = !capture;
            game.Serve(run.Std());
            const auto start = std::chrono::steady_clock::now();
            if (!game.Job()) {
                std::fprintf(stderr, "a job did not end\n");
                status = 1;
                break;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (i == 0)
                continue;
            (capture ? captured : uncaptured).push_back(seconds);
            if (capture)
                images = int(game.Images().size());
        }
        if (status == 0) {
            const double ours = Median(captured), reference = Median(uncaptured);
            std::printf("TV job at 1024x768: %.3f s recorded (%d images), %.3f s drawn without capture, "
                        "ratio recorded / drawn = %.3f (goal <= 1.25), %.1f images per second\n",
                        ours, images, reference, ours / reference, images / ours);
        }
    }
    GameModeTable::Get() = saved;
    return status;
}
