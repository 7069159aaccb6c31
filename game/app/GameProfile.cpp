/*
 * Implements GameProfile on Profile's XML element: each row of GAME_PROFILE_SETTINGS becomes a
 * getter and setter that work directly on an attribute of a child element, with the row's default
 * when it is absent. Pending race statistics live both in mStats and in the "stats" section as
 * "stat" items whose id is the list position. Each stored record carries a check value computed
 * from its fields and that position, so any change of positions must be followed by RewriteStats.
 * Training runs are "trainingrace" elements keyed by track and weather.
 */
#include "game/app/GameProfile.h"

#include "platform/engine/KroSystem.h"
#include "platform/engine/Keys.h"
#include "platform/engine/XmlTools.h"
#include "platform/utility/Utf16Conversion.h"
#include "runtime/HexText.h"
#include "runtime/Md5.h"

#include <climits>
#include <string>

namespace {

// The read order must match StatRecord's field order in the constructor: track, tournament,
// weather, time, meters, starts, finishes, laps, check value.
constexpr const char* StatAttributes[] = {"TrackId", "TournamentId", "WeatherId", "Time", "Meters",
                                          "Starts",  "Finishes",     "Laps",      "crc"};

int SaturatingAdd(int a, int b)
{
    // Two ints cannot overflow a long long, so the sum is exact before clamping; for example
    // INT_MAX + 5 gives INT_MAX.
    long long sum = static_cast<long long>(a) + b;
    if (sum > INT_MAX)
        return INT_MAX;
    if (sum < INT_MIN)
        return INT_MIN;
    return static_cast<int>(sum);
}

String Decimal(int value)
{
    // Ids and keys are matched as decimal text in the XML, so 7 becomes "7".
    return String(std::to_string(value));
}

}

GameProfile::GameProfile(TiXmlElement* element, const String& id) : Profile(element, id)
{
    for (int i = 0; i < MaxStats; ++i) {
        // Items are looked up by id 0, 1, 2, and so on, and loading stops at the first missing id;
        // absent attributes read as 0.
        TiXmlElement* stat = XmlTools::GetSectionItem(GetElement(), "stats", "stat", Decimal(i), false);
        if (!stat)
            break;
        int values[9];
        for (int k = 0; k < 9; ++k)
            values[k] = XmlTools::GetAttribute(stat, nullptr, StatAttributes[k], 0);
        StatRecord record{values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8]};
        // A record that fails its check is dropped, but loading continues and later records move
        // up: with ids 0, 1, 2 where 1 fails, the old record 2 sits at position 1 and is rewritten
        // under id 1 with a check value for that position.
        if (record.checkValue == record.ComputeCheckValue(i))
            mStats.Append(record);
    }
    // Dropped records and records past a gap would otherwise stay in the file under ids that
    // later writes address by list position; rewriting keeps file and list the same.
    if (XmlTools::GetSection(GetElement(), "stats", false))
        RewriteStats();
}

GameProfile::~GameProfile() = default;

// Each row gives a getter that reads with the default converted to the stored type and casts the
// result to the game type (suithue is read as a double and returned as a float), and a setter that
// casts back; defaults such as DefaultKeyLeft() or GetId() are evaluated on every read.
#define GAME_PROFILE_DEFINE(getter, setter, Type, Stored, child, attribute, def)               \
    Type GameProfile::getter() const                                                         \
    {                                                                                        \
        return static_cast<Type>(XmlTools::GetAttribute(GetElement(), child, attribute, Stored(def))); \
    }                                                                                        \
    bool GameProfile::setter(Type value)                                                     \
    {                                                                                        \
        return XmlTools::SetAttribute(GetElement(), child, attribute, static_cast<Stored>(value)); \
    }
GAME_PROFILE_SETTINGS(GAME_PROFILE_DEFINE)
#undef GAME_PROFILE_DEFINE

String GameProfile::HashPasswordModified(const std::wstring& password)
{
    String bytes;
    // The digest covers the UTF-8 bytes of the password, and its 16 bytes become 32 hex
    // characters.
    Utf16ToUtf8(bytes, password);
    uint8_t digest[16];
    ModifiedMD5(digest, bytes.c_str(), static_cast<size_t>(bytes.GetLength()));
    return BinToHex(digest, sizeof digest);
}

String GameProfile::HashPassword(const std::wstring& password)
{
    String bytes;
    Utf16ToUtf8(bytes, password);
    uint8_t digest[16];
    MD5(digest, bytes.c_str(), static_cast<size_t>(bytes.GetLength()));
    return BinToHex(digest, sizeof digest);
}

// Each default is asked of KroSystem on every call, so it follows the engine's key mapping rather
// than a fixed number.
int GameProfile::DefaultKeyLeft() { return KroSystem::KeyToScanCode(Key::Left, 0); }
int GameProfile::DefaultKeyRight() { return KroSystem::KeyToScanCode(Key::Right, 0); }
int GameProfile::DefaultKeyAccel() { return KroSystem::KeyToScanCode(Key::Up, 0); }
int GameProfile::DefaultKeyBreak() { return KroSystem::KeyToScanCode(Key::Down, 0); }
int GameProfile::DefaultKeyJump() { return KroSystem::KeyToScanCode(Key::Space, 0); }
int GameProfile::DefaultKeyCarve() { return KroSystem::KeyToScanCode(Key::LeftControl, 0); }
int GameProfile::DefaultKeyCamera() { return KroSystem::CharToScanCode('C'); }
int GameProfile::DefaultKeyNext() { return KroSystem::CharToScanCode('N'); }
int GameProfile::DefaultKeyPrev() { return KroSystem::CharToScanCode('P'); }

namespace {

// A stored hash that is not ASCII was changed by hand and matches nothing: it reads as none.
String AsciiHash(const std::wstring& stored)
{
    String hash;
    if (!Utf16ToAscii(hash, stored))
        return String();
    return hash;
}

}

void GameProfile::GetPassword(String& passwordHash, String& legacyHash) const
{
    // A missing attribute reads as empty, so either hash can come back empty.
    passwordHash = AsciiHash(XmlTools::GetAttribute(GetElement(), "player", "password", L""));
    legacyHash = AsciiHash(XmlTools::GetAttribute(GetElement(), "player", "passwordLegacy", L""));
}

bool GameProfile::SetPassword(const String& passwordHash, const String& legacyHash)
{
    if (!XmlTools::SetAttribute(GetElement(), "player", "password", passwordHash))
        return false;
    return XmlTools::SetAttribute(GetElement(), "player", "passwordLegacy", legacyHash);
}

bool GameProfile::SetBeginner()
{
    return XmlTools::SetAttribute(GetElement(), "player", "beginner", 1);
}

bool GameProfile::ResetSound()
{
    SetGlobalVolume(DefaultVolume);
    SetAvatarVolume(DefaultVolume);
    SetEffectsVolume(DefaultVolume);
    SetInterfaceVolume(DefaultVolume);
    SetMusicVolume(DefaultVolume);
    return SetSoundMine(false);
}

void GameProfile::ResetKeyboard()
{
    SetKeyLeft(DefaultKeyLeft());
    SetKeyRight(DefaultKeyRight());
    SetKeyAccel(DefaultKeyAccel());
    SetKeyBreak(DefaultKeyBreak());
    SetKeyJump(DefaultKeyJump());
    SetKeyCarve(DefaultKeyCarve());
    SetKeyCamera(DefaultKeyCamera());
    SetKeyNext(DefaultKeyNext());
    SetKeyPrev(KroSystem::CharToScanCode('V'));
}

void GameProfile::CopySettings(const GameProfile& source)
{
    SetNickname(std::wstring());
    SetPassword(String(), String());
    SetRegistered(false);
    SetBeginner();
    SetSuitStyle(-1);
    SetHint(source.GetHint());
    SetSkiStyle(source.GetSkiStyle());
    SetSuitHue(source.GetSuitHue());
    SetDetailHue(source.GetDetailHue());
    SetSkiCarve(source.GetSkiCarve());
    SetSkiGrip(source.GetSkiGrip());
    SetSkiSpeed(source.GetSkiSpeed());
    SetGlobalVolume(source.GetGlobalVolume());
    SetAvatarVolume(source.GetAvatarVolume());
    SetEffectsVolume(source.GetEffectsVolume());
    SetInterfaceVolume(source.GetInterfaceVolume());
    SetMusicVolume(source.GetMusicVolume());
    SetSoundMine(source.GetSoundMine());
    SetKeyLeft(source.GetKeyLeft());
    SetKeyRight(source.GetKeyRight());
    SetKeyAccel(source.GetKeyAccel());
    SetKeyBreak(source.GetKeyBreak());
    SetKeyJump(source.GetKeyJump());
    SetKeyCarve(source.GetKeyCarve());
    SetKeyCamera(source.GetKeyCamera());
    SetStart(source.GetStart());
    SetSelectedTrack(source.GetSelectedTrack());
    SetSelectedWeather(source.GetSelectedWeather());
    SetShowGhost(source.GetShowGhost());
    SetMineGhost(source.GetMineGhost());
    // When the source stores no ghost profile, its getter falls back to the source's own id, so
    // this profile stores the source's id.
    SetGhostProfile(source.GetGhostProfile());
    SetGhostMode(source.GetGhostMode());
    SetGhostParameter(source.GetGhostParameter());
    SetCameraMode(source.GetCameraMode());
}

namespace {

TArray<TiXmlElement*> TrainingRaces(TiXmlElement* profile, int track, int weather)
{
    TArray<TiXmlElement*> found;
    // Matches "trainingrace" items whose trackid and weather text equal the decimal values; the
    // section is looked up without being created.
    XmlTools::GetFilteredElements(XmlTools::GetSection(profile, "trainingraces", false), "trainingrace",
                                  {{"trackid", Decimal(track)}, {"weather", Decimal(weather)}}, nullptr, true, found);
    return found;
}

}

bool GameProfile::SetTrainingRaceData(int track, int weather, const String& raceData)
{
    TArray<TiXmlElement*> found = TrainingRaces(GetElement(), track, weather);
    TiXmlElement* race = nullptr;
    // With no stored run, the section is created when needed and a new element is appended;
    // otherwise the first match is reused and any further matches are left as they are.
    if (found.IsEmpty()) {
        TiXmlElement* races = XmlTools::GetSection(GetElement(), "trainingraces", true);
        if (!races)
            return false;
        race = races->LinkEndChild(new TiXmlElement("trainingrace"))->ToElement();
    } else {
        race = found[0];
    }
    bool written = XmlTools::SetAttribute(race, nullptr, "trackid", track);
    // Each write comes before the && so that a failed earlier write does not skip the later ones;
    // the result is true only when all three succeeded.
    written = XmlTools::SetAttribute(race, nullptr, "weather", weather) && written;
    written = XmlTools::SetAttribute(race, nullptr, "racedata", raceData) && written;
    return written;
}

bool GameProfile::GetTrainingRaceData(int track, int weather, String& raceData) const
{
    TArray<TiXmlElement*> found = TrainingRaces(GetElement(), track, weather);
    if (found.IsEmpty())
        return false;
    // Only the first match is read; an element without "racedata" leaves raceData empty and
    // returns false.
    raceData = XmlTools::GetAttribute(found[0], nullptr, "racedata", String());
    return !raceData.IsEmpty();
}

bool GameProfile::RemoveTrainingRaceData(int track, int weather)
{
    TArray<TiXmlElement*> found = TrainingRaces(GetElement(), track, weather);
    TiXmlElement* races = XmlTools::GetSection(GetElement(), "trainingraces", false);
    bool removed = false;
    for (TiXmlElement* race : found)
        removed = XmlTools::RemoveElement(races, race) || removed;
    return removed;
}

void GameProfile::AddStat(const StatRecord& record)
{
    int position = -1;
    // Records are keyed by track, weather and tournament; the loop stops at the first match.
    for (int i = 0; i < mStats.GetQuantity(); ++i) {
        const StatRecord& pending = mStats[i];
        if (pending.trackId == record.trackId && pending.weatherId == record.weatherId &&
            pending.tournamentId == record.tournamentId) {
            position = i;
            break;
        }
    }
    if (position >= 0) {
        StatRecord& merged = mStats[position];
        // Only the counters are summed, and WriteStat recomputes the check value; for example a
        // pending time of 100 with 1 start, plus a run of 50 with 1 start, gives time 150 and 2
        // starts.
        merged.time = SaturatingAdd(merged.time, record.time);
        merged.meters = SaturatingAdd(merged.meters, record.meters);
        merged.starts = SaturatingAdd(merged.starts, record.starts);
        merged.finishes = SaturatingAdd(merged.finishes, record.finishes);
        merged.laps = SaturatingAdd(merged.laps, record.laps);
    } else {
        mStats.Append(record);
        position = mStats.GetQuantity() - 1;
    }
    // Only this position is written, since no other record moved.
    WriteStat(position);
}

bool GameProfile::PopStat(StatRecord& record)
{
    if (mStats.IsEmpty())
        return false;
    record = mStats[0];
    mStats.Remove(0);
    // The remaining records move up one place, and their check values depend on the place.
    RewriteStats();
    return true;
}

void GameProfile::WriteStat(int position)
{
    StatRecord& record = mStats[position];
    // The check value is bound to the position, so a record moved to another place fails the
    // constructor's check until it is rewritten.
    record.checkValue = record.ComputeCheckValue(position);
    // Creates the item with id equal to the position when it is missing; the attribute names match
    // StatAttributes, so the constructor can read them back.
    TiXmlElement* stat = XmlTools::GetSectionItem(GetElement(), "stats", "stat", Decimal(position), true);
    XmlTools::SetAttribute(stat, nullptr, "TrackId", record.trackId);
    XmlTools::SetAttribute(stat, nullptr, "WeatherId", record.weatherId);
    XmlTools::SetAttribute(stat, nullptr, "TournamentId", record.tournamentId);
    XmlTools::SetAttribute(stat, nullptr, "Time", record.time);
    XmlTools::SetAttribute(stat, nullptr, "Meters", record.meters);
    XmlTools::SetAttribute(stat, nullptr, "Starts", record.starts);
    XmlTools::SetAttribute(stat, nullptr, "Finishes", record.finishes);
    XmlTools::SetAttribute(stat, nullptr, "Laps", record.laps);
    XmlTools::SetAttribute(stat, nullptr, "crc", record.checkValue);
}

void GameProfile::RewriteStats()
{
    // Clearing first removes items past the new end of the list; with no records the section ends
    // up empty or stays absent.
    if (TiXmlElement* stats = XmlTools::GetSection(GetElement(), "stats", false))
        stats->Clear();
    for (int i = 0; i < mStats.GetQuantity(); ++i)
        WriteStat(i);
}
