// Where one vertex attribute's data comes from: always the start of an array buffer, integer
// components never normalised.
#pragma once

#include <GL/glew.h>

#include <string>
#include <unordered_map>

struct AttributeBinding {
    AttributeBinding() = default;
    AttributeBinding(GLuint buffer_, GLint components_, GLenum type_)
        : buffer(buffer_), components(components_), type(type_) {}
    AttributeBinding(GLuint buffer_, GLint components_, GLenum type_, GLsizei stride_)
        : buffer(buffer_), components(components_), type(type_), stride(stride_) {}

    GLuint buffer = 0;
    GLint components = 0;
    GLenum type = 0;
    GLsizei stride = 0;  // 0: tightly packed
};

// Attribute name, as the program reports it, to its source.
using AttributeMap = std::unordered_map<std::string, AttributeBinding>;
