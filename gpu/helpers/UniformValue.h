// One uniform's value, tagged with its kind, copied by value with its map.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include <glm/glm.hpp>

enum class UniformTag : std::int32_t {
    UInt = 0,
    Int = 1,
    IVec2 = 2,
    IVec3 = 3,
    IVec4 = 4,
    Float = 5,
    Vec2 = 6,
    Vec3 = 7,
    Vec4 = 8,
    Mat4 = 9,
    Texture1D = 10,  // word 0: a texture name, bound to the next texture unit
    Texture2D = 11,
};

struct UniformValue {
    UniformValue(unsigned int value);
    UniformValue(int value);
    UniformValue(const glm::ivec2 &value);
    UniformValue(const glm::ivec3 &value);
    UniformValue(const glm::ivec4 &value);
    UniformValue(float value);
    UniformValue(const glm::vec2 &value);
    UniformValue(const glm::vec3 &value);
    UniformValue(const glm::vec4 &value);
    // The 16 floats in their stored order (GLM's: column by column), set untransposed.
    UniformValue(const glm::mat4 &value);
    static UniformValue Texture1D(GLuint texture);
    static UniformValue Texture2D(GLuint texture);

    UniformTag tag;
    std::uint32_t data[16];  // words the tag does not use mean nothing
};

// Uniform name, as the program reports it, to its value.
using UniformMap = std::unordered_map<std::string, UniformValue>;
