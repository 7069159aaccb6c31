#pragma once

#include "game/app/AvatarColors.h"
#include "game/app/AvatarTemplate.h"
#include "platform/engine/ImageTaskLoader.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/resource/ResourceReader.h"

#include <memory>
#include <vector>

struct AvatarSet;
class SceneRenderer;
class SoundRenderer;
class StateLoading;

namespace Du3 {
class MaterialState;
class Node;
class Spatial;
} // namespace Du3

// The avatar data that Game owns: the prepared skier template, the first mixer index of each
// animation group, the loaders of the outfit images (colour-blend maps, dress details, the shirt,
// the equipment) and the equipment colour chart. It needs no renderer, so that tests and the
// headless runs make their own; Game forwards to it and adds the binding to its renderers.
class AvatarResources {
public:
    // reader: how the outfit images and the chart are read; empty: the engine's file access.
    explicit AvatarResources(ResourceReader reader = ResourceReader());
    ~AvatarResources();
    AvatarResources(const AvatarResources&) = delete;
    AvatarResources& operator=(const AvatarResources&) = delete;

    // Queues the skier scene, its menu animation and every outfit image of the set (the images in
    // the system's task manager when there is one, else at once), then every animation file.
    // Nothing happens once the template exists.
    void LoadResources(StateLoading& loading, const AvatarSet& set);
    // Builds the template from the loaded scene: registers the animations with the skeleton's
    // mixer, prepares the scene (PrepareSkierTemplate) and binds it to the renderers given. False
    // (logged) when the scene did not load as a node; nothing happens once the template exists.
    bool LoadTemplate(StateLoading& loading, SceneRenderer* renderer, SoundRenderer* sound);
    // The template; null until LoadTemplate succeeded.
    Du3::Node* GetTemplate() const { return mspTemplate; }
    const AvatarAnimationIndices& GetAnimationIndices() const { return mIndices; }

    // A new avatar of the kind and use (BuildAvatarNode); null with a logged error without a
    // template. Not bound to any renderer.
    Du3::Pointer<Du3::Node> CreateAvatarNode(int kind, int use, int dress, int equipment, const AvatarSet& set,
                                             int textureUnits) const;

    // Gives an avatar the player's colours: the suit hue on the dress, the detail hue on the
    // dress's blend colour (with at least 3 texture units) and on the gloves, shoes, glass frame
    // and glass, the equipment colour of the tuning on skis and poles. A race avatar (use 0) gets
    // composed textures (DressTextureDefinition) in place of its layered ones. False for a null
    // node.
    bool DressAvatar(Du3::Node* node, int use, int suitStyle, float suitHue, float detailHue, const SkiTuning& tuning,
                     const AvatarSet& set, int textureUnits);
    // The equipment colour of a tuning from the chart "textures/skier/equipcolors.jpg", read the
    // first time it is needed (again on the next call when it could not be read; white then).
    ColorRGBA GetEquipColor(const SkiTuning& tuning);

    // The outfit image loaders in the order queued; a named dress has an empty colour-blend entry.
    const std::vector<std::unique_ptr<ImageTaskLoader>>& GetBlendLoaders() const { return mBlendLoaders; }
    const std::vector<std::unique_ptr<ImageTaskLoader>>& GetDetailLoaders() const { return mDetailLoaders; }
    const ImageTaskLoader* GetShirtLoader() const { return mShirtLoader.get(); }
    const std::vector<std::unique_ptr<ImageTaskLoader>>& GetEquipmentLoaders() const { return mEquipmentLoaders; }

private:
    ResourceReader Reader() const;
    // The image of a loader of the group at index (finishing a load still queued); null for an
    // empty entry or an index outside the group.
    static ImagePtr LoaderImage(const std::vector<std::unique_ptr<ImageTaskLoader>>& loaders, int index);
    // The image of the files: from an equipment loader that read them, else read now.
    ImagePtr FileImage(const String& file, const String& alphaFile);
    // Composes the shape's texture from its file texture over its material (race avatars).
    void ComposeFromFileTexture(Du3::Spatial& shape, Du3::MaterialState* sharedDefault);

    ResourceReader mReader;
    Du3::Pointer<Du3::Node> mspTemplate;
    AvatarAnimationIndices mIndices;
    std::vector<std::unique_ptr<ImageTaskLoader>> mBlendLoaders;
    std::vector<std::unique_ptr<ImageTaskLoader>> mDetailLoaders;
    std::unique_ptr<ImageTaskLoader> mShirtLoader;
    std::vector<std::unique_ptr<ImageTaskLoader>> mEquipmentLoaders;
    ImagePtr mEquipChart;
};
