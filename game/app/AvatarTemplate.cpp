/*
 * Builds the shared skier template: a fixed list of animation names with the group offsets drawn
 * from it, and the set-up of a loaded skier scene, with its cameras removed, its collision box
 * hidden, some shader shapes adjusted and sound nodes added. SkierAnimationNames is built once,
 * and its order fixes the offsets kFirstJ to kFirstMenu that AddSkierAnimations compares against.
 * With queue set, AddSkierAnimations only queues files. With queue clear, it reads them back from
 * the same loading state, so they must have been queued and loaded before. PrepareSkierTemplate
 * builds every sample's settings through LoadSkierSample and attaches nodes for them with
 * AddSoundNode.
 */
#include "game/app/AvatarTemplate.h"

#include "platform/engine/StateLoading.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Geometry.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/sound/SoundNode.h"
#include "platform/sound/SoundRenderer.h"
#include "platform/utility/ToString.h"

#include <cstdio>

using namespace Du3;

namespace {

// The loop order fixes the registration order, with l outermost and then h, s and k. The first
// names are h1l1s1k1, h1l1s1k2, h1l1s2k1, and 3*3*2*2 = 36 of them come before the first j name.
std::vector<String> MakeAnimationNames()
{
    std::vector<String> names;
    // Holds the longest name made here, the ten characters of "start_c_03", plus its terminator.
    char name[32];
    for (unsigned l = 1; l <= 3; ++l)
        for (unsigned h = 1; h <= 3; ++h)
            for (unsigned s = 1; s <= 2; ++s)
                for (unsigned k = 1; k <= 2; ++k) {
                    std::snprintf(name, sizeof name, "h%ul%us%uk%u", h, l, s, k);
                    names.emplace_back(name);
                }
    // Here l varies fastest: j1l1, j1l2, j1l3, j2l1 and so on, nine names in all, at indices 36 to
    // 44.
    for (unsigned j = 1; j <= 3; ++j)
        for (unsigned l = 1; l <= 3; ++l) {
            std::snprintf(name, sizeof name, "j%ul%u", j, l);
            names.emplace_back(name);
        }
    // The literal 0 before the counter gives "ziel_c_01" to "ziel_c_06" (indices 45 to 50), then
    // "start_c_01" to "start_c_03" (51 to 53), and "menu" is last at 54.
    for (unsigned i = 1; i <= 6; ++i) {
        std::snprintf(name, sizeof name, "ziel_c_0%u", i);
        names.emplace_back(name);
    }
    for (unsigned i = 1; i <= 3; ++i) {
        std::snprintf(name, sizeof name, "start_c_0%u", i);
        names.emplace_back(name);
    }
    names.emplace_back("menu");
    return names;
}

// The index of the first name of each group in SkierAnimationNames.
constexpr int kFirstJ = 36, kFirstZiel = 45, kFirstStart = 51, kFirstMenu = 54;

// Does nothing for a null spatial or for one that has no parent.
void Detach(Spatial* spatial)
{
    if (spatial && spatial->GetParent())
        spatial->GetParent()->DetachChild(spatial);
}

// Null both when no object has the name and when the object found is not a T.
template <class T>
T* Find(Object& root, const char* name)
{
    return DynamicCast<T>(root.GetObjectByName(name));
}

// Body shapes of both the male and the female model, plus the shared shoes. Only those that are
// found and drawn by a shader effect are changed.
const char* const kShaderShapes[] = {
    "male_helmetShape",   "male_faceShape",   "male_glovesShape",      "male_glassframeShape",   "male_dressShape",
    "male_glassShape",    "female_helmetShape", "female_faceShape",    "female_glovesShape",     "female_glassframeShape",
    "female_dressShape",  "female_glassShape", "shoesShape",
};

// The samples of the skier's sound nodes: file, name and the distance up to which they play at full
// level (further 3D parameters are the same for all).
struct SampleEntry {
    const char* file;
    const char* name;
    float minDistance;
};
const SampleEntry kWind = {"sounds/wind1.ogg", "headwindSample", 2.0f};
const SampleEntry kJump = {"sounds/ski_jump_landing.ogg", "jumpSample", 10.0f};
const SampleEntry kCollision = {"sounds/collision1.ogg", "collisionSample", 10.0f};
const char* const kGroundFiles[8] = {
    "sounds/ski_weich_langsam.ogg",  "sounds/ski_kurve_schnell3a.ogg", "sounds/ski_carve2a.ogg",
    "sounds/ski_weich_langsam.ogg",  "sounds/ski_weich_langsamb.ogg",  "sounds/ski_kurve_schnell3b.ogg",
    "sounds/ski_carve2b.ogg",        "sounds/ski_weich_langsamb.ogg",
};
constexpr float kGroundMinDistance = 8.0f;

// One of the skier's samples: loaded through the sound renderer when there is one (null when its
// file is missing, which the renderer logs), and its settings either way.
struct SkierSample {
    SoundSampleSettings settings;
    SoundSamplePtr sample;
};

// The 3D settings are filled in whether or not a renderer exists, so a node can always be given
// them. With a renderer, the sample is also loaded now and gets the same settings. Inside and
// outside cones of a full turn leave no direction outside the cone.
SkierSample LoadSkierSample(const String& file, const String& name, float minDistance, SoundRenderer* sound)
{
    SkierSample result;
    result.settings.fileName = file;
    result.settings.name = name;
    result.settings.minDistance = minDistance;
    result.settings.maxDistance = 500.0f;
    result.settings.insideConeAngle = Math::TWO_PI;
    result.settings.outsideConeAngle = Math::TWO_PI;
    result.settings.outsideVolume = 0.0f;
    result.settings.volume = 1.0f;
    if (sound) {
        result.sample = sound->LoadSample(file);
        if (result.sample)
            result.settings.ApplyTo(*result.sample);
    }
    return result;
}

// Prefers the loaded sample. Without one, the node keeps only the settings. The new node is
// attached below parent, and the pointer is returned.
SoundNode* AddSoundNode(Node& parent, const SkierSample& sample, const String& name, bool looped)
{
    auto* node = new SoundNode;
    if (sample.sample)
        node->SetSample(sample.sample);
    else
        node->SetSampleSettings(sample.settings);
    node->SetLooped(looped);
    node->SetName(name);
    parent.AttachChild(node);
    return node;
}

} // namespace

const std::vector<String>& SkierAnimationNames()
{
    // A function-local static, initialised once on the first call; later calls return the same
    // vector.
    static const std::vector<String> names = MakeAnimationNames();
    return names;
}

void AddSkierAnimations(Mixer* mixer, AvatarAnimationIndices& indices, StateLoading& loading, bool queue)
{
    const std::vector<String>& names = SkierAnimationNames();
    // The queue pass touches neither mixer nor indices, so it works with a null mixer.
    if (queue) {
        for (const String& name : names)
            loading.AddLoader(kSkierAnimationFolder + name);
        return;
    }
    if (!mixer)
        return;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // Each group's index is read just before its first animation is registered, so it is the
        // mixer's count at that moment. For example, a mixer holding 2 animations gets h = 2, and
        // then j = 38 if all 36 h animations loaded. A missing animation moves later groups down,
        // yet each recorded start still points at its group's first registered one.
        switch (i) {
        case 0: indices.h = mixer->GetNumAnimations(); break;
        case kFirstJ: indices.j = mixer->GetNumAnimations(); break;
        case kFirstZiel: indices.ziel = mixer->GetNumAnimations(); break;
        case kFirstStart: indices.start = mixer->GetNumAnimations(); break;
        case kFirstMenu: indices.menu = mixer->GetNumAnimations(); break;
        default: break;
        }
        // Reads the object queued under the same path. One that is absent or is not an Animation
        // is skipped, without a gap in the mixer.
        if (auto* animation = DynamicCast<Animation>(loading.GetObject(kSkierAnimationFolder + names[size_t(i)])))
            mixer->RegisterAnimation(animation);
    }
}

void PrepareSkierTemplate(Node& scene, SoundRenderer* sound)
{
    // Camera nodes that are absent, or already have no parent, are passed over.
    for (const char* camera : {"persp", "top", "front", "side"})
        Detach(Find<Spatial>(scene, camera));
    if (auto* box = Find<Spatial>(scene, "skier_collisionbox_mesh"))
        box->SetCulled(true);

    // A shape that is missing, or whose effect is not a ShaderEffect, keeps its arrays as they
    // are.
    for (const char* name : kShaderShapes) {
        auto* shape = Find<Geometry>(scene, name);
        if (!shape || !DynamicCast<ShaderEffect>(shape->GetEffect()))
            continue;
        if (shape->GetNormals())
            shape->GetNormals()->SetMode(2);
        if (shape->GetVertices())
            shape->GetVertices()->SetMode(2);
    }

    const SkierSample wind = LoadSkierSample(kWind.file, kWind.name, kWind.minDistance, sound);
    // Eight ground samples named "groundSample0" to "groundSample7", each at the shared minimum
    // distance of 8.
    SkierSample ground[8];
    for (int i = 0; i < 8; ++i)
        ground[i] = LoadSkierSample(kGroundFiles[i], "groundSample" + ToString(i), kGroundMinDistance, sound);
    const SkierSample jump = LoadSkierSample(kJump.file, kJump.name, kJump.minDistance, sound);
    const SkierSample collision = LoadSkierSample(kCollision.file, kCollision.name, kCollision.minDistance, sound);

    // Without "game_ski", the ground and jump samples are still loaded but get no node.
    if (auto* ski = Find<Node>(scene, "game_ski")) {
        for (int i = 0; i < 8; ++i)
            AddSoundNode(*ski, ground[i], "groundNode" + ToString(i), true);
        AddSoundNode(*ski, jump, "jumpNode", false);
    }
    // Without "kfr_c", the nodes meant for this bone are not added.
    if (auto* bone = Find<Node>(scene, "kfr_c")) {
        AddSoundNode(*bone, wind, "windNode", true);
        AddSoundNode(*bone, wind, "windNode", true);
        AddSoundNode(*bone, collision, "collisionNode", false);
    }
}
