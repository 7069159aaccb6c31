/*
 * Implements the slot lists and streaming of Effect and its two subclasses. Texture and uv slots
 * follow one rule through SetSlot: a set replaces an existing slot or appends at the end, and
 * never leaves a gap. Streaming runs in passes. Load reads the fields and link ids after the base
 * part, Link turns those ids into pointers, Register hands the linked objects to the stream, and
 * Save writes them in Load's order. ShadowMapEffect adds its size, its light link and its shadow
 * colour, and checks the size on load.
 */
#include "platform/foundation/scene/Effect.h"

#include "platform/foundation/scene/Light.h"

namespace Du3 {

DU3_IMPLEMENT_STREAM(Effect, "Effect", Object)
DU3_IMPLEMENT_STREAM(ShaderEffect, "ShaderEffect", Effect)
DU3_IMPLEMENT_STREAM(ShadowMapEffect, "ShadowMapEffect", Effect)

namespace {
// Upper bound for a loaded shadow map size; Load refuses anything larger and anything below 1.
constexpr int32_t kMaxShadowMapSize = 16384;

// Only indices 0 to size are accepted, and i equal to size appends one slot. For example, with 2
// slots, i = 2 grows the list to 3, while i = 3 returns false and leaves the list unchanged.
template <class T>
bool SetSlot(std::vector<Pointer<T>>& list, int i, T* element)
{
    if (i < 0 || i > static_cast<int>(list.size()))
        return false;
    if (i == static_cast<int>(list.size()))
        list.emplace_back(element);
    else
        list[static_cast<size_t>(i)] = element;
    return true;
}
} // namespace

Texture* Effect::GetTexture(int i) const
{
    // Negative or too large indices give null instead of indexing the vector.
    return i >= 0 && i < GetTextureQuantity() ? mTextures[static_cast<size_t>(i)].Get() : nullptr;
}

bool Effect::SetTexture(int i, Texture* texture)
{
    return SetSlot(mTextures, i, texture);
}

void Effect::SetTextureQuantity(int quantity)
{
    // A negative quantity clears the list; growing pads the list with empty slots, and shrinking
    // drops the last ones.
    mTextures.resize(static_cast<size_t>(quantity < 0 ? 0 : quantity));
}

Vector2Array* Effect::GetUV(int i) const
{
    return i >= 0 && i < GetUVQuantity() ? mUVs[static_cast<size_t>(i)].Get() : nullptr;
}

bool Effect::SetUV(int i, Vector2Array* uv)
{
    return SetSlot(mUVs, i, uv);
}

void Effect::SetUVQuantity(int quantity)
{
    mUVs.resize(static_cast<size_t>(quantity < 0 ? 0 : quantity));
}

bool Effect::Load(Stream& stream, StreamLink* link)
{
    // Base part first, then the texture links, then the uv links; Save writes in the same order,
    // so a change to one must change the other.
    Object::Load(stream, link);
    ReadLinks(stream, link, mTextures);
    ReadLinks(stream, link, mUVs);
    return stream.IsOK();
}

bool Effect::Link(Stream& stream, StreamLink* link)
{
    // Short-circuits: the first resolution that fails stops the rest and fails the link.
    return Object::Link(stream, link) && ResolveLinks(stream, link, mTextures) && ResolveLinks(stream, link, mUVs);
}

bool Effect::Register(Stream& stream) const
{
    if (!Object::Register(stream))
        return false;
    RegisterLinks(stream, mTextures);
    RegisterLinks(stream, mUVs);
    return true;
}

bool Effect::Save(Stream& stream) const
{
    Object::Save(stream);
    WriteLinks(stream, mTextures);
    WriteLinks(stream, mUVs);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Effect::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    // Only texture strings are added; uv sets and empty texture slots are left out.
    for (const Pointer<Texture>& texture : mTextures) {
        if (texture)
            tree->Append(texture->SaveStrings());
    }
    return tree;
}

int Effect::GetDiskUsed() const
{
    // 8 bytes for the two counts plus 4 per link id in either list; for example, 3 textures and 2
    // uv sets add 8 + 20 = 28.
    return Object::GetDiskUsed() + 8 + 4 * static_cast<int>(mTextures.size() + mUVs.size());
}

bool ShaderEffect::Load(Stream& stream, StreamLink* link)
{
    Effect::Load(stream, link);
    stream.Read(mProgram);
    return stream.IsOK();
}

bool ShaderEffect::Save(Stream& stream) const
{
    Effect::Save(stream);
    stream.Write(mProgram);
    return stream.IsOK();
}

int ShaderEffect::GetDiskUsed() const
{
    return Effect::GetDiskUsed() + Stream::SizeOf(mProgram);
}

// The shade size starts equal to the requested size until the renderer reports what it made.
ShadowMapEffect::ShadowMapEffect(int size) : mSize(size), mShadeWidth(size), mShadeHeight(size) {}

ShadowMapEffect::~ShadowMapEffect() = default;

Light* ShadowMapEffect::GetLight() const
{
    return mspLight;
}

void ShadowMapEffect::SetLight(Light* light)
{
    mspLight = light;
}

void ShadowMapEffect::SetShadeSize(int width, int height)
{
    mShadeWidth = width;
    mShadeHeight = height;
}

bool ShadowMapEffect::Load(Stream& stream, StreamLink* link)
{
    Effect::Load(stream, link);
    int32_t size = 0;
    stream.Read(size);
    // The light's link id, which Link later resolves into mspLight.
    stream.ReadLink(link);
    stream.Read(ShadowColor);
    if (!stream.IsOK())
        return false;
    // Checked only after the reads succeeded, so a short stream fails on its read and not here; a
    // size of 0 or 20000 fails the load with this message.
    if (size < 1 || size > kMaxShadowMapSize)
        return stream.Fail("shadow map size out of range");
    // A loaded effect starts with its shade size equal to its size.
    mSize = mShadeWidth = mShadeHeight = size;
    return true;
}

bool ShadowMapEffect::Link(Stream& stream, StreamLink* link)
{
    return Effect::Link(stream, link) && stream.ResolveLink(link, mspLight);
}

bool ShadowMapEffect::Register(Stream& stream) const
{
    if (!Effect::Register(stream))
        return false;
    if (mspLight)
        mspLight->Register(stream);
    return true;
}

bool ShadowMapEffect::Save(Stream& stream) const
{
    Effect::Save(stream);
    // Only mSize is written; the shade width and height are not saved.
    stream.Write(static_cast<int32_t>(mSize));
    stream.WriteLink(mspLight);
    stream.Write(ShadowColor);
    return stream.IsOK();
}

int ShadowMapEffect::GetDiskUsed() const
{
    // 4 for the size, 4 for the light's link id, then the colour.
    return Effect::GetDiskUsed() + 4 + 4 + Stream::COLOR_RGB_SIZE;
}

} // namespace Du3
