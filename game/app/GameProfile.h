#pragma once

#include "game/app/StatRecord.h"
#include "platform/engine/Profile.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <string>

// The settings the game keeps per profile, one row per setting: getter, setter, the type the
// game uses, the type stored, the child element, the attribute and the default on reading.
// Key defaults are the engine's scan codes of the default keys; the ghost profile defaults to
// the profile's own id.
#define GAME_PROFILE_SETTINGS(X)                                                                   \
    X(GetNickname, SetNickname, std::wstring, std::wstring, "player", "nickname", std::wstring()) \
    X(IsRegistered, SetRegistered, bool, bool, "player", "registered", false)                     \
    X(GetGender, SetGender, int, int, "player", "gender", 1)                                      \
    X(GetHint, SetHint, int, int, "player", "hint", 0)                                            \
    X(GetSuitStyle, SetSuitStyle, int, int, "player", "suitstyle", -1)                            \
    X(GetSkiStyle, SetSkiStyle, int, int, "player", "skistyle", 0)                                \
    X(GetSuitHue, SetSuitHue, float, double, "player", "suithue", 0.0)                            \
    X(GetDetailHue, SetDetailHue, float, double, "player", "detailhue", 0.0)                      \
    X(GetSkiCarve, SetSkiCarve, int, int, "ski", "carve", 100)                                    \
    X(GetSkiGrip, SetSkiGrip, int, int, "ski", "grip", 0)                                         \
    X(GetSkiSpeed, SetSkiSpeed, int, int, "ski", "speed", 0)                                      \
    X(GetGlobalVolume, SetGlobalVolume, double, double, "sound", "global", DefaultVolume)         \
    X(GetAvatarVolume, SetAvatarVolume, double, double, "sound", "avatar", DefaultVolume)         \
    X(GetEffectsVolume, SetEffectsVolume, double, double, "sound", "effects", DefaultVolume)      \
    X(GetInterfaceVolume, SetInterfaceVolume, double, double, "sound", "interface", DefaultVolume) \
    X(GetMusicVolume, SetMusicVolume, double, double, "sound", "music", DefaultVolume)            \
    X(GetSoundMine, SetSoundMine, bool, bool, "sound", "mine", false)                             \
    X(GetKeyLeft, SetKeyLeft, int, int, "keyboard", "left", DefaultKeyLeft())                     \
    X(GetKeyRight, SetKeyRight, int, int, "keyboard", "right", DefaultKeyRight())                 \
    X(GetKeyAccel, SetKeyAccel, int, int, "keyboard", "accel", DefaultKeyAccel())                 \
    X(GetKeyBreak, SetKeyBreak, int, int, "keyboard", "break", DefaultKeyBreak())                 \
    X(GetKeyJump, SetKeyJump, int, int, "keyboard", "jump", DefaultKeyJump())                     \
    X(GetKeyCarve, SetKeyCarve, int, int, "keyboard", "carve", DefaultKeyCarve())                 \
    X(GetKeyCamera, SetKeyCamera, int, int, "keyboard", "camera", DefaultKeyCamera())             \
    X(GetKeyNext, SetKeyNext, int, int, "keyboard", "next", DefaultKeyNext())                     \
    X(GetKeyPrev, SetKeyPrev, int, int, "keyboard", "prev", DefaultKeyPrev())                     \
    X(GetStart, SetStart, int, int, "profile", "start", 0)                                        \
    X(GetSelectedTrack, SetSelectedTrack, int, int, "selected", "track", 0)                       \
    X(GetSelectedWeather, SetSelectedWeather, int, int, "selected", "weather", 4)                 \
    X(GetCameraMode, SetCameraMode, int, int, "selected", "cameramode", 0)                        \
    X(GetGhostMode, SetGhostMode, int, int, "selected", "ghostmode", 1)                           \
    X(GetGhostParameter, SetGhostParameter, std::wstring, std::wstring, "selected", "ghostparameter", std::wstring()) \
    X(GetShowGhost, SetShowGhost, bool, bool, "ghost", "show", true)                              \
    X(GetMineGhost, SetMineGhost, bool, bool, "ghost", "mine", true)                              \
    X(GetGhostProfile, SetGhostProfile, String, String, "ghost", "profile", GetId())

// One player profile with typed access to every setting (changes go to the profile's element at
// once) and its pending race statistics.
class GameProfile : public Profile {
public:
    static constexpr double DefaultVolume = 0.8;
    // At most this many pending statistics records are kept (ids 0 ... 99).
    static constexpr int MaxStats = 100;

    // Loads the pending statistics: records with ids 0, 1, ... up to the first gap, each kept only
    // when its check value holds; the "stats" section is then rewritten from what was kept.
    GameProfile(TiXmlElement* element, const String& id);
    ~GameProfile() override;

#define GAME_PROFILE_DECLARE(getter, setter, Type, Stored, child, attribute, def) \
    Type getter() const;                                                            \
    bool setter(Type value);
    GAME_PROFILE_SETTINGS(GAME_PROFILE_DECLARE)
#undef GAME_PROFILE_DECLARE

    // The two stored password hashes; a stored text that is not ASCII reads as empty.
    void GetPassword(String& passwordHash, String& legacyHash) const;
    // Writes "password", and only when that succeeded "passwordLegacy"; the second write's result.
    bool SetPassword(const String& passwordHash, const String& legacyHash);
    // Marks the profile as a beginner's (there is no getter).
    bool SetBeginner();

    // The five volumes := 0.8, own music off; the last write's result.
    bool ResetSound();
    // The nine key bindings := their defaults, except "prev", which becomes the letter V.
    void ResetKeyboard();
    // Starts this profile from another one's settings, without identity, gender, the "next" and
    // "prev" keys, training runs and statistics.
    void CopySettings(const GameProfile& source);

    // The best training run of a track and weather as race-data text.
    bool SetTrainingRaceData(int track, int weather, const String& raceData);
    // True only when a non-empty text is stored.
    bool GetTrainingRaceData(int track, int weather, String& raceData) const;
    // Removes every stored run of the track and weather; true when one was removed.
    bool RemoveTrainingRaceData(int track, int weather);

    // Merges a finished run into the pending record of the same track, weather and tournament
    // (sums saturate at the int range), or appends it.
    void AddStat(const StatRecord& record);
    // Takes out the first pending record; false when there is none.
    bool PopStat(StatRecord& record);
    int GetStatCount() const { return mStats.GetQuantity(); }

    // The hash stored as "password": lowercase hex of the modified MD5 of the UTF-8 password.
    static String HashPasswordModified(const std::wstring& password);
    // The hash stored as "passwordLegacy": lowercase hex of the MD5 (RFC 1321) of the UTF-8 password.
    static String HashPassword(const std::wstring& password);

    static int DefaultKeyLeft();
    static int DefaultKeyRight();
    static int DefaultKeyAccel();
    static int DefaultKeyBreak();
    static int DefaultKeyJump();
    static int DefaultKeyCarve();
    static int DefaultKeyCamera();
    static int DefaultKeyNext();
    static int DefaultKeyPrev();

private:
    void WriteStat(int position);
    void RewriteStats();

    TArray<StatRecord> mStats{1, 1};
};
