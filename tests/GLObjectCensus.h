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

inline const Kind kKinds[] = {
    {"texture", [] { GLuint n = 0; glGenTextures(1, &n); return n; }, [](GLuint n) { glDeleteTextures(1, &n); },
     [](GLuint n) { return glIsTexture(n); }},
    {"framebuffer", [] { GLuint n = 0; glGenFramebuffers(1, &n); return n; }, [](GLuint n) { glDeleteFramebuffers(1, &n); },
     [](GLuint n) { return glIsFramebuffer(n); }},
    {"renderbuffer", [] { GLuint n = 0; glGenRenderbuffers(1, &n); return n; }, [](GLuint n) { glDeleteRenderbuffers(1, &n); },
     [](GLuint n) { return glIsRenderbuffer(n); }},
    {"buffer", [] { GLuint n = 0; glGenBuffers(1, &n); return n; }, [](GLuint n) { glDeleteBuffers(1, &n); },
     [](GLuint n) { return glIsBuffer(n); }},
    {"vertex array", [] { GLuint n = 0; glGenVertexArrays(1, &n); return n; }, [](GLuint n) { glDeleteVertexArrays(1, &n); },
     [](GLuint n) { return glIsVertexArray(n); }},
    {"query", [] { GLuint n = 0; glGenQueries(1, &n); return n; }, [](GLuint n) { glDeleteQueries(1, &n); },
     [](GLuint n) { return glIsQuery(n); }},
    {"sampler", [] { GLuint n = 0; glGenSamplers(1, &n); return n; }, [](GLuint n) { glDeleteSamplers(1, &n); },
     [](GLuint n) { return glIsSampler(n); }},
    {"program", [] { return glCreateProgram(); }, [](GLuint n) { glDeleteProgram(n); },
     [](GLuint n) { return glIsProgram(n); }},
    {"shader", [] { return glCreateShader(GL_VERTEX_SHADER); }, [](GLuint n) { glDeleteShader(n); },
     [](GLuint n) { return glIsShader(n); }},
};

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
