// Runs one update in the working directory, for tests that kill it midway.
// Arguments: port, public key text. Exit code: the final state's number.
#include "tools/updater/Updater.h"

#include "runtime/HTTPConnection.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 100;
    HTTPConnection::setTimings({1, 20000, 20000});
    HTTPConnection::startup("logNet.txt");
    UpdaterSettings settings;
    settings.host = "127.0.0.1";
    settings.port = std::atoi(argv[1]);
    settings.programPath = "updater.exe";
    settings.versionFilePath = "/vqm9/versions/version.ed.en.txt.bin";
    settings.publicKeyText = argv[2];
    settings.retryPauseMs = 1;
    Updater updater(settings);
    while (!updater.Run() && updater.GetState() != UpdaterState::Done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<int>(updater.GetState());
}
