#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

#include <sys/types.h>

// Starting other programs: always an argument vector, never a shell, never a PATH search.
namespace ProgramStart {

// Starts the program at path (absolute, or relative to the working folder) with the arguments
// (argument 0 is the program's path); the child gets the default signal dispositions and an
// empty signal mask. True when it started; its process id goes to processId when given.
bool Start(const String& path, const TArray<String>& arguments, pid_t* processId = nullptr);

// True for an address that may be handed to the desktop's browser: "http://" or "https://"
// (either letter case) followed by a host, with no blank, control character or quote.
bool IsWebAddress(const String& address);

// Hands an http or https address to xdg-open; false for any other address or when xdg-open
// cannot be started.
bool OpenWebAddress(const String& address);

}
