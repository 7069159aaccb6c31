#pragma once

#include "game/app/ServerAnswer.h"
#include "platform/engine/ModeState.h"
#include "platform/network/ClientRequest.h"
#include "runtime/String.h"

class Game;
class GameGui;
class GameProfile;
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
    // Closes the top dialog (faded out); when that was the state's dialog, the state no longer
    // holds it.
    void CloseTopDialog();
    // True when the element lies in a dialog of that name.
    static bool IsInDialog(GuiElement* element, const char* dialog);

    // The running game's active profile; null without one.
    static GameProfile* GetProfile();
    // Saves the profile file.
    static void SaveProfiles();
    // True while this state is the menu's current state and the menu the game's current mode.
    bool IsCurrent() const;

    // Server requests of the menu. A session request connects with the active profile's login
    // first; the answer comes back to this state's HandleEvent.
    void SendOnSession(const ClientRequestPtr& request);
    // Sends without a session (the registration); the answer comes back as a NetworkEvent.
    void SendWithoutSession(const ClientRequestPtr& request);
    // Cancels every request not yet answered; each answers as cancelled.
    static void CancelRequests();
    // The first half of a server answer's handling: ServerAnswer::Read, except that an answer
    // reaching a state that is no longer current changes nothing (it counts as cancelled).
    ServerAnswer ReadAnswer(const Event& event);
    // The ending the requesting states share: the active profile's registered flag becomes
    // success and the profile file is saved.
    static void RecordAnswer(bool success);
    // RecordAnswer, then the box opens: as the state's dialog when it has none open (its waiting
    // box was closed), else over it.
    void EndAnswer(const String& box, bool success);
};
