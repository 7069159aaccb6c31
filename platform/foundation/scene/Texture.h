#pragma once

#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/scene/ImageDefinition.h"

namespace Du3 {

// A texture as data: its image definition and the settings the renderer draws it with. The
// object's name is the texture's name (texture replacements find textures by it). The integer
// settings are the renderer's: the apply mode (how the texel combines with what is below:
// 0 replace, 1 decal, 2 modulate, 3 blend with BlendColor, 4 add), the filter (0 nearest,
// 1 linear), the mipmap mode (0 none, 1 to 5 the ways of choosing and blending levels) and the
// wrap modes of s and t (0 clamp, 1 repeat), and a mode value of the renderer's own.
class Texture : public Object {
    DU3_DECLARE_STREAM
public:
    Texture() = default;
    explicit Texture(ImageDefinition* definition) : mspDefinition(definition) {}

    ImageDefinition* GetImageDefinition() const { return mspDefinition; }
    void SetImageDefinition(ImageDefinition* definition) { mspDefinition = definition; }

    int32_t Apply = 2;
    int32_t Filter = 1;
    int32_t Mipmap = 5;
    int32_t WrapS = 1;
    int32_t WrapT = 1;
    int32_t Mode = 0;
    ColorRGBA BlendColor = ColorRGBA(0, 0, 0, 1);

    // Stream part after the Object part: the definition's link (a dynamic definition is written
    // as an empty one), the six integer settings and the blend colour.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetDiskUsed() const override;

private:
    const ImageDefinition* StreamedDefinition() const;

    Pointer<ImageDefinition> mspDefinition;
};

} // namespace Du3
