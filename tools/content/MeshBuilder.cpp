/*
 * Builds triangle meshes in code. MeshData's shape methods each append fresh vertices through
 * AddVertex, which keeps uvs in step, and triangles through AddTriangle, indexing only vertices
 * they added themselves, so shapes stack into one MeshData in any order. MakeMesh turns the
 * positions and indices into a TriMesh. The uvs reach the renderer only as the Vector2Array given
 * to TextureEffect, alongside FileTexture's textures and Material's colours. FrameAlongY gives
 * AddLimb its starting frame, and AimCamera builds a camera frame from an eye and a target.
 */
#include "tools/content/MeshBuilder.h"

#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/ImageDefinition.h"

#include <utility>

using namespace Du3;

int32_t MeshData::AddVertex(const Vector3& position, const Vector2& uv)
{
    vertices.push_back(position);
    uvs.push_back(uv);
    // The index is that of the new vertex, valid for vertices and uvs alike since both grow
    // together.
    return static_cast<int32_t>(vertices.size() - 1);
}

void MeshData::AddQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                       const Vector2& uv0, const Vector2& uv1, const Vector2& uv2, const Vector2& uv3)
{
    // The four vertices are new and not shared with earlier shapes, so each face keeps its own
    // corners; (a, b, c) and (a, c, d) keep the corners' winding.
    const int32_t a = AddVertex(p0, uv0), b = AddVertex(p1, uv1), c = AddVertex(p2, uv2), d = AddVertex(p3, uv3);
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

void MeshData::AddBox(const Vector3& centre, const Matrix3& axes, const Vector3& half, const Vector2& uv0,
                      const Vector2& uv1)
{
    // Each face: its normal and two axes spanning it, normal = first x second.
    const Vector3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    // The corners run counter-clockwise in each face's first–second plane; since the normal equals
    // first × second, they are counter-clockwise seen from outside.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& face : faces) {
        Vector3 p[4];
        Vector2 uv[4];
        for (int k = 0; k < 4; ++k) {
            const Vector3 unit = face[0] + face[1] * corners[k][0] + face[2] * corners[k][1];
            // For the +x face, corner 0 (−1, −1) gives the unit point (1, −1, 1); half (2, 1, 0.5)
            // scales it to (2, −1, 0.5) before axes turn it and centre moves it.
            p[k] = centre + axes * Vector3(unit.x * half.x, unit.y * half.y, unit.z * half.z);
            // Left corners take u0 and right corners u1; lower corners take v1 and upper corners
            // v0. Six faces give 24 vertices and 12 triangles.
            uv[k] = Vector2(corners[k][0] < 0 ? uv0.x : uv1.x, corners[k][1] < 0 ? uv1.y : uv0.y);
        }
        AddQuad(p[0], p[1], p[2], p[3], uv[0], uv[1], uv[2], uv[3]);
    }
}

void MeshData::AddEllipsoid(const Vector3& centre, const Matrix3& axes, const Vector3& radii, int rings,
                            int segments, const Vector2& uv0, const Vector2& uv1)
{
    const int32_t first = static_cast<int32_t>(vertices.size());
    for (int i = 0; i <= rings; ++i) {
        // phi runs from −90° at i = 0 (the −y pole) to +90° at i = rings.
        const float phi = Math::PI * float(i) / float(rings) - Math::HALF_PI;
        const float cp = Math::Cos(phi), sp = Math::Sin(phi);
        for (int j = 0; j <= segments; ++j) {
            // From the back (-z) round to the front at the middle of u, so that the seam is behind.
            const float theta = Math::TWO_PI * float(j) / float(segments);
            // theta 0 gives (0, sp, −cp) at the back, and theta π reaches the front at j =
            // segments/2. Columns j = 0 and j = segments coincide but take u0 and u1, so the seam
            // has two vertex columns.
            const Vector3 unit(-cp * Math::Sin(theta), sp, -cp * Math::Cos(theta));
            const Vector3 p = centre + axes * Vector3(unit.x * radii.x, unit.y * radii.y, unit.z * radii.z);
            AddVertex(p, Vector2(uv0.x + (uv1.x - uv0.x) * float(j) / float(segments),
                                 uv1.y + (uv0.y - uv1.y) * float(i) / float(rings)));
        }
    }
    // row is the number of vertices per ring; with rings 2 and segments 4 there are 3 rows of 5
    // (15 vertices) and 16 triangles.
    const int32_t row = segments + 1;
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            // a and b are neighbours in ring i; c and d are the same columns in ring i + 1.
            const int32_t a = first + i * row + j, b = a + 1, c = a + row, d = c + 1;
            AddTriangle(a, b, d);
            AddTriangle(a, d, c);
        }
    }
}

void MeshData::AddTube(const Vector3& from, const Vector3& to, float fromRadius, float toRadius, int segments,
                       const Vector2& uv0, const Vector2& uv1, int steps)
{
    AddLimb({from, to}, {fromRadius, toRadius}, segments, steps, {{uv0, uv1}});
}

void MeshData::AddLimb(const std::vector<Vector3>& points, const std::vector<float>& radii, int segments, int steps,
                       const std::vector<std::array<Vector2, 2>>& uvs)
{
    // The code needs at least two points, radii for every point, uvs for every piece, and segments
    // and steps of at least 1.
    const size_t pieces = points.size() - 1;
    // side and back span the plane across the first piece; they are turned at each joint to stay
    // across the next piece.
    const Matrix3 frame = FrameAlongY(points[1] - points[0]);
    Vector3 side = frame.GetColumn(0), back = frame.GetColumn(2);
    auto radial = [&](int j) {
        const float theta = Math::TWO_PI * float(j) / float(segments);
        return side * Math::Cos(theta) + back * Math::Sin(theta);
    };
    std::vector<Vector3> start(size_t(segments) + 1), end(start.size());
    for (int j = 0; j <= segments; ++j)
        start[size_t(j)] = points[0] + radial(j) * radii[0];
    // The first ring is copied for the start cap, because start is overwritten piece by piece.
    const std::vector<Vector3> firstRim = start;
    for (size_t i = 0; i < pieces; ++i) {
        const Vector3 along = (points[i + 1] - points[i]).Normalized();
        const bool joint = i + 1 < pieces;
        const Vector3 next = joint ? (points[i + 2] - points[i + 1]).Normalized() : along;
        // Where two pieces meet, the ring lies in the plane halfway between their directions.
        const Vector3 mitre = (along + next).Normalized();
        for (int j = 0; j <= segments; ++j) {
            const Vector3 out = radial(j) * radii[i + 1];
            // Each rim point is slid along this piece's direction until it lies in the plane
            // through the joint across mitre. For along (0,1,0) and next (1,0,0), the offset
            // (r,0,0) moves by −r along y, while an offset along z stays put.
            end[size_t(j)] = joint ? points[i + 1] + out - along * (out.Dot(mitre) / along.Dot(mitre)) : points[i + 1] + out;
        }
        const Vector2& uv0 = uvs[i][0];
        const Vector2& uv1 = uvs[i][1];
        // Each piece gets its own vertices, so a shared ring appears twice, with the v of the
        // piece's end and of the next piece's start.
        const int32_t first = static_cast<int32_t>(vertices.size());
        for (int j = 0; j <= segments; ++j) {
            const float u = uv0.x + (uv1.x - uv0.x) * float(j) / float(segments);
            const Vector3& a = start[size_t(j)];
            const Vector3& b = end[size_t(j)];
            // Column j holds steps + 1 vertices from start to end, with v going linearly from
            // uv1.y to uv0.y.
            AddVertex(a, Vector2(u, uv1.y));
            for (int k = 1; k < steps; ++k) {
                const float t = float(k) / float(steps);
                AddVertex(a + (b - a) * t, Vector2(u, uv1.y + (uv0.y - uv1.y) * t));
            }
            AddVertex(b, Vector2(u, uv0.y));
        }
        const int32_t column = steps + 1;
        for (int j = 0; j < segments; ++j) {
            for (int k = 0; k < steps; ++k) {
                // a and b are successive along column j; c and d are the same steps in column j +
                // 1.
                const int32_t a = first + column * j + k, b = a + 1, c = a + column, d = c + 1;
                AddTriangle(a, d, c);
                AddTriangle(a, b, d);
            }
        }
        // The next piece starts on exactly this piece's end ring, so the surface stays closed
        // across the joint.
        start = end;
        if (joint) {
            // The next piece's frame is this one's turned onto its direction (no twist), so that
            // its rings line up with the shared one.
            const Vector3 axis = along.Cross(next);
            const float sine = axis.Length(), cosine = along.Dot(next);
            if (sine > 0.0f) {
                const Vector3 a = axis / sine;
                // Rodrigues' rotation turns the frame by the angle between the two directions
                // about their common normal; parallel directions give sine 0 and leave the frame
                // unchanged.
                auto turn = [&](const Vector3& v) { return v * cosine + a.Cross(v) * sine + a * (a.Dot(v) * (1.0f - cosine)); };
                side = turn(side);
                back = turn(back);
            }
        }
    }
    // Caps: fans around the ends.
    for (int cap = 0; cap < 2; ++cap) {
        // The start cap uses the first piece's rectangle and the end cap the last piece's; every
        // cap vertex takes the rectangle's middle uv.
        const std::array<Vector2, 2>& uv = uvs[cap == 0 ? 0 : pieces - 1];
        const Vector2 mid((uv[0].x + uv[1].x) * 0.5f, (uv[0].y + uv[1].y) * 0.5f);
        const int32_t hub = AddVertex(cap == 0 ? points[0] : points[pieces], mid);
        const int32_t rim = static_cast<int32_t>(vertices.size());
        // The rim is added again as new vertices: the first ring for the start cap, the last end
        // ring for the end cap.
        for (const Vector3& p : cap == 0 ? firstRim : end)
            AddVertex(p, mid);
        for (int j = 0; j < segments; ++j) {
            if (cap == 0) {
                // The two caps are wound in opposite orders so that each fan faces away from the
                // limb, out of its end.
                AddTriangle(hub, rim + j, rim + j + 1);
            } else {
                AddTriangle(hub, rim + j + 1, rim + j);
            }
        }
    }
}

void MeshData::MakeDoubleSided()
{
    // count is read before the loop so that only the original triangles are copied; each copy
    // reuses their vertices with the last two indices swapped.
    const size_t count = indices.size();
    for (size_t i = 0; i < count; i += 3) {
        indices.insert(indices.end(), {indices[i], indices[i + 2], indices[i + 1]});
    }
}

void MeshData::ReverseWinding()
{
    // The condition i + 2 < size skips any incomplete trailing triple.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::swap(indices[i + 1], indices[i + 2]);
    }
}

void MeshData::Append(const MeshData& other, const Matrix3& rotation, const Vector3& translation)
{
    // The current vertex count shifts other's indices onto the copies of its vertices.
    const int32_t offset = static_cast<int32_t>(vertices.size());
    for (size_t i = 0; i < other.vertices.size(); ++i) {
        // Each vertex is rotated first, then translated; its uv is copied unchanged.
        AddVertex(rotation * other.vertices[i] + translation, other.uvs[i]);
    }
    for (int32_t index : other.indices) {
        indices.push_back(index + offset);
    }
}

Pointer<TriMesh> MakeMesh(const char* name, const MeshData& data, Effect* effect, MaterialState* material)
{
    // Only positions and indices go into the mesh; the uvs must reach it through an effect.
    Pointer<TriMesh> mesh = new TriMesh(new Vector3Array(data.vertices), new IntArray(data.indices), true);
    mesh->SetName(name);
    if (effect) {
        mesh->SetEffect(effect);
    }
    if (material) {
        mesh->SetGlobalState(material);
    }
    return mesh;
}

Texture* FileTexture(const char* name, const char* imageFile, const char* alphaFile, int apply)
{
    auto* texture = new Texture(new FileImageDefinition(imageFile, alphaFile));
    texture->SetName(name);
    texture->Apply = apply;
    // Every texture made here gets these same filter, mipmap and wrap settings; only apply comes
    // from the caller.
    texture->Filter = 1;
    texture->Mipmap = 5;
    texture->WrapS = texture->WrapT = 1;
    return texture;
}

Effect* TextureEffect(const std::vector<Texture*>& textures, Vector2Array* uvs, Effect* effect)
{
    if (!effect)
        effect = new Effect;
    for (size_t i = 0; i < textures.size(); ++i) {
        effect->SetTexture(int(i), textures[i]);
        // Texture i goes on unit i, and every unit reads the same uvs array.
        effect->SetUV(int(i), uvs);
    }
    return effect;
}

MaterialState* Material(const ColorRGBA& diffuse, float ambientShare, float specular, float shininess)
{
    auto* material = new MaterialState;
    // Ambient is diffuse scaled by ambientShare with diffuse's alpha: (0.5, 0.2, 0.1, 1) with 0.6
    // gives (0.3, 0.12, 0.06, 1).
    material->Ambient = ColorRGBA(diffuse.r * ambientShare, diffuse.g * ambientShare, diffuse.b * ambientShare, diffuse.a);
    material->Diffuse = diffuse;
    material->Specular = ColorRGBA(specular, specular, specular, diffuse.a);
    material->Shininess = shininess;
    return material;
}

void AimCamera(Camera& camera, const Vector3& eye, const Vector3& target)
{
    const Vector3 direction = (target - eye).Normalized();
    // The target must not lie straight above or below the eye, or this cross product is zero.
    const Vector3 right = direction.Cross(Vector3(0, 1, 0)).Normalized();
    const Vector3 up = right.Cross(direction);
    camera.SetFrame(eye, right, up, direction);
}

Matrix3 FrameAlongY(const Vector3& direction)
{
    const Vector3 y = direction.Normalized();
    // The reference is chosen far from y so that the cross product stays well away from zero.
    const Vector3 reference = Math::FAbs(y.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    const Vector3 x = reference.Cross(y).Normalized();
    // For direction (0, 2, 0), the reference is (1, 0, 0), giving x = (0, 0, 1) and z = (−1, 0,
    // 0), a right-handed frame.
    const Vector3 z = x.Cross(y);
    return Matrix3::FromColumns(x, y, z);
}
