/*
 * Builds the draw record of a quad by uploading its positions and texture coordinates to two new
 * buffers, so a GL context must be current.
 */
#include "DrawCall.h"

#include "GLResources.h"

const float QuadPositions[16] = {
    -1.0f, -1.0f, 0.0f, 1.0f,  //
    1.0f,  -1.0f, 0.0f, 1.0f,  //
    -1.0f, 1.0f,  0.0f, 1.0f,  //
    1.0f,  1.0f,  0.0f, 1.0f,
};

const float QuadTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

DrawCall::DrawCall(GLuint program_, const UniformMap &uniforms_)
    : DrawCall(program_, uniforms_, QuadPositions, QuadTexCoords) {}

DrawCall::DrawCall(GLuint program_, const UniformMap &uniforms_, const float *positions, const float *texCoords)
    : program(program_) {
    // The sizes come from the built-in arrays, so a caller's positions must hold 16 floats (64
    // bytes) and its texCoords 8 (32 bytes).
    const GLuint positionBuffer = CreateBuffer(positions, sizeof(QuadPositions), GL_ARRAY_BUFFER, GL_STATIC_DRAW);
    const GLuint texCoordBuffer = CreateBuffer(texCoords, sizeof(QuadTexCoords), GL_ARRAY_BUFFER, GL_STATIC_DRAW);
    uniforms = uniforms_;
    attributes.emplace("vertex", AttributeBinding(positionBuffer, 4, GL_FLOAT, 16));
    const AttributeBinding texCoordBinding(texCoordBuffer, 2, GL_FLOAT, 8);
    attributes.emplace("tex", texCoordBinding);
    attributes.emplace("texCoordIn", texCoordBinding);
    buffers = {positionBuffer, texCoordBuffer};
}
