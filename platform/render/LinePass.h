#pragma once

#include <memory>
#include <vector>

namespace Du3 {
class Polyline;
} // namespace Du3

// The scene renderer's line drawing: polylines as GL lines one pixel wide, unlit, in the emissive
// colour of their material state, with their z-buffer state. A program of its own, apart from the
// renderer's mesh programs.
class LinePass {
public:
    // Null after one logged error when the program cannot be made.
    static std::unique_ptr<LinePass> Create();
    ~LinePass();
    LinePass(const LinePass&) = delete;
    LinePass& operator=(const LinePass&) = delete;

    // Draws the line with the frame's view and projection (column-major). Segments naming a vertex
    // outside the vertices are left out (a polyline made by code is not checked by a stream).
    void Draw(const Du3::Polyline& line, const float view[16], const float projection[16]);

private:
    LinePass() = default;

    unsigned mProgram = 0;
    int mModel = -1, mView = -1, mProjection = -1, mColour = -1;
    unsigned mVertexArray = 0, mVertexBuffer = 0, mIndexBuffer = 0;
    std::vector<unsigned> mIndices;
};
