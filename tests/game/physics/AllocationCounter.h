#pragma once

#include <atomic>

// Every allocation of the process through the global operator new, counted by the replacement in
// AllocationCounter.cpp, which a test program of its own links.
extern std::atomic<long> gAllocations;
