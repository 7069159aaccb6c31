/*
 * Builds a skier's race avatar and, in the scene subclass, drives how it looks and sounds during
 * the race. The base class only creates the dressed-by-style avatar node from the player data; all
 * its other hooks do nothing. SceneSkierPresentation also dresses the node with the player's
 * colours and ski tuning, adds a height-map shadow, and runs the snow-spray emitters and the wind,
 * ground, jump and collision sounds from each SkierFrame. CreateSkierNode must run before
 * SetUpEffects, because it stores the effects level and weather that the spray reads. TearDown
 * undoes the emitters, sounds and shadow.
 */
#include "game/race/SkierPresentation.h"

#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarColors.h"
#include "game/physics/PlayerData.h"
#include "game/race/RaceMode.h"
#include "game/race/ShadowMeshController.h"
#include "platform/effects/ParticleSystem.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Looks the name up under root and casts the result to T. A null root gives null.
template <class T = Du3::Spatial>
T* Named(Du3::Object* root, const String& name)
{
    return root ? Du3::DynamicCast<T>(root->GetObjectByName(name)) : nullptr;
}

// The emitters' fixed settings: short-lived white snow dust.
EmitterSettings SpraySettings()
{
    EmitterSettings settings;
    settings.lifetime = 0.6f;
    settings.lifetimeVariation = 0.3f;
    settings.sizeVariation = 0.3f;
    settings.r = settings.g = settings.b = 1.0f;
    settings.a = 0.7f;
    settings.speedVariation = 0.3f;
    return settings;
}

// Spray scale by weather: 2 gives 0.4, 3 gives 0.8, and any other value gives 1.0.
float WeatherFactor(int weather)
{
    return weather == 2 ? 0.4f : weather == 3 ? 0.8f : 1.0f;
}

} // namespace

SkierPresentation::SkierPresentation(const AvatarResources& resources, const AvatarSet& set)
    : mResources(resources), mSet(set)
{
}

SkierPresentation::~SkierPresentation() = default;

// Gender 1 gives the female avatar; every other value gives the male one.
int SkierPresentation::AvatarKindOf(const PlayerData& player)
{
    return player.GetGender() == 1 ? AVATAR_FEMALE : AVATAR_MALE;
}

int SkierPresentation::TextureUnits() const
{
    return SceneRenderer::kMaxTextureUnits;
}

Du3::Pointer<Du3::Node> SkierPresentation::CreateSkierNode(RaceMode&, const PlayerData& player)
{
    // Suit and ski styles are clamped to the avatar set's range before the node is built.
    return mResources.CreateAvatarNode(AvatarKindOf(player), AVATAR_RACE, mSet.ClampDressStyle(player.GetSuitStyle()),
                                       mSet.ClampSkiStyle(player.GetSkiStyle()), mSet, TextureUnits());
}

void SkierPresentation::Bind(Du3::Node*) {}

void SkierPresentation::SetUpEffects(RaceMode&, Du3::Node*) {}

void SkierPresentation::UpdateFrame(const SkierFrame&) {}

void SkierPresentation::SetAlpha(float) {}

void SkierPresentation::ApplySoundLevel(float) {}

void SkierPresentation::TearDown(RaceMode&) {}

SceneSkierPresentation::SceneSkierPresentation(AvatarResources& resources, const AvatarSet& set,
                                               SceneRenderer* renderer)
    : SkierPresentation(resources, set), mWritableResources(resources), mpRenderer(renderer)
{
}

SceneSkierPresentation::~SceneSkierPresentation() = default;

int SceneSkierPresentation::TextureUnits() const
{
    // Uses the renderer's texture-unit count when there is a renderer, and the base's fixed
    // maximum otherwise.
    return mpRenderer ? mpRenderer->GetTextureUnitCount() : SkierPresentation::TextureUnits();
}

Du3::Pointer<Du3::Node> SceneSkierPresentation::CreateSkierNode(RaceMode& race, const PlayerData& player)
{
    Du3::Pointer<Du3::Node> node = SkierPresentation::CreateSkierNode(race, player);
    // A failed build is passed on as null, and nothing is stored or dressed.
    if (!node)
        return nullptr;
    mspSkierNode = node;
    const SkiTuning tuning{player.GetGrip(), player.GetCarve(), player.GetSpeed()};
    mWritableResources.DressAvatar(node, AVATAR_RACE, mSet.ClampDressStyle(player.GetSuitStyle()),
                                   player.GetSuitHue(), player.GetDetailHue(), tuning, mSet, TextureUnits());
    Du3::Pointer<Du3::Light> light = race.GetSceneLight();
    if (light)
        node->SetLight(light);
    // SetUpEffects and UpdateSpray read these two values, so the spray only works if this runs
    // first.
    mEffectsLevel = race.GetEffectsLevel();
    mWeather = race.GetWeather();
    // The shadow exists only from effects level 1 up; below that, UpdateFrame skips it.
    if (mEffectsLevel >= 1) {
        const std::string body = AvatarKindOf(player) == AVATAR_FEMALE ? "female" : "male";
        std::vector<Du3::Pointer<Du3::TriMesh>> meshes;
        for (const std::string& name :
             {body + "_dressShape", body + "_faceShape", body + "_helmetShape", body + "_glovesShape",
              std::string("shoesShape"), std::string("game_skiShape"), std::string("game_ski1Shape"),
              std::string("game_poleShape"), std::string("game_pole1Shape")})
            meshes.push_back(Named<Du3::TriMesh>(node, String(name)));
        // A missing mesh stays an empty entry, which the shadow passes over.
        mspShadow = ShadowMesh::CreateShadow(meshes, light, &race.GetTrack().GetHeightMap());
        if (mspShadow) {
            const ColorRGBA& colour = race.GetShadowColour();
            // The shadow takes the race's shadow colour as its ambient colour, and only that
            // colour's alpha for diffuse and specular.
            if (Du3::MaterialState* material = mspShadow->GetMaterial()) {
                material->Ambient = colour;
                material->Diffuse.a = colour.a;
                material->Specular.a = colour.a;
            }
            node->AttachChild(mspShadow);
        }
    }
    return node;
}

void SceneSkierPresentation::Bind(Du3::Node* skierNode)
{
    if (mpRenderer && skierNode)
        mpRenderer->Bind(skierNode);
}

void SceneSkierPresentation::SetUpEffects(RaceMode& race, Du3::Node* skierNode)
{
    mspSkierNode = skierNode;
    mspSki1 = Named<Du3::Node>(skierNode, "ski1");
    mspSki2 = Named<Du3::Node>(skierNode, "ski2");
    // One emitter is made for each mSpray slot. UpdateSpray indexes slots 0 to 5. Without a
    // particle system the emitters still exist but are never registered.
    if (mEffectsLevel > 0) {
        ParticleSystem* system = race.GetSnowSpraySystem();
        for (std::shared_ptr<LineEmitter>& emitter : mSpray) {
            emitter = std::make_shared<LineEmitter>(SpraySettings());
            if (system)
                system->AddEmitter(emitter);
        }
    }
    mspWind = Named<Du3::SoundNode>(skierNode, "windNode");
    // A missing ski node gives null here, and Named then returns null for each of its sounds.
    Du3::Node* skis[2] = {mspSki1, mspSki2};
    for (int s = 0; s < 2; ++s) {
        // Each ski gets eight ground sound nodes named groundNode0 to groundNode7. UpdateSounds
        // sets volumes only on ski 0's first three, but it positions all of them.
        for (int i = 0; i < 8; ++i)
            mspGround[s][i] = Named<Du3::SoundNode>(skis[s], String("groundNode") + String(std::to_string(i)));
        mspJump[s] = Named<Du3::SoundNode>(skis[s], "jumpNode");
    }
    mspCollision = Named<Du3::SoundNode>(skierNode, "collisionNode");
    // The wind starts playing silently; UpdateSounds raises its volume with speed.
    if (mspWind) {
        mspWind->SetVolume(0.0f);
        mspWind->Play();
    }
}

int SceneSkierPresentation::GetSprayEmitterCount() const
{
    int count = 0;
    // Gives 0 before SetUpEffects, after TearDown, or below effects level 1.
    for (const std::shared_ptr<LineEmitter>& emitter : mSpray)
        count += emitter != nullptr;
    return count;
}

void SceneSkierPresentation::UpdateFrame(const SkierFrame& frame)
{
    if (mspShadow) {
        if (auto* controller = Du3::DynamicCast<ShadowMeshController>(mspShadow->GetController(0)))
            controller->ProjectionPoint = frame.mainPosition - frame.mainUp * 0.1f;
        mspShadow->UpdateGS(frame.time);
    }
    if (mspSkierNode)
        mspSkierNode->UpdateRS();
    UpdateSpray(frame);
    UpdateSounds(frame);
    // Cleared after the first frame, so that frame's ground contact is handled as a landing.
    mFirstFrame = false;
}

void SceneSkierPresentation::UpdateSpray(const SkierFrame& frame)
{
    // Only slot 0 is checked; the other five slots are assumed to be filled together with it.
    if (mEffectsLevel <= 0 || !mSpray[0])
        return;
    const float weather = WeatherFactor(mWeather);
    const float a = frame.lateral, b = frame.wanted;
    // k moves spray from the side emitters to the main one. For example, lateral 1 and wanted 0
    // give 0.2 + 0.1 = 0.3; lateral 3 and wanted -2 give 1.3, which is clamped to 1.
    const float k = std::clamp(std::fabs((a - b) / 5.0f) + std::fabs(a / 10.0f), 0.0f, 1.0f);
    // n is the unit direction from ski 1's front to ski 2's front. Lateral pushes the spray along
    // it.
    const Vector3 n = (frame.ski2Front - frame.ski1Front).Normalized();
    const Vector3 spread = frame.velocity + n * (0.005f * a);
    const float speed = 0.9f * spread.Length();
    // No spray in the air or below speed 10; rates are zero then, but the lines and directions are
    // still updated.
    const bool spraying = frame.onGround && frame.velocity.Length() >= 10.0f;
    const Vector3 fronts[2] = {frame.ski1Front, frame.ski2Front};
    const Vector3 backs[2] = {frame.ski1Back, frame.ski2Back};
    for (int ski = 0; ski < 2; ++ski) {
        const Vector3 middle = (fronts[ski] + backs[ski]) * 0.5f;
        const Vector3& back = backs[ski];
        LineEmitter& main = *mSpray[3 * ski];
        main.SetLine(middle, back);
        main.SetDirection((middle - back).Normalized() - n * (0.01f * a));
        main.SetSpeed(speed);
        // For example, k 0.3, effects level 2 and weather factor 1 give (25 + 7.5) * 2 = 65.
        main.SetRate(spraying ? (25.0f + 25.0f * k) * float(mEffectsLevel) * weather : 0.0f);
        main.SetSize(0.3f + 0.7f * k);
        main.SetSpread(k * weather + 0.4f);
        for (int side = 0; side < 2; ++side) {
            LineEmitter& emitter = *mSpray[3 * ski + 1 + side];
            const Vector3 shift = n * (side == 0 ? 0.04f : -0.04f);
            emitter.SetLine(middle + shift, back + shift);
            emitter.SetDirection(spread);
            emitter.SetSpeed(speed);
            // Side 0 sprays while lateral is above -2, and side 1 while it is below 2. Both spray
            // when lateral lies between -2 and 2.
            const bool open = side == 0 ? a > -2.0f : a < 2.0f;
            // For example, k 0.3 and weather factor 1 give a side rate of 70.
            emitter.SetRate(spraying && open ? (1.0f - k) * 100.0f * weather : 0.0f);
            emitter.SetSize(0.3f + 0.7f * (1.0f - k) * weather);
            emitter.SetSpread(0.05f + 0.1f * k * weather);
        }
    }
}

void SceneSkierPresentation::UpdateSounds(const SkierFrame& frame)
{
    const float v = frame.velocity.Length();
    // Wind volume rises with speed and caps at 0.2 from speed 6 up. Speed 10 gives frequency
    // 25800.
    mWindVolume = std::min(v / 30.0f, 0.2f);
    if (mspWind) {
        mspWind->SetVolume(mWindVolume * mSoundLevel, 0.2f);
        mspWind->SetFrequency(v * 30.0f + 25500.0f, 0.2f);
        mspWind->SetLocalTranslate(frame.mainPosition);
        mspWind->SetVelocity(frame.velocity);
    }
    const float a = frame.lateral, b = frame.wanted;
    // The three ground loops share the speed volume r. For example, lateral 3, wanted 1 and speed
    // 7.5 give skid 0.2, carve 0.4, glide 0.4 and r 0.5.
    const float skid = std::min(std::fabs(b) / 5.0f, 1.0f);
    const float carve = std::fabs(b) < std::fabs(a) ? std::min(std::fabs(a - b) / 5.0f, 1.0f) : 0.0f;
    const float glide = 1.0f - skid - carve;
    const float r = std::min(v / 15.0f, 1.0f);
    mGroundVolumes[0] = glide * r;
    mGroundVolumes[1] = carve * r;
    mGroundVolumes[2] = skid * r;
    const float volumes[3] = {mGroundVolumes[0] * mSoundLevel, mGroundVolumes[1] * mSoundLevel,
                              mGroundVolumes[2] * mSoundLevel};
    const Vector3 m1 = (frame.ski1Front + frame.ski1Back) * 0.5f;
    const Vector3 m2 = (frame.ski2Front + frame.ski2Back) * 0.5f;
    const Vector3 centre = (m1 + m2) * 0.5f;
    // Staying on the ground fades to the new volumes over 0.1. Landing, or the first frame, plays
    // the jump sound and restarts each loop from silence, fading it in over 0.2. Leaving the
    // ground fades the loops out over 0.1.
    if (frame.onGround) {
        if (mWasOnGround && !mFirstFrame) {
            for (int i = 0; i < 3; ++i)
                if (mspGround[0][i])
                    mspGround[0][i]->SetVolume(volumes[i], 0.1f);
        } else {
            if (mspJump[0]) {
                mspJump[0]->SetLocalTranslate(centre);
                mspJump[0]->SetVolume(mSoundLevel);
                mspJump[0]->Play();
            }
            for (int i = 0; i < 3; ++i) {
                if (!mspGround[0][i])
                    continue;
                mspGround[0][i]->SetVolume(0.0f);
                mspGround[0][i]->Play(true);
                mspGround[0][i]->SetVolume(volumes[i], 0.2f);
            }
        }
    } else if (mWasOnGround) {
        for (int i = 0; i < 3; ++i)
            if (mspGround[0][i])
                mspGround[0][i]->SetVolume(0.0f, 0.1f, true);
    }
    mWasOnGround = frame.onGround;
    for (int s = 0; s < 2; ++s) {
        for (const Du3::Pointer<Du3::SoundNode>& ground : mspGround[s]) {
            if (!ground)
                continue;
            // Ski 0's nodes sit midway between the skis; ski 1's nodes sit at the middle of ski 2.
            ground->SetLocalTranslate(s == 0 ? centre : m2);
            ground->SetVelocity(frame.velocity);
        }
    }
    // The collision sound plays on each frame that reports a fresh fall.
    if (frame.justFallen && mspCollision) {
        mspCollision->SetLocalTranslate(frame.mainPosition);
        mspCollision->SetVolume(mSoundLevel);
        mspCollision->Play();
    }
}

void SceneSkierPresentation::SetAlpha(float alpha)
{
    if (!mspSkierNode)
        return;
    ::SetAvatarAlpha(mspSkierNode, alpha);
    // The blend state is made once and set on the whole node. Later calls only change the avatar's
    // alpha and keep blending on.
    if (!mspAlphaState) {
        mspAlphaState = new Du3::AlphaState;
        mspAlphaState->SrcBlend = Du3::AlphaState::SBF_SRC_ALPHA;
        mspAlphaState->DstBlend = Du3::AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
        mspSkierNode->SetGlobalState(mspAlphaState);
    }
    mspAlphaState->BlendEnabled = true;
}

void SceneSkierPresentation::ApplySoundLevel(float level)
{
    // At once: the wind and the ski sounds at their last volumes for the new level.
    mSoundLevel = level;
    if (mspWind)
        mspWind->SetVolume(mWindVolume * level);
    // While airborne the loops are fading out or silent, so they are left at that level.
    if (!mWasOnGround)
        return;
    for (int i = 0; i < 3; ++i)
        if (mspGround[0][i])
            mspGround[0][i]->SetVolume(mGroundVolumes[i] * level);
}

void SceneSkierPresentation::TearDown(RaceMode& race)
{
    ParticleSystem* system = race.GetSnowSpraySystem();
    // An emitter is removed from the system only when both exist, but it is released either way,
    // so GetSprayEmitterCount then returns 0.
    for (std::shared_ptr<LineEmitter>& emitter : mSpray) {
        if (emitter && system)
            system->RemoveEmitter(emitter.get());
        emitter.reset();
    }
    for (Du3::SoundNode* sound : {mspWind.Get(), mspCollision.Get()})
        if (sound)
            sound->Stop();
    if (mspShadow && mspSkierNode)
        mspSkierNode->DetachChild(mspShadow);
    // Clearing the shadow makes any later UpdateFrame skip it.
    mspShadow = nullptr;
}
