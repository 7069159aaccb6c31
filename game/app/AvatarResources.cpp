/*
 * Keeps the avatar data and turns it into dressed avatars. LoadResources queues the skier scene,
 * its menu animation, the outfit images and the animations. Once loading has run, LoadTemplate
 * prepares the scene into the template, which CreateAvatarNode copies through BuildAvatarNode.
 * DressAvatar paints a built avatar and, for the race, replaces its layered textures with ones
 * composed from the queued images. GetEquipColor reads ski and pole colours from a chart loaded on
 * first use, and both loading methods do nothing once the template exists.
 */
#include "game/app/AvatarResources.h"

#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarSet.h"
#include "game/app/ClassRegistration.h"
#include "game/app/DressTextureDefinition.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StateLoading.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/image/ImageLoader.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundNode.h"
#include "platform/utility/ToString.h"
#include "runtime/Log.h"

#include <algorithm>

using namespace Du3;

namespace {

const char* const kOutfitFolder = "textures/skier/";
const char* const kEquipChartFile = "textures/skier/equipcolors.jpg";

template <class T>
T* FindNamed(Object* root, const String& name)
{
    return root ? DynamicCast<T>(root->GetObjectByName(name)) : nullptr;
}

std::unique_ptr<ImageTaskLoader> Queue(const ResourceReader& reader, const String& file, const String& alphaFile,
                                       TaskManager* tasks)
{
    auto loader = std::make_unique<ImageTaskLoader>();
    loader->Load(reader, file, alphaFile, tasks);
    return loader;
}

// The material every shape gets in place of the one a composed texture took over.
Pointer<MaterialState> DefaultMaterial()
{
    Pointer<MaterialState> material = new MaterialState;
    material->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    material->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    material->Specular = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    material->Shininess = 70.0f;
    return material;
}

// The shape's material, created and set when it has none.
MaterialState* MaterialOf(Spatial& shape)
{
    if (auto* material = DynamicCast<MaterialState>(shape.GetGlobalState(GlobalState::MATERIAL)))
        return material;
    auto* material = new MaterialState;
    shape.SetGlobalState(material);
    return material;
}

void Paint(MaterialState& material, const ColorRGBA& colour)
{
    material.Ambient = colour;
    material.Diffuse = colour;
    // Only ambient and diffuse take the colour; specular and shininess are reset to fixed values
    // on every call.
    material.Specular = ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f);
    material.Shininess = 70.0f;
}

// Makes the composed texture the shape's only texture; the definition holds the shape's former
// material, in whose place the shape gets the shared default one.
void UseComposedTexture(Spatial& shape, Effect& effect, DressTextureDefinition* definition,
                        MaterialState* sharedDefault)
{
    // Callers must read the shape's material into the definition before this removes it;
    // ComposeFromFileTexture and DressAvatar both do so.
    shape.RemoveGlobalState(GlobalState::MATERIAL);
    Pointer<Texture> texture = new Texture(definition);
    texture->Apply = 2;
    texture->Filter = 1;
    texture->Mipmap = 5;
    // Any layers beyond slot 0 are dropped, so the composed texture is the only one the effect
    // uses.
    effect.SetTextureQuantity(1);
    effect.SetTexture(0, texture);
    shape.SetGlobalState(sharedDefault);
}

const FileImageDefinition* FirstFileDefinition(const Effect& effect)
{
    // Slots that are empty or not read from a file are skipped; the result is null when no slot is
    // read from a file.
    for (int i = 0; i < effect.GetTextureQuantity(); ++i) {
        Texture* texture = effect.GetTexture(i);
        if (auto* file = texture ? DynamicCast<FileImageDefinition>(texture->GetImageDefinition()) : nullptr)
            return file;
    }
    return nullptr;
}

// Data file names compare with either separator.
String Normalized(const String& name)
{
    std::string text = name.Std();
    // Example: "textures\skier\equip0_color.jpg" becomes "textures/skier/equip0_color.jpg".
    std::replace(text.begin(), text.end(), '\\', '/');
    return String(text);
}

} // namespace

AvatarResources::AvatarResources(ResourceReader reader) : mReader(std::move(reader)) {}

AvatarResources::~AvatarResources() = default;

ResourceReader AvatarResources::Reader() const
{
    return mReader ? mReader : KroSystem::GetFileIO().GetResourceReader();
}

void AvatarResources::LoadResources(StateLoading& loading, const AvatarSet& set)
{
    // Returns early, so a call after LoadTemplate has succeeded queues nothing again.
    if (mspTemplate)
        return;
    loading.AddLoader(kSkierSceneName);
    loading.AddLoader(String(kSkierAnimationFolder) + "menu");

    TaskManager* tasks = KroSystem::mpSystem ? KroSystem::mpSystem->mpTaskManager : nullptr;
    const ResourceReader reader = Reader();
    const String folder = kOutfitFolder;
    // Clearing first means a repeated call before the template exists replaces the loaders instead
    // of appending to them; mShirtLoader is replaced below.
    mBlendLoaders.clear();
    mDetailLoaders.clear();
    mEquipmentLoaders.clear();
    // The loaders are indexed by dress: numbered dresses take 0 to dressCount - 1, and the named
    // dress, if any, takes dressCount. Example: dressCount 3 with a name fills indices 0 to 3,
    // matching the style DressAvatar passes to LoaderImage.
    for (int i = 0; i < set.dressCount; ++i) {
        const String number = ToString(i);
        mBlendLoaders.push_back(Queue(reader, folder + "dress_colorblend" + number + ".jpg", String(), tasks));
        mDetailLoaders.push_back(Queue(reader, folder + "dress_detail" + number + "_color.jpg",
                                       folder + "dress_detail" + number + "_alpha.png", tasks));
    }
    if (!set.dressName.IsEmpty()) {
        // The named dress has no blend map, so its blend entry is empty and LoaderImage gives null
        // for it; its detail image is read without an alpha file.
        mBlendLoaders.push_back(nullptr);
        mDetailLoaders.push_back(
            Queue(reader, folder + "dress_detail_" + set.dressName + "_color.jpg", String(), tasks));
    }
    mShirtLoader = Queue(reader, folder + "shirt_" + set.shirtName + "_color.jpg", folder + "shirt_alpha.png", tasks);
    // Only numbered skis get loaders; FileImage reads the named ski's files directly.
    for (int i = 0; i < set.skiCount; ++i) {
        const String number = ToString(i);
        mEquipmentLoaders.push_back(Queue(reader, folder + "equip" + number + "_color.jpg",
                                          folder + "equip" + number + "_alpha.png", tasks));
    }
    // Called here with no mixer and true, and again in LoadTemplate with the skeleton's mixer and
    // false; both calls fill mIndices.
    AddSkierAnimations(nullptr, mIndices, loading, true);
}

bool AvatarResources::LoadTemplate(StateLoading& loading, SceneRenderer* renderer, SoundRenderer* sound)
{
    if (mspTemplate)
        return true;
    // This is the name queued in LoadResources; a scene that did not load, or is not a node, fails
    // here.
    Pointer<Node> scene = DynamicCast<Node>(loading.GetObject(kSkierSceneName));
    if (!scene) {
        LogError(AvatarLog(), "could not load the skier scene %s", kSkierSceneName);
        return false;
    }
    auto* bone = FindNamed<Bone>(scene, "bkn_c");
    // Without "bkn_c", the animations are given a null mixer.
    AddSkierAnimations(bone ? bone->GetMixer() : nullptr, mIndices, loading, false);
    PrepareSkierTemplate(*scene, sound);
    // Bound once prepared, so that the sound nodes just added load their samples now as well.
    if (renderer)
        renderer->Bind(scene);
    if (sound)
        SoundNode::BindAll(scene, *sound);
    // The template is set only on success, so after a failure a later call tries again.
    mspTemplate = scene;
    return true;
}

Pointer<Node> AvatarResources::CreateAvatarNode(int kind, int use, int dress, int equipment, const AvatarSet& set,
                                                int textureUnits) const
{
    if (!mspTemplate) {
        LogError(AvatarLog(), "Game::CreateAvatarNode() no avatar node present");
        return nullptr;
    }
    return BuildAvatarNode(*mspTemplate, set, textureUnits, kind, use, dress, equipment);
}

ImagePtr AvatarResources::LoaderImage(const std::vector<std::unique_ptr<ImageTaskLoader>>& loaders, int index)
{
    // The named dress's empty blend entry and a style beyond the loaders both give null.
    if (index < 0 || index >= static_cast<int>(loaders.size()) || !loaders[size_t(index)])
        return nullptr;
    return loaders[size_t(index)]->Finish();
}

ImagePtr AvatarResources::FileImage(const String& file, const String& alphaFile)
{
    const String wantedFile = Normalized(file), wantedAlpha = Normalized(alphaFile);
    // Only equipment loaders are searched; each call reads the files of gloves, shoes or glasses
    // from the reader again.
    for (const auto& loader : mEquipmentLoaders) {
        if (Normalized(loader->GetFileName()) == wantedFile && Normalized(loader->GetAlphaFileName()) == wantedAlpha)
            return loader->Finish();
    }
    return ImageLoader::Load(Reader(), file, alphaFile);
}

void AvatarResources::ComposeFromFileTexture(Spatial& shape, MaterialState* sharedDefault)
{
    Effect* effect = shape.GetEffect();
    const FileImageDefinition* file = effect ? FirstFileDefinition(*effect) : nullptr;
    if (!file)
        return;
    // A part whose image cannot be read keeps its file texture rather than turning white.
    ImagePtr image = FileImage(file->GetImageFileName(), file->GetAlphaFileName());
    if (!image)
        return;
    Pointer<DressTextureDefinition> definition = new DressTextureDefinition;
    // The material is read before UseComposedTexture removes it; a shape without a material passes
    // null.
    definition->SetMaterial(DynamicCast<MaterialState>(shape.GetGlobalState(GlobalState::MATERIAL)));
    definition->SetDetailImage(std::move(image));
    UseComposedTexture(shape, *effect, definition, sharedDefault);
}

bool AvatarResources::DressAvatar(Node* node, int use, int suitStyle, float suitHue, float detailHue,
                                  const SkiTuning& tuning, const AvatarSet& set, int textureUnits)
{
    if (!node)
        return false;
    // Unlike AvatarSet::ClampStyle, which gives the last choice, this turns a style outside 0 to
    // choices - 1 into 0.
    if (suitStyle >= set.GetDressChoices())
        suitStyle = 0;
    const int style = suitStyle < 0 ? 0 : suitStyle;
    const bool race = use == AVATAR_RACE;
    // One default material is shared by every shape this call gives a composed texture or a
    // missing material.
    const Pointer<MaterialState> sharedDefault = DefaultMaterial();
    const ColorRGBA detailColour = HueToColor(detailHue, 1.0f);
    const String& name = node->GetName();

    if (auto* dress = FindNamed<Spatial>(node, name + "_dressShape")) {
        MaterialState* material = MaterialOf(*dress);
        Paint(*material, HueToColor(suitHue, 1.0f));
        Effect* effect = dress->GetEffect();
        // This matches BuildAvatarNode, which puts the blend map in slot 0 only with more than 2
        // texture units.
        if (textureUnits >= 3 && effect && effect->GetTexture(0))
            effect->GetTexture(0)->BlendColor = detailColour;
        // Menu avatars keep their layered textures; only race avatars take the detail loader's
        // image.
        ImagePtr detail = race && effect ? LoaderImage(mDetailLoaders, style) : nullptr;
        // Without its detail image the dress keeps its layered textures, which the renderer draws.
        if (detail) {
            Pointer<DressTextureDefinition> definition = new DressTextureDefinition;
            definition->SetMaterial(material);
            definition->SetBlendImage(LoaderImage(mBlendLoaders, style));
            definition->SetDetailColor(detailColour);
            definition->SetDetailImage(std::move(detail));
            definition->SetShirtImage(mShirtLoader ? mShirtLoader->Finish() : nullptr);
            UseComposedTexture(*dress, *effect, definition, sharedDefault);
        }
    }

    struct Part {
        const char* name;
        float alpha;
    };
    static const Part kParts[] = {{"_glovesShape", 1.0f}, {"shoesShape", 1.0f}, {"_glassframeShape", 1.0f},
                                  {"_glassShape", 0.3f}};
    for (const Part& part : kParts) {
        auto* shape = FindNamed<Spatial>(node, part.name[0] == '_' ? name + part.name : String(part.name));
        if (!shape)
            continue;
        // The glass takes alpha 0.3 with the detail hue; the other parts are opaque.
        Paint(*MaterialOf(*shape), HueToColor(detailHue, part.alpha));
        if (race)
            ComposeFromFileTexture(*shape, sharedDefault);
    }

    // One colour, read once per call, serves every ski and pole shape.
    const ColorRGBA equipmentColour = GetEquipColor(tuning);
    // All objects of each name are painted, not only the first, so every ski or pole shape sharing
    // a name gets the colour.
    for (const char* equipment : {"menu_skiShape", "menu_poleShape", "game_skiShape", "game_ski1Shape",
                                  "game_poleShape", "game_pole1Shape"}) {
        std::vector<Object*> found;
        node->GetAllObjectsByName(equipment, found);
        for (Object* object : found) {
            auto* shape = DynamicCast<Spatial>(object);
            if (!shape)
                continue;
            Paint(*MaterialOf(*shape), equipmentColour);
            if (race)
                ComposeFromFileTexture(*shape, sharedDefault);
        }
    }

    for (const char* suffix : {"_helmetShape", "_face"}) {
        auto* shape = FindNamed<Spatial>(node, name + suffix);
        // Helmet and face keep any material they have; only a missing one is replaced by the
        // shared default.
        if (shape && !shape->GetGlobalState(GlobalState::MATERIAL))
            shape->SetGlobalState(sharedDefault);
    }
    return true;
}

ColorRGBA AvatarResources::GetEquipColor(const SkiTuning& tuning)
{
    // A missing or unusable chart is read again on every call until a usable one is found.
    if (!IsUsableEquipChart(mEquipChart.get())) {
        mEquipChart = ImageLoader::Load(Reader(), kEquipChartFile);
        if (mEquipChart && !IsUsableEquipChart(mEquipChart.get())) {
            LogError(AvatarLog(), "equipment colour chart %s has no pixels of 3 bytes or more", kEquipChartFile);
            // Dropping the chart lets the next call try again; ReadEquipColor gives white
            // meanwhile.
            mEquipChart.reset();
        }
    }
    return ReadEquipColor(mEquipChart.get(), tuning);
}
