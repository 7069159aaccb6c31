/*
 * Handles the console command that dumps the running race's scene: it inserts the scene root into
 * an object stream, saves that to bytes and answers their Base64 text, or an error text.
 */
#include "game/app/GetSceneCommand.h"

#include "game/app/Game.h"
#include "game/race/RaceMode.h"
#include "platform/foundation/object/Stream.h"
#include "platform/utility/Base64.h"

#include <vector>

GetSceneCommand::GetSceneCommand() : ConsoleCommand(kName, -1, kName) {}

bool GetSceneCommand::Execute(const TArray<String>&, TArray<String>& results)
{
    Game* game = Game::Get();
    RaceMode* race = game ? game->GetRaceMode() : nullptr;
    if (!race) {
        results.Append("no racemode present");
        // Returns true even on failure; the appended text carries the outcome.
        return true;
    }
    Du3::Stream stream;
    std::vector<unsigned char> bytes;
    if (!stream.Insert(race->GetSceneRoot()) || !stream.Save(bytes)) {
        results.Append("could not save stream");
        return true;
    }
    results.Append(BinToBase64(bytes.data(), bytes.size()));
    return true;
}
