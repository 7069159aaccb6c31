/*
 * Keeps a list of texture pointers without duplicates, in the order they were added. Bind walks a
 * scene tree and adds its effects' textures through AddTexture, lookups go by index or by
 * lower-cased name, and Update asks the scene renderer for each texture's GL texture.
 */
#include "platform/render/KroTextureManager.h"

#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/Node.h"
#include "platform/render/SceneRenderer.h"

#include <algorithm>

using namespace Du3;

Texture* KroTextureManager::GetTexture(int i) const
{
    // Indexes outside 0 to count - 1 give null instead of reading past the list.
    return i >= 0 && i < GetTextureQuantity() ? mTextures[size_t(i)].Get() : nullptr;
}

Texture* KroTextureManager::GetTexture(const String& name) const
{
    // Both sides are lower-cased, so "Sky" finds "SKY"; the first match in list order wins.
    const String wanted = name.ToLower();
    for (const Pointer<Texture>& texture : mTextures) {
        if (texture->GetName().ToLower() == wanted) {
            return texture.Get();
        }
    }
    return nullptr;
}

void KroTextureManager::AddTexture(Texture* texture)
{
    if (!texture) {
        return;
    }
    // Identity is the object, not the name: two textures of the same name are both kept.
    const bool known = std::any_of(mTextures.begin(), mTextures.end(),
                                   [texture](const Pointer<Texture>& held) { return held.Get() == texture; });
    if (!known) {
        mTextures.emplace_back(texture);
    }
}

void KroTextureManager::RemoveTexture(Texture* texture)
{
    std::erase_if(mTextures, [texture](const Pointer<Texture>& held) { return held.Get() == texture; });
}

int KroTextureManager::RemoveUnusedTextures()
{
    // A count of one means only this list's pointer holds the texture.
    return static_cast<int>(
        std::erase_if(mTextures, [](const Pointer<Texture>& held) { return held->GetReferences() == 1; }));
}

void KroTextureManager::Bind(Spatial* scene)
{
    if (!scene) {
        return;
    }
    for (int i = 0; i < scene->GetEffectQuantity(); ++i) {
        if (const Effect* effect = scene->GetEffect(i)) {
            for (int t = 0; t < effect->GetTextureQuantity(); ++t) {
                AddTexture(effect->GetTexture(t));
            }
        }
    }
    // Only nodes have children; a spatial of another type gives null here and the walk stops at
    // it.
    if (const Node* node = DynamicCast<Node>(scene)) {
        for (int i = 0; i < node->GetQuantity(); ++i) {
            Bind(node->GetChild(i));
        }
    }
}

void KroTextureManager::Update()
{
    for (const Pointer<Texture>& texture : mTextures) {
        // Called for its side effect only; the GL texture it answers is not kept here.
        mRenderer.GetGlTexture(*texture);
    }
}
