/*
 * Resolves console argument lists to nodes below the global root and lists, prints, resets or
 * freezes them. Every command reports success, even when the path names no node.
 */
#include "runtime/StatisticsCommands.h"

#include "runtime/Statistics.h"

namespace {
// An empty path yields the root itself, and a missing root or any unknown id yields null.
Statistics* FindByPath(const TArray<String>& path)
{
    Statistics* node = Statistics::GetRoot();
    for (int i = 0; node && i < path.GetQuantity(); ++i)
        node = node->FindChild(path[i]);
    return node;
}
} // namespace

bool ListStatisticsCommand::Execute(const TArray<String>& arguments, TArray<String>& results)
{
    if (Statistics* node = FindByPath(arguments)) {
        for (int i = 0; i < node->GetChildCount(); ++i)
            results.Append(node->GetChild(i)->GetId());
    }
    return true;
}

bool GetStatisticsCommand::Execute(const TArray<String>& arguments, TArray<String>& results)
{
    Statistics* node = FindByPath(arguments);
    results.Append(node ? node->Generate() : String("statistics not found"));
    return true;
}

bool ResetStatisticsCommand::Execute(const TArray<String>&, TArray<String>&)
{
    if (Statistics* root = Statistics::GetRoot())
        root->Reset();
    return true;
}

bool FreezeStatisticsCommand::Execute(const TArray<String>& arguments, TArray<String>&)
{
    // No argument, or any first argument other than exactly "0", freezes.
    Statistics::SetFrozen(arguments.IsEmpty() || !(arguments[0] == "0"));
    return true;
}
