#pragma once

#include "runtime/ConsoleCommand.h"

// The console commands over the statistics tree. A path argument list names a child of the root
// first and the deepest node last.

// "ListStat": the ids of the children of the node the path names (the root for none).
class ListStatisticsCommand : public ConsoleCommand {
public:
    ListStatisticsCommand() : ConsoleCommand("ListStat", -1, "ListStat;[<parentN id>;...;<parent0 id>]") {}
    bool Execute(const TArray<String>& arguments, TArray<String>& results) override;
};

// "GetStat": the Generate text of the node the path names, or "statistics not found".
class GetStatisticsCommand : public ConsoleCommand {
public:
    GetStatisticsCommand()
        : ConsoleCommand("GetStat", -1, "GetStat;[<parentN id>;...;<parent0 id>];<statistics id>") {}
    bool Execute(const TArray<String>& arguments, TArray<String>& results) override;
};

// "ResetStat": sets every counter of the tree to 0.
class ResetStatisticsCommand : public ConsoleCommand {
public:
    ResetStatisticsCommand() : ConsoleCommand("ResetStat", 0, "ResetStat") {}
    bool Execute(const TArray<String>& arguments, TArray<String>& results) override;
};

// "FreezeStat": freezes the collectors, or thaws them with the argument "0".
class FreezeStatisticsCommand : public ConsoleCommand {
public:
    FreezeStatisticsCommand() : ConsoleCommand("FreezeStat", 1, "FreezeStat") {}
    bool Execute(const TArray<String>& arguments, TArray<String>& results) override;
};
