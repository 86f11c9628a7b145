/*
 * Holds the GLSL text of the shadow passes: one vertex shader shared by all programs, and a
 * fragment shader per program slot. Each fragment shader reads the red channel of one texture and
 * writes a single float, so coverage is all that moves between passes. The names geoPos, geoUVs
 * and FragColour are bound by LinkShaders and must stay in step with it.
 */
#include "ShaderSources.h"

// Row vector on the left: the passes upload their column-vector transform transposed.
const char *const QuadVertexShader = R"(#version 150
in vec3 geoPos;
in vec2 geoUVs;
uniform mat4 xform;
out vec2 out_uvs;
void main()
{
    gl_Position = vec4(geoPos.x, geoPos.y, geoPos.z, 1.0) * xform;
    out_uvs = geoUVs;
}
)";

// Inverts coverage, so what lies outside the shape casts the shadow. The scales act about the
// texture's centre: with scaleW 1.2 the quad reads from -0.1 to 1.1.
const char *const MaskFragmentShader = R"(#version 150
in vec2 out_uvs;
out float FragColour;
uniform sampler2D videoTexture;
uniform float opacityF;
uniform float scaleW;
uniform float scaleH;
void main()
{
    vec2 q = (out_uvs - vec2(0.5, 0.5)) * vec2(scaleW, scaleH) + vec2(0.5, 0.5);
    FragColour = (1.0 - texture(videoTexture, q).r) * opacityF;
}
)";

// The weights fall to exp(-0.5 / 0.06), about 0.00024, at the outermost taps.
const char *const BlurWFragmentShader = R"(#version 150
in vec2 out_uvs;
out float FragColour;
uniform sampler2D videoTexture;
uniform int steps;
uniform float stride;
uniform float opacityF;
uniform float scaleW;
uniform float scaleH;
void main()
{
    vec2 q = (out_uvs - vec2(0.5, 0.5)) * vec2(scaleW, scaleH) + vec2(0.5, 0.5);
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -steps; i <= steps; ++i) {
        float x = float(i) / float(steps);
        float w = exp(-0.5 * x * x / 0.06);
        sum += w * texture(videoTexture, q + vec2(float(i) * stride, 0.0)).r;
        weights += w;
    }
    FragColour = sum / weights * opacityF;
}
)";

// Takes 2 * steps + 1 taps, 9 for steps = 4. Dividing by the summed weights keeps an even area at
// its value. steps must be at least 1, since x divides by it.
const char *const BlurHFragmentShader = R"(#version 150
in vec2 out_uvs;
out float FragColour;
uniform sampler2D videoTexture;
uniform int steps;
uniform float stride;
void main()
{
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -steps; i <= steps; ++i) {
        float x = float(i) / float(steps);
        float w = exp(-0.5 * x * x / 0.06);
        sum += w * texture(videoTexture, out_uvs + vec2(0.0, float(i) * stride)).r;
        weights += w;
    }
    FragColour = sum / weights;
}
)";

// A plain copy: placement comes from xform, and the mixing with earlier samples from the blend
// state.
const char *const AccumulateFragmentShader = R"(#version 150
in vec2 out_uvs;
out float FragColour;
uniform sampler2D videoTexture;
void main()
{
    FragColour = texture(videoTexture, out_uvs).r;
}
)";

const char *const RadialAccumulateFragmentShader = R"(#version 150
in vec2 out_uvs;
out float FragColour;
uniform sampler2D videoTexture;
void main()
{
    FragColour = texture(videoTexture, out_uvs).r;
}
)";

// BuildShaderPrograms indexes this table and the program set with the same slot, so the order here
// decides which program gets which shader.
const ProgramSourceTable kProgramFragmentSources = {
    MaskFragmentShader,        // MaskProgram
    BlurWFragmentShader,       // BlurWProgram
    BlurHFragmentShader,       // BlurHProgram
    AccumulateFragmentShader,  // AccumulateProgram
    RadialAccumulateFragmentShader,  // RadialAccumulateProgram
};
