/*
 * Holds five string tables indexed by UpdaterStringId: a built-in lower-case set, plus English,
 * German, French and Romansh. LoadUpdaterStrings points gLoaded at one of them, and UpdaterString
 * reads through that pointer. Every later call therefore sees the language chosen last.
 */
#include "tools/updater/UpdaterStrings.h"

#include <array>

namespace {

using StringTable = std::array<std::wstring, kUpdaterStringCount>;

// Each table lists its entries in the order of UpdaterStringId. A std::array with fewer
// initializers would leave the last entries as empty strings without any error.
const StringTable kBuiltIn = {
    L"checking version...", L"new updater", L"play", L"error", L"failed temp file", L"failed updater",
    L"packets", L"skip", L"no connection", L"fail down updater", L"fail file update", L"no data", L"remain",
};

const StringTable kEnglish = {
    L"Checking Version",
    L"New Updater",
    L"Play",
    L"Error",
    L"A temporary file could not be created.",
    L"Updating the Updater failed.",
    L"Pakets",
    L"Skip",
    L"No Connection",
    L"Could not download the new Updater.",
    L"The file could not be updated.",
    L"No data were received.",
    L"Remaining",
};

const StringTable kGerman = {
    L"Überprüfe Version",
    L"Neuer Updater",
    L"Spielen",
    L"Fehler",
    L"Die Datei konnte nicht angelegt werden.",
    L"Fehler beim Erneuern des Updaters.",
    L"Pakete",
    L"Überspringen",
    L"Keine Verbindung",
    L"Updater konnte nicht heruntergeladen werden.",
    L"Die Datei konnte nicht erneuert werden.",
    L"Es wurden keine gültigen Daten empfangen.",
    L"Restzeit",
};

const StringTable kFrench = {
    L"Comparaison de versions",
    L"Nouvel Updater",
    L"Jouer",
    L"Une erreur est survenue.",
    L"Erreur lors de l'élimination du fichier temporaire.",
    L"Erreur lors du renouvellement de l'Updater.",
    L"Paquets",
    L"Interrompre",
    L"Aucune connexion n'a pu être établie avec le serveur.",
    L"Erreur lors du téléchargement du nouvel Updater.",
    L"Le fichier n'a pas pu être renouvelé.",
    L"Aucune donnée n'a été reçue.",
    L"rem.",
};

const StringTable kRomansh = {
    L"Cumparegliar versiun",
    L"Nov Updater",
    L"Giugar",
    L"Errur",
    L"Errur en connex cun l'allontanaziun da datoteca Temprär.",
    L"Errur en connex cun la restauraziun dad Updaters.",
    L"Pachets",
    L"Interrumper",
    L"Betg pussaivel da crear collliaziun cun il Server.",
    L"Errur en connex cun download dal nov Updaters.",
    L"Errur cun actualisar la datoteca.",
    L"Naginas datas.",
    L"rem.",
};

// Points at the built-in texts until LoadUpdaterStrings runs.
const StringTable* gLoaded = &kBuiltIn;

// Only the first argument is folded, and only A–Z. The second must already be lower-case: ("DE",
// "de") is true, while ("de", "DE") is false.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

bool LoadUpdaterStrings(std::string_view language)
{
    // "en", an empty value and any unknown code all fall through to English.
    if (SameIgnoringCase(language, "de"))
        gLoaded = &kGerman;
    else if (SameIgnoringCase(language, "fr"))
        gLoaded = &kFrench;
    else if (SameIgnoringCase(language, "rm"))
        gLoaded = &kRomansh;
    else
        gLoaded = &kEnglish;
    return true;
}

const std::wstring& UpdaterString(UpdaterStringId id)
{
    const int index = static_cast<int>(id);
    // An id outside 0..12 gets the last built-in entry, whichever language is loaded.
    if (index < 0 || index >= kUpdaterStringCount)
        return kBuiltIn[static_cast<size_t>(kUpdaterStringCount - 1)];
    return (*gLoaded)[static_cast<size_t>(index)];
}
