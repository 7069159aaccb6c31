/*
 * Runs a developer mode that loads the ground scene and a dressed skier, builds a physics world
 * over the track's triangles and steps it from keyboard input. The first Update calls CreateScene,
 * which loads the scene, builds the avatar and registers its animations, then calls
 * CreateTrackCollision to make the world, the skier's body model, the debug drawing and the follow
 * camera. Update advances a scaled, capped clock, and it steps the world only after the controller
 * has left SKIER_IDLE. HandleEvent maps keys to controller inputs and mode toggles. DestroyPhysics
 * tears the physics down in dependency order, both before a rebuild and in the destructor.
 */
#include "game/menu/PhysicsTestMode.h"

#include "game/app/AvatarBuilder.h"
#include "game/app/ClassRegistration.h"
#include "game/app/GameModeTable.h"
#include "game/menu/DeveloperModeScene.h"
#include "game/physics/BalanceManipulatorP2.h"
#include "game/physics/GameCameraP2.h"
#include "game/physics/HeightMapP2.h"
#include "game/physics/PhysicsDebugDraw.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/RigidBodyP2.h"
#include "game/physics/SkierBodyModel.h"
#include "game/physics/SkierPhysics.h"
#include "game/physics/SystemP2.h"
#include "game/physics/TriMeshViewP2.h"
#include "platform/foundation/math/Math.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/ImageDefinition.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/foundation/scene/Texture.h"
#include "platform/render/SceneRenderer.h"
#include "platform/utility/ToString.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Du3;

namespace {

// Prefix of the log messages and the mode name handed to DeveloperModeScene's loaders.
constexpr const char* kMode = "PhysicsTestMode";

// The controller's inputs (SkierPhysics::SetInput).
enum SkierInput { INPUT_LEFT = 0, INPUT_RIGHT = 1, INPUT_ACCELERATE = 2, INPUT_BRAKE = 3 };

// Texture apply modes of the dress's layers.
constexpr int kApplyDecal = 1;
constexpr int kApplyBlend = 3;

// Factory kept in the game mode table; each call returns a new mode.
Mode* MakePhysicsTestMode()
{
    return new PhysicsTestMode;
}

// Runs during this file's static initialisation: the comma expression stores the factory in the
// table and yields true, so no other code has to register the mode.
const bool gRegistered = (GameModeTable::Get().makePhysicsTestMode = &MakePhysicsTestMode, true);

template <class T>
T* FindBelow(Object* root, const char* name)
{
    // Null for a null root; otherwise the cast of whatever the lookup returns.
    return root ? DynamicCast<T>(root->GetObjectByName(String(name))) : nullptr;
}

// Detaches the spatial from its parent; the reference keeps it alive.
Pointer<Spatial> TakeOut(Spatial* spatial)
{
    // The reference is taken before detaching, so the detach cannot drop the spatial's last
    // reference.
    Pointer<Spatial> held(spatial);
    if (spatial && spatial->GetParent())
        spatial->GetParent()->DetachChild(spatial);
    return held;
}

Pointer<Texture> DressTexture(const String& file, int apply)
{
    Pointer<Texture> texture = new Texture(new FileImageDefinition(file));
    texture->Apply = apply;
    return texture;
}

// The part of that name taken out of its parent and hung below the first holder, its copy (the
// copy's shape keeps its name) below the second.
void HangPair(Node& avatar, const char* name, const char* first, const char* second, Node* firstHolder,
              Node* secondHolder)
{
    // Taken out before copying, so the part is hung exactly once; a missing part hangs nothing.
    Pointer<Spatial> part = TakeOut(FindBelow<Spatial>(&avatar, name));
    if (!part)
        return;
    Pointer<Object> copied = part->Copy();
    // If the copy is not a Spatial, only the first holder gets a part.
    Pointer<Spatial> copy = DynamicCast<Spatial>(copied.Get());
    part->SetName(first);
    if (firstHolder)
        firstHolder->AttachChild(part);
    if (copy) {
        copy->SetName(second);
        if (secondHolder)
            secondHolder->AttachChild(copy);
    }
}

SceneRenderer* Renderer()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
}

} // namespace

int LoadSkierAnimation(Mixer* mixer, const String& name)
{
    // Without a mixer the answer is 0, so every group base derived from it is 0 as well.
    if (!mixer)
        return 0;
    if (Pointer<Animation> animation = DeveloperModeScene::LoadFirst<Animation>(kMode, "scene/skier/ani/" + name))
        mixer->RegisterAnimation(animation);
    // The count is answered whether or not the load worked, so a failed file leaves the next
    // group's base unchanged.
    return mixer->GetNumAnimations();
}

PhysicsTestMode::~PhysicsTestMode()
{
    // Called explicitly because member order would destroy the collision set before the world,
    // which still holds its shapes.
    DestroyPhysics();
}

void PhysicsTestMode::DestroyPhysics()
{
    // The camera and the drawing read the world; the world's bodies hold the collision set's shapes.
    mpFollowCamera.reset();
    mpDebugDraw.reset();
    mpWorld.reset();
    mCollisionSet.Release();
    // These point into objects owned by the world or the collision set, which are gone now.
    mpController = nullptr;
    mpMainBody = nullptr;
    mpRagDoll = nullptr;
    mpBalance = nullptr;
    mpTrackHeightMap = nullptr;
    // Detached so that a rebuild does not leave a second physics camera hanging in the scene.
    if (mspPhysicsCamera && mspPhysicsCamera->GetParent())
        mspPhysicsCamera->GetParent()->DetachChild(mspPhysicsCamera);
    mspPhysicsCamera = nullptr;
}

void PhysicsTestMode::CreateScene()
{
    std::vector<Pointer<Object>> objects;
    // Leaves mspScene null, so Update returns early on every frame.
    if (!DeveloperModeScene::LoadObjects(kMode, kSceneFile, objects))
        return;
    // The scene root must be the file's first object.
    Pointer<Node> scene = DynamicCast<Node>(objects.front().Get());
    if (!scene) {
        LogError("%s: %s.wmof does not begin with a Node", kMode, kSceneFile);
        return;
    }
    // Without the track the scene is dropped too, because CreateTrackCollision needs the track.
    if (!DeveloperModeScene::Find<SlicedMesh>(kMode, scene, kSceneFile, "trackShape"))
        return;

    // The finish curve: the last object of the file of that name, when it is a curve.
    bool named = false;
    // Later objects with the name overwrite earlier ones; named only changes the log text when no
    // curve is found.
    for (const Pointer<Object>& object : objects) {
        if (object && object->GetName() == kFinishCurve) {
            named = true;
            mspFinishCurve = DynamicCast<SegmentedCurve>(object.Get());
        }
    }
    if (!mspFinishCurve)
        LogError("%s: %s.wmof has no %s %s%s", kMode, kSceneFile, SegmentedCurve::TYPE.GetName(), kFinishCurve,
                 named ? " (an object of another type has the name)" : "");

    // Created before mspScene is set, so the debug camera exists whenever Update and Draw see a
    // scene.
    mpDebugCamera = std::make_unique<DebugCamera>(1.0f, 400.0f);
    scene->AttachChild(mpDebugCamera->GetCamera());

    if (Pointer<Node> skierTemplate = DeveloperModeScene::LoadFirst<Node>(kMode, kSkierFile)) {
        // A male race avatar with dress index 0 and no dress name, wearing the "tolvik" shirt and
        // helmet.
        mspSkierNode = CreateAvatarNode(skierTemplate, AVATAR_MALE, AVATAR_RACE, 0, 0, String(), String(), "tolvik",
                                        "tolvik");
    }
    if (mspSkierNode) {
        // The "bkn_c" bone carries the mixer for the animations and gates the physics below.
        mspSkeleton = DeveloperModeScene::Find<Bone>(kMode, mspSkierNode, kSkierFile, "bkn_c");
        if (mspSkeleton)
            RegisterAnimations();
        scene->AttachChild(mspSkierNode);
    }

    Pointer<Light> light = new Light(Light::LT_DIRECTIONAL);
    Vector3 direction(0.0f, -1.0f, 1.0f);
    direction.Normalize();
    light->SetDirection(direction);
    light->SetLocation(Vector3(100.0f, 100.0f, 100.0f));
    light->Diffuse = ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f);
    scene->SetLight(light);

    DeveloperModeScene::FinishScene(scene);
    // Stored before CreateTrackCollision, which finds the track through mspScene.
    mspScene = scene;
    // Without a skeleton there is no physics, so mpController stays null and the keys do nothing.
    if (mspSkeleton)
        CreateTrackCollision();
}

void PhysicsTestMode::RegisterAnimations()
{
    Mixer* mixer = mspSkeleton ? mspSkeleton->GetMixer() : nullptr;
    char name[32];
    int count = mixer ? mixer->GetNumAnimations() : 0;
    // The grid group is taken to start at index 0, whatever count the mixer began with.
    mGridBase = 0;
    // l is the outer loop although h comes first in the name, so the order runs h1l1s1z1k1,
    // h1l1s1z1k2, h1l1s2z1k1, and so on through h3, and only then l2; that makes 36 names.
    for (unsigned l = 1; l <= 3; ++l) {
        for (unsigned h = 1; h <= 3; ++h) {
            for (unsigned s = 1; s <= 2; ++s) {
                for (unsigned k = 1; k <= 2; ++k) {
                    std::snprintf(name, sizeof(name), "h%ul%us%uz%uk%u", h, l, s, 1u, k);
                    count = LoadSkierAnimation(mixer, name);
                }
            }
        }
    }
    // With an empty mixer and every file loaded, the bases come out as jump 36, finish 45 and
    // start 51, with a last index of 53.
    mJumpBase = count;
    for (unsigned j = 1; j <= 3; ++j) {
        for (unsigned l = 1; l <= 3; ++l) {
            std::snprintf(name, sizeof(name), "j%ul%u", j, l);
            count = LoadSkierAnimation(mixer, name);
        }
    }
    mFinishBase = count;
    for (unsigned f = 1; f <= 6; ++f) {
        std::snprintf(name, sizeof(name), "ziel_c_0%u", f);
        count = LoadSkierAnimation(mixer, name);
    }
    mStartBase = count;
    for (unsigned s = 1; s <= 3; ++s) {
        std::snprintf(name, sizeof(name), "start_c_0%u", s);
        count = LoadSkierAnimation(mixer, name);
    }
    // This is -1 when there is no mixer.
    mLastAnimationIndex = count - 1;
}

Pointer<Node> PhysicsTestMode::CreateAvatarNode(Node* templateNode, int /*kind*/, int /*use*/, int dressIndex,
                                                int /*equipmentIndex*/, const String& dressName,
                                                const String& /*equipmentName*/, const String& shirtName,
                                                const String& helmetName)
{
    if (!templateNode) {
        LogError(AvatarLog(), "Game::CreateAvatarNode() no avatar node present");
        return nullptr;
    }
    LogDebug(AvatarLog(), "copying skier node");
    // The copy itself becomes the avatar; the removals below act only on the copy.
    Pointer<Object> copied = templateNode->Copy();
    Pointer<Node> avatar = DynamicCast<Node>(copied.Get());
    if (!avatar) {
        LogError(AvatarLog(), "could not copy the skier template");
        return nullptr;
    }
    avatar->SetName("male");
    // The returned references are dropped, so the avatar no longer holds the removed parts.
    TakeOut(FindBelow<Spatial>(avatar, "skier_female"));
    TakeOut(FindBelow<Spatial>(avatar, "skier_menu"));
    // The shadow is removed only when it hangs directly below "skier_game".
    if (auto* shadow = FindBelow<Spatial>(avatar, "shadow")) {
        if (auto* game = FindBelow<Node>(avatar, "skier_game"))
            game->DetachChild(shadow);
    }

    // The dress's layers as ".dds" files beside its own first texture.
    String directory;
    bool haveDirectory = false;
    auto* dress = FindBelow<Spatial>(avatar, "male_dressShape");
    // At least three texture slots are required, because slots 0 to 2 are replaced. For example,
    // dress index 0 with an empty dress name loads "dress_colorblend0.dds" and
    // "dress_detail0.dds"; a dress name "x" loads "dress_detail_x.dds" instead.
    if (Effect* effect = dress ? dress->GetEffect() : nullptr; effect && effect->GetTextureQuantity() > 2) {
        directory = AvatarTextureDirectory(dress);
        haveDirectory = true;
        const String index = ToString(dressIndex);
        effect->SetTexture(0, DressTexture(directory + "dress_colorblend" + index + ".dds", kApplyBlend));
        const String detail = dressName.IsEmpty() ? "dress_detail" + index : "dress_detail_" + dressName;
        effect->SetTexture(1, DressTexture(directory + detail + ".dds", kApplyDecal));
        effect->SetTexture(2, DressTexture(directory + "shirt_" + shirtName + ".dds", kApplyDecal));
    }
    auto* helmet = FindBelow<Spatial>(avatar, "male_helmetShape");
    if (Effect* effect = helmet ? helmet->GetEffect() : nullptr; effect && effect->GetTextureQuantity() >= 1) {
        // Uses the dress's directory when one was found, and otherwise the helmet's own directory.
        const String file = (haveDirectory ? directory : AvatarTextureDirectory(helmet)) + "helmet_" + helmetName + ".dds";
        Pointer<Texture> texture = new Texture(new FileImageDefinition(file));
        texture->SetName(file);
        effect->SetTexture(0, texture);
    }

    // The original ski goes below "frs_r" as "ski1" and its copy below "frs_l" as "ski2"; the
    // poles follow the same pattern.
    HangPair(*avatar, "game_ski", "ski1", "ski2", FindBelow<Node>(avatar, "frs_r"), FindBelow<Node>(avatar, "frs_l"));
    HangPair(*avatar, "game_pole", "pole1", "pole2", FindBelow<Node>(avatar, "ctrl_stk_r"),
             FindBelow<Node>(avatar, "ctrl_stk_l"));

    std::vector<Pointer<Spatial>> children;
    while (avatar->GetQuantity() > 0)
        children.push_back(avatar->DetachChildAt(0));
    for (const Pointer<Spatial>& child : children)
        avatar->AttachChild(child);

    LogDebug(AvatarLog(), "...copied");
    // Without a renderer the avatar is returned unbound.
    if (SceneRenderer* renderer = Renderer()) {
        renderer->Bind(avatar);
        renderer->GetTextureManager().Update();
    }
    return avatar;
}

void PhysicsTestMode::CreateTrackCollision()
{
    // 1. Whatever an earlier call made goes first.
    DestroyPhysics();
    auto* track = mspScene ? FindBelow<SlicedMesh>(mspScene, "trackShape") : nullptr;
    // Without a track or a skier the physics stays torn down and mpController stays null.
    if (!track || !mspSkierNode)
        return;

    // 2.-3. The world and the track's height map, from every triangle of the track (the view reads
    // the mesh's world transformation).
    mpWorld = std::make_unique<SystemP2>(kStep);
    SystemP2& world = *mpWorld;
    // The geometric state is brought up to the current time first, so the world transformations
    // the view reads are current.
    mspScene->UpdateGS(mTime, true);
    auto heightMap = std::make_unique<HeightMapTriMeshP2>();
    // Forced visible only around the add; afterwards it is set to false whatever it was before.
    track->SetCompletelyVisible(true);
    heightMap->AddTriMesh(MakeTriMeshViewP2(*track));
    track->SetCompletelyVisible(false);
    // This raw pointer stays valid after the move into the collision set below, until
    // DestroyPhysics releases the set.
    mpTrackHeightMap = heightMap.get();
    world.mHeightMaps.push_back(mpTrackHeightMap);

    // The skier's body: the rag doll, the main body, the balance manipulator, the controller with
    // this mode's animation bases and the colliders, in this world and collision set. The rag doll
    // and the controller are linked and added below.
    SkierBodyInputs inputs;
    inputs.world = &world;
    inputs.collisionSet = &mCollisionSet;
    inputs.skierNode = mspSkierNode;
    inputs.bodyModelNode = mspSkierNode;
    inputs.terrain = mpTrackHeightMap;
    inputs.gridBase = mGridBase;
    inputs.jumpBase = mJumpBase;
    inputs.finishBase = mFinishBase;
    inputs.startBase = mStartBase;
    SkierBodyModel model;
    std::unique_ptr<RagDollP2> ragDoll;
    std::unique_ptr<SkierPhysics> controller;
    // If the build fails, controller and ragDoll stay empty and the main body and balance pointers
    // stay null.
    if (model.Build(inputs)) {
        ragDoll = model.ReleaseRagDoll();
        controller = model.ReleaseController();
        mpMainBody = model.GetMainBody();
        mpBalance = model.GetBalance();
    }

    // 4. The rag doll's joints join the world; the controller acts before the rag doll.
    if (controller && ragDoll) {
        ragDoll->LinkBones();
        mpBalance->mBothBodies = false;
        mpController = controller.get();
        mpRagDoll = ragDoll.get();
        // release() hands ownership to the world; the raw pointers kept above live as long as the
        // world does.
        world.AddManipulator(controller.release());
        world.AddManipulator(ragDoll.release());
    }
    // 5.-7.
    world.AddInterface(this);
    mpDebugDraw = std::make_unique<PhysicsDebugDraw>(world, mspScene);
    mpDebugDraw->mDrawFixed = true;
    mpDebugDraw->mDrawAsleep = true;
    mCollisionSet.AddHeightMap(std::move(heightMap));

    // 8. The follow camera behind the main body.
    mspPhysicsCamera = new PerspectiveCamera;
    mspScene->AttachChild(mspPhysicsCamera);
    // Without a main body there is no follow camera, and camera mode 1 draws through a camera that
    // nothing moves.
    if (mpMainBody)
        mpFollowCamera = GameCameraP2::Create(mspPhysicsCamera, world, mpMainBody, 0.75f, 1.0f, 1000.0f);

    // 9.
    mCollisionSet.Build();
    world.AddBodies();
    // A failed body model leaves a world with no skier to place.
    if (!mpController)
        return;

    // 10. The skier at (0, 0, -4) facing down the slope, at rest.
    const Matrix3 turn = Matrix3::RotationY(Math::PI);
    const Vector3 place(0.0f, 0.0f, -4.0f);
    // The rag doll and the main body get the same pose, so they start together and at rest.
    mpRagDoll->SetPose(place, turn);
    mpMainBody->mPosition = place;
    mpMainBody->mOrientation = turn;
    mpMainBody->mMomentum = Vector3::Zero();
    mpMainBody->mAngularMomentum = Vector3::Zero();

    // 11. Limp joints; gravity on the main body only.
    mpRagDoll->SetJointsRigid(false);
    mpBalance->mRigid = false;
    mpMainBody->mNoGravity = false;
    // Only the main body falls; the bones hang without gravity.
    for (RagDollBoneP2* bone : mpRagDoll->GetBones())
        bone->mpBody->mNoGravity = true;
}

void PhysicsTestMode::Update(double dt)
{
    Mode::Update(dt);
    // The flag is set before building, so a failed build is not retried on every frame.
    if (!mSceneBuilt) {
        mSceneBuilt = true;
        CreateScene();
    }
    if (!mspScene)
        return;
    // Safe to dereference here, because mpDebugCamera is created before mspScene is set.
    mpDebugCamera->Update(static_cast<float>(dt));
    if (!mPaused) {
        // A frame time that is not a positive number (a clock that went back) advances nothing.
        const double advance = dt * mTimeScale;
        if (advance > 0.0)
            mTime += std::min(advance, kMaxFrameTime);
    }
    // The clock keeps running while the skier is idle, but the world does not step until the skier
    // leaves that state.
    if (mpController && mpController->GetState() != SKIER_IDLE) {
        const unsigned steps = mpWorld->GetStepsDue(mTime);
        for (unsigned i = 0; i < steps; ++i)
            mpWorld->Step(false);
    }
    if (mpDebugDraw) {
        // The debug drawing centres on the debug camera's position.
        mpDebugDraw->mFocus = mpDebugCamera->GetPosition();
        mpDebugDraw->Rebuild();
    }
    if (mpFollowCamera)
        mpFollowCamera->Update(mTime, mpWorld->mDt);
    DeveloperModeScene::UpdateScene(mspScene, mTime);
}

void PhysicsTestMode::Draw()
{
    // In mode 1 the camera may be null when no physics was built.
    Camera* camera = mCameraMode == 0 ? (mpDebugCamera ? mpDebugCamera->GetCamera() : nullptr)
                                      : static_cast<Camera*>(mspPhysicsCamera);
    DeveloperModeScene::Draw(mspScene, camera);
}

bool PhysicsTestMode::HandleEvent(const Event& event)
{
    // The base handler runs first; its result is returned for events this mode does not use.
    const bool used = Mode::HandleEvent(event);
    // Without the skier (no file, skeleton or body) the keys do nothing.
    if (!event.IsDerived(KeyEvent::TYPE) || !mpController)
        return used;
    const auto& key = static_cast<const KeyEvent&>(event);
    const bool down = key.IsDown();
    // Matches the turn given to the skier in CreateTrackCollision.
    const Matrix3 turn = Matrix3::RotationY(Math::PI);
    switch (key.GetKeyCode()) {
    case KEY_LEFT: mpController->SetInput(INPUT_LEFT, down); break;
    case KEY_RIGHT: mpController->SetInput(INPUT_RIGHT, down); break;
    case KEY_BRAKE: mpController->SetInput(INPUT_BRAKE, down); break;
    case KEY_ACCELERATE:
        // Runs on the first accelerate event, press or release, and moves the skier to
        // kStartPosition with zero velocity.
        if (!mStarted) {
            // The steps due count from now.
            mStarted = true;
            mpWorld->mStartTime = mTime;
            mpWorld->mStepCount = 0;
            mpController->SetPose(kStartPosition, turn, Vector3::Zero());
            mpController->ResetStart();
        }
        mpController->SetInput(INPUT_ACCELERATE, down);
        break;
    default:
        // The remaining keys act on press only; releases pass through with the base's result.
        if (!down)
            return used;
        switch (key.GetKeyCode()) {
        case KEY_FINISH:
            if (mspFinishCurve)
                mpController->SetFinished(mspFinishCurve);
            else if (!mFinishCurveMissingLogged)
                LogError("%s: no %s to finish along; the finish key does nothing", kMode, kFinishCurve);
            mFinishCurveMissingLogged = true;
            break;
        case KEY_PLACE: {
            // The skier is placed kPlaceDistance along column 2 of the debug camera's turned
            // frame.
            const Matrix3 frame = turn * mpDebugCamera->GetRotation();
            mpController->SetPose(mpDebugCamera->GetPosition() + frame.GetColumn(2) * kPlaceDistance, frame,
                                  Vector3::Zero());
            break;
        }
        case KEY_PAUSE: mPaused = !mPaused; break;
        // Each press halves or doubles the scale, for example 1, 0.5, 0.25 or 1, 2, 4.
        case KEY_SLOWER: mTimeScale *= 0.5; break;
        case KEY_FASTER: mTimeScale *= 2.0; break;
        // Toggles between 0 and 1.
        case KEY_CAMERA: mCameraMode = 1 - mCameraMode; break;
        default: return used;
        }
    }
    // Every key handled here marks the event as used.
    return true;
}
