#include "tools/content/SkierModel.h"

#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Camera.h"
#include "tools/content/ContentWriter.h"
#include "tools/content/MeshBuilder.h"
#include "tools/content/SkierSkeleton.h"
#include "tools/content/SkierSkin.h"

#include <cstdio>
#include <string>

using namespace Du3;

namespace SkierModel {

namespace {

using SkierSkeleton::PoseParams;

// The dress's texture atlas: the torso on the left of the top half, the arms on its right, the
// legs below.
constexpr Vector2 kTorso0{0.0f, 0.0f}, kTorso1{0.5f, 0.5f};
constexpr Vector2 kArms0{0.5f, 0.0f}, kArms1{1.0f, 0.5f};
constexpr Vector2 kLegs0{0.0f, 0.5f}, kLegs1{1.0f, 1.0f};
// A spot of plain suit on the thighs (no stripe, band or piping of any style): the knees' balls.
constexpr Vector2 kKnee{0.3f, 0.7f};

Vector3 Joint(const std::vector<Vector3>& joints, const char* name)
{
    return joints[size_t(SkierSkeleton::FindBone(name))];
}

Texture* SkierTexture(const char* name, const char* file, const char* alpha = "", int apply = 2)
{
    return FileTexture(name, (std::string("textures\\skier\\") + file).c_str(),
                       *alpha ? (std::string("textures\\skier\\") + alpha).c_str() : "", apply);
}

Pointer<TriMesh> Shape(const char* name, const MeshData& data, std::vector<Texture*> textures, const ColorRGBA& colour,
                       float specular = 0.3f, Effect* effect = nullptr)
{
    auto* uv = new Vector2Array(data.uvs);
    uv->SetName("base");
    return MakeMesh(name, data, TextureEffect(textures, uv, effect), Material(colour, 0.6f, specular, 30));
}

// A body part the skeleton deforms: its textures on the skinning effect of its weights.
Pointer<TriMesh> SkinnedShape(const char* name, const MeshData& data, const SkierSkin& skin,
                              const std::vector<Bone*>& skeleton, std::vector<Texture*> textures,
                              const ColorRGBA& colour, float specular = 0.3f)
{
    return Shape(name, data, std::move(textures), colour, specular, skin.MakeEffect(skeleton));
}

// One gender's body at the rest pose, skinned to the skeleton (at the rest pose, its world
// transformations current): the dress over torso, arms and legs, blended across the joints; the
// head with its face, helmet and goggles and the gloves, each following its bone.
Pointer<Node> Body(const char* gender, bool female, const std::vector<Bone*>& skeleton)
{
    const std::vector<Vector3> j = SkierSkeleton::JointPositions(SkierSkeleton::MakePose(SkierSkeleton::RestParams()));
    const std::string g = gender;
    Pointer<Node> body = new Node;
    body->SetName(("skier_" + g).c_str());

    const float shoulders = female ? 0.165f : 0.19f, hips = female ? 0.17f : 0.155f;
    MeshData dress;
    SkierSkin dressSkin;
    // Torso along the spine, from the pelvis to the shoulders, bending with the spine's bones.
    const Vector3 pelvis = Joint(j, "bkn_c"), neck = Joint(j, "slt_c");
    const Matrix3 spine = FrameAlongY(neck - pelvis);
    dress.AddEllipsoid(pelvis + (neck - pelvis) * 0.55f, spine, Vector3(shoulders, (neck - pelvis).Length() * 0.62f, 0.12f),
                       10, 16, kTorso0, kTorso1);
    dress.AddEllipsoid(pelvis, spine, Vector3(hips, 0.13f, 0.12f), 8, 14, kTorso0, kTorso1);
    dressSkin.Chain(dress, nullptr, {{"bkn_c"}, {"rkn_c", 0.07f}, {"brs_c", 0.07f}, {"slt_c", 0.05f}});
    for (const char* side : {"_r", "_l"}) {
        const std::string s = side;
        auto joint = [&](const char* base) { return Joint(j, (std::string(base) + s).c_str()); };
        auto bone = [&](const char* base) { return std::string(base) + s; };
        const std::string hip = bone("hft"), knee = bone("kni"), foot = bone("frs");
        // The hip blends from the pelvis a little inside it; the knee evenly; the shin stays the
        // shin's down into the boot.
        const std::initializer_list<SkierSkin::Link> leg = {{hip.c_str(), 0.05f, -0.03f}, {knee.c_str(), 0.05f}, {foot.c_str(), 0.04f}};
        // Thigh and shin in one limb, the knee's ball over the bend.
        dress.AddLimb({joint("hft"), joint("kni"), joint("frs") + Vector3(0, 0.1f, 0)}, {female ? 0.08f : 0.085f, 0.06f, 0.05f},
                      10, 5, {{kLegs0, Vector2(0.5f, 1.0f)}, {Vector2(0.5f, 0.5f), kLegs1}});
        dress.AddEllipsoid(joint("kni"), Matrix3(), Vector3(0.056f, 0.056f, 0.056f), 5, 8, kKnee, kKnee);
        dressSkin.Chain(dress, "bkn_c", leg);
        // The arm turns at the shoulder as a whole (the shoulder's ball stays round however far
        // the arm is raised), bends at the elbow.
        const std::string shoulder = bone("slt_2"), elbow = bone("elb_2"), hand = bone("hnd");
        const std::initializer_list<SkierSkin::Link> arm = {{shoulder.c_str()}, {elbow.c_str(), 0.045f}, {hand.c_str(), 0.03f}};
        dress.AddLimb({joint("slt_2"), joint("elb_2"), joint("hnd") - (joint("hnd") - joint("elb_2")).Normalized() * 0.04f},
                      {0.05f, 0.045f, 0.04f}, 8, 4, {{kArms0, Vector2(0.75f, 0.5f)}, {Vector2(0.75f, 0.0f), kArms1}});
        dress.AddEllipsoid(joint("slt_2"), Matrix3(), Vector3(0.058f, 0.058f, 0.058f), 5, 8, kArms0, {0.75f, 0.5f});
        dress.AddEllipsoid(joint("elb_2"), Matrix3(), Vector3(0.042f, 0.042f, 0.042f), 5, 8, kArms0, {0.75f, 0.5f});
        dressSkin.Chain(dress, nullptr, arm);
    }
    dress.AddTube(neck - Vector3(0, 0.03f, 0), Joint(j, "hls_1_c") + Vector3(0, 0.06f, 0), 0.05f, 0.045f, 8, kTorso0,
                  {0.5f, 0.1f}, 4);
    dressSkin.Chain(dress, nullptr, {{"slt_c"}, {"hls_1_c", 0.05f}});
    body->AttachChild(SkinnedShape((g + "_dressShape").c_str(), dress, dressSkin, skeleton,
                                   {SkierTexture("dress_colorblend", "dress_colorblend0.jpg", "", 3),
                                    SkierTexture("dress_detail", "dress_detail0_color.jpg", "dress_detail0_alpha.png", 1),
                                    SkierTexture("shirt", "shirt_tolvik_color.jpg", "shirt_alpha.png", 1)},
                                   ColorRGBA(0.85f, 0.15f, 0.12f, 1)));
    body->GetChild(0)->GetEffect()->GetTexture(0)->BlendColor = ColorRGBA(0.1f, 0.2f, 0.7f, 1);

    // The head: the face below the helmet, looking forward. The face's material is on its node,
    // where the avatar's fading sets it.
    const Vector3 head = Joint(j, "kfr_c");
    auto onHead = [&](const MeshData& mesh) {
        SkierSkin skin;
        skin.Rigid(mesh, "kfr_c");
        return skin;
    };
    Pointer<Node> face = new Node;
    face->SetName((g + "_face").c_str());
    MeshData faceData;
    faceData.AddEllipsoid(head + Vector3(0, -0.015f, 0.01f), Matrix3(), Vector3(0.095f, 0.12f, 0.105f), 10, 16);
    Pointer<TriMesh> faceShape = SkinnedShape((g + "_faceShape").c_str(), faceData, onHead(faceData), skeleton,
                                              {SkierTexture("face", female ? "face_female.jpg" : "face_male.jpg")},
                                              ColorRGBA(1, 1, 1, 1), 0.1f);
    face->SetGlobalState(faceShape->GetGlobalState(GlobalState::MATERIAL));
    faceShape->RemoveGlobalState(GlobalState::MATERIAL);
    face->AttachChild(faceShape);
    body->AttachChild(face);

    MeshData helmet;
    helmet.AddEllipsoid(head + Vector3(0, 0.025f, -0.005f), Matrix3(), Vector3(0.118f, 0.115f, 0.128f), 10, 18);
    // Only the upper part of the sphere is the helmet: drop the rings below the brow.
    {
        MeshData cut;
        for (size_t t = 0; t < helmet.indices.size(); t += 3) {
            const Vector3& a = helmet.vertices[size_t(helmet.indices[t])];
            if (a.y > head.y - 0.01f) {
                cut.indices.insert(cut.indices.end(), {helmet.indices[t], helmet.indices[t + 1], helmet.indices[t + 2]});
            }
        }
        helmet.indices = cut.indices;
    }
    if (female) {
        // A ponytail below the helmet's back.
        helmet.AddEllipsoid(head + Vector3(0, -0.09f, -0.12f), Matrix3::RotationX(0.5f), Vector3(0.035f, 0.09f, 0.035f), 6, 8);
    }
    body->AttachChild(SkinnedShape((g + "_helmetShape").c_str(), helmet, onHead(helmet), skeleton,
                                   {SkierTexture("helmet", "helmet_tolvik.dds")}, ColorRGBA(1, 1, 1, 1), 0.6f));

    MeshData frame;
    frame.AddBox(head + Vector3(0, 0.015f, 0.085f), Matrix3(), Vector3(0.09f, 0.032f, 0.025f));
    body->AttachChild(SkinnedShape((g + "_glassframeShape").c_str(), frame, onHead(frame), skeleton,
                                   {SkierTexture("glassframe", "glassframe.png")}, ColorRGBA(0.15f, 0.15f, 0.17f, 1)));
    MeshData glass;
    const Vector3 g0 = head + Vector3(0, 0.015f, 0.112f);
    glass.AddQuad(g0 + Vector3(0.075f, -0.022f, 0), g0 + Vector3(-0.075f, -0.022f, 0), g0 + Vector3(-0.075f, 0.022f, 0),
                  g0 + Vector3(0.075f, 0.022f, 0), {0, 1}, {1, 1}, {1, 0}, {0, 0});
    // The skier's front is +z; a quad seen from +z is counter-clockwise from -x to +x.
    glass.ReverseWinding();
    body->AttachChild(SkinnedShape((g + "_glassShape").c_str(), glass, onHead(glass), skeleton,
                                   {SkierTexture("glass", "glass.png")}, ColorRGBA(0.95f, 0.6f, 0.1f, 1), 0.9f));

    MeshData gloves;
    SkierSkin glovesSkin;
    for (const char* hand : {"hnd_r", "hnd_l"}) {
        gloves.AddEllipsoid(Joint(j, hand), Matrix3(), Vector3(0.045f, 0.05f, 0.06f), 6, 10);
        glovesSkin.Rigid(gloves, hand);
    }
    body->AttachChild(SkinnedShape((g + "_glovesShape").c_str(), gloves, glovesSkin, skeleton,
                                   {SkierTexture("gloves", "gloves.png")}, ColorRGBA(0.1f, 0.1f, 0.1f, 1)));
    return body;
}

// The boots, shared by both bodies, each following its foot.
Pointer<Node> Both(const std::vector<Bone*>& skeleton)
{
    const std::vector<Vector3> j = SkierSkeleton::JointPositions(SkierSkeleton::MakePose(SkierSkeleton::RestParams()));
    Pointer<Node> both = new Node;
    both->SetName("skier_both");
    MeshData shoes;
    SkierSkin skin;
    for (const char* foot : {"frs_r", "frs_l"}) {
        const Vector3 f = Joint(j, foot);
        shoes.AddBox(f + Vector3(0, -0.07f, 0.03f), Matrix3(), Vector3(0.055f, 0.08f, 0.15f));
        shoes.AddBox(f + Vector3(0, 0.07f, -0.01f), Matrix3::RotationX(-0.2f), Vector3(0.06f, 0.09f, 0.08f));
        skin.Rigid(shoes, foot);
    }
    both->AttachChild(SkinnedShape("shoesShape", shoes, skin, skeleton, {SkierTexture("shoes", "shoes.png")},
                                   ColorRGBA(0.9f, 0.9f, 0.92f, 1), 0.6f));
    return both;
}

// A ski along z in its node's space, its running surface at y = -0.02, its tip curving up.
MeshData Ski()
{
    MeshData ski;
    const int pieces = 12;
    const float half = 0.045f;
    for (int i = 0; i < pieces; ++i) {
        auto at = [&](int k) {
            const float t = float(k) / float(pieces);
            const float z = -kSkiHalfLength + 2.0f * kSkiHalfLength * t;
            const float rise = t > 0.85f ? 0.6f * (t - 0.85f) * (t - 0.85f) * 10.0f : 0.0f;
            return Vector3(0, rise - 0.02f, z);
        };
        const Vector3 a = at(i), b = at(i + 1);
        const float v0 = 1.0f - float(i) / float(pieces), v1 = 1.0f - float(i + 1) / float(pieces);
        // Top, bottom and both edges.
        ski.AddQuad(a + Vector3(half, 0.02f, 0), b + Vector3(half, 0.02f, 0), b + Vector3(-half, 0.02f, 0),
                    a + Vector3(-half, 0.02f, 0), {1, v0}, {1, v1}, {0, v1}, {0, v0});
        ski.AddQuad(a + Vector3(-half, 0, 0), b + Vector3(-half, 0, 0), b + Vector3(half, 0, 0), a + Vector3(half, 0, 0),
                    {0, v0}, {0, v1}, {1, v1}, {1, v0});
        ski.AddQuad(a + Vector3(half, 0, 0), b + Vector3(half, 0, 0), b + Vector3(half, 0.02f, 0),
                    a + Vector3(half, 0.02f, 0), {1, v0}, {1, v1}, {1, v1}, {1, v0});
        ski.AddQuad(a + Vector3(-half, 0.02f, 0), b + Vector3(-half, 0.02f, 0), b + Vector3(-half, 0, 0),
                    a + Vector3(-half, 0, 0), {0, v0}, {0, v1}, {0, v1}, {0, v0});
    }
    return ski;
}

// A pole from its node's origin (the grip) along -z, narrower across x than across y, with a
// basket near the tip.
MeshData Pole(float length)
{
    MeshData pole;
    MeshData shaft;
    shaft.AddTube(Vector3(0, 0, 0), Vector3(0, 0, -length), 0.013f, 0.009f, 8, {0, 0}, {1, 1});
    shaft.AddTube(Vector3(0, 0, 0.02f), Vector3(0, 0, -0.14f), 0.02f, 0.017f, 8, {0, 0}, {1, 0.1f});
    MeshData basket;
    basket.AddTube(Vector3(0, 0, -length + 0.11f), Vector3(0, 0, -length + 0.09f), 0.045f, 0.045f, 12, {0, 0.9f}, {1, 1});
    shaft.Append(basket);
    // Squeeze across x: the fitted box's axes follow x, y and the length, in that order.
    for (Vector3& v : shaft.vertices) {
        v.x *= 0.7f;
    }
    pole.Append(shaft);
    return pole;
}

// The pole's carriage below a hand: its -z pointing down and back.
Matrix3 PoleCarriage()
{
    return Matrix3::RotationX(-(90.0f - 40.0f) * Math::DEG_TO_RAD);
}

Pointer<Node> Game()
{
    Pointer<Node> game = new Node;
    game->SetName("skier_game");
    Pointer<Node> ski = new Node;
    ski->SetName("game_ski");
    ski->SetLocalTranslate(Vector3(0, -kSkiDrop, 0));
    ski->AttachChild(Shape("game_skiShape", Ski(), {SkierTexture("equip", "equip0_color.jpg", "equip0_alpha.png", 1)},
                           ColorRGBA(0.2f, 0.4f, 0.9f, 1), 0.7f));
    game->AttachChild(ski);
    Pointer<Node> pole = new Node;
    pole->SetName("game_pole");
    pole->SetLocalRotate(PoleCarriage());
    pole->AttachChild(Shape("game_poleShape", Pole(kPoleLength), {SkierTexture("equip", "equip0_color.jpg", "equip0_alpha.png", 1)},
                            ColorRGBA(0.2f, 0.4f, 0.9f, 1), 0.7f));
    game->AttachChild(pole);
    // A soft dark patch under the skier.
    MeshData patch;
    patch.AddQuad(Vector3(0.45f, -0.095f, -1.1f), Vector3(-0.45f, -0.095f, -1.1f), Vector3(-0.45f, -0.095f, 1.1f),
                  Vector3(0.45f, -0.095f, 1.1f), {1, 1}, {0, 1}, {0, 0}, {1, 0});
    patch.ReverseWinding();
    Pointer<TriMesh> shadow = Shape("shadow", patch, {FileTexture("shadow_spot", "textures\\alphaspot.png")},
                                    ColorRGBA(0.2f, 0.22f, 0.3f, 0.5f));
    auto* alpha = new AlphaState;
    alpha->BlendEnabled = true;
    shadow->SetGlobalState(alpha);
    game->AttachChild(shadow);
    return game;
}

Pointer<Node> Menu()
{
    Pointer<Node> menu = new Node;
    menu->SetName("skier_menu");
    // The skis alone: a pair standing upright, tips up, gripped 1.2 above their tails (the hand's
    // height above the snow).
    Pointer<Node> skis = new Node;
    skis->SetName("menu_ski");
    skis->SetLocalTranslate(Vector3(0, 1.1f, 0));
    MeshData pair;
    for (float x : {-0.06f, 0.06f}) {
        // Tips up, tops facing the viewer in front of the skier.
        pair.Append(Ski(), Matrix3::RotationY(Math::PI) * Matrix3::RotationX(-Math::HALF_PI), Vector3(x, -0.2f, 0.02f));
    }
    skis->AttachChild(Shape("menu_skiShape", pair, {SkierTexture("equip", "equip0_color.jpg", "equip0_alpha.png", 1)},
                            ColorRGBA(0.2f, 0.4f, 0.9f, 1), 0.7f));
    menu->AttachChild(skis);
    // The pole alone, upright, held at its grip.
    menu->AttachChild(Shape("menu_poleShape", [] {
        MeshData pole;
        pole.Append(Pole(1.0f), Matrix3::RotationX(-Math::HALF_PI), Vector3(0, 0.1f, 0));
        return pole;
    }(), {SkierTexture("equip", "equip0_color.jpg", "equip0_alpha.png", 1)}, ColorRGBA(0.2f, 0.4f, 0.9f, 1), 0.7f));
    return menu;
}

Pointer<Camera> LookingAt(const char* name, const Vector3& eye, const Vector3& target, float halfWidth)
{
    Pointer<Camera> camera = new PerspectiveCamera;
    camera->SetName(name);
    AimCamera(*camera, eye, target);
    camera->SetFrustum(-halfWidth, halfWidth, -0.75f * halfWidth, 0.75f * halfWidth, 1.0f, 100.0f);
    return camera;
}

} // namespace

Pointer<Node> BuildTemplate()
{
    Pointer<Node> root = new Node;
    root->SetName("skier");
    // The body is skinned to the skeleton standing at its rest pose, in the root's space; the
    // skinned parts lie beside the skeleton, never below a bone they follow.
    std::vector<Bone*> skeleton;
    root->AttachChild(SkierSkeleton::BuildSkeleton(&skeleton));
    root->UpdateGS();
    root->AttachChild(Body("male", false, skeleton));
    root->AttachChild(Body("female", true, skeleton));
    root->AttachChild(Both(skeleton));
    root->AttachChild(Game());
    root->AttachChild(Menu());
    Pointer<Node> cameras = new Node;
    cameras->SetName("cameras");
    // The menu's views: the whole skier from in front and to the side, and the skis alone.
    cameras->AttachChild(LookingAt("cam_guiShape1", Vector3(1.3f, 1.25f, 4.0f), Vector3(-0.15f, 0.9f, 0.1f), 0.45f));
    cameras->AttachChild(LookingAt("cam_guiShape2", Vector3(0.7f, 1.0f, 2.9f), Vector3(0, 0.85f, 0), 0.5f));
    root->AttachChild(cameras);
    root->AttachChild(LookingAt("persp", Vector3(3.0f, 2.0f, 4.0f), Vector3(0, 0.8f, 0), 0.55f));
    root->AttachChild(LookingAt("top", Vector3(0.01f, 6.0f, 0.0f), Vector3(0, 0, 0), 0.55f));
    root->AttachChild(LookingAt("front", Vector3(0.0f, 0.9f, 6.0f), Vector3(0, 0.9f, 0), 0.55f));
    root->AttachChild(LookingAt("side", Vector3(-6.0f, 0.9f, 0.01f), Vector3(0, 0.9f, 0), 0.55f));
    // The main body's box, for modelling; never drawn.
    MeshData box;
    box.AddBox(Vector3(0, 0, 0), Matrix3(), Vector3(0.4f, 0.1f, 1.2f));
    Pointer<TriMesh> collision = MakeMesh("skier_collisionbox_mesh", box, nullptr, nullptr);
    collision->SetCulled(true);
    root->AttachChild(collision);
    root->UpdateGS(0.0);
    return root;
}

} // namespace SkierModel

namespace SkierModel {

namespace {

// The racing poses: stance h (1 tucked, 2 the rest stance, 3 upright), lean l (1 left, 2 none,
// 3 right), grip s (2: skis on their edges, knees in), turn k (2: the upper body turned against
// the lean, hands lower and wider).
PoseParams Grid(int h, int l, int s, int k)
{
    PoseParams p;
    const float heights[3] = {0.7f, 0.9f, 0.99f};
    const float pitches[3] = {62.0f, 36.0f, 18.0f};
    const float forwards[3] = {-0.14f, -0.06f, -0.02f};
    const Vector3 hands[3] = {{-0.17f, -0.44f, 0.3f}, {-0.28f, -0.34f, 0.42f}, {-0.33f, -0.42f, 0.3f}};
    p.pelvisHeight = heights[h - 1];
    p.torsoPitch = pitches[h - 1];
    p.pelvisForward = forwards[h - 1];
    p.rightHand = hands[h - 1];
    const float leans[3] = {-16.0f, 0.0f, 16.0f};
    p.lean = leans[l - 1];
    const float side = l == 1 ? -1.0f : (l == 3 ? 1.0f : 0.0f);
    if (s == 2) {
        p.edge = 14.0f * side;
        p.kneesIn = 0.35f;
        p.pelvisHeight -= 0.03f;
    }
    if (k == 2) {
        p.twist = -12.0f * side;
        p.torsoPitch += 5.0f;
        p.rightHand += Vector3(-0.06f, -0.05f, 0.0f);
        p.headTurn = 8.0f * side;
    }
    p.leftHand = Vector3(-p.rightHand.x, p.rightHand.y, p.rightHand.z);
    return p;
}

// In the air: knees deeper, arms out and forward for balance.
PoseParams Jump(int h, int l)
{
    PoseParams p = Grid(h, l, 1, 1);
    p.pelvisHeight -= 0.08f;
    p.torsoPitch += 6.0f;
    p.rightHand = Vector3(-0.42f, -0.12f, 0.36f);
    p.leftHand = Vector3(0.42f, -0.12f, 0.36f);
    return p;
}

PoseParams Upright()
{
    PoseParams p;
    p.pelvisHeight = 0.99f;
    p.pelvisForward = -0.02f;
    p.torsoPitch = 8.0f;
    p.rightHand = Vector3(-0.3f, -0.55f, 0.12f);
    p.leftHand = Vector3(0.3f, -0.55f, 0.12f);
    return p;
}

// Breathing: a second key a little lower, so that every track has three keys and loops.
std::vector<PoseParams> Breathing(const PoseParams& p)
{
    PoseParams low = p;
    low.pelvisHeight -= 0.012f;
    low.rightHand.y -= 0.01f;
    low.leftHand.y -= 0.01f;
    return {p, low, p};
}

struct Clip {
    std::string name;
    std::vector<float> times;
    std::vector<PoseParams> poses;
};

std::vector<Clip> Clips()
{
    std::vector<Clip> clips;
    char name[32];
    for (int l = 1; l <= 3; ++l) {
        for (int h = 1; h <= 3; ++h) {
            for (int s = 1; s <= 2; ++s) {
                for (int k = 1; k <= 2; ++k) {
                    std::snprintf(name, sizeof(name), "h%ul%us%uk%u", h, l, s, k);
                    clips.push_back({name, {0.0f, 1.0f, 2.0f}, Breathing(Grid(h, l, s, k))});
                    std::snprintf(name, sizeof(name), "h%ul%us%uz%uk%u", h, l, s, 1, k);
                    clips.push_back({name, {0.0f, 1.0f, 2.0f}, Breathing(Grid(h, l, s, k))});
                }
            }
        }
    }
    for (int j = 1; j <= 3; ++j) {
        for (int l = 1; l <= 3; ++l) {
            std::snprintf(name, sizeof(name), "j%ul%u", j, l);
            clips.push_back({name, {0.0f, 0.5f, 1.0f}, Breathing(Jump(j, l))});
        }
    }
    // The finish: from the racing stance up into a cheer of its own, held.
    for (int f = 1; f <= 6; ++f) {
        PoseParams cheer = Upright();
        switch (f) {
        case 1: cheer.rightHand = {-0.25f, 0.5f, 0.1f}; cheer.leftHand = {0.25f, 0.5f, 0.1f}; break;
        case 2: cheer.rightHand = {-0.2f, 0.55f, 0.05f}; break;
        case 3: cheer.rightHand = {-0.45f, 0.35f, 0.1f}; cheer.leftHand = {0.45f, 0.35f, 0.1f}; cheer.torsoPitch = -5.0f; break;
        case 4: cheer.headTurn = 25.0f; break;
        case 5: cheer.rightHand = {-0.24f, -0.42f, -0.05f}; cheer.leftHand = {0.24f, -0.42f, -0.05f}; break;
        default: cheer.leftHand = {0.3f, 0.45f, 0.25f}; cheer.headTurn = -15.0f; break;
        }
        PoseParams wave = cheer;
        wave.rightHand.x -= 0.06f;
        wave.leftHand.x += 0.06f;
        std::snprintf(name, sizeof(name), "ziel_c_0%u", f);
        clips.push_back({name, {0.0f, 0.8f, 1.6f, 2.4f}, {Grid(2, 2, 1, 1), cheer, wave, cheer}});
    }
    // Before the start: waiting upright and looking about (as long as the start's idle lasts),
    // settling into the start, and pushing off into the racing stance.
    PoseParams left = Upright(), right = Upright();
    left.headTurn = 30.0f;
    right.headTurn = -30.0f;
    clips.push_back({"start_c_01", {0.0f, 2.0f, 4.0f, 6.36f}, {Upright(), left, right, Upright()}});
    PoseParams ready = Grid(2, 2, 1, 1);
    ready.pelvisHeight = 0.93f;
    ready.torsoPitch = 45.0f;
    ready.rightHand = Vector3(-0.32f, -0.2f, 0.5f);
    ready.leftHand = Vector3(0.32f, -0.2f, 0.5f);
    clips.push_back({"start_c_02", {0.0f, 1.0f, 2.0f}, {Upright(), ready, ready}});
    PoseParams push = ready;
    push.torsoPitch = 60.0f;
    push.pelvisHeight = 0.85f;
    push.rightHand = Vector3(-0.3f, -0.55f, -0.15f);
    push.leftHand = Vector3(0.3f, -0.55f, -0.15f);
    clips.push_back({"start_c_03", {0.0f, 0.8f, 1.6f, 2.4f, 3.2f}, {ready, push, ready, push, Grid(2, 2, 1, 1)}});
    // The menu: the racing stance the rigid body is modelled in, the skis held upright in the
    // right hand and a pole in the left.
    PoseParams menu = Grid(2, 2, 1, 1);
    menu.holdUpright = true;
    clips.push_back({"menu", {0.0f, 2.0f, 4.0f}, Breathing(menu)});
    return clips;
}

} // namespace

bool WriteFiles(const ContentWriter& writer)
{
    Pointer<Node> skier = BuildTemplate();
    bool ok = writer.WriteStream(kSceneFile, {skier.Get()});
    for (const Clip& clip : Clips()) {
        Pointer<Animation> animation = SkierSkeleton::MakeAnimation(clip.name.c_str(), clip.times, clip.poses);
        ok = writer.WriteStream(std::string(kAnimationFolder) + clip.name + ".wmof", {animation.Get()}) && ok;
    }
    return ok;
}

} // namespace SkierModel
