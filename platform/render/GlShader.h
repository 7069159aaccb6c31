#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/gl.h>

// Compiles a vertex and a fragment shader and links them into a program on the current context.
// The program, or 0 after one logged line naming `what` ("drawing", "scene") and GL's reason;
// nothing is left behind on failure.
GLuint BuildGlProgram(const char* vertexSource, const char* fragmentSource, const char* what);

// GLSL source of `bool Passes(int compare, float a, float b)`: a compare b by the render states'
// comparison numbers (0 never, 1 less, ... 7 always). A fragment shader declares it and is built
// with this text appended.
extern const char* const kGlslPassesFunction;
