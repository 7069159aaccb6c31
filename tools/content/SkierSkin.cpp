/*
 * Builds per-vertex bone weights for skinned body parts and turns them into a skinning effect.
 * Entries are appended in step with a MeshData: each Rigid or Chain call covers only the vertices
 * from the current entry count up to the mesh's vertex count, so it must come right after the
 * vertices it should bind are added. Chain measures vertices against joint positions at the
 * skeleton's rest pose and splits each vertex's weight across joint planes. MakeEffect then keeps
 * only the bones some vertex uses and maps their skeleton indices to effect slots.
 */
#include "tools/content/SkierSkin.h"

#include "tools/content/SkierSkeleton.h"

#include <algorithm>
#include <cassert>
#include <numeric>

using namespace Du3;

namespace {

// 0 well before the plane, 1 well past it, a smooth step over blend either side.
float PastPlane(float distance, float blend)
{
    // Zero or negative blend gives a hard switch on the plane itself.
    if (blend <= 0.0f)
        return distance >= 0.0f ? 1.0f : 0.0f;
    // s maps [-blend, blend] onto [0, 1], so the smoothstep gives 0 at distance -blend, 0.5 on the
    // plane and 1 at +blend.
    const float s = std::clamp((distance + blend) / (2.0f * blend), 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

} // namespace

void SkierSkin::Rigid(const MeshData& mesh, const char* bone)
{
    // The other slots keep Entry's initial bone 0 with weight 0.
    Entry entry;
    entry.bone[0] = SkierSkeleton::FindBone(bone);
    entry.weight[0] = 1.0f;
    assert(entry.bone[0] >= 0);
    // resize only appends copies past the current count, so only vertices added since the last
    // call take this entry.
    mEntries.resize(mesh.vertices.size(), entry);
}

void SkierSkin::Chain(const MeshData& mesh, const char* parent, std::initializer_list<Link> links)
{
    const std::vector<Link> chain(links);
    assert(chain.size() >= 2);
    // Vertices are compared against rest-pose joints, so the mesh must be built in skeleton space
    // at the rest pose.
    const std::vector<Vector3> rest = SkierSkeleton::JointPositions(SkierSkeleton::MakePose(SkierSkeleton::RestParams()));
    auto at = [&](size_t k) { return rest[size_t(SkierSkeleton::FindBone(chain[k].bone))]; };
    // The direction of the chain's bone k, from its joint to the next one's.
    auto along = [&](size_t k) { return (at(k + 1) - at(k)).Normalized(); };

    struct Plane {
        Vector3 at, normal;
        float blend, shift;
    };
    std::vector<int32_t> bones;
    std::vector<Plane> planes;
    // Plane k always separates bones[k] from bones[k + 1], so there is one plane fewer than bones.
    // Without a parent, chain[0]'s blend and shift go unused.
    if (parent) {
        bones.push_back(SkierSkeleton::FindBone(parent));
        planes.push_back({at(0), along(0), chain[0].blend, chain[0].shift});
    }
    bones.push_back(SkierSkeleton::FindBone(chain[0].bone));
    for (size_t k = 1; k < chain.size(); ++k) {
        // The last joint has no bone after it, so only the incoming direction is used there.
        const Vector3 normal = k + 1 < chain.size() ? (along(k - 1) + along(k)).Normalized() : along(k - 1);
        planes.push_back({at(k), normal, chain[k].blend, chain[k].shift});
        bones.push_back(SkierSkeleton::FindBone(chain[k].bone));
    }
    assert(std::find(bones.begin(), bones.end(), -1) == bones.end());

    std::vector<float> weights(bones.size());
    std::vector<size_t> order(bones.size());
    for (size_t v = mEntries.size(); v < mesh.vertices.size(); ++v) {
        // Each bone takes what is past the joints before it and not past its own end.
        float past = 1.0f;
        for (size_t k = 0; k < planes.size(); ++k) {
            const float t = PastPlane((mesh.vertices[v] - planes[k].at).Dot(planes[k].normal) - planes[k].shift,
                                      planes[k].blend);
            // Each bone takes the share not yet claimed times what lies before its plane, so the
            // weights always sum to 1. Example, two bones: a vertex on the plane gets 0.5 and 0.5;
            // one a whole blend past it gets 0 and 1.
            weights[k] = past * (1.0f - t);
            past *= t;
        }
        weights.back() = past;
        // The heaviest bones (at most four), kept in the chain's order.
        std::iota(order.begin(), order.end(), size_t(0));
        // On equal weights the stable sort keeps the bone nearer the chain's start.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
        const size_t kept = std::min(order.size(), size_t(SkinningShader::INFLUENCES));
        // Puts the kept bones back in chain order, so slots list them root first.
        std::sort(order.begin(), order.begin() + std::ptrdiff_t(kept));
        float sum = 0.0f;
        for (size_t i = 0; i < kept; ++i)
            sum += weights[order[i]];
        Entry entry;
        for (size_t i = 0, slot = 0; i < kept; ++i) {
            // Zero weights are skipped and the slots compacted; trailing slots keep bone 0 with
            // weight 0.
            if (weights[order[i]] <= 0.0f)
                continue;
            entry.bone[slot] = bones[order[i]];
            // With nothing dropped the weights already sum to 1; otherwise the kept ones are
            // rescaled to sum to 1.
            entry.weight[slot] = kept < order.size() ? weights[order[i]] / sum : weights[order[i]];
            ++slot;
        }
        mEntries.push_back(entry);
    }
}

SkinningShader* SkierSkin::MakeEffect(const std::vector<Bone*>& skeleton) const
{
    // -1 marks unused bones, 0 marks used ones until their slot is known. Entry bones index the
    // skeleton directly, so it must follow SkierSkeleton::Bones()' order.
    std::vector<int32_t> slot(skeleton.size(), -1);
    for (const Entry& entry : mEntries) {
        for (int k = 0; k < SkinningShader::INFLUENCES; ++k) {
            if (entry.weight[size_t(k)] > 0.0f)
                slot[size_t(entry.bone[size_t(k)])] = 0;
        }
    }
    // The effect is created here and returned, not kept or freed.
    auto* effect = new SkinningShader;
    for (size_t b = 0; b < skeleton.size(); ++b) {
        if (slot[b] < 0)
            continue;
        // The inverse of the bone's world: p -> R^T (p - T) / s.
        const Transformation& world = skeleton[b]->GetWorld();
        const Matrix3 back = world.GetRotate().Transpose();
        Transformation offset;
        offset.SetRotate(back);
        offset.SetScale(1.0f / world.GetScale());
        // With world p = s R x + T, this translation of -R^T T / s makes the offset undo the rest
        // world exactly.
        offset.SetTranslate(back * world.GetTranslate() * (-1.0f / world.GetScale()));
        slot[b] = effect->AddBone(skeleton[b], offset);
    }
    // Each vertex appends exactly INFLUENCES indices and weights, in entry order, matching the
    // mesh's vertex order.
    for (const Entry& entry : mEntries) {
        for (int k = 0; k < SkinningShader::INFLUENCES; ++k) {
            const float weight = entry.weight[size_t(k)];
            // Unused entries name the first bone with no weight.
            effect->GetBoneIndices().push_back(weight > 0.0f ? slot[size_t(entry.bone[size_t(k)])] : 0);
            effect->GetWeights().push_back(weight);
        }
    }
    return effect;
}
