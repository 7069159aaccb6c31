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
//
// An argument that the command line cannot carry exactly (FirstArgumentNotCarried) is refused
// before anything is done: one line on standard error and in the log, and the result
// kArgumentsRefused without calling appMain. Otherwise a double quote inside one argument could
// turn it into several options of the rebuilt line.
int Main(int argc, char** argv, ApplicationMain appMain, const char* logFileName,
         const wchar_t* runOnceName, bool runOnce);

// Main's result for refused arguments: the updater's code for a start that failed.
inline constexpr int kArgumentsRefused = 4;

// The one-line form of an argument vector that NextToken splits back into the same arguments:
// arguments separated by one blank, those that are empty or hold a blank or tab in double quotes.
// The line has no escape, so an argument holding a double quote is not always carried exactly.
String BuildCommandLine(int argc, const char* const* argv);

// The index of the first argument that BuildCommandLine's line does not give back unchanged
// when NextToken splits it, or -1 when every argument is carried exactly.
int FirstArgumentNotCarried(int argc, const char* const* argv);
