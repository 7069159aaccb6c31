// A child's output from arbitrary bytes: the server's line reader and request dispatch must take
// anything without reading out of bounds, leaking or waiting.
#include "runtime/WinWatchdogServer.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Starts nothing and writes nothing to the console: the input only reaches the protocol code.
class InertServer : public WinWatchdogServer {
public:
    bool Execute(const String&, const String&, const String&, const String&) override { return false; }
    void LogToConsole(const std::wstring&) override {}
};

void Drain(int fd)
{
    char buffer[65536];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fromChild[2];
    int toChild[2];
    if (pipe2(fromChild, O_CLOEXEC | O_NONBLOCK) != 0)
        return 0;
    if (pipe2(toChild, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fromChild[0]);
        close(fromChild[1]);
        return 0;
    }
    InertServer server;
    {
        WatchdogChild child("fuzz", "fuzz", "", "fuzz.log");
        child.mOutputFd = fromChild[0];
        // Non-blocking, so that replies the fuzzer never reads cannot stop it: a full pipe is a
        // failed write.
        child.mInputFd = toChild[1];
        for (size_t done = 0; done < size;) {
            ssize_t written = write(fromChild[1], data + done, size - done);
            if (written <= 0)
                break;
            done += static_cast<size_t>(written);
            ReadChildLines(server, child);
            Drain(toChild[0]);
        }
    }
    close(fromChild[1]);
    close(toChild[0]);
    return 0;
}
