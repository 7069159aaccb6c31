#pragma once

#include "platform/foundation/object/Object.h"

#include <cstdint>
#include <string>

// Who raced a run: the racer's name, the edition that raced, the outfit and the ski tuning.
// Streamable ("Du3.PlayerData"); the stream form after the Object part, all little-endian: the
// name as UTF-8 (4-byte byte count, the bytes), edition (4), gender (1 byte, 0 or 1), suit style
// (4), suit hue (float), detail hue (float), ski style (4), grip (4), carve (4), speed (4).
class PlayerData : public Du3::Object {
public:
    static const Du3::Rtti TYPE; // "Du3.PlayerData", base "Object"
    // The longest name a run or a server's list brings in: more than any panel shows (nicknames
    // have at most 32 characters). A longer one is cut there.
    static constexpr size_t kMaxNameCharacters = 64;

    PlayerData() = default;
    explicit PlayerData(int edition) : mEdition(edition) {}

    const Du3::Rtti& GetType() const override { return TYPE; }

    // The nickname in online races, the profile id in training races and whenever the nickname
    // is empty.
    const std::wstring& GetPlayerName() const { return mName; }
    void SetPlayerName(const std::wstring& name) { mName = name; }
    int GetEdition() const { return mEdition; }
    void SetEdition(int edition) { mEdition = edition; }
    // The profile's gender flag, 0 or 1.
    int GetGender() const { return mGender; }
    void SetGender(int gender) { mGender = gender != 0 ? 1 : 0; }
    int GetSuitStyle() const { return mSuitStyle; }
    void SetSuitStyle(int style) { mSuitStyle = style; }
    float GetSuitHue() const { return mSuitHue; }
    void SetSuitHue(float hue) { mSuitHue = hue; }
    float GetDetailHue() const { return mDetailHue; }
    void SetDetailHue(float hue) { mDetailHue = hue; }
    int GetSkiStyle() const { return mSkiStyle; }
    void SetSkiStyle(int style) { mSkiStyle = style; }
    int GetGrip() const { return mGrip; }
    void SetGrip(int grip) { mGrip = grip; }
    int GetCarve() const { return mCarve; }
    void SetCarve(int carve) { mCarve = carve; }
    int GetSpeed() const { return mSpeed; }
    void SetSpeed(int speed) { mSpeed = speed; }

    // A name whose bytes are not UTF-8 loads with U+FFFD in place of each malformed sequence; a
    // name beyond kMaxNameCharacters loads cut there.
    bool Load(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Save(Du3::Stream& stream) const override;
    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

    // The class's stream registration (Du3::Main initializer adding the factory), requested once.
    static bool RegisterStream();
    static void InitializeFactory();

private:
    std::wstring mName;
    int32_t mEdition = 0;
    uint8_t mGender = 0;
    int32_t mSuitStyle = 0;
    float mSuitHue = 0.0f;
    float mDetailHue = 0.0f;
    int32_t mSkiStyle = 0;
    int32_t mGrip = 0;
    int32_t mCarve = 100;
    int32_t mSpeed = 0;

    static bool msStreamRegistered;
};
