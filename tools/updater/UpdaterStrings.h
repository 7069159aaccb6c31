#pragma once

#include <string>
#include <string_view>

// The updater's string table: the texts its window and its error messages show.
enum class UpdaterStringId {
    CheckingVersion = 0,
    NewUpdater = 1,
    Play = 2,
    Error = 3,
    FailedTempFile = 4,
    FailedUpdater = 5,
    Pakets = 6,
    Skip = 7,
    NoConnection = 8,
    FailDownUpdater = 9,
    FailFileUpdate = 10,
    NoData = 11,
    Remain = 12,
};

inline constexpr int kUpdaterStringCount = 13;

// Chooses the language by the -language value ("de", "en", "fr", "rm", without regard to
// case); any other value gives the English texts. Always true.
bool LoadUpdaterStrings(std::string_view language);

// The text in the loaded language; the built-in default before LoadUpdaterStrings.
const std::wstring& UpdaterString(UpdaterStringId id);
