#pragma once

#include <cstdint>
#include <optional>

struct UpdaterRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const UpdaterRect&, const UpdaterRect&) = default;
};

inline constexpr int kUpdaterWindowWidth = 320;
inline constexpr int kUpdaterWindowHeight = 160;

// Where the window's elements lie in a client area of clientWidth x clientHeight; the margin is
// a thirty-second of the width.
struct UpdaterWindowLayout {
    UpdaterRect status;
    UpdaterRect progress; // the bar with its sunken edge
    UpdaterRect info;
    UpdaterRect button;

    static UpdaterWindowLayout For(int clientWidth, int clientHeight);
};

// The window's top-left corner, centred in the work area; an area more than twice as wide as high
// (two screens side by side) counts half its width. Without a work area the system places it.
std::optional<UpdaterRect> PlaceUpdaterWindow(std::optional<UpdaterRect> workArea);

// How much of a bar of `width` pixels shows received of total bytes; 0 when total is not above 0.
int ProgressFillWidth(int width, int64_t total, int64_t received);
