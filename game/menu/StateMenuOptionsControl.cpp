/*
 * Runs the key-binding screen. Activation opens the dialog, copies the active profile's nine
 * bindings into mBindings and writes each key's name into its element. A click on a key button
 * records which binding is being captured and opens the "monolog" box. Update then polls every
 * device and code each frame, waits for a frame that finds nothing held, and stores the first key
 * held after that in both mBindings and the profile before rewriting the texts. Deactivation
 * closes the box, and ForgetDialog drops the pointer to it, so a later capture starts fresh.
 */
#include "game/menu/StateMenuOptionsControl.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptions.h"
#include "platform/engine/Keys.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiText.h"

const Du3::Rtti StateMenuOptionsControl::TYPE("Du3.StateMenuOptionsControl", &StateMenuMode::TYPE);

namespace {

// The elements of keys the game does not let the player bind; they keep the dialog's text.
constexpr const char* kFixedKeyElements[] = {"key_gearup", "key_geardown"};

// A binding is a key code of 0 to 255 + 256 x the input device.
constexpr int kCodesPerDevice = 256;

}

const Du3::Rtti& StateMenuOptionsControl::GetType() const
{
    return TYPE;
}

void StateMenuOptionsControl::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("optionscontrol");
    // A fresh activation starts with no capture; mCapture 0 is only a default, and each key button
    // click sets it again.
    mpMonolog = nullptr;
    mCapture = 0;
    Game* game = Game::Get();
    // Without a game or profile, ReadBindings returns early, so the bindings keep their previous
    // values and StoreBinding changes only the local copy.
    mpProfile = game ? game->GetActiveProfile() : nullptr;
    ReadBindings();
    WriteKeyTexts();
}

void StateMenuOptionsControl::NotifyDeactivation(ModeState* next)
{
    CloseMonolog();
    StateMenuMode::NotifyDeactivation(next);
}

void StateMenuOptionsControl::ForgetDialog()
{
    mpMonolog = nullptr;
    StateMenuMode::ForgetDialog();
}

void StateMenuOptionsControl::ReadBindings()
{
    if (!mpProfile)
        return;
    // The order must match kKeyElements and the cases of StoreBinding, so that index i names the
    // same binding in all three.
    mBindings = {mpProfile->GetKeyLeft(),  mpProfile->GetKeyRight(),  mpProfile->GetKeyAccel(),
                 mpProfile->GetKeyBreak(), mpProfile->GetKeyJump(),   mpProfile->GetKeyCarve(),
                 mpProfile->GetKeyCamera(), mpProfile->GetKeyNext(), mpProfile->GetKeyPrev()};
}

void StateMenuOptionsControl::WriteKeyTexts()
{
    GameGui* gui = GetGui();
    if (!mpDialog || !gui)
        return;
    for (int i = 0; i < kBindings; ++i)
        mpDialog->SetText(kKeyElements[i], gui->ScanCodeToString(mBindings[size_t(i)]), GuiText::TYPE);
    for (const char* id : kFixedKeyElements)
        mpDialog->SetText(id, mpDialog->GetElementText(id), GuiText::TYPE);
}

void StateMenuOptionsControl::StoreBinding(int index, int binding)
{
    // The local copy changes even without a profile, so the texts written next show the new key;
    // index must lie in 0 to kBindings - 1, and callers pass mCapture, which only the key button
    // loop sets.
    mBindings[size_t(index)] = binding;
    if (!mpProfile)
        return;
    switch (index) {
    case 0: mpProfile->SetKeyLeft(binding); break;
    case 1: mpProfile->SetKeyRight(binding); break;
    case 2: mpProfile->SetKeyAccel(binding); break;
    case 3: mpProfile->SetKeyBreak(binding); break;
    case 4: mpProfile->SetKeyJump(binding); break;
    case 5: mpProfile->SetKeyCarve(binding); break;
    case 6: mpProfile->SetKeyCamera(binding); break;
    case 7: mpProfile->SetKeyNext(binding); break;
    case 8: mpProfile->SetKeyPrev(binding); break;
    default: break;
    }
}

void StateMenuOptionsControl::CloseMonolog()
{
    if (mpMonolog) {
        if (GameGui* gui = GetGui())
            gui->CloseDialog(mpMonolog);
    }
    mpMonolog = nullptr;
}

void StateMenuOptionsControl::Update(double dt)
{
    StateMenuMode::Update(dt);
    if (!mpMonolog)
        return;
    const int devices = KroSystem::GetInputDeviceCount();
    int found = -1;
    // The loops stop at the first held key, scanning device 0 from code 0 upwards; with only code
    // 30 on device 1 held, found is 30 + 256 x 1 = 286.
    for (int device = 0; device < devices && found < 0; ++device)
        for (int code = 0; code < kCodesPerDevice && found < 0; ++code)
            if (KroSystem::IsKeyDown(device, code))
                found = code + kCodesPerDevice * device;
    // A frame with nothing held arms the capture; until such a frame, every held key is ignored.
    if (found < 0) {
        mReleased = true;
        return;
    }
    // What is still held from the click that opened the box is not the key asked for.
    if (!mReleased)
        return;
    // The box closes before the key is checked, so Escape ends the capture just as any other key
    // does.
    CloseMonolog();
    GameGui* gui = GetGui();
    // Escape on the keyboard gives up and keeps the binding.
    if (gui && gui->ScanCodeToRawKey(found) == Key::Escape)
        return;
    StoreBinding(mCapture, found);
    WriteKeyTexts();
}

bool StateMenuOptionsControl::HandleEvent(const Event& event)
{
    // Events pass unchanged to the base; key capture happens by polling in Update, not through
    // events.
    return StateMenuMode::HandleEvent(event);
}

void StateMenuOptionsControl::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back")) {
        menu->SetState(menu->GetOptionsState());
        return;
    }
    if (Is(element, "reset")) {
        // Deactivating first closes any open capture box; activating again rereads the now reset
        // bindings from the profile and rewrites every key text.
        NotifyDeactivation(this);
        if (Game* game = Game::Get(); game && game->GetActiveProfile())
            game->GetActiveProfile()->ResetKeyboard();
        NotifyActivation(this);
        return;
    }
    for (int i = 0; i < kBindings; ++i) {
        if (Is(element, kKeyElements[i])) {
            mCapture = i;
            // This makes Update ignore the key or mouse button that made this click until
            // everything has been let go.
            mReleased = false;
            // A second click on a key button while its box is open cannot happen (the box is
            // modal); a box still open is reused.
            if (!mpMonolog)
                mpMonolog = ShowMessage("message_hitkey_escape", "monolog", "monolog_message");
            return;
        }
    }
    // Any element that is not a key button or a navigation button gets the default handling.
    StateMenuMode::NotifyElementAction(element);
}
