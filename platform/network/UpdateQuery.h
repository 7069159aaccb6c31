#pragma once

#include "runtime/String.h"

#include <memory>
#include <utility>
#include <vector>

class TaskManager;

// The engine's update query: runs the updater's check mode as a child process and reads its
// verdict. Shared (reference counted); releasing the last reference cancels a running check.
class UpdateQuery {
public:
    // GetState values (the menu's UpdateQueryStatus).
    enum State {
        STATE_PENDING = 0,
        STATE_UP_TO_DATE = 1, // exit code 0 with a version hash on standard output
        STATE_FAILED = 2,     // any other exit, a malformed output, a start failure, cancelled
        STATE_OFFLINE = 3,    // exit code 3: the update server was not reached
    };

    // Starts commandLine (for example "updater.exe -check "), split at blanks and tabs (double
    // quotes group) into an argument vector, no shell; a program without a '/' is taken from the
    // working directory (the installation), never searched in PATH. The updater's required
    // options "-language", "-edition" and "-endowment" are added with the values of the program's
    // own command line (SetProgramCommandLine) unless commandLine names them. The check runs on
    // a thread of its own; taskManager is not needed for it.
    static std::shared_ptr<UpdateQuery> Check(const String& commandLine, TaskManager& taskManager);
    // The command line the program was started with; the engine sets it at start.
    static void SetProgramCommandLine(const String& commandLine);
    // The updater's required options as the program's own command line gives them: "-language",
    // "-edition", "-endowment" (in this order) with their values; those it lacks are left out.
    static std::vector<std::pair<String, String>> GetUpdaterOptions();

    ~UpdateQuery();
    UpdateQuery(const UpdateQuery&) = delete;
    UpdateQuery& operator=(const UpdateQuery&) = delete;

    // A State value; it changes from STATE_PENDING once, when the child has ended.
    int GetState() const;
    // The 32 hex digits the updater reported, for STATE_UP_TO_DATE; empty otherwise.
    String GetVersionHash() const;
    // Ends a running check (the child gets SIGTERM); the state becomes STATE_FAILED. Returns at
    // once: the child is reaped by the query's thread.
    void Cancel();

    struct Shared;

private:
    explicit UpdateQuery(std::shared_ptr<Shared> shared) : mShared(std::move(shared)) {}
    std::shared_ptr<Shared> mShared;
};
