// A first release of a game-like build tree (128 MiB by default; the first argument gives MiB)
// by the release tool, against `tar cjf` of the same files, interleaved in one run. Prints the
// medians of the wall time and of the processor time (every thread of the release; tar as a
// child) and the release's as a multiple of tar's. The goal is 1.1 on one core's worth of work.
#include "tools/updater/ReleaseTool.h"

#include "tests/bench/GameLikeContent.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Times {
    double wall = 0;
    double processor = 0;
};

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Times ReleaseOnce(const TempDir& work, int round)
{
    const std::string out = work.File("out" + std::to_string(round));
    fs::create_directories(out);
    ReleaseOptions options;
    options.oldVersion = work.File("template.txt");
    options.newVersion = work.File("version.txt");
    options.newHashes = work.File("hashes.txt");
    options.source = work.File("build");
    options.target = out;
    options.tag = "bench";
    options.url = "127.0.0.1/dl";
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double start = Now();
    std::wstring error;
    if (!RunRelease(options, error)) {
        std::fprintf(stderr, "the release failed\n");
        std::exit(1);
    }
    const double wall = Now() - start;
    getrusage(RUSAGE_SELF, &after);
    fs::remove_all(out);
    return {wall, Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_stime)};
}

Times TarOnce(const TempDir& work)
{
    const std::string archive = work.File("tree.tar.bz2");
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("tar", "tar", "cjf", archive.c_str(), "-C", work.File("build").c_str(), ".", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "tar cjf failed\n");
        std::exit(1);
    }
    fs::remove(archive);
    // bzip2 runs as tar's own child: its time is in the children's times of tar, which wait4
    // reports together with tar's.
    return {wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    TempDir work;
    WriteFileBytes(work.File("template.txt"), "MagicVersionFile\r\n" + std::string(64, 'a') + " 127.0.0.1/dl/updater.exe\r\n");
    // Files of 64 KiB to 4 MiB in a few folders, as a game's data lies.
    std::mt19937_64 random(128);
    size_t total = 0;
    for (int i = 0; total < (mebibytes << 20); ++i) {
        const size_t size = std::min((mebibytes << 20) - total, size_t(64 << 10) + random() % (size_t(4) << 20));
        const fs::path path = fs::path(work.File("build")) / ("data" + std::to_string(i % 7)) / ("file" + std::to_string(i) + ".bin");
        fs::create_directories(path.parent_path());
        WriteFileBytes(path.string(), MakeGameLikeContent(random, size));
        total += size;
    }

    std::vector<double> releaseWall, releaseProcessor, tarWall, tarProcessor;
    for (int round = 0; round < rounds; ++round) {
        const bool releaseFirst = round % 2 == 0;
        Times tar{}, release{};
        if (!releaseFirst)
            tar = TarOnce(work);
        release = ReleaseOnce(work, round);
        if (releaseFirst)
            tar = TarOnce(work);
        releaseWall.push_back(release.wall);
        releaseProcessor.push_back(release.processor);
        tarWall.push_back(tar.wall);
        tarProcessor.push_back(tar.processor);
        std::printf("round %d: release %.2f s (processor %.2f s), tar cjf %.2f s (processor %.2f s)\n", round + 1,
                    release.wall, release.processor, tar.wall, tar.processor);
    }
    std::printf("first release of %zu MiB, medians of %d rounds:\n", mebibytes, rounds);
    std::printf("  wall time:      release / tar cjf = %.2f\n", Median(releaseWall) / Median(tarWall));
    std::printf("  processor time: release / tar cjf = %.2f\n", Median(releaseProcessor) / Median(tarProcessor));
    return 0;
}
