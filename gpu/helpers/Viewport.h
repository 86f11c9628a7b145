// The rectangle handed to glViewport, as it stands.
#pragma once

#include <GL/glew.h>

struct Viewport {
    Viewport(GLint x_, GLint y_, GLsizei width_, GLsizei height_) : x(x_), y(y_), width(width_), height(height_) {}

    GLint x;
    GLint y;
    GLsizei width;
    GLsizei height;
};
