#pragma once

#include "platform/network/Event.h"

#include <cstdint>

// Something a network answer is delivered to: a mode or a mode state. Each receiver has a serial
// number that is never reused; a request remembers the serial, so an answer that arrives after its
// receiver was destroyed finds no receiver and is dropped (a new object at the same address does
// not get it). Receivers live on the main thread.
class EventReceiver {
public:
    EventReceiver();
    virtual ~EventReceiver();
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    // Handles an event; true when it was used.
    virtual bool HandleEvent(Event& event) = 0;

    uint64_t GetReceiverSerial() const { return mSerial; }
    // The live receiver with that serial, or null (0 is never a receiver's).
    static EventReceiver* FindReceiver(uint64_t serial);

private:
    uint64_t mSerial;
};
