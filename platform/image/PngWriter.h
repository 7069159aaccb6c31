#pragma once

#include "runtime/String.h"

// Writes 8-bit pixels (1 grey, 3 RGB or 4 RGBA channels; rows from the top, tightly packed) as a
// PNG file with the given zlib level (0 to 9) and the SUB row filter, which compresses rendered
// frames well at little cost. The file is written under a unique temporary name beside it
// (TemporaryFile) and renamed into place, so a reader never sees half a picture. A picture of more than 64 rows is deflated in up to eight
// bands of rows at once, on threads of its own; the file is the same whatever the machine. At most
// 2 GiB of image data. False after one logged error when it cannot be written.
bool WritePng(const String& path, int width, int height, int channels, const unsigned char* pixels, int compressionLevel = 1);
