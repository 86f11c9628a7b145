// Drawing DrawCall records: the executors apply a record to the GL state, draw and put the
// state back; the binders match the record's names against the names the linked program
// reports, so that callers never handle locations. Problems are written to the debug log
// and the draw goes on.
#pragma once

#include <GL/glew.h>

#include "AttributeBinding.h"
#include "DrawCall.h"
#include "GLRenderTarget.h"
#include "UniformValue.h"
#include "Viewport.h"

// Draws with the given vertex array, framebuffer and program; the record's own program,
// uniforms and attributes are not used. Leaves vertex array, program and framebuffer 0 bound.
void ExecuteDrawCall(const Viewport &viewport, const DrawCall &draw, GLuint vertexArray, GLuint framebuffer,
                     GLuint program);
// Binds the record's attributes and uniforms on a vertex array of its own and draws into the
// target's framebuffer.
void DrawToTarget(const GLRenderTarget &target, const Viewport &viewport, const DrawCall &draw);
// Covers the whole target with the full-screen quad. textureBarrier makes what was rendered
// into a texture so far visible to this draw's fetches; it is skipped, with a logged line,
// on a context that offers no texture barrier.
void DrawQuad(const GLRenderTarget &target, GLuint program, const UniformMap &uniforms, bool textureBarrier);

// Records in the vertex array the source of each active attribute the map names.
void BindAttributes(GLuint vertexArray, GLuint program, const AttributeMap &attributes);
// Makes the program current and sets each active uniform the map names; textures go on
// units 0 upwards in the order the uniforms are visited.
void SetUniforms(GLuint program, const UniformMap &uniforms);
