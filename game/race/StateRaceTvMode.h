#pragma once

#include "platform/engine/ModeState.h"

class RaceTvMode;

// The base of the TV race's own states (the menu and the download): each answers its TV race.
class StateRaceTvMode : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceTvMode", base "ModeState"

    const Du3::Rtti& GetType() const override;
    RaceTvMode* GetTvMode() const;

protected:
    explicit StateRaceTvMode(RaceTvMode* mode);
};
