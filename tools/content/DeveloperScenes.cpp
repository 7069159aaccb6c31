/*
 * Builds developer test content and writes it: a rider-on-bike model made of named bones, three
 * fall animations keyed on those bones, and a rolling snow ground with gates, a viewing camera and
 * a finish curve. The kBiker table drives both Bike and Fall, so each animation track carries the
 * same name as a bone of the model. WriteDeveloperScenes writes each object to its own stream and
 * reports false if any write fails.
 */
#include "tools/content/DeveloperScenes.h"

#include "game/physics/SegmentedCurve.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/math/Quaternion.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/MixerController.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "tools/content/ContentWriter.h"
#include "tools/content/MeshBuilder.h"

#include <string>

using namespace Du3;

namespace {

// One bone: its parent's name (nullptr for the root) and its offset from that parent, used both as
// its translation and its rest pose.
struct BikerBone {
    const char* name;
    const char* parent;
    Vector3 local;
};

// A rider on a bike, each bone carrying its own rigid part.
const BikerBone kBiker[] = {
    {"bkn_c", nullptr, {0, 1.0f, 0}},     {"rkn_c", "bkn_c", {0, 0.25f, 0.05f}}, {"kfr_c", "rkn_c", {0, 0.4f, 0.1f}},
    {"hft_r", "bkn_c", {-0.12f, 0, 0}},   {"kni_r", "hft_r", {0, -0.3f, 0.3f}},  {"hft_l", "bkn_c", {0.12f, 0, 0}},
    {"kni_l", "hft_l", {0, -0.3f, 0.3f}}, {"slt_2_r", "rkn_c", {-0.2f, 0.3f, 0.05f}}, {"slt_2_l", "rkn_c", {0.2f, 0.3f, 0.05f}},
};

Pointer<Node> Bike()
{
    Pointer<Node> root = new Node;
    root->SetName("bike");
    // The bike stands in front of the bone test's fixed camera, which hangs below the root at
    // (0, 0.2, 10) and looks along +x: its side faces the camera, the rider in the middle of the view.
    Pointer<Node> place = new Node;
    place->SetName("bike_place");
    place->SetLocalTranslate(Vector3(5.0f, -0.9f, 10.0f));
    root->AttachChild(place);
    // Holds the bones built so far; find searches them by name in order and returns nullptr when
    // none matches.
    std::vector<Bone*> bones;
    auto find = [&](const char* name) -> Bone* {
        for (Bone* bone : bones) {
            if (bone->GetName() == String(name)) {
                return bone;
            }
        }
        return nullptr;
    };
    // Each parent must come before its children in kBiker, because find only sees bones already
    // built; a missing parent gives nullptr to AttachChild.
    for (const BikerBone& def : kBiker) {
        auto* bone = new Bone;
        bone->SetName(def.name);
        bone->SetLocalTranslate(def.local);
        bone->SetPose(Matrix3(), def.local);
        bone->SetController(new MixerController);
        MeshData part;
        const std::string n = def.name;
        // The part is chosen by name: the root bone carries the body and the bike, names starting
        // "hft" or "kni" get their tapered tubes, and every other bone gets a tube reaching
        // forward.
        if (n == "bkn_c") {
            part.AddEllipsoid(Vector3(0, 0.05f, 0), Matrix3(), Vector3(0.16f, 0.12f, 0.12f), 6, 10);
            // The bike: two wheels, the frame and the bars.
            for (float z : {-0.55f, 0.55f}) {
                // Wheels of radius 0.33, 0.08 thick along x, centred 0.65 below the root bone at z
                // of minus and plus 0.55.
                part.AddTube(Vector3(-0.04f, -0.65f, z), Vector3(0.04f, -0.65f, z), 0.33f, 0.33f, 16);
            }
            part.AddBox(Vector3(0, -0.45f, 0), Matrix3(), Vector3(0.05f, 0.05f, 0.5f));
            part.AddTube(Vector3(0, -0.45f, 0.45f), Vector3(0, -0.05f, 0.5f), 0.03f, 0.03f, 6);
            part.AddBox(Vector3(0, -0.05f, 0.5f), Matrix3(), Vector3(0.3f, 0.02f, 0.02f));
        } else if (n == "rkn_c") {
            part.AddEllipsoid(Vector3(0, 0.18f, 0.05f), Matrix3(), Vector3(0.18f, 0.24f, 0.12f), 8, 12);
        } else if (n == "kfr_c") {
            part.AddEllipsoid(Vector3(0, 0.1f, 0), Matrix3(), Vector3(0.12f, 0.14f, 0.13f), 8, 12);
        } else if (n.rfind("hft", 0) == 0) {
            part.AddTube(Vector3(0, 0, 0), Vector3(0, -0.3f, 0.3f), 0.08f, 0.06f, 8);
        } else if (n.rfind("kni", 0) == 0) {
            part.AddTube(Vector3(0, 0, 0), Vector3(0, -0.45f, -0.05f), 0.06f, 0.05f, 8);
        } else {
            part.AddTube(Vector3(0, 0, 0), Vector3(0, -0.2f, 0.45f), 0.05f, 0.04f, 8);
        }
        const ColorRGBA colour = n == "bkn_c" ? ColorRGBA(0.2f, 0.2f, 0.25f, 1) : ColorRGBA(0.9f, 0.5f, 0.1f, 1);
        bone->AttachChild(MakeMesh((n + "Shape").c_str(), part, nullptr, Material(colour, 0.5f, 0.3f, 20)));
        if (def.parent) {
            find(def.parent)->AttachChild(bone);
        } else {
            // Only the root bone gets a Mixer, while every bone gets a MixerController.
            bone->SetMixer(new Mixer);
            place->AttachChild(bone);
        }
        bones.push_back(bone);
    }
    // Runs once the whole hierarchy is attached, so every bone's world transform comes from its
    // finished chain of parents.
    root->UpdateGS();
    return root;
}

// A fall: the rider tips over to one side (or forward), the limbs flailing; held at the end.
Pointer<Animation> Fall(int kind)
{
    Pointer<Animation> animation = new Animation;
    animation->SetName(("ani_biker_down" + std::to_string(kind)).c_str());
    animation->SetDuration(1.5f);
    // Kind 1 tips about +z, kind 2 about -z, and any other kind about x.
    const Vector3 axis = kind == 1 ? Vector3(0, 0, 1) : (kind == 2 ? Vector3(0, 0, -1) : Vector3(1, 0, 0));
    for (const BikerBone& def : kBiker) {
        const int track = animation->AddTrack(def.name);
        // Four keys at t = 0, 0.5, 1 and 1.5, with share 0, 1/3, 2/3 and 1. The first key is the
        // rest pose, and the last key sits at the duration, so the end pose holds.
        for (int key = 0; key <= 3; ++key) {
            const float t = 0.5f * float(key);
            const float share = float(key) / 3.0f;
            Quaternion q;
            Vector3 translation = def.local;
            if (!def.parent) {
                q = Quaternion::FromAxisAngle(axis, 1.45f * share);
                // The root turns up to 1.45 radians and sinks; at the last key its y is 1.0 - 0.55
                // = 0.45.
                translation.y = def.local.y - 0.55f * share;
            } else {
                // A child swings about x by up to 0.6 share radians. The phase depends on kind, so
                // each fall flails differently.
                const float flail = 0.6f * Math::Sin(3.0f * t + float(kind)) * share;
                q = Quaternion::FromAxisAngle(Vector3(1, 0, 0), flail);
            }
            animation->AddKey(track, t, q, translation);
        }
    }
    return animation;
}

float GroundHeight(float x, float z)
{
    // Flat around the test skier's place (0, -2.1, -3), then down -z at 10 degrees, rolling a
    // little across.
    const float down = z < -5.0f ? (-5.0f - z) * Math::Tan(10.0f * Math::DEG_TO_RAD) : 0.0f;
    return -2.1f - down + 0.3f * Math::Sin(0.08f * x) * Math::Sin(0.05f * z);
}

std::vector<Pointer<Object>> Ground()
{
    Pointer<Node> root = new Node;
    root->SetName("gro");
    MeshData data;
    const int columns = 41;
    std::vector<float> zs;
    // Rows from z = 30 down to -330 in steps of 3, which gives 121 rows. There are 41 columns from
    // x = -60 to 60.
    for (float z = 30.0f; z >= -330.0f; z -= 3.0f) {
        zs.push_back(z);
    }
    for (float z : zs) {
        for (int c = 0; c < columns; ++c) {
            const float x = -60.0f + 3.0f * float(c);
            data.AddVertex(Vector3(x, GroundHeight(x, z), z), Vector2(x / 10.0f, z / 10.0f));
        }
    }
    for (int r = 0; r + 1 < int(zs.size()); ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            // a and b are neighbours in one row, and d and e are the same columns in the next row
            // toward -z.
            const int32_t a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            // Rows run towards -z: counter-clockwise seen from above.
            data.AddTriangle(a, b, d);
            data.AddTriangle(b, e, d);
        }
    }
    Pointer<SlicedMesh> track = new SlicedMesh(new Vector3Array(data.vertices), new IntArray(data.indices), true);
    track->SetName("trackShape");
    auto* uv = new Vector2Array(data.uvs);
    uv->SetName("base");
    track->SetEffect(TextureEffect({FileTexture("gro_snow", "textures\\demo\\snow.jpg")}, uv));
    track->SetGlobalState(Material(ColorRGBA(0.8f, 0.82f, 0.88f, 1), 0.55f));
    track->BuildSlices(20.0f);
    root->AttachChild(track);
    // A few gates to look at.
    MeshData poles;
    for (int g = 1; g <= 4; ++g) {
        const float z = -5.0f - 45.0f * float(g);
        for (float x : {-5.0f, 5.0f}) {
            // Poles run from 0.2 below the ground to 1.8 above it, at x = ±5 and z = -50, -95,
            // -140 and -185.
            poles.AddTube(Vector3(x, GroundHeight(x, z) - 0.2f, z), Vector3(x, GroundHeight(x, z) + 1.8f, z), 0.03f, 0.03f, 8);
        }
    }
    root->AttachChild(MakeMesh("gro_gatesShape", poles, nullptr, Material(ColorRGBA(0.85f, 0.1f, 0.1f, 1))));
    // A view down the slope past the gates, for a viewer (the modes bring their own cameras).
    Pointer<Camera> camera = new Camera;
    camera->SetName("overviewCamera");
    AimCamera(*camera, Vector3(8.0f, GroundHeight(8.0f, 5.0f) + 4.0f, 5.0f), Vector3(0.0f, GroundHeight(0.0f, -50.0f), -50.0f));
    // The half-extents 0.55 and 0.4125 at the near plane 1 give a 4:3 view.
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    root->AttachChild(camera);
    root->UpdateGS();

    std::vector<Vector3> finish;
    // Sixteen points on x = 0 that follow the ground, from z = -250 to -295.
    for (float z = -250.0f; z >= -295.0f; z -= 3.0f) {
        finish.emplace_back(0.0f, GroundHeight(0, z), z);
    }
    BSplineCurve3 spline;
    spline.Create(finish.data(), int(finish.size()), 3, false, true);
    Pointer<SegmentedCurve> curve = new SegmentedCurve;
    curve->SetName("finish_curveShape1");
    curve->SetCurve(spline, 1.0f);
    // The root comes first and the curve second; WriteDeveloperScenes reads them as ground[0] and
    // ground[1].
    return {root.Get(), curve.Get()};
}

} // namespace

bool WriteDeveloperScenes(const ContentWriter& writer)
{
    Pointer<Node> bike = Bike();
    bool ok = writer.WriteStream("scene/bike.wmof", {bike.Get()});
    for (int kind = 1; kind <= 3; ++kind) {
        Pointer<Animation> fall = Fall(kind);
        // ok sits after the write in the &&, so every stream is still written after an earlier
        // failure.
        ok = writer.WriteStream("scene/ani_biker_down" + std::to_string(kind) + ".wmof", {fall.Get()}) && ok;
    }
    const std::vector<Pointer<Object>> ground = Ground();
    ok = writer.WriteStream("scene/gro/gro.wmof", {ground[0].Get(), ground[1].Get()}) && ok;
    return ok;
}
