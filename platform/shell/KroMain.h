#pragma once

#include "runtime/String.h"

class Watchdog;

// The engine's main function that the program hands to Main: finds the program's exported
// createApplication, runs what it returns with the platform shell on the steady clock until
// shutdown, and returns the exit code (1 when there is no application or its start-up failed).
int KroMain(void* instance, int showCommand, const String& commandLine, Watchdog* watchdog);
