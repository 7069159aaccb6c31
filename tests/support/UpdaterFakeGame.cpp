// Stands in for the game that the updater starts. Appends to the file named by
// $SKIRACE_FAKE_GAME_RECORD one line "arg TEXT" per argument, then "stdin pipe" or "stdin other"
// and the same for stdout. With $SKIRACE_FAKE_GAME_WAIT set it then waits (at most 20 s) until its
// parent has ended, records "parent ended", writes to its standard output (whose reader has gone
// with the parent), records "write failed" or "write done", and last "alive". The variable's value
// is the parent's process id when the caller knows it (a parent that ended before this program
// looked counts as ended), else any text.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* Kind(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) ? "pipe" : "other";
}

} // namespace

int main(int argc, char** argv)
{
    // As the game's own entry does.
    std::signal(SIGPIPE, SIG_IGN);
    const char* path = std::getenv("SKIRACE_FAKE_GAME_RECORD");
    if (!path)
        return 2;
    FILE* record = std::fopen(path, "ab");
    if (!record)
        return 3;
    for (int i = 0; i < argc; ++i)
        std::fprintf(record, "arg %s\n", argv[i]);
    std::fprintf(record, "stdin %s\nstdout %s\n", Kind(0), Kind(1));
    std::fflush(record);
    if (const char* wait = std::getenv("SKIRACE_FAKE_GAME_WAIT")) {
        const long named = std::atol(wait);
        const pid_t parent = named > 1 ? static_cast<pid_t>(named) : getppid();
        for (int i = 0; i < 2000 && getppid() == parent; ++i) {
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (getppid() != parent)
            std::fprintf(record, "parent ended\n");
        // The reader may need a moment to be gone entirely after the parent's end.
        bool failed = false;
        for (int i = 0; i < 50 && !failed; ++i) {
            failed = write(1, "frame\n", 6) < 0;
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        std::fprintf(record, failed ? "write failed\n" : "write done\n");
        std::fprintf(record, "alive\n");
    }
    std::fclose(record);
    return 0;
}
