#pragma once

#include "game/physics/HeightMapP2.h"
#include "platform/foundation/scene/TriMesh.h"

#include <functional>
#include <memory>
#include <vector>

// A terrain grid over [x0, x1] x [z0, z1] with cells x cells squares, its heights from a function:
// as vertices and counter-clockwise (seen from above) triangles.
struct TerrainGrid {
    std::vector<Vector3> vertices;
    std::vector<int> indices;

    TerrainGrid(float x0, float x1, float z0, float z1, int cells, const std::function<float(float, float)>& height)
    {
        for (int j = 0; j <= cells; ++j) {
            for (int i = 0; i <= cells; ++i) {
                const float x = x0 + (x1 - x0) * float(i) / float(cells);
                const float z = z0 + (z1 - z0) * float(j) / float(cells);
                vertices.emplace_back(x, height(x, z), z);
            }
        }
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
    }
    TriMeshViewP2 View() const
    {
        TriMeshViewP2 view;
        view.vertices = vertices.data();
        view.vertexCount = static_cast<int>(vertices.size());
        view.indices = indices.data();
        view.triangleCount = static_cast<int>(indices.size() / 3);
        return view;
    }
    Du3::Pointer<Du3::TriMesh> Mesh() const
    {
        return new Du3::TriMesh(new Du3::Vector3Array(vertices), new Du3::IntArray(std::vector<int32_t>(indices.begin(), indices.end())),
                                true);
    }
};

// A height map of the grids, its tree built.
inline std::unique_ptr<HeightMapP2> MakeHeightMap(const std::vector<const TerrainGrid*>& grids)
{
    auto map = std::make_unique<HeightMapP2>();
    for (const TerrainGrid* grid : grids)
        map->AddTriMesh(grid->View());
    map->BuildTree();
    return map;
}
