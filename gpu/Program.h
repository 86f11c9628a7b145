// One GLSL program object: compiled, linked, bound and released on the context that was
// current when it was made.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>

#include "ShaderSources.h"

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Compiles both sources and links them; failures are logged and leave the program
    // uninitialised, with its program object kept for Release.
    bool LoadSource(const char *vertexSource, const char *fragmentSource);
    // Builds from the files vertexName + ".vs" and fragmentName + ".fs" (ShaderFiles.cpp);
    // binds no locations. initialised tells the outcome.
    void LoadFiles(const std::string &vertexName, const std::string &fragmentName);
    void Release();
    // The program name, or 0 with a warning when not initialised.
    GLuint Get();
    // Makes the program current; not initialised: a warning, and the current one stays.
    void Use();

    bool initialised = false;
    GLuint id = 0;

private:
    // A compile failure is logged with failureLine and clears initialised; length -1 means
    // a zero-terminated source.
    GLuint CompileShader(GLenum type, const char *source, GLint length, const char *failureLine);
    // Links into a new id (binding the quad's attribute and output locations when asked),
    // logs a failed link, then detaches and deletes both shaders.
    void LinkShaders(GLuint vertex, GLuint fragment, bool bindLocations);
};

using ProgramSet = std::array<Program, kProgramCount>;

// Builds every slot from the shared vertex shader and the slot's fragment source; all are
// attempted, and the result is true only when all built.
bool BuildShaderPrograms(ProgramSet &programs,
                         const ProgramSourceTable &fragmentSources = kProgramFragmentSources);
