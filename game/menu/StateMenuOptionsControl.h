#pragma once

#include "game/menu/StateMenuMode.h"

#include <array>

class GameProfile;

// The key bindings ("optionscontrol"): each key button shows its binding's name; clicking one
// opens the box "monolog" and binds the first key then held on any input device (the lowest
// device, then the lowest code; Escape on the keyboard keeps the old binding). Keys count only once
// a frame has passed with nothing held, so that the key or mouse button that clicked the key
// button is not bound. "reset" puts the defaults back; "back" returns to the options.
class StateMenuOptionsControl : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsControl"
    // The bound elements in binding order: left, right, accel, break, jump, carve, camera, next, prev.
    static constexpr int kBindings = 9;
    static constexpr const char* kKeyElements[kBindings] = {"key_left",  "key_right",  "key_accel",
                                                           "key_break", "key_jump",   "key_carve",
                                                           "key_camera", "key_nexttrack", "key_prevtrack"};

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    // Key capture while the box is open.
    void Update(double dt) override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    // A capture under way ends: its box closes.
    void NotifyDeactivation(ModeState* next) override;
    void ForgetDialog() override;

    // The box of a capture under way; null otherwise.
    GuiDialog* GetMonolog() const { return mpMonolog; }
    int GetBinding(int index) const { return (index >= 0 && index < kBindings) ? mBindings[size_t(index)] : -1; }

private:
    void ReadBindings();
    // Every key element shows its key's name.
    void WriteKeyTexts();
    void StoreBinding(int index, int binding);
    void CloseMonolog();

    GuiDialog* mpMonolog = nullptr;
    int mCapture = 0;
    // Set once a frame of the capture found nothing held.
    bool mReleased = false;
    GameProfile* mpProfile = nullptr;
    std::array<int, kBindings> mBindings{};
};
