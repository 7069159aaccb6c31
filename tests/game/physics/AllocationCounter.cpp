/*
 * Replaces global operator new and the two plain operator delete forms with malloc and free,
 * counting every new in gAllocations.
 */
#include "tests/game/physics/AllocationCounter.h"

#include <cstdlib>
#include <new>

std::atomic<long> gAllocations{0};

void* operator new(std::size_t size)
{
    ++gAllocations;
    // A request of zero bytes asks malloc for one, so even an empty allocation gets its own
    // non-null pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
