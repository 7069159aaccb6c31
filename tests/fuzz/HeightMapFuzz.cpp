// Meshes of a scene file reach the height map unchecked by the stream: any vertices (NaN,
// infinities, huge values) and any index triples must give a map that answers every query.
// Input: a tree depth byte (0 to 5: a track's depth of 8 fills 262,144 leaves for one large
// triangle, half a second per input), a vertex count byte (at most 12), that many vertices of
// three little-endian floats, then index bytes (signed, so negative and out-of-range indices
// occur), three per triangle, at most 6 triangles; the rest are query coordinates.
#include "game/physics/HeightMapP2.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t at = 0;
    const int depth = data[at++] % 6;
    int vertexCount = data[at++] % 13;
    std::vector<Vector3> vertices;
    for (int i = 0; i < vertexCount && at + 12 <= size; ++i) {
        float xyz[3];
        std::memcpy(xyz, data + at, sizeof xyz);
        at += 12;
        vertices.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    std::vector<int> indices;
    while (indices.size() < 18 && at + 3 <= size) {
        for (int k = 0; k < 3; ++k)
            indices.push_back(static_cast<int8_t>(data[at++]));
    }
    TriMeshViewP2 view;
    view.vertices = vertices.data();
    view.vertexCount = static_cast<int>(vertices.size());
    view.indices = indices.data();
    view.triangleCount = static_cast<int>(indices.size() / 3);

    HeightMapP2 map;
    map.SetTreeDepth(depth);
    map.AddTriMesh(view);
    map.BuildTree();

    std::vector<float> queries = {0.0f, 0.0f, 0.5f, -0.5f, 1e30f, -1e30f};
    while (at + 4 <= size && queries.size() < 32) {
        float value;
        std::memcpy(&value, data + at, sizeof value);
        at += 4;
        queries.push_back(value);
    }
    for (size_t i = 0; i + 1 < queries.size(); ++i) {
        float x = queries[i], z = queries[i + 1];
        Vector3 normal;
        int feature;
        map.GetHeight(x, z, true, normal, feature);
        map.GetHeight(x, z, false, normal, feature);
        SurfaceContactP2 contact;
        map.GetContact(Vector3(x, 0.0f, z), contact);
        HeightMapCursorP2 cursor;
        map.GetContact(Vector3(x, -1.0f, z), contact, cursor);
        Vector3 min, max;
        map.GetLeafBox(x, z, min, max);
    }
    return 0;
}
