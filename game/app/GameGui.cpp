/*
 * Extends the engine's GuiSystem with the game's behaviour: dialog kinds registered before the GUI
 * description loads, a click sound on button actions, and lookups that pass names through the
 * running edition's GameConfig replacements before reaching the engine. Each lookup reads
 * Game::Get() at call time and falls back to the unchanged name or the engine's behaviour when
 * there is no game or no config. A scaled element replacement comes back as a new node that holds
 * a copy of the engine's object, offset by the configured alignment.
 */
#include "game/app/GameGui.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/app/GameConfig.h"
#include "game/menu/DialogFactory.h"
#include "game/menu/MessageBox.h"
#include "game/menu/OptionsSoundMenu.h"
#include "game/menu/ProfileMenu.h"
#include "game/menu/ProfileRegistrationMenu.h"
#include "platform/foundation/scene/Node.h"
#include "platform/gui/GuiButton.h"
#include "platform/sound/SoundPlayer.h"

namespace {

// The channel scale of the byte colours below: the float nearest to 1/255.
constexpr float kByte = 0.003921569f;

// Scales 0 to 255 channels to 0 to 1 with full alpha; for example Bytes(40, 80, 240) gives about
// (0.157, 0.314, 0.941, 1).
constexpr ColorRGBA Bytes(int r, int g, int b)
{
    return {float(r) * kByte, float(g) * kByte, float(b) * kByte, 255.0f * kByte};
}

// The flag graphics the race screens show.
constexpr const char* kFlagElements = "gui/flags";

}

GameGui::GameGui() = default;

GameGui::~GameGui() = default;

bool GameGui::Init(TiXmlElement* root)
{
    // The game's own element kinds (the dialog classes of the menus) are registered here, before
    // the description that names them loads.
    RegisterElementFactory("profilemenu", &MakeGameDialog<ProfileMenu>);
    RegisterElementFactory("registration", &MakeGameDialog<ProfileRegistrationMenu>);
    RegisterElementFactory("optionssoundmenu", &MakeGameDialog<OptionsSoundMenu>);
    RegisterElementFactory("messagebox", &MakeGameDialog<MessageBox>);
    if (!GuiSystem::Init(root))
        return false;
    AddGuiElements(kFlagElements);
    return true;
}

void GameGui::NotifyElementAction(GuiElement* element)
{
    Game* game = Game::Get();
    // Elements that derive from GuiSlider get no click even when they also pass the GuiButton
    // test; without a running game or click player no sound plays, but the engine still handles
    // the action.
    if (element && element->IsDerived(GuiButton::TYPE) && !element->IsDerived(GuiSlider::TYPE) && game &&
        game->GetClickPlayer()) {
        // At the interface volume the profile has now: the sound options and a profile switch
        // change it while the game runs.
        if (const GameProfile* profile = game->GetActiveProfile())
            game->GetClickPlayer()->SetVolume(float(profile->GetInterfaceVolume()));
        game->GetClickPlayer()->Play();
    }
    GuiSystem::NotifyElementAction(element);
}

String GameGui::Replaced(const String& name) const
{
    // Starts as the name itself, so a missing game, config or replacement entry leaves it
    // unchanged.
    String replacement = name;
    Game* game = Game::Get();
    if (game && game->GetGameConfig())
        game->GetGameConfig()->GetDialogReplacement(name, replacement);
    return replacement;
}

GuiDialog* GameGui::OpenHUD(const String& name, int mode, int horizontal, int vertical, float margin)
{
    GuiDialog* hud = GuiSystem::OpenHUD(Replaced(name), mode, horizontal, vertical, margin);
    Game* game = Game::Get();
    if (hud && game && game->IsGuiWireframe())
        hud->ShowWireframe(true);
    return hud;
}

GuiDialog* GameGui::OpenDialog(const String& name, bool modal)
{
    GuiDialog* dialog = GuiSystem::OpenDialog(Replaced(name), modal, String(), 4);
    Game* game = Game::Get();
    if (dialog && game && game->IsGuiWireframe())
        dialog->ShowWireframe(true);
    return dialog;
}

GuiDialog* GameGui::OpenDialog(const String& name)
{
    return OpenDialog(name, false);
}

bool GameGui::CloseDialog()
{
    return GuiSystem::CloseDialog(nullptr, 5);
}

bool GameGui::CloseDialog(GuiElement* dialog)
{
    return GuiSystem::CloseDialog(dialog, 5);
}

Du3::Pointer<Du3::Node> GameGui::GetElementSceneObject(const String& name)
{
    String replacement = name;
    float scale = 1.0f;
    int horizontal = 1, vertical = 1;
    Game* game = Game::Get();
    if (game && game->GetGameConfig())
        game->GetGameConfig()->GetElementReplacement(name, replacement, scale, horizontal, vertical);
    // The engine object is looked up under the replacement name; a missing object, a scale of 1 or
    // a non-positive scale returns it untouched.
    Du3::Pointer<Du3::Node> object = GuiSystem::GetElementSceneObject(replacement);
    if (!object || scale <= 0.0f || scale == 1.0f)
        return object;
    // The copy, not the engine's object, is attached under the new node, so the returned object
    // keeps no new parent or scale; a copy that is not a Spatial cannot be attached, and the
    // unscaled object is returned.
    Du3::Pointer<Du3::Object> copy = object->Copy();
    auto* spatial = Du3::DynamicCast<Du3::Spatial>(copy.Get());
    if (!spatial)
        return object;
    Du3::Pointer<Du3::Node> node = new Du3::Node(1, 1);
    node->AttachChild(spatial);
    node->SetLocalScale(scale);
    // Alignment 1 centres, 2 moves to the far edge, and any other value keeps the origin; for
    // example scale 0.5 gives x = 0.5 - 0.25 = 0.25 with alignment 1 and x = 0.5 with alignment 2.
    const float x = horizontal == 1 ? 0.5f - 0.5f * scale : horizontal == 2 ? 1.0f - scale : 0.0f;
    const float aspect = GetAspect();
    // The same fractions are divided by GetAspect(); for scale 0.5, alignment 2 and an aspect of
    // 1.25, y = 0.5 / 1.25 = 0.4.
    const float y = vertical == 1 ? (0.5f - 0.5f * scale) / aspect : vertical == 2 ? (1.0f - scale) / aspect : 0.0f;
    node->SetLocalTranslate(Vector3(x, y, 0.0f));
    return node;
}

ColorRGBA GameGui::GetColor(const String& name)
{
    struct Named {
        const char* name;
        ColorRGBA colour;
    };
    static constexpr Named kColours[] = {
        {"text", {0.0f, 0.31f, 0.49f, 1.0f}},
        {"link", {0.0f, 0.31f, 0.49f, 1.0f}},
        {"hover", ColorRGBA::White()},
        {"black", ColorRGBA::Black()},
        {"white", ColorRGBA::White()},
        {"blue", Bytes(40, 80, 240)},
        {"player", Bytes(40, 80, 240)},
        {"cyan", Bytes(85, 195, 255)},
        {"ghost", Bytes(85, 195, 255)},
        {"green", Bytes(85, 255, 90)},
        {"red", Bytes(255, 0, 0)},
    };
    // Exact comparison; the first matching entry wins, and a name absent from the table goes to
    // GuiSystem.
    for (const Named& named : kColours) {
        if (name == named.name)
            return named.colour;
    }
    return GuiSystem::GetColor(name);
}

String GameGui::GetFlagElementName(int edition)
{
    // Editions not listed, including unknown numbers, get the EU flag.
    switch (edition) {
    case 43:
        return "flag_germany";
    case 39:
    case 40:
    case 41:
    case 42:
        return "flag_switzerland";
    case 38:
    case 44:
        return "flag_austria";
    default:
        return "flag_eu";
    }
}
