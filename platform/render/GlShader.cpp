/*
 * Builds GL programs from source text on the current context: CompileShader compiles one stage and
 * logs GL's reason on failure, and BuildGlProgram compiles both stages, links them and deletes
 * every object it made along the way, so a caller gets a program or 0.
 */
#include "platform/render/GlShader.h"

#include "runtime/Log.h"

#include <GL/glext.h>

namespace {

GLuint CompileShader(GLenum kind, const char* source, const char* what)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        // One byte short of the buffer, so the zeroed last byte always ends the text.
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        LogError("could not compile the %s shader: %s", what, log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Compare numbers 0 to 6 are tested one by one; 7 and any other value return true.
const char* const kGlslPassesFunction = R"(
bool Passes(int compare, float a, float b)
{
    if (compare == 0) return false;
    if (compare == 1) return a < b;
    if (compare == 2) return a == b;
    if (compare == 3) return a <= b;
    if (compare == 4) return a > b;
    if (compare == 5) return a != b;
    if (compare == 6) return a >= b;
    return true;
}
)";

GLuint BuildGlProgram(const char* vertexSource, const char* fragmentSource, const char* what)
{
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, what);
    // The fragment stage is compiled only when the vertex stage compiled.
    GLuint fragment = vertex ? CompileShader(GL_FRAGMENT_SHADER, fragmentSource, what) : 0;
    if (!fragment) {
        if (vertex)
            glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Deleting after linking only flags the shaders; the program keeps them until it is deleted
    // itself.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        LogError("could not link the %s shader: %s", what, log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}
