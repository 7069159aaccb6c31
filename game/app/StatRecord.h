#pragma once

#include <cstdint>

// The statistics of one or more finished online runs that wait to be sent with the next server
// request. The check value detects records changed by hand.
struct StatRecord {
    int trackId = 0;
    int tournamentId = 0;  // -1 for qualifying runs
    int weatherId = 0;
    int time = 0;          // summed race time, milliseconds
    int meters = 0;        // summed distance
    int starts = 0;
    int finishes = 0;
    int laps = 0;
    int checkValue = 0;

    // The check value of the record's eight fields at a position of the list: a weighted sum in
    // 32-bit wrap-around arithmetic. The weights are fixed forever: stored profiles depend on them.
    int ComputeCheckValue(int position) const
    {
        const uint32_t sum = 0x9E3779B1u * static_cast<uint32_t>(trackId) + 0x85EBCA77u * static_cast<uint32_t>(tournamentId) +
                             0xC2B2AE3Du * static_cast<uint32_t>(weatherId) + 0x27D4EB2Fu * static_cast<uint32_t>(time) +
                             0x165667B1u * static_cast<uint32_t>(meters) + 0xD3A2646Du * static_cast<uint32_t>(starts) +
                             0xFD7046C5u * static_cast<uint32_t>(finishes) + 0xB55A4F09u * static_cast<uint32_t>(laps) +
                             0x7FEB352Du * static_cast<uint32_t>(position);
        return static_cast<int>(sum);
    }
};
