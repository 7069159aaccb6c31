#pragma once

#include "runtime/String.h"

#include <cstdio>
#include <memory>
#include <vector>

// Writes 8-bit pixels (1 grey, 3 RGB or 4 RGBA channels; rows from the top, tightly packed) as a
// PNG file with the given zlib level (0 to 9) and the SUB row filter, which compresses rendered
// frames well at little cost. The file is written under a unique temporary name beside it
// (TemporaryFile) and renamed into place, so a reader never sees half a picture. A picture of more than 64 rows is deflated in up to eight
// bands of rows at once, on threads of its own; the file is the same whatever the machine. At most
// 2 GiB of image data. False after one logged error when it cannot be written.
bool WritePng(const String& path, int width, int height, int channels, const unsigned char* pixels, int compressionLevel = 1);

// Writes picture after picture into the files WritePng makes, keeping its buffers and zlib streams
// from one to the next. Unless asked for threads, it deflates the bands one after another on the
// calling thread: for a thread of its own that writes pictures beside other work. Used from one
// thread at a time.
class PngWriter {
public:
    explicit PngWriter(bool bandsOnThreads = false);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // As WritePng.
    bool Write(const String& path, int width, int height, int channels, const unsigned char* pixels,
               int compressionLevel = 1);

private:
    struct Band;
    bool WriteStream(FILE* file, int width, int height, int channels, const unsigned char* pixels, int level);

    const bool mBandsOnThreads;
    std::unique_ptr<Band[]> mpBands; // a stream's bands keep their places: zlib's state points back to them
    std::vector<unsigned char> mStream;
};
