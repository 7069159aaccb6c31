#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

// A named command of the process-wide console-command table. Constructing one registers it under
// its name unless the name is taken already (the earlier command stays); destroying it removes
// its entry only when the entry is this command.
class ConsoleCommand {
public:
    ConsoleCommand(const char* name, int argumentCount, const char* usage);
    virtual ~ConsoleCommand();
    ConsoleCommand(const ConsoleCommand&) = delete;
    ConsoleCommand& operator=(const ConsoleCommand&) = delete;

    // Runs the command; results receives its answer texts.
    virtual bool Execute(const TArray<String>& arguments, TArray<String>& results) = 0;

    const String& GetName() const { return mName; }
    // The number of arguments expected; -1 for any number.
    int GetArgumentCount() const { return mArgumentCount; }
    const String& GetUsage() const { return mUsage; }
    bool IsRegistered() const { return mRegistered; }

    // The registered command of that name, or null.
    static ConsoleCommand* Find(const String& name);
    // Deletes every registered command (each deletion removes its own entry).
    static void DeleteAll();
    static int GetRegisteredCount();

private:
    String mName;
    int mArgumentCount;
    String mUsage;
    bool mRegistered = false;
};
