/*
 * Keeps a registry from serial to live receiver. The constructor fills it and the destructor
 * empties it, so FindReceiver finds only receivers that still exist.
 */
#include "platform/network/EventReceiver.h"

#include <map>

namespace {

// Ordered by serial, so nothing depends on addresses.
std::map<uint64_t, EventReceiver*>& LiveReceivers()
{
    // Allocated once and never freed, so the map can still be used by destructors that run at
    // program exit.
    static std::map<uint64_t, EventReceiver*>* receivers = new std::map<uint64_t, EventReceiver*>;
    return *receivers;
}

uint64_t gNextSerial = 1;

} // namespace

const Du3::Rtti Event::TYPE("Event", nullptr);

EventReceiver::EventReceiver() : mSerial(gNextSerial++)
{
    LiveReceivers()[mSerial] = this;
}

EventReceiver::~EventReceiver()
{
    LiveReceivers().erase(mSerial);
}

EventReceiver* EventReceiver::FindReceiver(uint64_t serial)
{
    auto found = LiveReceivers().find(serial);
    return found == LiveReceivers().end() ? nullptr : found->second;
}
