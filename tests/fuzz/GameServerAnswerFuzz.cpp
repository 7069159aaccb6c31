// The game server's answer parser over arbitrary bytes: the first byte chooses how many commands
// the request had; every parsed answer must keep the limits.
#include "platform/network/WireFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::string> names(data[0] % 4, "a");
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    WireFormat::Answer answer;
    if (WireFormat::ParseAnswer(body, names, answer)) {
        if (answer.commands.size() != names.size())
            std::abort();
        for (const WireFormat::AnswerCommand& command : answer.commands) {
            if (command.columns.size() > static_cast<size_t>(WireFormat::kMaxColumns))
                std::abort();
            for (const std::string& column : command.columns) {
                if (column.size() > WireFormat::kMaxFieldBytes)
                    std::abort();
            }
        }
    }
    std::string decoded;
    WireFormat::PercentDecode(body, decoded);
    WireFormat::DecodeUtf8(body);
    return 0;
}
