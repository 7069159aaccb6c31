/*
 * Keeps one process-wide name-to-command table that each ConsoleCommand joins on construction and
 * leaves on destruction; Find and DeleteAll go through it.
 */
#include "runtime/ConsoleCommand.h"

#include "runtime/THashTable.h"

namespace {
THashTable<String, ConsoleCommand*>& CommandTable()
{
    // A function-local static, so the table exists before the first command registers, even one
    // built during static initialization.
    static THashTable<String, ConsoleCommand*> table(128);
    return table;
}
} // namespace

ConsoleCommand::ConsoleCommand(const char* name, int argumentCount, const char* usage)
    : mName(name), mArgumentCount(argumentCount), mUsage(usage)
{
    mRegistered = CommandTable().Insert(mName, this);
}

ConsoleCommand::~ConsoleCommand()
{
    if (mRegistered)
        CommandTable().Remove(mName);
}

ConsoleCommand* ConsoleCommand::Find(const String& name)
{
    ConsoleCommand** entry = CommandTable().Find(name);
    return entry ? *entry : nullptr;
}

void ConsoleCommand::DeleteAll()
{
    for (const String& name : CommandTable().Keys()) {
        if (ConsoleCommand* command = Find(name))
            delete command;
    }
}

int ConsoleCommand::GetRegisteredCount()
{
    return CommandTable().GetQuantity();
}
