#pragma once

#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/Transformation.h"

#include <vector>

namespace Du3 {

class Spatial;

// The skinning effect of a mesh that a skeleton deforms: the bones (spatials of the skeleton),
// for each bone its offset (mesh model space into the bone's space at the bind pose), and per
// vertex up to four bone indices with their weights (INFLUENCES entries per vertex, weights summing
// to 1; unused entries weight 0). The renderer's skinning program places a vertex at
// sum of weight x bone world (offset (vertex)).
class SkinningShader : public ShaderEffect {
    DU3_DECLARE_STREAM
public:
    static constexpr int INFLUENCES = 4;

    SkinningShader();
    ~SkinningShader() override;

    int GetBoneQuantity() const { return static_cast<int>(mBones.size()); }
    Spatial* GetBone(int i) const;
    const Transformation& GetOffset(int i) const { return mOffsets[static_cast<size_t>(i)]; }
    // Appends a bone with its offset; its index, or -1 for null.
    int AddBone(Spatial* bone, const Transformation& offset);

    // INFLUENCES entries per vertex.
    std::vector<int32_t>& GetBoneIndices() { return mBoneIndices; }
    const std::vector<int32_t>& GetBoneIndices() const { return mBoneIndices; }
    std::vector<float>& GetWeights() { return mWeights; }
    const std::vector<float>& GetWeights() const { return mWeights; }

    // Places the mesh's vertices (and turns its normals, when given) as the bones now stand: each
    // vertex at sum of weight x bone world (offset (vertex)), in world coordinates, from the bones'
    // current world transformations. A vertex beyond the entries, or whose entries name no bone,
    // keeps meshWorld (the mesh's own world transformation). Entries naming no bone add nothing.
    // Normals are turned by the weighted bone rotations and left unnormalised. Plain float
    // arithmetic in a fixed order, so the result is the same on every machine.
    void Deform(const Transformation& meshWorld, const std::vector<Vector3>& vertices, const std::vector<Vector3>* normals,
                std::vector<Vector3>& worldVertices, std::vector<Vector3>* worldNormals) const;

    // Stream part after the ShaderEffect part: the bone links, one transformation per bone, the
    // entry count (4) and the entries (bone index and weight each). Link refuses offsets that do
    // not match the bones, an entry count not a multiple of INFLUENCES, a bone index outside the
    // bones, and weights that are not finite.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;

private:
    std::vector<Pointer<Spatial>> mBones;
    std::vector<Transformation> mOffsets;
    std::vector<int32_t> mBoneIndices;
    std::vector<float> mWeights;
};

} // namespace Du3
