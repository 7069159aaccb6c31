#pragma once

#include "platform/foundation/scene/SharedArray.h"
#include "platform/foundation/scene/Texture.h"

namespace Du3 {

class Light;

// How a geometry is drawn beyond its render states: its textures (in texture-unit order) and its
// uv sets, one per texture. A uv set is a shared, named Vector2Array (its name is the set's
// name), so two slots or two effects may hold the same set.
class Effect : public Object {
    DU3_DECLARE_STREAM
public:
    Effect() = default;

    int GetTextureQuantity() const { return static_cast<int>(mTextures.size()); }
    // The texture at i, or null outside the range.
    Texture* GetTexture(int i) const;
    // Sets slot i; i equal to the quantity appends; false beyond that.
    bool SetTexture(int i, Texture* texture);
    // Truncates the list or pads it with empty slots.
    void SetTextureQuantity(int quantity);

    int GetUVQuantity() const { return static_cast<int>(mUVs.size()); }
    Vector2Array* GetUV(int i) const;
    bool SetUV(int i, Vector2Array* uv);
    void SetUVQuantity(int quantity);

    // Stream part after the Object part: the texture links and the uv set links (a count and ids
    // each; empty slots stay empty).
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetDiskUsed() const override;

private:
    std::vector<Pointer<Texture>> mTextures;
    std::vector<Pointer<Vector2Array>> mUVs;
};

// An effect drawn by a named shader program of the renderer.
class ShaderEffect : public Effect {
    DU3_DECLARE_STREAM
public:
    ShaderEffect() = default;

    const String& GetProgramName() const { return mProgram; }
    void SetProgramName(const String& name) { mProgram = name; }

    // Stream part after the Effect part: the program name.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;

private:
    String mProgram;
};

// Shadows of the scene below it from one light into a shade texture of size x size texels, tinted
// with the shadow colour. The renderer may make the shade texture smaller (its size limit) and
// records what it made with SetShadeSize.
class ShadowMapEffect : public Effect {
    DU3_DECLARE_STREAM
public:
    explicit ShadowMapEffect(int size = 1024);
    ~ShadowMapEffect() override;

    Light* GetLight() const;
    void SetLight(Light* light);
    int GetSize() const { return mSize; }
    int GetShadeWidth() const { return mShadeWidth; }
    int GetShadeHeight() const { return mShadeHeight; }
    void SetShadeSize(int width, int height);

    ColorRGB ShadowColor = ColorRGB(0, 0, 0);

    // Stream part after the Effect part: the size (4, 1 to 16384), the light's link and the shadow
    // colour.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;

private:
    int mSize;
    int mShadeWidth;
    int mShadeHeight;
    Pointer<Light> mspLight;
};

} // namespace Du3
