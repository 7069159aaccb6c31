#pragma once

#include <cstdint>
#include <map>

// The lifetime mark of something a network answer is delivered to (modes and mode states derive
// from it). Each receiver has a serial number that is never reused; a request remembers the
// serial, so an answer that arrives after its receiver was destroyed finds none and is dropped,
// even when a new object sits at the same address. Header-only, so that the engine's modes can
// carry it without a link dependency on the network. Main thread only.
class EventReceiver {
public:
    uint64_t GetReceiverSerial() const { return mSerial; }
    // True while the receiver with that serial exists (0 is never a receiver's).
    static bool IsReceiverAlive(uint64_t serial) { return serial != 0 && LiveReceivers().count(serial) != 0; }
    // The live receiver with that serial as the class T it was remembered as, or null.
    template <class T>
    static T* Find(uint64_t serial)
    {
        auto found = LiveReceivers().find(serial);
        return found == LiveReceivers().end() ? nullptr : static_cast<T*>(found->second);
    }

protected:
    EventReceiver() : mSerial(NextSerial()++) { LiveReceivers()[mSerial] = this; }
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;
    ~EventReceiver() { LiveReceivers().erase(mSerial); }

private:
    // Ordered by serial, so nothing depends on addresses.
    static std::map<uint64_t, EventReceiver*>& LiveReceivers()
    {
        static std::map<uint64_t, EventReceiver*>* receivers = new std::map<uint64_t, EventReceiver*>;
        return *receivers;
    }
    static uint64_t& NextSerial()
    {
        static uint64_t next = 1;
        return next;
    }

    uint64_t mSerial;
};
