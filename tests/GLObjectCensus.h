// The GL objects alive on the calling thread's current context, by kind: every name from 1 to
// well past the next free one, tested with its glIs* call. Taken after each frame on a render
// thread, it shows whether renders leave objects behind on their context.
#pragma once

#include <GL/glew.h>

#include <map>
#include <string>

namespace glcensus {

using Census = std::map<std::string, int>;

struct Kind {
    const char *name;
    GLuint (*make)();           // a fresh name, to find where the names in use end
    void (*drop)(GLuint);
    GLboolean (*alive)(GLuint);
};

// Beyond the next free name: a driver that reuses names may still hold higher ones.
constexpr GLuint kMargin = 1024;

// The kinds made with glGen<Kind>s, deleted with glDelete<Kind>s and tested with glIs<Kind>.
#define TB2_GL_NAMED_KIND(label, Kind)                                                         \
    {label, [] { GLuint n = 0; glGen##Kind##s(1, &n); return n; },                             \
     [](GLuint n) { glDelete##Kind##s(1, &n); }, [](GLuint n) { return glIs##Kind(n); }}

inline const Kind kKinds[] = {
    TB2_GL_NAMED_KIND("texture", Texture),
    TB2_GL_NAMED_KIND("framebuffer", Framebuffer),
    TB2_GL_NAMED_KIND("renderbuffer", Renderbuffer),
    TB2_GL_NAMED_KIND("buffer", Buffer),
    TB2_GL_NAMED_KIND("vertex array", VertexArray),
    TB2_GL_NAMED_KIND("sampler", Sampler),
    {"query", [] { GLuint n = 0; glGenQueries(1, &n); return n; }, [](GLuint n) { glDeleteQueries(1, &n); },
     [](GLuint n) { return glIsQuery(n); }},
    {"program", [] { return glCreateProgram(); }, [](GLuint n) { glDeleteProgram(n); },
     [](GLuint n) { return glIsProgram(n); }},
    {"shader", [] { return glCreateShader(GL_VERTEX_SHADER); }, [](GLuint n) { glDeleteShader(n); },
     [](GLuint n) { return glIsShader(n); }},
};

#undef TB2_GL_NAMED_KIND

inline Census Take() {
    Census census;
    for (const Kind &kind : kKinds) {
        const GLuint next = kind.make();
        kind.drop(next);
        int alive = 0;
        for (GLuint n = 1; n < next + kMargin; ++n) alive += kind.alive(n) == GL_TRUE;
        census[kind.name] = alive;
    }
    return census;
}

}  // namespace glcensus
