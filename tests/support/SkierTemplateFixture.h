#pragma once

#include "game/app/AvatarSet.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/PngWriter.h"

#include <string>
#include <vector>

// A small skier scene with every name the avatar builder looks up: the skeleton "bkn_c" (a bone
// with a mixer) with its foot and pole holders and "kfr_c", the four exported cameras, the
// collision box, both bodies with their shapes (each a triangle with a material and file
// textures), the shared parts, the race and menu parts and the menu cameras. The dress's texture
// files are named with '\', the other parts' with '/'; the dress is drawn by a shader effect.
namespace SkierFixture {

inline Du3::Node* AddNode(Du3::Node& parent, const char* name)
{
    auto* node = new Du3::Node;
    node->SetName(name);
    parent.AttachChild(node);
    return node;
}

inline Du3::Bone* AddBone(Du3::Node& parent, const char* name, const Vector3& translate = Vector3())
{
    auto* bone = new Du3::Bone;
    bone->SetName(name);
    bone->SetLocalTranslate(translate);
    parent.AttachChild(bone);
    return bone;
}

// A one-triangle mesh below parent with a material (unless told otherwise) and an effect holding a
// file texture per name (none when files is empty).
inline Du3::TriMesh* AddShape(Du3::Node& parent, const std::string& name, const std::vector<std::string>& files,
                              bool shaderEffect = false, bool material = true)
{
    auto* mesh = new Du3::TriMesh(new Du3::Vector3Array({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}),
                                  new Du3::IntArray({0, 1, 2}));
    mesh->SetNormals(new Du3::Vector3Array({Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1)}));
    mesh->SetName(name);
    if (!files.empty()) {
        Du3::Effect* effect = shaderEffect ? new Du3::ShaderEffect : new Du3::Effect;
        for (size_t i = 0; i < files.size(); ++i)
            effect->SetTexture(static_cast<int>(i), new Du3::Texture(new Du3::FileImageDefinition(files[i])));
        mesh->SetEffect(effect);
    }
    if (material)
        mesh->SetGlobalState(new Du3::MaterialState);
    parent.AttachChild(mesh);
    return mesh;
}

inline void AddBody(Du3::Node& scene, const std::string& gender)
{
    Du3::Node* body = AddNode(scene, ("skier_" + gender).c_str());
    AddShape(*body, gender + "_dressShape",
             {"textures\\skier\\dress_colorblend0.jpg", "textures\\skier\\dress_detail0_color.jpg",
              "textures\\skier\\shirt_plain_color.jpg"},
             true);
    AddShape(*body, gender + "_helmetShape", {"textures/skier/helmet_plain.dds"});
    Du3::Node* face = AddNode(*body, (gender + "_face").c_str());
    AddShape(*face, gender + "_faceShape", {"textures/skier/" + gender + "_face.png"}, false, false);
    AddShape(*body, gender + "_glovesShape", {"textures/skier/gloves.png"});
    AddShape(*body, gender + "_glassframeShape", {"textures/skier/glassframe.png"});
    AddShape(*body, gender + "_glassShape", {"textures/skier/glass.png"});
}

inline Du3::Pointer<Du3::Node> MakeSkierTemplate()
{
    Du3::Pointer<Du3::Node> scene = new Du3::Node;
    scene->SetName("skier");
    Du3::Bone* root = AddBone(*scene, "bkn_c");
    root->SetMixer(new Du3::Mixer);
    AddBone(*root, "frs_r");
    AddBone(*root, "frs_l");
    AddBone(*root, "ctrl_stk_r", Vector3(1, 2, 3));
    AddBone(*root, "ctrl_stk_l", Vector3(4, 5, 6));
    AddBone(*root, "kfr_c");
    for (const char* name : {"persp", "top", "front", "side"}) {
        auto* camera = new Du3::Camera;
        camera->SetName(name);
        scene->AttachChild(camera);
    }
    AddShape(*scene, "skier_collisionbox_mesh", {});
    AddBody(*scene, "male");
    AddBody(*scene, "female");
    Du3::Node* both = AddNode(*scene, "skier_both");
    AddShape(*both, "shoesShape", {"textures/skier/shoes.png"}, true);
    Du3::Node* game = AddNode(*scene, "skier_game");
    AddShape(*AddNode(*game, "game_ski"), "game_skiShape", {"textures/skier/equip0_color.jpg"});
    AddShape(*AddNode(*game, "game_pole"), "game_poleShape", {"textures/skier/equip0_color.jpg"});
    AddShape(*game, "shadow", {});
    Du3::Node* menu = AddNode(*scene, "skier_menu");
    AddShape(*AddNode(*menu, "menu_ski"), "menu_skiShape", {"textures/skier/equip0_color.jpg"});
    AddShape(*menu, "menu_poleShape", {"textures/skier/equip0_color.jpg"});
    AddShape(*AddNode(*scene, "cameras"), "cam_guiShape1", {});
    return scene;
}

// An outfit of numbered dresses and skis (and a named one of each where given), shirt and helmet
// "tolvik".
inline AvatarSet Outfit(int dressCount = 4, const char* dressName = "", int skiCount = 2, const char* skiName = "")
{
    AvatarSet set;
    set.dressCount = dressCount;
    set.dressName = dressName;
    set.skiCount = skiCount;
    set.skiName = skiName;
    set.shirtName = "tolvik";
    set.helmetName = "tolvik";
    return set;
}

// The first object of the name below root as a T, or null.
template <class T = Du3::Spatial>
T* Find(Du3::Object* root, const std::string& name)
{
    return root ? Du3::DynamicCast<T>(root->GetObjectByName(name.c_str())) : nullptr;
}

// Writes a PNG picture of width x height whose every pixel holds the bytes (1, 3 or 4 of them). The
// image loader tells formats by their contents, so it may stand in for a ".jpg" file too.
inline bool WriteUniformImage(const std::string& path, int width, int height, const std::vector<unsigned char>& pixel)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    return WritePng(path.c_str(), width, height, static_cast<int>(pixel.size()), pixels.data());
}

} // namespace SkierFixture
