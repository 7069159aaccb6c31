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
};
