#pragma once

#include "platform/foundation/object/Controller.h"
#include "platform/foundation/object/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

// Small streamable classes for the object and stream tests and the stream fuzz target. Their
// factories are requested from static initialisers in StreamFixtureRegistration.cpp, a file that
// nothing refers to, so they exist only when the fixture library is linked whole.

// Counts the fixture objects alive, so that a test can tell that a refused load freed everything.
struct LiveCount {
    LiveCount() { ++sLive; }
    LiveCount(const LiveCount&) = delete;
    ~LiveCount() { --sLive; }
    static inline int sLive = 0;
};

// One field of every primitive the stream writes, and a typed link to another record.
class TestRecord : public Du3::Object {
public:
    static const Du3::Rtti TYPE; // "Test.Record"
    const Du3::Rtti& GetType() const override { return TYPE; }

    bool mFlag = false;
    int8_t mInt8 = 0;
    uint8_t mUint8 = 0;
    int16_t mInt16 = 0;
    uint16_t mUint16 = 0;
    int32_t mInt32 = 0;
    uint32_t mUint32 = 0;
    int64_t mInt64 = 0;
    uint64_t mUint64 = 0;
    float mFloat = 0.0f;
    double mDouble = 0.0;
    String mText;
    std::wstring mWide;
    std::vector<float> mFloats;
    Du3::Pointer<TestRecord> mspNext;

    bool Load(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Link(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Register(Du3::Stream& stream) const override;
    bool Save(Du3::Stream& stream) const override;
    int GetDiskUsed() const override;

    // The class's stream registration, as every streamable class does it: the first request adds
    // InitializeFactory to the foundation's initializers, later ones add nothing.
    static bool RegisterStream();
    static void InitializeFactory();

private:
    static inline bool sStreamRegistered = false;
    LiveCount mCount;
};

// A node with owned children of any type (shared references allowed) and a controller list.
class TestNode : public Du3::Object {
public:
    static const Du3::Rtti TYPE; // "Test.Node"
    const Du3::Rtti& GetType() const override { return TYPE; }

    void AttachChild(Du3::Object* child) { mChildren.emplace_back(child); }
    std::vector<Du3::Pointer<Du3::Object>> mChildren;

    Du3::Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, std::vector<Du3::Object*>& objects) override;
    Du3::Object* GetObjectByID(unsigned int id) override;
    bool Load(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Link(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Register(Du3::Stream& stream) const override;
    bool Save(Du3::Stream& stream) const override;
    int GetDiskUsed() const override;

private:
    LiveCount mCount;
};

// A controller that counts the updates it ran; only the Controller part is streamed.
class TestController : public Du3::Controller {
public:
    static const Du3::Rtti TYPE; // "Test.Controller"
    const Du3::Rtti& GetType() const override { return TYPE; }

    bool Update(double appTime) override
    {
        if (!Controller::Update(appTime))
            return false;
        ++mUpdates;
        return true;
    }
    int mUpdates = 0;

private:
    LiveCount mCount;
};

// A type whose factory makes no object on purpose: references to it load as empty ones.
class TestUnloaded : public Du3::Object {
public:
    static const Du3::Rtti TYPE; // "Test.Unloaded"
    const Du3::Rtti& GetType() const override { return TYPE; }
    static Du3::Object* Factory(Du3::Stream& stream);
};

// Requests the stream registration of every fixture class (what the registration file does).
void RegisterStreamFixtures();
