#pragma once

#include "runtime/ConsoleCommand.h"

// The console command "GetScene": answers the running race's scene as the Base64 text of its
// object stream ("no racemode present" outside a race, "could not save stream" when it cannot be
// saved). Owned by the console-command table once made.
class GetSceneCommand : public ConsoleCommand {
public:
    static constexpr const char* kName = "GetScene";

    GetSceneCommand();
    // Appends one text to results; always true.
    bool Execute(const TArray<String>& arguments, TArray<String>& results) override;
};
