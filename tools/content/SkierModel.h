#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

class ContentWriter;

// The skier template "scene/skier/skier" and its animations "scene/skier/ani/NAME": the skeleton
// of SkierSkeleton, both genders' bodies, the shared shoes, the race and menu skis and poles, the
// menu cameras and the cameras a modelling tool exports. The body is modelled at the rest pose and
// skinned to the skeleton (SkierSkin), so it follows the bones however an animation or a rag doll
// poses them; the avatar builder hangs the skis and poles below the feet and hands.
namespace SkierModel {

inline constexpr const char* kSceneFile = "scene/skier/skier.wmof";
inline constexpr const char* kAnimationFolder = "scene/skier/ani/";

// Where a race ski hangs below its foot, and how far it reaches fore and aft.
inline constexpr float kSkiDrop = 0.17f;
inline constexpr float kSkiHalfLength = 1.0f;
// The pole's length along its node's -z.
inline constexpr float kPoleLength = 1.2f;

Du3::Pointer<Du3::Node> BuildTemplate();

// Every animation of the skier: the 36 grid poses, the 9 jumps, the 6 finish and 3 start
// animations, the menu's, and the physics test mode's copies of the grid.
bool WriteFiles(const ContentWriter& writer);

} // namespace SkierModel
