#pragma once

#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/app/AvatarTemplate.h"
#include "game/race/ShadowMesh.h"
#include "platform/effects/ParticleEmitter.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/sound/SoundNode.h"

#include <memory>

class PlayerData;
class RaceMode;
class SceneRenderer;
class SoundRenderer;

// What a skier's frame update hands its presentation: where the skier is and how it moves, read
// from its physics after the frame's steps. The presentation reads these values only; nothing it
// does reaches the physics.
struct SkierFrame {
    double time = 0.0;
    // The main body's position and up axis, the skier's velocity (zero while fallen or idle).
    Vector3 mainPosition;
    Vector3 mainUp{0.0f, 1.0f, 0.0f};
    Vector3 velocity;
    bool onGround = false;
    // The controller turned fallen since the last frame.
    bool justFallen = false;
    // The skis' contact lines (front and back points, 0.1 below the ski nodes) and the
    // controller's smoothed lateral and wanted lateral accelerations, halved.
    Vector3 ski1Front, ski1Back, ski2Front, ski2Back;
    float lateral = 0.0f;
    float wanted = 0.0f;
};

// How a race shows and sounds one skier: the race-use avatar the skier is built on, and
// everything about it that only shows or sounds (dressing, light, shadow, render binding, the skis'
// spray, the skier's sounds, transparency and loudness). The skier's physics reads the avatar's
// skeleton and nodes and nothing this class writes; this class never draws from a run's random
// generator. So a run steps the same with any presentation.
//
// This class is the headless presentation the race's tests and headless runs use: it hands over
// the undressed race-use avatar and does nothing else. SceneSkierPresentation is the game's.
// A race holds one per skier and deletes it after its skier.
class SkierPresentation {
public:
    // The avatar data must outlive the presentation.
    SkierPresentation(const AvatarResources& resources, const AvatarSet& set);
    virtual ~SkierPresentation();
    SkierPresentation(const SkierPresentation&) = delete;
    SkierPresentation& operator=(const SkierPresentation&) = delete;

    // The race-use avatar of the racer: the gender's body, the suit and ski styles clamped into
    // the outfit's choices, the named dress and skis among them, as the menus' previews clamp
    // them (AvatarSet::ClampStyle: a style out of range becomes the last choice). Null (logged)
    // without a template.
    virtual Du3::Pointer<Du3::Node> CreateSkierNode(RaceMode& race, const PlayerData& player);
    // Binds the node's render resources.
    virtual void Bind(Du3::Node* skierNode);
    // The spray and the sounds of the skier node (at set-up, once).
    virtual void SetUpEffects(RaceMode& race, Du3::Node* skierNode);
    // Per drawn frame, after the skier's physics and cameras: shadow, render state, spray, sounds.
    virtual void UpdateFrame(const SkierFrame& frame);
    virtual void SetAlpha(float alpha);
    virtual void ApplySoundLevel(float level);
    // Before the skier node leaves the scene: the spray leaves the race's particle system.
    virtual void TearDown(RaceMode& race);

    const AvatarAnimationIndices& GetAnimationIndices() const { return mResources.GetAnimationIndices(); }
    const AvatarSet& GetAvatarSet() const { return mSet; }
    // The avatar kind (AvatarKind) of a player's gender.
    static int AvatarKindOf(const PlayerData& player);

protected:
    // The texture units avatars are made for.
    virtual int TextureUnits() const;

    const AvatarResources& mResources;
    AvatarSet mSet;
};

// The game's presentation: the avatar dressed in the racer's colours and bound to the renderer,
// lit by the race's light, its shadow on the track ("effects" 1 and up), the six spray emitters
// in the race's spray system ("effects" 1 and up), the wind, ground, jump and collision sounds,
// its transparency and loudness. Absent nodes (a sound or ski node the avatar lacks) are skipped.
class SceneSkierPresentation : public SkierPresentation {
public:
    // renderer may be null (no binding); the resources are dressed from (their colour chart).
    SceneSkierPresentation(AvatarResources& resources, const AvatarSet& set, SceneRenderer* renderer);
    ~SceneSkierPresentation() override;

    Du3::Pointer<Du3::Node> CreateSkierNode(RaceMode& race, const PlayerData& player) override;
    void Bind(Du3::Node* skierNode) override;
    void SetUpEffects(RaceMode& race, Du3::Node* skierNode) override;
    void UpdateFrame(const SkierFrame& frame) override;
    void SetAlpha(float alpha) override;
    void ApplySoundLevel(float level) override;
    void TearDown(RaceMode& race) override;

    ShadowMesh* GetShadow() const { return mspShadow; }
    int GetSprayEmitterCount() const;
    const std::shared_ptr<LineEmitter>& GetSprayEmitter(int i) const { return mSpray[i]; }

protected:
    int TextureUnits() const override;

private:
    void UpdateSpray(const SkierFrame& frame);
    void UpdateSounds(const SkierFrame& frame);

    AvatarResources& mWritableResources;
    SceneRenderer* mpRenderer;
    Du3::Pointer<Du3::Node> mspSkierNode;
    Du3::Pointer<ShadowMesh> mspShadow;
    Du3::Pointer<Du3::AlphaState> mspAlphaState;
    // Each ski's main emitter and its two side emitters (+n, -n); none with effects 0.
    std::shared_ptr<LineEmitter> mSpray[6];
    int mEffectsLevel = 0;
    int mWeather = 0;
    Du3::Pointer<Du3::Node> mspSki1;
    Du3::Pointer<Du3::Node> mspSki2;
    Du3::Pointer<Du3::SoundNode> mspWind;
    Du3::Pointer<Du3::SoundNode> mspGround[2][8];
    Du3::Pointer<Du3::SoundNode> mspJump[2];
    Du3::Pointer<Du3::SoundNode> mspCollision;
    float mSoundLevel = 1.0f;
    // The wind's and the first three ground sounds' volumes before the sound level.
    float mWindVolume = 0.0f;
    float mGroundVolumes[3] = {};
    bool mWasOnGround = false;
    bool mFirstFrame = true;
};
