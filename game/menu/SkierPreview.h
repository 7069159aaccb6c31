#pragma once

#include "game/app/AvatarColors.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

class GameProfile;
class GuiDialog;
class GuiModel;
struct AvatarSet;

// How the player's skier looks: gender (0 male, 1 female), the suit and ski choices, the suit and
// detail hues (radians) and the ski tuning the equipment's colour comes from.
struct SkierLook {
    int gender = 1;
    int suitStyle = 0;
    int skiStyle = 0;
    float suitHue = 0;
    float detailHue = 0;
    SkiTuning tuning;
};

// The skier the player options and the track selection show in their dialog's model "skier": a
// menu avatar of the look under a root with a white directional light, seen through the avatar's
// camera "cam_guiShape1", playing the animation "menu", turned about the vertical axis while a
// turn button is held (half a turn per second). A new skier is built behind the one shown and
// swapped in only once the task manager is idle (its outfit images loaded), so that a half-built
// skier is never seen.
class SkierPreview {
public:
    static constexpr const char* kModelElement = "skier";
    static constexpr const char* kCamera = "cam_guiShape1";
    static constexpr const char* kAnimation = "menu";
    static constexpr const char* kSkeleton = "bkn_c";

    // Takes the dialog's model (none: the preview shows nothing) and builds the skier.
    void Open(GuiDialog* dialog, const SkierLook& look);
    // A new skier of the look, waiting to be swapped in.
    void Build(const SkierLook& look);
    // The skier shown (and the one waiting) take the look's colours.
    void Dress(const SkierLook& look);
    // -1 turns to the left, +1 to the right, 0 stands.
    void SetTurn(int direction) { mTurn = direction; }
    int GetTurn() const { return mTurn; }
    // The swap of a waiting skier, the turn and the model's update (seconds since the last frame).
    void Update(double dt);
    // Hides the model's scene (its dialog fades out), stops the animation and lets go of
    // everything. Without modelAlive (its dialog is gone already) the model is not touched.
    void Close(bool modelAlive = true);

    GuiModel* GetModel() const { return mpModel; }
    Du3::Node* GetRoot() const { return mspRoot; }
    Du3::Node* GetCurrent() const { return mspCurrent; }
    Du3::Node* GetPending() const { return mspPending; }

    // The profile's look, its styles clamped to the outfit's choices.
    static SkierLook ReadLook(const GameProfile& profile, const AvatarSet& outfit);
    // A stored style out of range shows the last choice (the first when there is none).
    static int ClampStyle(int style, int choices);
    // One step through the choices with wrap-around.
    static int StepStyle(int style, int step, int choices);

private:
    void StopAnimation();

    GuiModel* mpModel = nullptr; // the dialog's, which the GUI owns
    Du3::Pointer<Du3::Node> mspRoot;
    Du3::Pointer<Du3::Node> mspCurrent;
    Du3::Pointer<Du3::Node> mspPending;
    int mTurn = 0;
};
