// The scan that guards TinyXML against deep documents must never count fewer levels than TinyXML
// builds: parse arbitrary text with TinyXML itself (inputs are small, so it cannot overflow the
// stack here) and compare.
#include "platform/engine/XmlTextScan.h"
#include "tests/support/NestedXml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const XmlTextShape shape = ScanXmlText(text);
    std::string padded = text;
    padded.append(8, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (std::min(TinyXmlDepth(&document), kMaxXmlDepth + 1) > shape.depth)
        std::abort();
    return 0;
}
