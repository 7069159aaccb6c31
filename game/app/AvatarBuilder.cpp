/*
 * Builds avatar scene graphs from a copy of the skier template, and fades them. BuildAvatarNode
 * copies the template and moves parts of the copy into a new root node: the skeleton, the body of
 * the chosen kind and the parts of the chosen use. It then points the dress, helmet, ski and pole
 * textures at the outfit files chosen from the AvatarSet, and hangs the skis and poles on holders
 * found under the skeleton. The helpers below detach, move and copy spatials and derive folders
 * from texture file names. SetAvatarAlpha works on a node built this way, looking up its shapes by
 * names that start with the root's name.
 */
#include "game/app/AvatarBuilder.h"

#include "game/app/AvatarSet.h"
#include "game/app/ClassRegistration.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/utility/ToString.h"
#include "runtime/Log.h"

#include <vector>

using namespace Du3;

namespace {

// Texture apply modes of the outfit's layers.
constexpr int kApplyDecal = 1;
constexpr int kApplyBlend = 3;

// Null when the root is null, when nothing has the name, or when the object found is not a T.
template <class T>
T* Find(Object* root, const String& name)
{
    return root ? DynamicCast<T>(root->GetObjectByName(name)) : nullptr;
}

// Detaches the spatial from its parent; the reference keeps it alive.
Pointer<Spatial> TakeOut(Spatial* spatial)
{
    // The reference is taken before detaching, so detaching cannot release the last reference to
    // the spatial.
    Pointer<Spatial> held(spatial);
    if (spatial && spatial->GetParent())
        spatial->GetParent()->DetachChild(spatial);
    return held;
}

// A null spatial is skipped; one without a parent is attached as it is.
void MoveTo(Spatial* spatial, Node& parent)
{
    if (Pointer<Spatial> held = TakeOut(spatial))
        parent.AttachChild(held);
}

// The folder of the file of the first texture of the shape's effect, up to and including its last
// separator; data paths may use '\' or '/'. Empty when the texture is not read from a file or its
// name has no folder.
String TextureDirectory(const Spatial* shape)
{
    Effect* effect = shape ? shape->GetEffect() : nullptr;
    Texture* texture = effect ? effect->GetTexture(0) : nullptr;
    auto* file = texture ? DynamicCast<FileImageDefinition>(texture->GetImageDefinition()) : nullptr;
    if (!file)
        return String();
    const std::string& name = file->GetImageFileName().Std();
    // Example: "textures/skier/dress.dds" gives "textures/skier/", and "dress.dds" gives an empty
    // folder.
    const size_t separator = name.find_last_of("\\/");
    return separator == std::string::npos ? String() : String(name.substr(0, separator + 1));
}

Pointer<Texture> FileTexture(const String& file, const String& alphaFile, int apply)
{
    Pointer<Texture> texture = new Texture(new FileImageDefinition(file, alphaFile));
    texture->Apply = apply;
    return texture;
}

// The folder the outfit's files are named in: the dress's, else (no dress, as for the skis alone)
// the shape's own.
String OutfitDirectory(const String* dressDirectory, const Spatial* shape)
{
    return dressDirectory ? *dressDirectory : TextureDirectory(shape);
}

void SetEquipmentTexture(Spatial* shape, const String& directory, const String& equipment)
{
    Effect* effect = shape ? shape->GetEffect() : nullptr;
    // A shape without an effect or without any texture slot keeps what it has; only slot 0 is
    // replaced.
    if (!effect || effect->GetTextureQuantity() < 1)
        return;
    // With directory "textures/skier/" and equipment "equip1", this reads
    // "textures/skier/equip1_color.jpg" with the alpha file "textures/skier/equip1_alpha.png".
    const String file = directory + equipment + "_color.jpg";
    Pointer<Texture> texture = FileTexture(file, directory + equipment + "_alpha.png", kApplyDecal);
    texture->SetName(file);
    effect->SetTexture(0, texture);
}

// Takes the node name out of the root, copies it, and hangs the original (renamed first) below
// firstHolder and the copy (renamed second, its first child renamed copyShape) below secondHolder.
void HangPair(Node& root, const String& name, const String& first, const String& second, const String& copyShape,
              Node* firstHolder, Node* secondHolder)
{
    // The node is taken out of the root before copying, so neither the original nor the copy stays
    // where the node was. A missing node leaves everything unchanged.
    Pointer<Spatial> original = TakeOut(Find<Spatial>(&root, name));
    if (!original)
        return;
    Pointer<Object> copied = original->Copy();
    Pointer<Spatial> copy = DynamicCast<Spatial>(copied.Get());
    original->SetName(first);
    if (copy) {
        copy->SetName(second);
        // A copy without children has no shape to rename.
        auto* copyNode = DynamicCast<Node>(copy.Get());
        if (copyNode && copyNode->GetQuantity() > 0 && copyNode->GetChild(0))
            copyNode->GetChild(0)->SetName(copyShape);
    }
    // A null holder leaves that spatial attached nowhere.
    if (firstHolder)
        firstHolder->AttachChild(original);
    if (copy && secondHolder)
        secondHolder->AttachChild(copy);
}

} // namespace

Pointer<Node> BuildAvatarNode(const Spatial& skierTemplate, const AvatarSet& set, int textureUnits, int kind, int use,
                              int dress, int equipment)
{
    LogDebug(AvatarLog(), "copying skier node");
    // The template itself is never changed: every part is taken from this copy, and whatever is
    // not moved into root stays behind in it.
    Pointer<Object> copied = skierTemplate.Copy();
    auto* copy = DynamicCast<Spatial>(copied.Get());
    if (!copy) {
        LogError(AvatarLog(), "could not copy the skier template");
        return nullptr;
    }
    Pointer<Node> root = new Node(1, 1);
    if (dress < 0 || dress >= set.GetDressChoices())
        dress = 0;
    if (equipment < 0 || equipment >= set.GetSkiChoices())
        equipment = 0;

    // The bone reference keeps the skeleton alive once detached. For the skis alone the skeleton
    // is not attached to the root, yet the holders are still looked up under it below.
    Pointer<Bone> bone = Find<Bone>(copy, "bkn_c");
    TakeOut(bone);

    String gender;
    if (kind == AVATAR_MALE || kind == AVATAR_FEMALE) {
        gender = kind == AVATAR_FEMALE ? "female" : "male";
        root->SetName(gender);
        if (bone)
            root->AttachChild(bone);
        // For "female" this takes "skier_female" and renames it "female", the same name as the
        // root.
        Pointer<Spatial> body = TakeOut(Find<Spatial>(copy, "skier_" + gender));
        if (body) {
            body->SetName(gender);
            root->AttachChild(body);
        }
        Pointer<Spatial> both = TakeOut(Find<Spatial>(copy, "skier_both"));
        // "skier_both" joins the body only when the body is a node; otherwise it stays detached.
        if (auto* bodyNode = DynamicCast<Node>(body.Get()); bodyNode && both)
            bodyNode->AttachChild(both);
    } else if (kind == AVATAR_SKIS) {
        gender = "ski";
        root->SetName(gender);
    }

    String usePrefix;
    if (use == AVATAR_MENU) {
        usePrefix = "menu";
        // The skis alone use "menu_ski" and a body uses "skier_menu"; the parts are looked up in
        // the copy, not in root.
        MoveTo(Find<Spatial>(copy, kind == AVATAR_SKIS ? "menu_ski" : "skier_menu"), *root);
        MoveTo(Find<Spatial>(copy, "cameras"), *root);
    } else if (use == AVATAR_RACE) {
        usePrefix = "game";
        MoveTo(Find<Spatial>(copy, "skier_game"), *root);
        // The "shadow" brought in with "skier_game" is removed again, so race avatars have none.
        TakeOut(Find<Spatial>(root, "shadow"));
    }

    String dressDirectory;
    bool haveDressDirectory = false;
    // The dress is looked up under root, so it must have come in with the use's part. A dress with
    // fewer than 3 texture slots keeps its textures and leaves the outfit folder unset.
    auto* dressShape = Find<Spatial>(root, gender + "_dressShape");
    if (Effect* effect = dressShape ? dressShape->GetEffect() : nullptr; effect && effect->GetTextureQuantity() > 2) {
        dressDirectory = TextureDirectory(dressShape);
        haveDressDirectory = true;
        // Indices below dressCount name numbered files; the one index left after clamping,
        // dressCount, is the named dress. Example: with dressCount 3, dressName "gold" and dress
        // 3, this gives blend map 0 and detail "dress_detail_gold_color.jpg".
        const bool numbered = dress < set.dressCount;
        int slot = 0;
        // With more than 2 texture units, the blend map takes slot 0 and the detail and shirt take
        // slots 1 and 2, for 3 textures. Otherwise the detail and shirt take slots 0 and 1, for 2.
        if (textureUnits > 2) {
            const String blend = "dress_colorblend" + ToString(numbered ? dress : 0) + ".jpg";
            effect->SetTexture(0, FileTexture(dressDirectory + blend, String(), kApplyBlend));
            slot = 1;
        }
        const String part = numbered ? ToString(dress) : "_" + set.dressName;
        effect->SetTexture(slot++, FileTexture(dressDirectory + "dress_detail" + part + "_color.jpg",
                                               dressDirectory + "dress_detail" + part + "_alpha.png", kApplyDecal));
        effect->SetTexture(slot, FileTexture(dressDirectory + "shirt_" + set.shirtName + "_color.jpg",
                                             dressDirectory + "shirt_alpha.png", kApplyDecal));
        effect->SetTextureQuantity(slot + 1);
    }
    // Null here makes each later part take the folder of its own texture instead.
    const String* outfitDirectory = haveDressDirectory ? &dressDirectory : nullptr;

    auto* helmet = Find<Spatial>(root, gender + "_helmetShape");
    if (Effect* effect = helmet ? helmet->GetEffect() : nullptr; effect && effect->GetTextureQuantity() >= 1) {
        const String file = OutfitDirectory(outfitDirectory, helmet) + "helmet_" + set.helmetName + ".dds";
        Pointer<Texture> texture = new Texture(new FileImageDefinition(file));
        texture->SetName(file);
        effect->SetTexture(0, texture);
    }

    Node* stickRight = Find<Node>(bone, "ctrl_stk_r");
    Node* stickLeft = Find<Node>(bone, "ctrl_stk_l");
    Node* footRight = Find<Node>(bone, "frs_r");
    Node* footLeft = Find<Node>(bone, "frs_l");
    // Example with skiCount 2 and skiName "pro": equipment 1 gives "equip1" and equipment 2 gives
    // "equip_pro". With no skis and no named ski, equipment is 0 and gives "equip0".
    const String equipmentName = equipment < set.skiCount || set.skiName.IsEmpty()
                                     ? "equip" + ToString(equipment < set.skiCount ? equipment : 0)
                                     : "equip_" + set.skiName;

    Pointer<Spatial> skiShape = Find<Spatial>(root, usePrefix + "_skiShape");
    // The folder is read from the shape's current texture before SetEquipmentTexture replaces that
    // texture.
    const String skiDirectory = OutfitDirectory(outfitDirectory, skiShape);
    // In the menu, a body's skis are detached so they can hang on the right stick below; skiShape
    // keeps them alive meanwhile. The skis shown alone stay in root.
    if (use == AVATAR_MENU && kind != AVATAR_SKIS)
        TakeOut(skiShape);
    SetEquipmentTexture(skiShape, skiDirectory, equipmentName);

    Pointer<Spatial> poleShape = Find<Spatial>(root, usePrefix + "_poleShape");
    const String poleDirectory = OutfitDirectory(outfitDirectory, poleShape);
    // In the menu the poles are always detached; only a body hangs them on the left stick again.
    if (use == AVATAR_MENU)
        TakeOut(poleShape);
    SetEquipmentTexture(poleShape, poleDirectory, equipmentName);

    if (use == AVATAR_RACE) {
        // The original ski goes on the right foot and its copy on the left; the original pole goes
        // on the left stick and its copy on the right. The copies' shapes get names ending in
        // "_ski1Shape" and "_pole1Shape", which SetAvatarAlpha and DressAvatar also look up.
        HangPair(*root, usePrefix + "_ski", "ski1", "ski2", usePrefix + "_ski1Shape", footRight, footLeft);
        HangPair(*root, usePrefix + "_pole", "pole1", "pole2", usePrefix + "_pole1Shape", stickLeft, stickRight);
    } else if (use == AVATAR_MENU && (kind == AVATAR_MALE || kind == AVATAR_FEMALE)) {
        // Without poles when the skis are shown alone (kind 2): the pole shape stays detached.
        if (skiShape && stickRight) {
            stickRight->AttachChild(skiShape);
            // The shape takes over its holder's own local translation.
            skiShape->SetLocalTranslate(stickRight->GetLocalTranslate());
        }
        if (poleShape && stickLeft) {
            stickLeft->AttachChild(poleShape);
            poleShape->SetLocalTranslate(stickLeft->GetLocalTranslate());
        }
    }

    // Every child is detached from the front and reattached in the same order; the vector's
    // references keep the children alive between the two loops.
    std::vector<Pointer<Spatial>> children;
    while (root->GetQuantity() > 0)
        children.push_back(root->DetachChildAt(0));
    for (const Pointer<Spatial>& child : children)
        root->AttachChild(child);

    LogDebug(AvatarLog(), "...copied");
    return root;
}

void SetAvatarAlpha(Node* root, float alpha)
{
    if (!root)
        return;
    struct Entry {
        const char* name;
        float factor;
    };
    static const Entry kEntries[] = {
        {"_glovesShape", 1.0f}, {"shoesShape", 1.0f},    {"_glassframeShape", 1.0f}, {"_glassShape", 0.3f},
        {"_helmetShape", 1.0f}, {"_face", 1.0f},         {"_dressShape", 1.0f},      {"game_skiShape", 1.0f},
        {"game_ski1Shape", 1.0f}, {"game_poleShape", 1.0f}, {"game_pole1Shape", 1.0f},
    };
    for (const Entry& entry : kEntries) {
        // Names starting with '_' take the root's name first, so root "female" looks up
        // "female_glovesShape"; other names are looked up as written.
        const String name = entry.name[0] == '_' ? root->GetName() + entry.name : String(entry.name);
        auto* shape = Find<Spatial>(root, name);
        auto* material = shape ? DynamicCast<MaterialState>(shape->GetGlobalState(GlobalState::MATERIAL)) : nullptr;
        if (!material)
            continue;
        // Example: alpha 0.5 gives 0.5 on most shapes and 0.15 on the glass.
        const float value = entry.factor * alpha;
        material->Ambient.a = value;
        material->Diffuse.a = value;
        material->Specular.a = value;
    }
}

String AvatarTextureDirectory(const Spatial* shape)
{
    return TextureDirectory(shape);
}
