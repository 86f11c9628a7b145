// The in-memory GLSL 1.50 sources: one vertex shader shared by every program and one
// fragment shader per program. Every fragment shader samples `videoTexture` (unit 0), reads
// its red channel only and writes one float, `FragColour`.
#pragma once

#include <array>
#include <cstddef>

// Slots of a thread's five programs.
enum ProgramSlot : size_t {
    MaskProgram = 0,
    BlurWProgram = 1,
    BlurHProgram = 2,
    AccumulateProgram = 3,
    RadialAccumulateProgram = 4,
    kProgramCount = 5
};

// geoPos (location 0), geoUVs (location 1); gl_Position = (geoPos, 1) * xform; out_uvs.
extern const char *const QuadVertexShader;
// (1 - r(q)) * opacityF, q being out_uvs scaled by (scaleW, scaleH) about the centre.
extern const char *const MaskFragmentShader;
// Horizontal Gaussian of 2 * steps + 1 taps, stride apart, about q; times opacityF.
extern const char *const BlurWFragmentShader;
// Vertical Gaussian of 2 * steps + 1 taps, stride apart, about out_uvs.
extern const char *const BlurHFragmentShader;
// r(out_uvs); the screen blend is the passes' fixed-function blending.
extern const char *const AccumulateFragmentShader;
extern const char *const RadialAccumulateFragmentShader;

// The fragment source of each slot.
using ProgramSourceTable = std::array<const char *, kProgramCount>;
extern const ProgramSourceTable kProgramFragmentSources;
