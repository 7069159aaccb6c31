// The start menu's ghost page: online the ghost mode (1 to 5) and its parameter; in training the
// local profile whose stored run is the ghost, the player's own ("mine"), watching it and
// deleting the player's own.
#include "game/race/StateRaceLiveStartMenu.h"

#include "game/app/ClassRegistration.h"
#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveGetReplay.h"
#include "game/race/StateRaceLiveReplay.h"
#include "platform/engine/WideText.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiInput.h"

#include <string>

namespace {

// Returns null when no Game exists; every caller checks for this.
GameProfileConfig* Profiles()
{
    Game* game = Game::Get();
    return game ? game->GetProfileConfig() : nullptr;
}

// The race time of a stored training run of the track and weather; 0 without one.
int StoredRunTime(const GameProfile* profile, int track, int weather)
{
    // Returns 0 when there is no profile, no stored run, empty run text, or text that does not
    // decode to race data.
    String text;
    if (!profile || !profile->GetTrainingRaceData(track, weather, text) || text.IsEmpty())
        return 0;
    Du3::Pointer<RaceData> run = DecodeRaceData(text);
    return run ? run->GetRaceTimeMs() : 0;
}

} // namespace

// The ghost's source is the player's own profile while "mine" is on. Otherwise it is the local
// profile whose id is stored as the ghost profile, or null if none matches.
GameProfile* StateRaceLiveStartMenu::GetGhostSource() const
{
    if (!mpProfile)
        return nullptr;
    if (mpProfile->GetMineGhost())
        return mpProfile;
    GameProfileConfig* profiles = Profiles();
    return profiles ? profiles->GetGameProfile(mpProfile->GetGhostProfile()) : nullptr;
}

bool StateRaceLiveStartMenu::HasTrainingRun(const GameProfile* profile) const
{
    String text;
    const RaceLiveMode* race = GetLiveMode();
    // Only checks that non-empty run text exists for the current track and weather; it does not
    // try to decode it.
    return profile && profile->GetTrainingRaceData(race->GetTrackId(), race->GetWeather(), text) && !text.IsEmpty();
}

void StateRaceLiveStartMenu::FillGhostPage()
{
    // Online, the page shows the show-ghost checkbox, the mode name and the mode's parameter, and
    // nothing else.
    if (!IsTraining()) {
        mpPageDialog->SetChecked("show", mpProfile->GetShowGhost());
        ShowGhostMode();
        mpPageDialog->SetText("parameter", mpProfile->GetGhostParameter());
        return;
    }
    mpPageDialog->SetChecked("show", mpProfile->GetShowGhost());
    mpPageDialog->SetText("mode", EngineText::Utf8ToWide(mpProfile->GetGhostProfile()));
    mpPageDialog->SetGhosted("delete", !HasTrainingRun(mpProfile));
    GameProfileConfig* profiles = Profiles();
    const int count = profiles ? profiles->GetProfiles() : 0;
    // Keeps the last other profile seen, stopping early at the stored one. Example: profiles A
    // (the player), B and C with stored ghost "B" stops at B, so nothing changes. With a stored id
    // found in none of them, C is taken and written back as the ghost profile.
    if (count > 1) {
        // The stored ghost profile among the other local profiles, else the last of them.
        GameProfile* source = nullptr;
        for (int i = 0; i < count; ++i) {
            auto* profile = static_cast<GameProfile*>(profiles->GetProfile(i));
            if (!profile || profile == mpProfile)
                continue;
            source = profile;
            if (profile->GetId() == mpProfile->GetGhostProfile())
                break;
        }
        if (source && source->GetId() != mpProfile->GetGhostProfile()) {
            mpProfile->SetGhostProfile(source->GetId());
            mpPageDialog->SetText("mode", EngineText::Utf8ToWide(source->GetId()));
        }
    } else {
        // With no other local profile, only the player's own run can be the ghost, so "mine" is
        // forced on and its checkbox greyed.
        mpPageDialog->SetGhosted("mine", true);
        mpProfile->SetMineGhost(true);
    }
    ShowTrainingSource();
}

void StateRaceLiveStartMenu::ShowTrainingSource()
{
    const bool mine = mpProfile->GetMineGhost();
    mpPageDialog->SetChecked("mine", mine);
    // The arrows choose among other profiles, so they are disabled while the own run is the ghost.
    mpPageDialog->SetGhosted("less", mine);
    mpPageDialog->SetGhosted("more", mine);
    // Between the arrows the profile whose run is the ghost: the player's own while "mine" is on.
    mpPageDialog->SetText("mode", EngineText::Utf8ToWide(mine ? mpProfile->GetId() : mpProfile->GetGhostProfile()));
    // "watch" is enabled only if the current source has a stored run for this track and weather.
    mpPageDialog->SetGhosted("watch", !HasTrainingRun(GetGhostSource()));
}

void StateRaceLiveStartMenu::ShowGhostMode()
{
    const int mode = mpProfile->GetGhostMode();
    // The mode number picks the text key, e.g. mode 3 gives "mode3", looked up in "getghost" and
    // "getghost_help".
    const String key("mode" + std::to_string(mode));
    mpPageDialog->SetText("mode", mpGuiSystem->GetText(key, "getghost"));
    // The parameter input is hidden for modes up to 2. Its input filter is 1 for mode 3, 7 for
    // mode 4 and 8 otherwise.
    mpPageDialog->SetInvisible("parameter", mode <= 2);
    if (auto* input = static_cast<GuiInput*>(mpPageDialog->GetElementByID("parameter", GuiInput::TYPE)))
        input->SetFilter(mode == 3 ? 1 : mode == 4 ? 7 : 8);
    mpPageDialog->SetText("parameter_help", mpGuiSystem->GetText(key, "getghost_help"));
}

void StateRaceLiveStartMenu::StepGhostSource(int step)
{
    GameProfileConfig* profiles = Profiles();
    const int count = profiles ? profiles->GetProfiles() : 0;
    if (count < 2)
        return;
    // The index of the stored ghost profile, or 0 if it is not found; with duplicate ids the last
    // match wins.
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (profiles->GetProfile(i) && profiles->GetProfile(i)->GetId() == mpProfile->GetGhostProfile())
            at = i;
    }
    // Adding count before the second modulo keeps negative steps in range, because C++ % can be
    // negative. Example with count 3: at 0 and step -1 gives (-1 % 3 + 3) % 3 = 2.
    at = ((at + step) % count + count) % count;
    // Landing on the player's own profile steps once more. With two or more profiles the player
    // occupies at most one index, so a second step lands elsewhere.
    if (profiles->GetProfile(at) == mpProfile)
        at = ((at + step) % count + count) % count;
    if (Profile* reached = profiles->GetProfile(at)) {
        mpProfile->SetGhostProfile(reached->GetId());
        mpPageDialog->SetText("mode", EngineText::Utf8ToWide(reached->GetId()));
    }
    ShowTrainingSource();
}

bool StateRaceLiveStartMenu::GhostAction(GuiElement* element)
{
    static const char* const kIds[] = {"more", "less", "parameter", "show", "watch", "mine", "delete", "cancel"};
    bool ours = false;
    // Only these ids belong to the ghost page. Any of them marks the ghost settings as changed,
    // even if a later branch returns false.
    for (const char* id : kIds)
        ours = ours || element->HasID(id);
    if (!ours)
        return false;
    mGhostChanged = true;
    RaceLiveMode* race = GetLiveMode();
    // The element's own dialog tells a "delete" in the confirmation dialog apart from the page's
    // "delete" button.
    GuiDialog* dialog = element->GetDialog();
    if (element->HasID("parameter")) {
        mpProfile->SetGhostParameter(mpPageDialog->GetElementText("parameter"));
    } else if (element->HasID("show")) {
        mpProfile->SetShowGhost(mpPageDialog->IsChecked("show"));
    } else if (!IsTraining()) {
        if (element->HasID("more") || element->HasID("less")) {
            const int step = element->HasID("more") ? 1 : -1;
            const int mode = mpProfile->GetGhostMode();
            const int from = mode >= 1 && mode <= kGhostModes ? mode : 1;
            // Cycles through 1 to kGhostModes, treating any out-of-range stored mode as 1. For
            // example, from kGhostModes with step +1: (kGhostModes - 1 + 1 + kGhostModes) %
            // kGhostModes + 1 = 1.
            mpProfile->SetGhostMode((from - 1 + step + kGhostModes) % kGhostModes + 1);
            ShowGhostMode();
            // The parameter is cleared because its meaning depends on the mode.
            mpPageDialog->SetText("parameter", L"");
        } else if (element->HasID("watch")) {
            if (Profiles())
                Profiles()->Save();
            // The profiles were just saved, so the change flag is cleared before entering the
            // replay-fetching state.
            mGhostChanged = false;
            race->SetState(race->GetGetReplayState());
        } else {
            // Online, "mine", "delete" and "cancel" are not handled, so they return false.
            return false;
        }
    } else if (element->HasID("more") || element->HasID("less")) {
        StepGhostSource(element->HasID("more") ? 1 : -1);
    } else if (element->HasID("mine")) {
        mpProfile->SetMineGhost(mpPageDialog->IsChecked("mine"));
        ShowTrainingSource();
    } else if (element->HasID("watch")) {
        WatchTrainingRun();
    } else if (element->HasID("delete")) {
        // Deleting takes two steps. The first press opens the "race_ghost_delete" confirmation.
        // Only a "delete" from that dialog removes the stored run; a page "delete" while the
        // confirmation is open does nothing.
        if (!mpDeleteDialog) {
            mpDeleteDialog = mpGuiSystem->OpenDialog("race_ghost_delete", true);
        } else if (dialog == mpDeleteDialog) {
            mpProfile->RemoveTrainingRaceData(race->GetTrackId(), race->GetWeather());
            mpGuiSystem->CloseDialog(mpDeleteDialog);
            mpDeleteDialog = nullptr;
            mpPageDialog->SetGhosted("delete", true);
            // The own run was the ghost: it can no longer be chosen, nor watched.
            if (mpProfile->GetMineGhost()) {
                mpPageDialog->SetGhosted("mine", true);
                mpPageDialog->SetGhosted("watch", true);
            }
        }
    } else if (element->HasID("cancel")) {
        if (mpDeleteDialog)
            mpGuiSystem->CloseDialog(mpDeleteDialog);
        // The pointer is cleared even without an open dialog, so the next delete starts over with
        // a confirmation.
        mpDeleteDialog = nullptr;
    }
    return true;
}

void StateRaceLiveStartMenu::WatchTrainingRun()
{
    if (Profiles())
        Profiles()->Save();
    RaceLiveMode* race = GetLiveMode();
    GhostEntryList list;
    // The ranking list starts with an empty entry. The ghost source's entry, with its run time,
    // goes second.
    list.Append(GhostEntry{0, L"", 0});
    // Cleared before the lookup so an earlier run is never replayed. With no source, or run text
    // that does not decode, the method returns without changing state.
    ReplayRaceData = nullptr;
    mGhostChanged = false;
    GameProfile* source = GetGhostSource();
    if (!source)
        return;
    String text;
    if (source->GetTrainingRaceData(race->GetTrackId(), race->GetWeather(), text))
        ReplayRaceData = DecodeRaceData(text);
    if (!ReplayRaceData)
        return;
    list.Append(GhostEntry{0, EngineText::Utf8ToWide(source->GetId()), ReplayRaceData->GetRaceTimeMs()});
    race->SetRankingList(list);
    race->SetState(race->GetReplayState());
}

void StateRaceLiveStartMenu::BuildTrainingStartList()
{
    RaceLiveMode* race = GetLiveMode();
    const int track = race->GetTrackId(), weather = race->GetWeather();
    GhostEntryList list;
    // Two entries in the same order as WatchTrainingRun's list: first the ghost source (an empty
    // entry without one), then the player. Each carries its stored run time, or 0 without one.
    if (GameProfile* source = GetGhostSource())
        list.Append(GhostEntry{0, EngineText::Utf8ToWide(source->GetId()), StoredRunTime(source, track, weather)});
    else
        list.Append(GhostEntry{0, L"", 0});
    list.Append(GhostEntry{0, mpProfile ? EngineText::Utf8ToWide(mpProfile->GetId()) : std::wstring(),
                           StoredRunTime(mpProfile, track, weather)});
    race->SetRankingList(list);
}
