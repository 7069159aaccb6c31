/*
 * Computes the window's geometry: element rectangles from the client size, the centred position,
 * and the filled width of the progress bar.
 */
#include "tools/updater/UpdaterWindowLayout.h"

#include <algorithm>

UpdaterWindowLayout UpdaterWindowLayout::For(int cw, int ch)
{
    // For 320 x 160, m is 10: status 10,10,300,50; bar 10,60,300,30; info 10,120,145,30; button
    // 165,120,145,30.
    const int m = cw / 32;
    UpdaterWindowLayout layout;
    layout.status = {m, m, cw - 2 * m, ch / 2 - 3 * m};
    layout.progress = {m, ch / 2 - 2 * m, cw - 2 * m, 3 * m};
    const int halfWidth = (cw - m) / 2 - m;
    layout.info = {m, ch - 4 * m, halfWidth, 3 * m};
    layout.button = {(cw + m) / 2, ch - 4 * m, halfWidth, 3 * m};
    return layout;
}

std::optional<UpdaterRect> PlaceUpdaterWindow(std::optional<UpdaterRect> workArea)
{
    if (!workArea)
        return std::nullopt;
    int w = workArea->width;
    const int h = workArea->height;
    if (2 * h < w)
        w /= 2;
    // The area's own origin is not added: the window opens on the first screen.
    return UpdaterRect{(w - kUpdaterWindowWidth) / 2, (h - kUpdaterWindowHeight) / 2, kUpdaterWindowWidth,
                       kUpdaterWindowHeight};
}

int ProgressFillWidth(int width, int64_t total, int64_t received)
{
    if (total <= 0)
        return 0;
    received = std::clamp<int64_t>(received, 0, total);
    // With width 300, total 2000000 and received 500000, received is not above a million, so
    // nothing is scaled and the fill is 75.
    if (total > 1000000 && received > 1000000) {
        total /= 1000;
        received /= 1000;
    }
    return static_cast<int>(static_cast<int64_t>(width) * received / total);
}
