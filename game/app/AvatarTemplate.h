#pragma once

#include "runtime/String.h"

#include <vector>

class SoundRenderer;
class StateLoading;

namespace Du3 {
class Mixer;
class Node;
} // namespace Du3

// The skier scene every avatar is copied from, and the animation files registered with its mixer.
constexpr const char* kSkierSceneName = "scene/skier/skier";
constexpr const char* kSkierAnimationFolder = "scene/skier/ani/";

// The first mixer index of each animation group: the mixer's animation count just before the group
// was registered.
struct AvatarAnimationIndices {
    int menu = 0;
    int h = 0;
    int j = 0;
    int ziel = 0;
    int start = 0;
};

// The skier's 55 animation names in registration order: 36 "h%ul%us%uk%u" (l outermost, then h,
// s, k), 9 "j%ul%u", "ziel_c_01" to "_06", "start_c_01" to "_03", "menu".
const std::vector<String>& SkierAnimationNames();

// With queue set, queues every animation file ("scene/skier/ani/" + name) with the loading state
// (the mixer is not used). With queue clear, registers each loaded animation with the mixer in
// order and records the group indices; an animation that did not load is left out. Nothing
// happens without a mixer.
void AddSkierAnimations(Du3::Mixer* mixer, AvatarAnimationIndices& indices, StateLoading& loading, bool queue);

// Prepares a loaded skier scene as the template: detaches the cameras "persp", "top", "front"
// and "side", hides "skier_collisionbox_mesh", sets the mode value 2 on the vertex and normal
// arrays of the body shapes drawn by a shader effect, and adds the sound nodes: eight looped
// "groundNode"s and "jumpNode" below "game_ski", two looped "windNode"s and "collisionNode"
// below "kfr_c". With a sound renderer the samples are loaded through it now; without, each node
// knows its sample by its settings and loads it when it is first used. A name missing from the
// scene skips its step.
void PrepareSkierTemplate(Du3::Node& scene, SoundRenderer* sound);
