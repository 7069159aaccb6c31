#pragma once

#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"

#include <vector>

// The skier's skeleton: twenty bones below the root bone "bkn_c" (the pelvis), in skeleton
// space, whose origin is the skier's main body (it slides on the snow 0.1 above it); +y up, +z
// forward, so the skier's right is -x. The nesting is what the rag doll's nearest-ancestor rule
// turns into pelvis - thigh - shin - foot, pelvis - spine - chest - upper arm - forearm - pole and
// chest - head; the feet stand 0.09 above the origin, where the balance joints hold the skis.
namespace SkierSkeleton {

struct BoneDef {
    const char* name;
    const char* parent; // null for the root
    Vector3 rest;       // the joint's rest position in skeleton space
};
const std::vector<BoneDef>& Bones();
int FindBone(const char* name);

// A pose: each bone's rotation in skeleton space (the identity at rest, but for the pole
// holders' fixed tilt) and the root's position.
struct Pose {
    std::vector<Matrix3> rotation;
    Vector3 root;
};

// What a pose is made from. Angles in degrees; hands in the chest's frame at rest (relative to
// the shoulder centre); lean > 0 to the skier's right.
struct PoseParams {
    float pelvisHeight = 0.9f;
    float pelvisForward = -0.06f;
    float torsoPitch = 36.0f; // forward from upright
    float lean = 0.0f;
    float edge = 0.0f;
    float twist = 0.0f;
    float kneesIn = 0.0f;
    Vector3 rightHand = Vector3(-0.28f, -0.34f, 0.42f);
    Vector3 leftHand = Vector3(0.28f, -0.34f, 0.42f);
    float headTurn = 0.0f;
    // Hands turned so that what the pole holders carry stands upright (the menu's skis and pole).
    bool holdUpright = false;
};

// The pose of the parameters: the legs reach the feet, the arms the hands.
Pose MakePose(const PoseParams& params);
// The rest pose (the racing stance the physics is set up in).
PoseParams RestParams();

// The bone tree at the rest pose: Du3::Bones with their rest as local transformation and pose,
// a MixerController first on each, the mixer on the root. Sets *bones to the bones by index.
Du3::Pointer<Du3::Bone> BuildSkeleton(std::vector<Du3::Bone*>* bones = nullptr);

// An animation of key poses at the given times (the last time is its duration); every bone is
// keyed, with its local rotation and translation.
Du3::Pointer<Du3::Animation> MakeAnimation(const char* name, const std::vector<float>& times,
                                           const std::vector<PoseParams>& poses);

// World positions of every joint in a pose.
std::vector<Vector3> JointPositions(const Pose& pose);

} // namespace SkierSkeleton
