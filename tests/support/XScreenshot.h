#pragma once

#include <string>
#include <vector>

// What a window shows on an X server: RGB rows from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool Empty() const { return rgb.empty(); }
    const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Reads the contents of the window (an X window id) from the server of the display with Xlib's
// XGetImage; empty when the server cannot be reached or the window is gone or not shown. An X
// error never ends the test program: it only makes the picture empty.
Screenshot GrabWindow(const std::string& display, unsigned long window);

// Writes the picture as an RGB PNG (WritePng); false when it cannot be written.
bool SaveScreenshot(const Screenshot& shot, const std::string& path);
