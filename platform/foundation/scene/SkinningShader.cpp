/*
 * Implements skinning for a mesh. Bones and their bind offsets are kept in parallel lists, and
 * per-vertex entries of bone index and weight select from them. Deform computes world positions
 * and normals from the bones' current world transformations, falling back to the mesh transform
 * for unbound vertices. Load, Link and Save read, check and write the same layout.
 */
#include "platform/foundation/scene/SkinningShader.h"

#include "platform/foundation/scene/Spatial.h"

#include <algorithm>
#include <cmath>

namespace Du3 {

DU3_IMPLEMENT_STREAM(SkinningShader, "SkinningShader", ShaderEffect)

SkinningShader::SkinningShader()
{
    SetProgramName("skinning");
}

SkinningShader::~SkinningShader() = default;

Spatial* SkinningShader::GetBone(int i) const
{
    // Returns null outside the range, so Deform skips an entry with a bad bone index.
    return i >= 0 && i < GetBoneQuantity() ? mBones[static_cast<size_t>(i)].Get() : nullptr;
}

int SkinningShader::AddBone(Spatial* bone, const Transformation& offset)
{
    if (!bone)
        return -1;
    // The offset is pushed alongside, so mBones and mOffsets keep the same length and match index
    // for index.
    mBones.emplace_back(bone);
    mOffsets.push_back(offset);
    return GetBoneQuantity() - 1;
}

void SkinningShader::Deform(const Transformation& meshWorld, const std::vector<Vector3>& vertices,
                            const std::vector<Vector3>* normals, std::vector<Vector3>& worldVertices,
                            std::vector<Vector3>* worldNormals) const
{
    // Normals are produced only when both lists are given and match the vertex count; otherwise
    // worldNormals is emptied.
    const bool withNormals = normals && worldNormals && normals->size() == vertices.size();
    worldVertices.resize(vertices.size());
    if (worldNormals)
        worldNormals->resize(withNormals ? vertices.size() : 0);
    // Reads no further than the shorter of the two entry lists.
    const size_t entries = std::min(mBoneIndices.size(), mWeights.size());
    for (size_t v = 0; v < vertices.size(); ++v) {
        Vector3 position, normal;
        bool bound = false;
        // Vertex v uses entries 4v to 4v+3, so vertex 2 reads entries 8 through 11.
        for (size_t k = v * INFLUENCES; k < (v + 1) * INFLUENCES && k < entries; ++k) {
            const Spatial* bone = GetBone(mBoneIndices[k]);
            if (!bone || static_cast<size_t>(mBoneIndices[k]) >= mOffsets.size())
                continue;
            // Offset then bone, applied one after the other rather than as one product, so that
            // nothing is allocated per call.
            const Transformation& offset = mOffsets[static_cast<size_t>(mBoneIndices[k])];
            const float w = mWeights[k];
            position += bone->GetWorld().ApplyForward(offset.ApplyForward(vertices[v])) * w;
            if (withNormals)
                normal += bone->GetWorld().GetRotate() * (offset.GetRotate() * (*normals)[v]) * w;
            // Set even for a weight of 0, so a vertex whose entries name bones never falls back to
            // meshWorld.
            bound = true;
        }
        if (!bound) {
            position = meshWorld.ApplyForward(vertices[v]);
            if (withNormals)
                normal = meshWorld.GetRotate() * (*normals)[v];
        }
        worldVertices[v] = position;
        if (withNormals)
            (*worldNormals)[v] = normal;
    }
}

bool SkinningShader::Load(Stream& stream, StreamLink* link)
{
    ShaderEffect::Load(stream, link);
    // The bone count read here also fixes how many offset transformations follow; HasBytes checks
    // that they fit before they are allocated.
    if (!ReadLinks(stream, link, mBones) || !stream.HasBytes(mBones.size(), Transformation::DISK_SIZE))
        return false;
    mOffsets.assign(mBones.size(), Transformation());
    for (Transformation& offset : mOffsets)
        offset.Load(stream);
    int32_t count = 0;
    // Each entry takes 8 bytes: a 4-byte bone index and a 4-byte weight.
    if (!stream.ReadCount(count, 8))
        return false;
    mBoneIndices.resize(static_cast<size_t>(count));
    mWeights.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        stream.Read(mBoneIndices[static_cast<size_t>(i)]);
        stream.Read(mWeights[static_cast<size_t>(i)]);
    }
    return stream.IsOK();
}

bool SkinningShader::Link(Stream& stream, StreamLink* link)
{
    if (!ShaderEffect::Link(stream, link) || !ResolveLinks(stream, link, mBones))
        return false;
    for (const Pointer<Spatial>& bone : mBones) {
        if (!bone)
            return stream.Fail("skinning bone missing");
    }
    // 12 entries make 3 whole vertices; 10 would be refused.
    if (mBoneIndices.size() % INFLUENCES != 0)
        return stream.Fail("skinning entries not whole vertices");
    for (size_t i = 0; i < mBoneIndices.size(); ++i) {
        if (mBoneIndices[i] < 0 || mBoneIndices[i] >= GetBoneQuantity() || !std::isfinite(mWeights[i]))
            return stream.Fail("skinning entry out of range");
    }
    return true;
}

bool SkinningShader::Register(Stream& stream) const
{
    if (!ShaderEffect::Register(stream))
        return false;
    RegisterLinks(stream, mBones);
    return true;
}

bool SkinningShader::Save(Stream& stream) const
{
    ShaderEffect::Save(stream);
    WriteLinks(stream, mBones);
    for (const Transformation& offset : mOffsets)
        offset.Save(stream);
    stream.Write(static_cast<int32_t>(mBoneIndices.size()));
    for (size_t i = 0; i < mBoneIndices.size(); ++i) {
        stream.Write(mBoneIndices[i]);
        // A missing weight is written as 0, so every entry is still written as a full pair.
        stream.Write(i < mWeights.size() ? mWeights[i] : 0.0f);
    }
    return stream.IsOK();
}

int SkinningShader::GetDiskUsed() const
{
    // The bone count, then a 4-byte link and a transformation per bone, then the entry count and 8
    // bytes per entry.
    return ShaderEffect::GetDiskUsed() + 4 + static_cast<int>(mBones.size()) * (4 + Transformation::DISK_SIZE) + 4 +
           8 * static_cast<int>(mBoneIndices.size());
}

} // namespace Du3
