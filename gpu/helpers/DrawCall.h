// All that one draw needs: primitive and counts, optional index buffer, transform feedback,
// primitive restart and culling, a program, and its inputs by name. A 0 in an optional field
// means off. Destroying a DrawCall deletes no GL object: whoever is done with it deletes the
// buffers in DrawCall::buffers.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "AttributeBinding.h"
#include "UniformValue.h"

// The full-screen quad as a four-vertex triangle strip: (x, y, z, w) positions and (s, t)
// coordinates, (0, 0) at the lower left.
extern const float QuadPositions[16];
extern const float QuadTexCoords[8];

class DrawCall {
public:
    // The full-screen quad.
    DrawCall(GLuint program_, const UniformMap &uniforms_);
    // positions: four vertices of four floats; texCoords: four pairs. Two buffers are made
    // (left bound as the array buffer) and bound as "vertex", and as both "tex" and
    // "texCoordIn", whichever name the vertex shader uses.
    DrawCall(GLuint program_, const UniformMap &uniforms_, const float *positions, const float *texCoords);

    GLenum mode = GL_TRIANGLE_STRIP;
    GLint first = 0;
    GLsizei count = 4;          // vertices, or indices of an indexed draw
    GLuint indexBuffer = 0;     // 32-bit unsigned indices from the start; 0: not indexed
    GLuint feedbackBuffer = 0;  // captured at binding 0; rasterises nothing
    GLsizei instances = 1;
    GLenum feedbackMode = 0;
    GLuint restartIndex = 0;    // 0: primitive restart off, so 0 cannot be the index
    GLenum cullFace = 0;        // 0: culling left alone
    GLuint program = 0;
    UniformMap uniforms;
    AttributeMap attributes;
    std::vector<GLuint> buffers;  // owned: the two quad buffers
};
