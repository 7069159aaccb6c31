#pragma once

#include "platform/network/Network.h"
#include "runtime/HTTPConnection.h"

#include <chrono>
#include <functional>
#include <thread>

// HTTP timings for requests to a server on 127.0.0.1: a short polling step, and limits far
// above what a loopback answer takes.
inline HTTPTimings LoopbackTimings()
{
    HTTPTimings timings;
    timings.stepMs = 2;
    timings.idleTimeoutMs = 2000;
    timings.startTimeoutMs = 5000;
    return timings;
}

// Runs the frame loop's network step until done() holds; false when it did not within boundMs
// (the bound only keeps a broken build from hanging).
inline bool PumpNetworkUntil(Network& network, const std::function<bool()>& done, int boundMs = 10000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        network.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}
