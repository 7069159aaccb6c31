#pragma once

#include "platform/engine/ModeState.h"
#include "runtime/String.h"

class GameGui;
class GuiElement;
class MenuMode;

// The base of the menu's screen states. Each opens one dialog of "gui/gui.xml" by name when it
// becomes current, reacts to its elements' actions by element id and moves to another state; the
// shared deactivation closes the dialog again (faded out). A state learns where it came from by
// testing the previous state's type record.
class StateMenuMode : public ModeState {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuMode", base "ModeState"

    explicit StateMenuMode(MenuMode* mode);
    const Du3::Rtti& GetType() const override;
    // Closes the state's dialog when one is open.
    void NotifyDeactivation(ModeState* next) override;

    // The owning menu mode.
    virtual MenuMode* GetMode() const;

    // The dialog the state has open; null when none.
    GuiDialog* GetDialog() const { return mpDialog; }
    // Drops the dialog handle without closing it: the menu closed every dialog at once. States
    // with further dialogs, HUDs or scenes shown in them drop those as well.
    virtual void ForgetDialog() { mpDialog = nullptr; }

protected:
    // The game's GUI system; null without a running game.
    GameGui* GetGui() const;
    // Opens the state's own dialog (the edition's replacement, faded in) and keeps its handle.
    GuiDialog* OpenOwnDialog(const String& name);
    // Opens a box as the state's dialog: modal, in the middle of the screen.
    GuiDialog* OpenBox(const String& name);
    // Opens a box over the state's dialog (modal, in the middle of the screen) and answers it; the
    // state's dialog stays what it was.
    GuiDialog* ShowBox(const String& name);
    // Shows the message key in the box: the box's text element (textElement) takes the key's
    // translation, then the box opens as ShowBox does. The message box's by default.
    GuiDialog* ShowMessage(const String& key, const String& box = "messagebox",
                           const String& textElement = "messagebox_message");
    // True when the running edition has online modes.
    static bool HasOnlineModes();
    // True when a server request needs no update check first: the developer switch is set or
    // this run's last check found the client up to date.
    bool SkipsUpdateCheck() const;
    // True when the element has that id.
    static bool Is(const GuiElement* element, const char* id);
};
