/*
 * Poses a fixed twenty-bone skier skeleton and turns poses into bones and animation keys. Bones()
 * holds each bone's parent and world rest position, always listing a parent before its children,
 * which JointPositions, ToLocal and BuildSkeleton rely on. MakePose turns PoseParams into world
 * rotations per bone: lean, spine and head directly, then legs and arms by two-bone inverse
 * kinematics. ToLocal converts those world rotations into parent-relative rotations, which feed
 * both the scene's bones (BuildSkeleton) and the animation tracks (MakeAnimation).
 */
#include "tools/content/SkierSkeleton.h"

#include "platform/foundation/math/Math.h"
#include "platform/foundation/math/Quaternion.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/MixerController.h"

#include <algorithm>
#include <cstring>

using namespace Du3;

namespace SkierSkeleton {

namespace {

float Rad(float degrees)
{
    return degrees * Math::DEG_TO_RAD;
}

// The pole holders' fixed tilt outwards, so that the poles point down, back and away from the legs.
constexpr float kPoleTilt = 11.0f;

Matrix3 PoleTilt(bool right)
{
    return Matrix3::RotationZ(Rad(right ? -kPoleTilt : kPoleTilt));
}

// A rotation taking the rest frame (direction, bend) onto the new one.
Matrix3 FrameRotation(const Vector3& restDirection, const Vector3& restBend, const Vector3& direction,
                      const Vector3& bend)
{
    // Orthonormal frame whose y is the direction, whose x is the part of the bend square to it,
    // and whose z completes it.
    auto frame = [](const Vector3& d, const Vector3& b) {
        const Vector3 y = d.Normalized();
        const Vector3 x = (b - y * b.Dot(y)).Normalized();
        return Matrix3::FromColumns(x, y, x.Cross(y));
    };
    // The rest frame is orthonormal, so its transpose undoes it: this maps the rest direction onto
    // the new direction and the rest bend onto the new bend.
    return frame(direction, bend) * frame(restDirection, restBend).Transpose();
}

// Where the middle joint of a limb goes: from root to end, bending towards bend.
Vector3 SolveLimb(const Vector3& root, const Vector3& end, float upper, float lower, const Vector3& bend)
{
    Vector3 reach = end - root;
    float d = reach.Length();
    // Clamping keeps the limb from folding flat or locking fully straight; for the leg (thigh
    // about 0.448, shin about 0.450) the reach is held at most near 0.884.
    d = std::clamp(d, 0.2f * (upper + lower), 0.985f * (upper + lower));
    const Vector3 u = reach.Normalized();
    const Vector3 v = (bend - u * bend.Dot(u)).Normalized();
    // Law of cosines for the angle at the root. Example: upper = lower = 0.45 and d = 0.6 give
    // cosA = 0.36 / 0.54 ≈ 0.667, so a ≈ 48°, and the middle joint sits 0.45 from the root at 48°
    // from the reach, towards the bend.
    const float cosA = std::clamp((upper * upper + d * d - lower * lower) / (2.0f * upper * d), -1.0f, 1.0f);
    const float a = Math::ACos(cosA);
    return root + (u * Math::Cos(a) + v * Math::Sin(a)) * upper;
}

} // namespace

const std::vector<BoneDef>& Bones()
{
    // Rest positions are in world space; each hand and its pole holder share a position, so the
    // holder only adds a rotation.
    static const std::vector<BoneDef> bones = {
        {"bkn_c", nullptr, {0.0f, 0.95f, -0.06f}},
        {"hft_r", "bkn_c", {-0.1f, 0.9f, -0.06f}},
        {"kni_r", "hft_r", {-0.11f, 0.51f, 0.16f}},
        {"frs_r", "kni_r", {-0.12f, 0.09f, 0.0f}},
        {"hft_l", "bkn_c", {0.1f, 0.9f, -0.06f}},
        {"kni_l", "hft_l", {0.11f, 0.51f, 0.16f}},
        {"frs_l", "kni_l", {0.12f, 0.09f, 0.0f}},
        {"rkn_c", "bkn_c", {0.0f, 1.07f, -0.04f}},
        {"brs_c", "rkn_c", {0.0f, 1.25f, 0.09f}},
        {"slt_c", "brs_c", {0.0f, 1.44f, 0.22f}},
        {"hls_1_c", "slt_c", {0.0f, 1.52f, 0.25f}},
        {"kfr_c", "hls_1_c", {0.0f, 1.72f, 0.27f}},
        {"slt_2_r", "slt_c", {-0.19f, 1.42f, 0.22f}},
        {"elb_2_r", "slt_2_r", {-0.25f, 1.18f, 0.38f}},
        {"hnd_r", "elb_2_r", {-0.28f, 1.1f, 0.64f}},
        {"ctrl_stk_r", "hnd_r", {-0.28f, 1.1f, 0.64f}},
        {"slt_2_l", "slt_c", {0.19f, 1.42f, 0.22f}},
        {"elb_2_l", "slt_2_l", {0.25f, 1.18f, 0.38f}},
        {"hnd_l", "elb_2_l", {0.28f, 1.1f, 0.64f}},
        {"ctrl_stk_l", "hnd_l", {0.28f, 1.1f, 0.64f}},
    };
    return bones;
}

// Linear search by exact name; -1 when no bone has it.
int FindBone(const char* name)
{
    const std::vector<BoneDef>& bones = Bones();
    for (size_t i = 0; i < bones.size(); ++i) {
        if (std::strcmp(bones[i].name, name) == 0) {
            return int(i);
        }
    }
    return -1;
}

PoseParams RestParams()
{
    return PoseParams();
}

Pose MakePose(const PoseParams& p)
{
    const std::vector<BoneDef>& bones = Bones();
    auto rest = [&](const char* name) { return bones[size_t(FindBone(name))].rest; };
    Pose pose;
    pose.rotation.assign(bones.size(), Matrix3());
    auto set = [&](const char* name, const Matrix3& rotation) { pose.rotation[size_t(FindBone(name))] = rotation; };

    // The body leans about the line between the feet.
    const Vector3 feetCentre(0, 0.09f, 0);
    // Rotation about z through feetCentre, so the feet stay fixed while the pelvis swings
    // sideways.
    const Matrix3 lean = Matrix3::RotationZ(Rad(p.lean));
    const Vector3 pelvisUpright(0, p.pelvisHeight, p.pelvisForward);
    pose.root = feetCentre + lean * (pelvisUpright - feetCentre);
    set("bkn_c", lean);

    // Pitch is measured from the default stance's pitch, so RestParams gives no extra bend.
    const float pitch = Rad(p.torsoPitch - PoseParams().torsoPitch);
    // The lower spine takes half the twist and pitch and the chest all of it, spreading the bend
    // over two joints.
    const Matrix3 spine = lean * Matrix3::RotationY(Rad(0.5f * p.twist)) * Matrix3::RotationX(0.5f * pitch);
    const Matrix3 chest = lean * Matrix3::RotationY(Rad(p.twist)) * Matrix3::RotationX(pitch);
    set("rkn_c", spine);
    set("brs_c", chest);
    set("slt_c", chest);
    // The head undoes three quarters of the pitch and follows only part of the lean and twist, so
    // it looks closer to forward than the chest.
    const Matrix3 head = Matrix3::RotationZ(Rad(0.4f * p.lean)) * Matrix3::RotationY(Rad(0.3f * p.twist + p.headTurn)) *
                         Matrix3::RotationX(-0.75f * pitch);
    set("hls_1_c", head);
    set("kfr_c", head);

    // Positions down to the hips and shoulders, with the rotations so far.
    std::vector<Vector3> positions = JointPositions(pose);
    auto at = [&](const char* name) { return positions[size_t(FindBone(name))]; };

    for (int side = 0; side < 2; ++side) {
        const bool right = side == 0;
        const char* hip = right ? "hft_r" : "hft_l";
        const char* knee = right ? "kni_r" : "kni_l";
        const char* foot = right ? "frs_r" : "frs_l";
        const float outward = right ? -1.0f : 1.0f;
        const Vector3 hipAt = at(hip);
        // The feet are held at their rest positions, so only the hips move and the knees bend to
        // match.
        const Vector3 footAt = rest(foot);
        const float thigh = (rest(knee) - rest(hip)).Length(), shin = (rest(foot) - rest(knee)).Length();
        // Mostly forward; kneesIn turns it towards the middle (outward is -1 on the right, whose
        // leg lies at negative x).
        const Vector3 kneeDirection = lean * Vector3(-outward * p.kneesIn, 0, 1);
        const Vector3 kneeAt = SolveLimb(hipAt, footAt, thigh, shin, kneeDirection);
        set(hip, FrameRotation(rest(knee) - rest(hip), Vector3(0, 0, 1), kneeAt - hipAt, kneeDirection));
        set(knee, FrameRotation(rest(foot) - rest(knee), Vector3(0, 0, 1), footAt - kneeAt, kneeDirection));
        set(foot, Matrix3::RotationZ(Rad(p.edge)));

        const char* shoulder = right ? "slt_2_r" : "slt_2_l";
        const char* elbow = right ? "elb_2_r" : "elb_2_l";
        const char* hand = right ? "hnd_r" : "hnd_l";
        const char* holder = right ? "ctrl_stk_r" : "ctrl_stk_l";
        const Vector3 shoulderAt = at(shoulder);
        // Hand targets are given in the chest's frame from the neck, so they follow the torso's
        // lean, twist and pitch.
        const Vector3 handAt = at("slt_c") + chest * (right ? p.rightHand : p.leftHand);
        const float upper = (rest(elbow) - rest(shoulder)).Length(), fore = (rest(hand) - rest(elbow)).Length();
        const Vector3 elbowDirection = chest * Vector3(outward * 0.6f, -0.6f, -0.5f);
        const Vector3 elbowAt = SolveLimb(shoulderAt, handAt, upper, fore, elbowDirection);
        const Vector3 restElbowBend = Vector3(outward * 0.6f, -0.6f, -0.5f);
        set(shoulder, FrameRotation(rest(elbow) - rest(shoulder), restElbowBend, elbowAt - shoulderAt, elbowDirection));
        set(elbow, FrameRotation(rest(hand) - rest(elbow), restElbowBend, handAt - elbowAt, elbowDirection));
        // When held upright, the holder's rotation becomes the tilt's transpose times the tilt,
        // the identity, so the pole stands straight in world space.
        const Matrix3 grip = p.holdUpright ? PoleTilt(right).Transpose() : chest;
        set(hand, grip);
        set(holder, grip * PoleTilt(right));
    }
    return pose;
}

// Pose rotations are world rotations: each joint is its parent's position plus the parent's
// rotation applied to the rest offset.
std::vector<Vector3> JointPositions(const Pose& pose)
{
    const std::vector<BoneDef>& bones = Bones();
    std::vector<Vector3> positions(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i].parent) {
            positions[i] = pose.root;
            continue;
        }
        const size_t parent = size_t(FindBone(bones[i].parent));
        // Rest rotations are the identity above every joint, so a joint's offset from its parent
        // in the parent's frame is the difference of their rest positions.
        positions[i] = positions[parent] + pose.rotation[parent] * (bones[i].rest - bones[parent].rest);
    }
    return positions;
}

namespace {

// Local rotation and translation of every bone.
void ToLocal(const Pose& pose, std::vector<Matrix3>& rotations, std::vector<Vector3>& translations)
{
    const std::vector<BoneDef>& bones = Bones();
    rotations.resize(bones.size());
    translations.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i].parent) {
            rotations[i] = pose.rotation[i];
            translations[i] = pose.root;
            continue;
        }
        const size_t parent = size_t(FindBone(bones[i].parent));
        // World rotations are orthonormal, so the parent's transpose turns the child's world
        // rotation into one relative to its parent.
        rotations[i] = pose.rotation[parent].Transpose() * pose.rotation[i];
        // Local translations never change from the rest offsets; only the root moves.
        translations[i] = bones[i].rest - bones[parent].rest;
    }
}

} // namespace

Pointer<Bone> BuildSkeleton(std::vector<Bone*>* made)
{
    const std::vector<BoneDef>& bones = Bones();
    std::vector<Matrix3> rotations;
    std::vector<Vector3> translations;
    ToLocal(MakePose(RestParams()), rotations, translations);
    std::vector<Bone*> list;
    Pointer<Bone> root;
    // Parents come earlier in Bones(), so the parent is already in list when a child is attached,
    // and list stays index-aligned with Bones().
    for (size_t i = 0; i < bones.size(); ++i) {
        auto* bone = new Bone;
        bone->SetName(bones[i].name);
        bone->SetLocalRotate(rotations[i]);
        bone->SetLocalTranslate(translations[i]);
        bone->SetPose(rotations[i], translations[i]);
        bone->SetController(new MixerController);
        if (!bones[i].parent) {
            root = bone;
            // Only the root gets the mixer; every bone gets a controller, and SetPose records the
            // rest transform.
            root->SetMixer(new Mixer);
        } else {
            list[size_t(FindBone(bones[i].parent))]->AttachChild(bone);
        }
        list.push_back(bone);
    }
    if (made) {
        *made = list;
    }
    return root;
}

Pointer<Animation> MakeAnimation(const char* name, const std::vector<float>& times, const std::vector<PoseParams>& poses)
{
    const std::vector<BoneDef>& bones = Bones();
    Pointer<Animation> animation = new Animation;
    animation->SetName(name);
    // times must be non-empty and match poses one to one, since key k takes times[k].
    animation->SetDuration(times.back());
    std::vector<std::vector<Matrix3>> rotations(poses.size());
    std::vector<std::vector<Vector3>> translations(poses.size());
    for (size_t k = 0; k < poses.size(); ++k) {
        ToLocal(MakePose(poses[k]), rotations[k], translations[k]);
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        const int track = animation->AddTrack(bones[i].name);
        // Starting at the identity puts the first key on the hemisphere with non-negative w.
        Quaternion previous(1, 0, 0, 0);
        for (size_t k = 0; k < poses.size(); ++k) {
            Quaternion q = Quaternion::FromRotationMatrix(rotations[k][i]);
            // Neighbouring keys on one hemisphere, so the slerp between them takes the short way.
            if (q.Dot(previous) < 0.0f) {
                q = -q;
            }
            previous = q;
            animation->AddKey(track, times[k], q, translations[k][i]);
        }
    }
    return animation;
}

} // namespace SkierSkeleton
