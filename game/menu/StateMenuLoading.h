#pragma once

#include "platform/engine/StateLoading.h"

class MenuMode;

// The menu's first state on every activation: shows the loading screen while the skier's files
// load, then binds the GUI, applies the edition's texture replacements, makes the background
// picture and goes to the main menu.
class StateMenuLoading : public StateLoading {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuLoading", base "Du3.StateMenuMode"

    explicit StateMenuLoading(MenuMode* mode);
    const Du3::Rtti& GetType() const override;
    // The loading step, then the loading screen at the application time.
    void Update(double dt) override;
    bool AddLoaders() override;
    bool NotifyLoaded() override;
    void NotifyLoadingFinished() override;

    MenuMode* GetMode() const;
};
