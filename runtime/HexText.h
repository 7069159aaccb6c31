#pragma once

#include "runtime/String.h"

#include <cstddef>

// Two lowercase hexadecimal digits per byte, high nibble first, in byte order.
String BinToHex(const void* data, size_t length);
