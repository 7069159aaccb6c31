#pragma once

#include "runtime/String.h"

class Watchdog;

// The updater's application main, called by the runtime's Main: runs the mode the command line
// asks for and returns the exit code (the check code; 4 when start-up or the window failed).
int UpdaterMain(void* instance, int showCommand, const String& commandLine, Watchdog* watchdog);

// The watchdog's report of a child that ended with a failure code.
void ReportChildExit(const String& program, const String& arguments, int exitCode, const String& logFile);
