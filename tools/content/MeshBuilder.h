#pragma once

#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/math/Vector2.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/TriMesh.h"

#include <array>
#include <cstdint>
#include <vector>

// Triangles being assembled by code: positions, one uv per vertex, index triples. Triangles run
// counter-clockwise seen from their front (the renderer's and the terrain's convention).
struct MeshData {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uvs;
    std::vector<int32_t> indices;

    int32_t AddVertex(const Vector3& position, const Vector2& uv);
    void AddTriangle(int32_t a, int32_t b, int32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // A quad of four corners counter-clockwise seen from its front, with their uvs.
    void AddQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector2& uv0,
                 const Vector2& uv1, const Vector2& uv2, const Vector2& uv3);
    // A box of half extents along the columns of axes, each face with its own corners (flat
    // shading) and the whole uv rectangle (u0, v0)-(u1, v1).
    void AddBox(const Vector3& centre, const Matrix3& axes, const Vector3& half, const Vector2& uv0 = {0, 0},
                const Vector2& uv1 = {1, 1});
    // An ellipsoid of the radii along the columns of axes: rings from its -y pole to its +y pole,
    // u around, v from pole to pole within the uv rectangle.
    void AddEllipsoid(const Vector3& centre, const Matrix3& axes, const Vector3& radii, int rings, int segments,
                      const Vector2& uv0 = {0, 0}, const Vector2& uv1 = {1, 1});
    // A tube from one point to another with end radii, capped, segments around and steps rings
    // apart along its length (more steps give a skinned tube room to bend).
    void AddTube(const Vector3& from, const Vector3& to, float fromRadius, float toRadius, int segments,
                 const Vector2& uv0 = {0, 0}, const Vector2& uv1 = {1, 1}, int steps = 1);
    // A tube bending through the points (a limb), with a radius at each, capped at both ends:
    // segments around, steps rings apart along each piece between two points. Two pieces meet in
    // one ring in the plane halfway between their directions, so that the limb stays closed as a
    // skeleton bends it. Piece i is textured over the rectangle uvs[i] (u around; v from the
    // rectangle's second corner at the piece's start to its first at its end).
    void AddLimb(const std::vector<Vector3>& points, const std::vector<float>& radii, int segments, int steps,
                 const std::vector<std::array<Vector2, 2>>& uvs);
    // Every triangle again with the other winding, so that it shows from both sides.
    void MakeDoubleSided();
    // Every triangle turned over (its back becomes its front), as for a dome seen from inside.
    void ReverseWinding();
    // Appends another mesh turned by rotation and moved by translation.
    void Append(const MeshData& other, const Matrix3& rotation = Matrix3(), const Vector3& translation = {});
};

// A triangle mesh over the data (normals derived), with the effect and the material when given.
Du3::Pointer<Du3::TriMesh> MakeMesh(const char* name, const MeshData& data, Du3::Effect* effect,
                                    Du3::MaterialState* material);
// A texture of an image file (and an alpha file) named after the texture.
Du3::Texture* FileTexture(const char* name, const char* imageFile, const char* alphaFile = "", int apply = 2);
// An effect of the textures, each reading the one uv set given (shared): the effect given (a
// skinning effect, say), else a new plain one.
Du3::Effect* TextureEffect(const std::vector<Du3::Texture*>& textures, Du3::Vector2Array* uvs,
                           Du3::Effect* effect = nullptr);
Du3::MaterialState* Material(const ColorRGBA& diffuse, float ambientShare = 0.6f, float specular = 0.0f,
                             float shininess = 1.0f);
// Places the camera at eye looking at target, its up axis in the vertical plane.
void AimCamera(Du3::Camera& camera, const Vector3& eye, const Vector3& target);
// A direction made unit length; a rotation whose y axis points along it.
Matrix3 FrameAlongY(const Vector3& direction);
