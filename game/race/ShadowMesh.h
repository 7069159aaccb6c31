#pragma once

#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/TriMesh.h"

#include <vector>

class HeightMapP2;

namespace Du3 {
class Light;
} // namespace Du3

// A skier's shadow on the track: one copy of each of the skier's meshes, whose vertices (in world
// coordinates) its ShadowMeshController lays onto the terrain along the light every update. Drawn
// dark and translucent, with a stencil test that lets overlapping triangles darken a pixel only
// once between two clears of the stencil buffer. Only the TriMesh part streams, and a stream
// never yields a shadow (its factory makes nothing): the owner builds it anew.
class ShadowMesh : public Du3::TriMesh {
public:
    static const Du3::Rtti TYPE; // "Du3.ShadowMesh", base "TriMesh"

    // The mesh over the arrays, with its material, stencil and blending states as global states.
    ShadowMesh(Du3::Vector3Array* vertices, Du3::IntArray* indices);
    ~ShadowMesh() override;

    const Du3::Rtti& GetType() const override { return TYPE; }

    // The shadow's material (held by the mesh as its global state too); the owner may recolour it.
    Du3::MaterialState* GetMaterial() const { return mspMaterial; }

    // The shadow of the geometries from the light on the height map (which must outlive it): a
    // mesh of all their vertices in order and their triangles (indices raised by the vertices of
    // the geometries before), with a ShadowMeshController attached and its world transformation
    // kept as the identity. The vertices stay at the origin until the controller's first update
    // that finds the ground.
    static Du3::Pointer<ShadowMesh> CreateShadow(const std::vector<Du3::Pointer<Du3::TriMesh>>& geometries,
                                                 Du3::Light* light, HeightMapP2* heightMap);

    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;

    static bool RegisterStream();
    static void InitializeFactory();

private:
    Du3::Pointer<Du3::MaterialState> mspMaterial;
    static bool msStreamRegistered;
};
