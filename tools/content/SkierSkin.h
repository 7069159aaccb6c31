#pragma once

#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "tools/content/MeshBuilder.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

// The bone weights of a skinned body part being built, in step with its MeshData: each vertex
// follows up to four bones of SkierSkeleton. Weights depend only on a vertex's place at the rest
// pose and the bones named for it, so vertices that coincide (seams, caps) move together.
class SkierSkin {
public:
    // A bone of a chain, with how its joint blends from the bone before: over blend either side of
    // the joint's plane, the plane moved by shift along the chain (negative: towards the bone
    // before, so that more of what lies about the joint follows this bone).
    struct Link {
        const char* bone;
        float blend = 0.05f;
        float shift = 0.0f;
    };

    // The vertices added to the mesh since the last call follow the one bone.
    void Rigid(const MeshData& mesh, const char* bone);
    // The vertices added since the last call follow the chain: a vertex on the near side of a
    // joint's plane follows the bone before, on the far side the bone of the joint, with the
    // weight passing smoothly across. A joint's plane is square to the bisector of the bones
    // meeting there (square to the last bone at the chain's end). With a parent, the first link's
    // joint blends from the parent; its plane is square to the first bone.
    void Chain(const MeshData& mesh, const char* parent, std::initializer_list<Link> links);

    int GetVertexQuantity() const { return static_cast<int>(mEntries.size()); }
    // The weights of a vertex, by the bones' indices in SkierSkeleton::Bones().
    struct Entry {
        std::array<int32_t, Du3::SkinningShader::INFLUENCES> bone{};
        std::array<float, Du3::SkinningShader::INFLUENCES> weight{};
    };
    const Entry& GetEntry(int vertex) const { return mEntries[static_cast<size_t>(vertex)]; }

    // The skinning effect over the skeleton's bones (by index, standing at the rest pose with their
    // world transformations current): the bones the weights name, in the skeleton's order, each
    // with the offset that takes the rest pose's world into the bone's space.
    Du3::SkinningShader* MakeEffect(const std::vector<Du3::Bone*>& skeleton) const;

private:
    std::vector<Entry> mEntries;
};
