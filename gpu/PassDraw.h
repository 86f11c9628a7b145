// Small draw helpers shared by the shadow pass sequences.
#pragma once

#include <GL/glew.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Program.h"

namespace PassDraw {

// Uploads look the location up on every call, so a missing uniform or an uninitialised
// program only costs the program's own warning.
inline void SetUniform(Program &program, const char *name, float value) {
    glUniform1f(glGetUniformLocation(program.Get(), name), value);
}
inline void SetUniform(Program &program, const char *name, GLint value) {
    glUniform1i(glGetUniformLocation(program.Get(), name), value);
}
// Transforms go up transposed: the vertex shader multiplies row vectors.
inline void SetUniform(Program &program, const char *name, const glm::mat4 &value) {
    glUniformMatrix4fv(glGetUniformLocation(program.Get(), name), 1, GL_TRUE, glm::value_ptr(value));
}

// Every pass draws the bound quad's four vertices as one fan.
inline void DrawQuad() { glDrawArrays(GL_TRIANGLE_FAN, 0, 4); }

}  // namespace PassDraw
