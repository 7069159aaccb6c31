#pragma once

#include "runtime/String.h"

class Watchdog;

// The application main that Main calls: (instance handle, show command, command line, the
// process's watchdog); its result becomes the exit code.
using ApplicationMain = int (*)(void* instance, int showCommand, const String& commandLine, Watchdog* watchdog);

// The process entry of both programs. It ignores SIGPIPE, sets the floating-point mode, opens the
// runtime log logFileName, creates the process watchdog and the statistics console commands,
// rebuilds the command line from argv, calls appMain under the crash report, cleans up and
// returns appMain's result.
//
// With runOnce set and a runOnceName, only one process holding that name runs at a time: a
// second one logs "another instance is running" and returns 1 without calling appMain.
int Main(int argc, char** argv, ApplicationMain appMain, const char* logFileName,
         const wchar_t* runOnceName, bool runOnce);

// The one-line form of an argument vector that NextToken splits back into the same arguments:
// arguments separated by one blank, those that are empty or hold a blank or tab in double quotes.
// The line has no escape, so an argument holding a double quote cannot be carried exactly.
String BuildCommandLine(int argc, const char* const* argv);
