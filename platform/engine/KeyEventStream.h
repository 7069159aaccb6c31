#pragma once

#include "platform/foundation/object/Object.h"

#include <cstdint>
#include <vector>

// A recording of key changes, each with the step number at which it happened, in push order.
// Streamable ("KeyEventStream"): after the Object part, the change count (4 bytes), then per
// change its step (4 bytes), its key (4 bytes) and its pressed flag (1 byte). The read position
// is not part of the stream form, so a loaded or copied recording is read from its first change.
class KeyEventStream : public Du3::Object {
public:
    static const Du3::Rtti TYPE; // "KeyEventStream", base "Object"

    struct KeyChange {
        int32_t step = 0;
        int32_t key = 0;
        bool pressed = false;
        friend bool operator==(const KeyChange&, const KeyChange&) = default;
    };

    const Du3::Rtti& GetType() const override { return TYPE; }

    // Appends one change.
    void Push(int step, int key, bool pressed);
    // The next recorded change of exactly step and true; false when step has no further change.
    // Changes of earlier steps that were never read are passed over, so that a recording out of
    // step order cannot hold back every later change.
    bool ReadEvent(int step, int& key, bool& pressed);

    int GetQuantity() const { return static_cast<int>(mChanges.size()); }
    const std::vector<KeyChange>& GetChanges() const { return mChanges; }

    bool Load(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Save(Du3::Stream& stream) const override;
    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

    // The class's stream registration (Du3::Main initializer adding the factory), requested once
    // by every user of the class.
    static bool RegisterStream();
    static void InitializeFactory();

private:
    static constexpr int CHANGE_BYTES = 9;

    std::vector<KeyChange> mChanges;
    size_t mNextRead = 0;

    static bool msStreamRegistered;
};
