/*
 * Packs each supported uniform type into the same sixteen 32-bit words and records which type it
 * was. The constructors differ only in tag and component count and share Store for the copying.
 * The texture factories go through the unsigned integer constructor and then change the tag.
 */
#include "UniformValue.h"

#include <cstring>

#include <glm/gtc/type_ptr.hpp>

namespace {

// Copies count 32-bit components into words 0 upwards; the rest are zeroed.
template <typename T>
void Store(std::uint32_t (&data)[16], const T *components, int count) {
    // The array is made of 32-bit words, so a component of another size would not land one per
    // word; such a type stops the build here.
    static_assert(sizeof(T) == sizeof(std::uint32_t), "uniform components are 32-bit");
    std::memset(data, 0, sizeof(data));
    std::memcpy(data, components, sizeof(T) * static_cast<std::size_t>(count));
}

}  // namespace

UniformValue::UniformValue(unsigned int value) : tag(UniformTag::UInt) { Store(data, &value, 1); }
UniformValue::UniformValue(int value) : tag(UniformTag::Int) { Store(data, &value, 1); }
UniformValue::UniformValue(const glm::ivec2 &value) : tag(UniformTag::IVec2) { Store(data, glm::value_ptr(value), 2); }
UniformValue::UniformValue(const glm::ivec3 &value) : tag(UniformTag::IVec3) { Store(data, glm::value_ptr(value), 3); }
UniformValue::UniformValue(const glm::ivec4 &value) : tag(UniformTag::IVec4) { Store(data, glm::value_ptr(value), 4); }
UniformValue::UniformValue(float value) : tag(UniformTag::Float) { Store(data, &value, 1); }
UniformValue::UniformValue(const glm::vec2 &value) : tag(UniformTag::Vec2) { Store(data, glm::value_ptr(value), 2); }
UniformValue::UniformValue(const glm::vec3 &value) : tag(UniformTag::Vec3) { Store(data, glm::value_ptr(value), 3); }
UniformValue::UniformValue(const glm::vec4 &value) : tag(UniformTag::Vec4) { Store(data, glm::value_ptr(value), 4); }
UniformValue::UniformValue(const glm::mat4 &value) : tag(UniformTag::Mat4) { Store(data, glm::value_ptr(value), 16); }

UniformValue UniformValue::Texture1D(GLuint texture) {
    // GLuint is an unsigned int, so this picks the UInt constructor, which puts the name in word
    // 0.
    UniformValue value(texture);
    value.tag = UniformTag::Texture1D;
    return value;
}

UniformValue UniformValue::Texture2D(GLuint texture) {
    UniformValue value(texture);
    value.tag = UniformTag::Texture2D;
    return value;
}
