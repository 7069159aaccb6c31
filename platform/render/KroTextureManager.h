#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Texture.h"

#include <vector>

namespace Du3 {
class Spatial;
} // namespace Du3

class SceneRenderer;

// The textures a renderer knows, in the order it met them: those of the scenes bound to it and
// those it drew. The game finds textures here by name or by index to replace their image files;
// the renderer reads a changed file the next time it draws the texture or when Update runs.
class KroTextureManager {
public:
    explicit KroTextureManager(SceneRenderer& renderer) : mRenderer(renderer) {}

    int GetTextureQuantity() const { return static_cast<int>(mTextures.size()); }
    // The texture at i, or null outside the range.
    Du3::Texture* GetTexture(int i) const;
    // The first texture of that name (ASCII letter case ignored), or null.
    Du3::Texture* GetTexture(const String& name) const;

    // Adds the texture once (a texture already known keeps its place).
    void AddTexture(Du3::Texture* texture);
    // Takes the texture out (a texture not known is ignored).
    void RemoveTexture(Du3::Texture* texture);
    // Takes out every texture that nothing else holds any more; returns how many.
    int RemoveUnusedTextures();
    // Adds every texture of the effects in the scene.
    void Bind(Du3::Spatial* scene);
    // Brings every known texture up to date: images not yet read, or whose files changed, are
    // read and uploaded now rather than at their first draw.
    void Update();

private:
    SceneRenderer& mRenderer;
    std::vector<Du3::Pointer<Du3::Texture>> mTextures;
};
