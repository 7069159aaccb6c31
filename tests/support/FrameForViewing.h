#pragma once

#include "platform/image/PngWriter.h"

#include <cstdlib>
#include <string>
#include <vector>

// Writes a read-back frame (RGBA rows from the top) as NAME.png into the folder that the
// environment variable SKIRACE_TEST_FRAMES names, so that a developer can look at what a pixel
// test drew; nothing without the variable.
inline void SaveFrameForViewing(const std::vector<unsigned char>& frame, int width, int height, const std::string& name)
{
    const char* folder = std::getenv("SKIRACE_TEST_FRAMES");
    if (!folder || !*folder || frame.size() < size_t(width) * size_t(height) * 4)
        return;
    WritePng(String(std::string(folder) + "/" + name + ".png"), width, height, 4, frame.data());
}
