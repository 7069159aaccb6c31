// Answers of a hostile server: the header parser and the body split never read or write past
// the received bytes, and a body never runs past its buffer.
#include "runtime/Transfer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    int length = static_cast<int>(size);
    // Exactly the bytes and the terminator the client hands over, so that ASan sees any overrun.
    std::unique_ptr<char[]> answer(new char[size + 1]);
    std::memcpy(answer.get(), data, size);
    answer[size] = '\0';
    for (int prefix : {length / 3, length}) {
        HTTPHeaderInfo info = ParseHTTPHeaders(answer.get(), prefix);
        if (info.complete && (info.headerLength < 2 || info.headerLength > prefix))
            __builtin_trap();
    }
    HTTPHeaderInfo info = ParseHTTPHeaders(answer.get(), length);
    HTTPBody body = SplitHTTPAnswer(answer.get(), length, info.contentLength);
    if (body.body) {
        if (body.body < answer.get() || body.body + body.length > answer.get() + length || body.body[body.length] != '\0')
            __builtin_trap();
    }
    return 0;
}
