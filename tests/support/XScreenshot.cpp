/*
 * Grabs an X window's pixels with Xlib, converts them to 8-bit RGB, and writes such pictures as
 * PNG. Each grab opens its own connection under one process-wide lock and swaps in an error
 * handler that only records that an X error happened. Each pixel is converted through the image's
 * red, green and blue masks.
 */
#include "tests/support/XScreenshot.h"

#include "platform/image/PngWriter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace {

// Serialises grabs because the error handler is process-wide and gXFailed is shared.
std::mutex gXLock;
bool gXFailed = false;

// Xlib's own handler ends the process; a window that went away is an ordinary answer here.
int NoteXError(Display*, XErrorEvent*)
{
    gXFailed = true;
    return 0;
}

// The bit position of the lowest set bit of a channel mask, and the channel's width in bits.
void MaskShape(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

unsigned char Channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    // Widths under 8 bits are stretched to 0–255 (5 bits: 31 becomes 255 and 16 becomes 131).
    // Wider ones keep their top 8 bits (10 bits: shifted right by 2).
    return static_cast<unsigned char>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
}

} // namespace

Screenshot GrabWindow(const std::string& displayName, unsigned long window)
{
    Screenshot shot;
    std::lock_guard<std::mutex> hold(gXLock);
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return shot;
    XErrorHandler previous = XSetErrorHandler(&NoteXError);
    gXFailed = false;
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    // Only a viewable window with a non-zero size is read, because reading an unmapped window
    // raises an X error.
    if (XGetWindowAttributes(display, window, &attributes) && !gXFailed && attributes.map_state == IsViewable &&
        attributes.width > 0 && attributes.height > 0) {
        image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                          ZPixmap);
        // XSync makes any error from XGetImage arrive before gXFailed is tested.
        XSync(display, False);
    }
    if (image && !gXFailed) {
        int redShift, redBits, greenShift, greenBits, blueShift, blueBits;
        MaskShape(image->red_mask, redShift, redBits);
        MaskShape(image->green_mask, greenShift, greenBits);
        MaskShape(image->blue_mask, blueShift, blueBits);
        shot.width = image->width;
        shot.height = image->height;
        shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
        unsigned char* out = shot.rgb.data();
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                *out++ = Channel(pixel, redShift, redBits);
                *out++ = Channel(pixel, greenShift, greenBits);
                *out++ = Channel(pixel, blueShift, blueBits);
            }
        }
    }
    if (image)
        XDestroyImage(image);
    // The previous handler is restored before closing, so code outside a grab keeps its own
    // handling.
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return shot;
}

bool SaveScreenshot(const Screenshot& shot, const std::string& path)
{
    return !shot.Empty() && WritePng(String(path), shot.width, shot.height, 3, shot.rgb.data());
}
