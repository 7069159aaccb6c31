#pragma once

#include "tools/updater/UpdaterProgram.h"

#include "runtime/String.h"

// A complete silent check in the calling thread, for a host that links the check: true exactly
// when the installation is up to date, and then versionHash holds the version hash (it is empty
// otherwise). commandLine is an updater command line (program path first). May be called more
// than once; each call makes its own options and update run.
bool CheckVersion(String& versionHash, const String& commandLine);
bool CheckVersion(String& versionHash, const String& commandLine, const UpdaterServices& services);

// Asks a running CheckVersion, from any thread, to end at its next step with the code it holds.
// Called while no check runs (just before the one it means has started), it ends the next check
// before that does anything, with kCheckError. It has C linkage: the shared library exports it as
// it is (UpdaterCheck.h).
extern "C" void CancelCheckVersion(void);

// The code of the last CheckVersion that ended (CheckCode).
int LastCheckVersionCode();
