/* The silent version check of the updater as a shared library (libupdatercheck.so), for a host
 * that runs the check in-process. Link with -lupdatercheck. */
#ifndef SKIRACE_UPDATER_CHECK_H
#define SKIRACE_UPDATER_CHECK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs a complete silent check in the calling thread. commandLine is an updater command line,
 * program path first (for example "updater.exe -language en -edition E -endowment N -check").
 * Returns 1 exactly when the installation is up to date; versionHash then holds the version hash
 * (32 hex digits and a terminating zero; capacity must be at least 33). Otherwise it returns 0 and
 * versionHash holds the empty text (when capacity is at least 1). Not reentrant: one check at a
 * time per process. */
int CheckVersion(char* versionHash, size_t capacity, const char* commandLine);

/* Safe from any thread: a running CheckVersion ends at its next step (and returns 0). Called
 * while no check runs, it ends the next CheckVersion before that does anything. */
void CancelCheckVersion(void);

#ifdef __cplusplus
}
#endif

#endif
