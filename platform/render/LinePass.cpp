/*
 * Draws a polyline through a small GL program of its own. Create compiles the two shaders, looks
 * up their uniforms and makes one vertex array and two buffers, which the destructor frees. Each
 * Draw rebuilds the index list from the line's segments and uploads the vertices and indices
 * afresh. It then sets the model matrix from the world transformation and the colour from the
 * material, forces blend, stencil, cull and fill state, and applies the line's depth state before
 * drawing GL_LINES. The index vector is a member, so clear() keeps its storage from one draw to
 * the next.
 */
#include "platform/render/LinePass.h"

#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Polyline.h"
#include "platform/render/GlShader.h"
#include "runtime/Log.h"

#include <GL/glext.h>

#include <algorithm>

using namespace Du3;

namespace {

const char* const kLineVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
void main()
{
    gl_Position = projection * view * model * vec4(position, 1.0);
}
)";

const char* const kLineFragmentShader = R"(#version 330 core
uniform vec4 colour;
out vec4 result;
void main()
{
    result = colour;
}
)";

// Indexed by the z-buffer state's compare value, clamped to 0..7 in Draw.
const GLenum kDepthCompare[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

} // namespace

std::unique_ptr<LinePass> LinePass::Create()
{
    std::unique_ptr<LinePass> pass(new LinePass);
    pass->mProgram = BuildGlProgram(kLineVertexShader, kLineFragmentShader, "lines");
    if (!pass->mProgram)
        return nullptr;
    pass->mModel = glGetUniformLocation(pass->mProgram, "model");
    pass->mView = glGetUniformLocation(pass->mProgram, "view");
    pass->mProjection = glGetUniformLocation(pass->mProgram, "projection");
    pass->mColour = glGetUniformLocation(pass->mProgram, "colour");
    glGenVertexArrays(1, &pass->mVertexArray);
    glGenBuffers(1, &pass->mVertexBuffer);
    glGenBuffers(1, &pass->mIndexBuffer);
    // One check covers the three object creations. Returning null destroys the pass, and its
    // destructor deletes whatever was already made.
    if (glGetError() != GL_NO_ERROR) {
        LogError("could not set up the line drawing");
        return nullptr;
    }
    return pass;
}

// A name still 0 was never made, so its delete is skipped.
LinePass::~LinePass()
{
    if (mIndexBuffer)
        glDeleteBuffers(1, &mIndexBuffer);
    if (mVertexBuffer)
        glDeleteBuffers(1, &mVertexBuffer);
    if (mVertexArray)
        glDeleteVertexArrays(1, &mVertexArray);
    if (mProgram)
        glDeleteProgram(mProgram);
}

void LinePass::Draw(const Polyline& line, const float view[16], const float projection[16])
{
    const Vector3Array* vertices = line.GetVertices();
    const int vertexCount = line.GetVertexQuantity();
    mIndices.clear();
    for (int i = 0; i < line.GetSegmentQuantity(); ++i) {
        int a = -1, b = -1;
        // A failed query or an index outside the vertices drops the whole segment. For example,
        // with 4 vertices the segment (2, 4) is skipped because 4 is not below vertexCount.
        if (line.GetSegment(i, a, b) && a >= 0 && b >= 0 && a < vertexCount && b < vertexCount) {
            mIndices.push_back(unsigned(a));
            mIndices.push_back(unsigned(b));
        }
    }
    // With no valid segment nothing is uploaded and no GL state is touched.
    if (mIndices.empty())
        return;

    const Transformation& world = line.GetWorld();
    const Matrix3& r = world.GetRotate();
    const float s = world.GetScale();
    const Vector3& t = world.GetTranslate();
    // Column-major: each of the first three columns is a rotation column times the uniform scale,
    // and the last is the translation. For example, an identity rotation with scale 2 and
    // translation (1, 0, 0) gives the diagonal 2, 2, 2, 1 and (1, 0, 0, 1) as the last column.
    const float model[16] = {r(0, 0) * s, r(1, 0) * s, r(2, 0) * s, 0, r(0, 1) * s, r(1, 1) * s, r(2, 1) * s, 0,
                             r(0, 2) * s, r(1, 2) * s, r(2, 2) * s, 0, t.x, t.y, t.z, 1};

    glUseProgram(mProgram);
    glUniformMatrix4fv(mModel, 1, GL_FALSE, model);
    glUniformMatrix4fv(mView, 1, GL_FALSE, view);
    glUniformMatrix4fv(mProjection, 1, GL_FALSE, projection);
    const auto* material = static_cast<const MaterialState*>(line.GetState(GlobalState::MATERIAL));
    // A line without a material state draws black.
    const ColorRGBA colour = material ? material->Emissive : ColorRGBA::Black();
    glUniform4f(mColour, colour.r, colour.g, colour.b, colour.a);

    glBindVertexArray(mVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(vertexCount) * sizeof(Vector3)), vertices->GetData().data(),
                 GL_STREAM_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    // Bound while the vertex array is bound, so the array records this index buffer for the draw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mIndices.size() * sizeof(unsigned)), mIndices.data(),
                 GL_STREAM_DRAW);

    // Lines are drawn opaque and as lines whatever the meshes before them left set.
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const auto* zbuffer = static_cast<const ZBufferState*>(line.GetState(GlobalState::ZBUFFER));
    // Used when the line has no z-buffer state of its own.
    static const ZBufferState defaults;
    const ZBufferState& depth = zbuffer ? *zbuffer : defaults;
    // Depth writes happen only with the test on, so a writable line without a test gets GL_ALWAYS:
    // every fragment passes and still writes its depth.
    if (depth.Enabled || depth.Writable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(depth.Enabled ? kDepthCompare[std::clamp(int(depth.Compare), 0, 7)] : GL_ALWAYS);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(depth.Writable ? GL_TRUE : GL_FALSE);
    // The count is in indices, two per kept segment.
    glDrawElements(GL_LINES, GLsizei(mIndices.size()), GL_UNSIGNED_INT, nullptr);
}
