#pragma once

#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Controller.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/TriMesh.h"

#include <vector>

class HeightMapP2;

// Lays a ShadowMesh's vertices onto the terrain: each update it finds the ground under the
// projection point along the light, projects every vertex of the geometries (in world
// coordinates; skinned ones as their bones place them) along the light onto the ground's plane,
// and lifts it onto the terrain, Offset above it. An ambient light, a failed ground search or a
// light along the ground plane leave the vertices as they were.
class ShadowMeshController : public Du3::Controller {
public:
    static const Du3::Rtti TYPE; // "Du3.ShadowMeshController", base "Controller"

    // The geometries (each held), the light (held) and the height map (not owned; it must
    // outlive the controller).
    ShadowMeshController(const std::vector<Du3::Pointer<Du3::TriMesh>>& geometries, Du3::Light* light,
                         HeightMapP2* heightMap);
    ~ShadowMeshController() override;

    const Du3::Rtti& GetType() const override { return TYPE; }

    // The height above the terrain of every shadow vertex.
    float Offset = 0.05f;
    // Where the search for the ground starts; the owner sets it before every update.
    Vector3 ProjectionPoint;

    // Recomputes the shadow's vertices (the controlled object must be a Geometry); false when the
    // controller is not active.
    bool Update(double appTime) override;

    // Walks from start along direction in steps of step until the point lies within tolerance of
    // the terrain height, going back with halved steps once it crossed the surface. False when more
    // than limit of path lies behind without meeting the tolerance (or the steps shrink to
    // nothing, as over a cliff); else the ground point and the normal of the terrain there.
    bool FindGround(const Vector3& direction, const Vector3& start, float step, float limit, float tolerance,
                    Vector3& ground, Vector3& normal) const;

    const std::vector<Du3::Pointer<Du3::TriMesh>>& GetGeometries() const { return mGeometries; }
    Du3::Light* GetLight() const { return mspLight; }

    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;

    static bool RegisterStream();
    static void InitializeFactory();

private:
    std::vector<Du3::Pointer<Du3::TriMesh>> mGeometries;
    Du3::Pointer<Du3::Light> mspLight;
    HeightMapP2* mpHeightMap;
    // Reused each update: skinned geometries' world vertices, and the projected shadow vertices.
    std::vector<Vector3> mSkinned;
    std::vector<Vector3> mProjected;
    static bool msStreamRegistered;
};
