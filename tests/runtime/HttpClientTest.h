#pragma once

#include "runtime/HTTPConnection.h"
#include "runtime/Transfer.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// Starts the client with a short step and its own network log for one test, and shuts it down
// again. The idle and start limits stay far above anything a loaded machine stalls a loopback
// answer by; a test that waits for one of them to run out sets short ones with UseShortLimits.
class HttpClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        HTTPTimings timings;
        timings.stepMs = 20;
        timings.idleTimeoutMs = 10000;
        timings.startTimeoutMs = 10000;
        HTTPConnection::setTimings(timings);
        HTTPConnection::startup(mLogPath.c_str());
    }
    void TearDown() override
    {
        Transfer::ReleaseConnection();
        HTTPConnection::shutdown();
        HTTPConnection::setTimings(HTTPTimings());
        HTTPConnection::setConnectedQuery(nullptr);
    }

    // Limits short enough for a test that waits for a transfer to give up.
    static void UseShortLimits()
    {
        HTTPTimings timings = HTTPConnection::getTimings();
        timings.idleTimeoutMs = 600;
        timings.startTimeoutMs = 1500;
        HTTPConnection::setTimings(timings);
    }

    std::string NetLogText() const { return ReadFileBytes(mLogPath); }

    // Polls until done() holds; false when it did not within a bound far above any timing of
    // the test (the bound only keeps a broken build from hanging).
    static bool WaitUntil(const std::function<bool()>& done, int boundMs = 20000)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Updates the transfer the way its owners do until it reports finished.
    static bool RunToEnd(Transfer& transfer)
    {
        return WaitUntil([&] { return transfer.Update(); });
    }

    TempDir mDir;
    std::string mLogPath = mDir.File("logNet.txt");
};
