#pragma once

#include "platform/gui/GuiSystem.h"

// The game's GUI system: the engine's GuiSystem with the game's own element kinds, the click of
// buttons, the edition's replacements of dialogs, HUDs and element graphics, the game's named
// colours, and a wire frame over every dialog and HUD it opens under "guiwireframe". It reads
// Game's click player and switch and the edition's replacements from GameConfig; without a
// running Game it is the engine's GUI system.
class GameGui : public GuiSystem {
public:
    GameGui();
    ~GameGui() override;

    // Registers the game's element kinds, loads the description and adds the flag graphics of
    // "gui/flags"; false when the description does not load.
    bool Init(TiXmlElement* root) override;
    // A button's action (a slider's is no click) plays the click, then the engine's handling.
    void NotifyElementAction(GuiElement* element) override;
    // The element's scene object under the edition's element replacement: the replacement's
    // object, scaled and aligned inside a new node when the replacement scales it.
    Du3::Pointer<Du3::Node> GetElementSceneObject(const String& name) override;
    // The HUD or dialog of the edition's replacement name, faded in, under "guiwireframe" with
    // its wire frame.
    GuiDialog* OpenHUD(const String& name, int mode, int horizontal, int vertical, float margin) override;
    GuiDialog* OpenDialog(const String& name, bool modal) override;
    GuiDialog* OpenDialog(const String& name) override;
    using GuiSystem::OpenDialog;
    // Faded out.
    bool CloseDialog() override;
    bool CloseDialog(GuiElement* dialog) override;
    using GuiSystem::CloseDialog;
    // The game's colours by exact name ("text", "link", "hover", "black", "white", "blue",
    // "player", "cyan", "ghost", "green", "red"); any other name is the engine's.
    ColorRGBA GetColor(const String& name) override;

    // The flag element of "gui/flags" that stands for a racer's edition.
    static String GetFlagElementName(int edition);

private:
    String Replaced(const String& name) const;
};
