/*
 * Starts child programs with posix_spawn from an explicit argument vector and this process's
 * environment. It also hands checked web addresses to the first executable xdg-open found at fixed
 * paths. OpenWebAddress runs the address through IsWebAddress before Start, so only an http or
 * https address without blanks, control characters or quotes reaches the opener, as its only
 * argument.
 */
#include "platform/engine/ProgramStart.h"
#include "runtime/ChildSignals.h"

#include "runtime/Log.h"

#include <csignal>
#include <spawn.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ProgramStart {

bool Start(const String& path, const TArray<String>& arguments, pid_t* processId)
{
    if (path.IsEmpty()) {
        LogError("could not start program: no path");
        return false;
    }
    // A name without a slash would be looked up nowhere; make it name the working folder's file.
    std::string program = path.Std();
    if (program.find('/') == std::string::npos)
        program = "./" + program;
    std::vector<char*> argv;
    argv.push_back(program.data());
    // The arguments are copied into std::string because argv needs writable char pointers. The
    // pointers are taken only after every copy is in place, so the vector's growth cannot move
    // them.
    std::vector<std::string> copies;
    copies.reserve(static_cast<size_t>(arguments.GetQuantity()));
    for (const String& argument : arguments)
        copies.push_back(argument.Std());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    // posix_spawn needs a null-terminated vector. For example, program "tool" with the argument
    // "-v" gives {"./tool", "-v", null}.
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    SetDefaultChildSignals(&attributes);
    pid_t child = 0;
    // posix_spawn returns an error number instead of setting errno; any nonzero value, such as a
    // missing or non-executable program, is a failure.
    int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        LogError("could not start program '%s'", program.c_str());
        return false;
    }
    if (processId)
        *processId = child;
    return true;
}

bool IsWebAddress(const String& address)
{
    std::string lower = address.ToLower().Std();
    size_t hostStart = 0;
    if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    if (lower.size() <= hostStart || lower[hostStart] == '/')
        return false;
    // Bytes at or below a space cover blanks and control characters, and 0x7F is DEL. Because the
    // bytes are unsigned, UTF-8 bytes of 0x80 and above pass.
    for (unsigned char c : address.Std())
        if (c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '`')
            return false;
    return true;
}

bool OpenWebAddress(const String& address)
{
    if (!IsWebAddress(address)) {
        LogError("refused to open web address");
        return false;
    }
    // Only these fixed paths are tried, never PATH. The first executable one is used, and if Start
    // then fails the others are not tried.
    for (const char* opener : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"}) {
        if (access(opener, X_OK) != 0)
            continue;
        TArray<String> arguments;
        arguments.Append(address);
        return Start(opener, arguments);
    }
    LogError("could not open web address: no xdg-open");
    return false;
}

}
