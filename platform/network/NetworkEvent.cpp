/*
 * Defines the runtime type records of NetworkEvent and SessionEvent, both based directly on Event,
 * and stores a parsed answer's session status in a NetworkEvent.
 */
#include "platform/network/NetworkEvent.h"

const Du3::Rtti NetworkEvent::TYPE("NetworkEvent", &Event::TYPE);
const Du3::Rtti SessionEvent::TYPE("SessionEvent", &Event::TYPE);

void NetworkEvent::SetSessionStatus(int code, std::string sid, std::wstring message,
                                    std::vector<std::pair<std::string, std::string>> parameters)
{
    mHasSessionStatus = true;
    mSessionCode = code;
    mSessionId = std::move(sid);
    mSessionMessage = std::move(message);
    mParameters = std::move(parameters);
}
