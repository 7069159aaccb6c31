#pragma once

#include "runtime/String.h"

// The running edition's outfit (the "avatar" element of its configuration): how many numbered
// dresses and skis there are, the names of an extra named dress and ski (empty when there is
// none), and the names of the shirt and the helmet. Game keeps it; the avatar builder and the
// player options read it.
struct AvatarSet {
    int dressCount = 0;
    String dressName;
    int skiCount = 0;
    String skiName;
    String shirtName;
    String helmetName;

    // The dresses a player may choose: the numbered ones and the named one.
    int GetDressChoices() const { return dressCount + (dressName.IsEmpty() ? 0 : 1); }
    // The skis a player may choose: the numbered ones and the named one.
    int GetSkiChoices() const { return skiCount + (skiName.IsEmpty() ? 0 : 1); }

    // A stored style as the player sees and wears it, in the menus' previews and in the race
    // alike: one outside 0 to choices - 1 (a new profile's -1 among them) is the last choice;
    // without choices, 0.
    static int ClampStyle(int style, int choices)
    {
        if (choices <= 0)
            return 0;
        return (style < 0 || style >= choices) ? choices - 1 : style;
    }
    int ClampDressStyle(int style) const { return ClampStyle(style, GetDressChoices()); }
    int ClampSkiStyle(int style) const { return ClampStyle(style, GetSkiChoices()); }
};
