/*
 * Turns GLSL text into linked program objects on the current context. A load drops the earlier
 * object and sets initialised, and from then on the compile and link steps only clear it, so one
 * flag gathers the outcome of both shaders and the link. Get and Use test that flag and not id,
 * because a failed build keeps its id until Release.
 */
#include "Program.h"

#include "DebugLog.h"

namespace {

constexpr GLsizei kInfoLogSize = 512;

}  // namespace

// The shader name is returned even after a failed compile, so LinkShaders can attach, detach and
// delete it like a good one; the failure travels through initialised alone.
GLuint Program::CompileShader(GLenum type, const char *source, GLint length, const char *failureLine) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, length < 0 ? nullptr : &length);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        GLchar log[kInfoLogSize] = {};
        glGetShaderInfoLog(shader, kInfoLogSize, nullptr, log);
        DebugLog() << failureLine << std::endl << log << std::endl;
        initialised = false;
    }
    return shader;
}

void Program::LinkShaders(GLuint vertex, GLuint fragment, bool bindLocations) {
    id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    // Locations take effect only at the next link, so they are bound before glLinkProgram.
    if (bindLocations) {
        glBindAttribLocation(id, 0, "geoPos");
        glBindAttribLocation(id, 1, "geoUVs");
        glBindFragDataLocation(id, 0, "FragColour");
    }
    glLinkProgram(id);
    GLint status = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GLchar log[kInfoLogSize] = {};
        glGetProgramInfoLog(id, kInfoLogSize, nullptr, log);
        DebugLog() << "ERROR::SHADER::PROGRAM::LINKING_FAILED" << std::endl << log << std::endl;
        initialised = false;
    }
    // A deleted shader lives on while it is attached, so detaching first lets both go here.
    glDetachShader(id, vertex);
    glDetachShader(id, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

Program::~Program() { Release(); }

bool Program::LoadSource(const char *vertexSource, const char *fragmentSource) {
    // A program loaded twice must not leak its first object.
    Release();
    initialised = true;
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, -1,
                                        "ERROR::SHADER::VERTEX::COMPILATION_FAILED");
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, -1,
                                          "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED");
    LinkShaders(vertex, fragment, true);
    DebugLog() << "SHADER::PROGRAM::GENERATED" << std::endl;
    return initialised;
}

// Zeroing id makes a second call, such as the destructor's after an explicit Release, do nothing.
void Program::Release() {
    if (id != 0) glDeleteProgram(id);
    id = 0;
    initialised = false;
}

GLuint Program::Get() {
    if (!initialised) {
        DebugLog() << "Warning: called Get() on uninitialised Program" << std::endl;
        return 0;
    }
    return id;
}

void Program::Use() {
    if (!initialised) {
        DebugLog() << "Warning: called Use() on uninitialised Program" << std::endl;
        return;
    }
    glUseProgram(id);
}

bool BuildShaderPrograms(ProgramSet &programs, const ProgramSourceTable &fragmentSources) {
    bool all = true;
    for (size_t slot = 0; slot < kProgramCount; ++slot) {
        // LoadSource stands left of && so that a slot is still built after an earlier one has
        // failed.
        all = programs[slot].LoadSource(QuadVertexShader, fragmentSources[slot]) && all;
    }
    return all;
}
