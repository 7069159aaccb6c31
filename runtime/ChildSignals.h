#pragma once

#include <csignal>
#include <spawn.h>

// Makes a child started with these attributes begin with every signal at its default disposition
// and none blocked, whatever the parent ignores (SIGPIPE) or blocks. False when a call fails.
inline bool SetDefaultChildSignals(posix_spawnattr_t* attributes)
{
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawnattr_setsigdefault(attributes, &all) == 0 && posix_spawnattr_setsigmask(attributes, &none) == 0 &&
           posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
}
