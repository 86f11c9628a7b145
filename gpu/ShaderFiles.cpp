#include "ShaderFiles.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "DebugLog.h"
#include "Program.h"

std::string ReadShaderFile(const std::string &path) {
    std::ifstream file(path);
    if (!file.is_open()) {
        std::cerr << "Unable to load shader: " << path << std::endl;
        return std::string();
    }
    // The read that meets the end of the file still appends its line and a line feed.
    std::string text, line;
    while (file.good()) {
        std::getline(file, line);
        text += line;
        text += '\n';
    }
    return text;
}

namespace {

bool IsListedShaderType(std::uint64_t entry) {
    return entry == GL_VERTEX_SHADER || entry == GL_FRAGMENT_SHADER || entry == GL_GEOMETRY_SHADER;
}

// Compiles header + source; on failure reports the log and deletes the shader.
GLuint CompileListedShader(GLenum type, const char *header, const char *source) {
    const GLuint shader = glCreateShader(type);
    const char *strings[2] = {header, source};
    glShaderSource(shader, 2, strings, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;
    char log[256] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    std::printf("Compile Shader Failed - %s\n", log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

GLuint BuildProgramFromList(const std::uint64_t *list, const char *header) {
    const char *prefix = header ? header : "";
    std::vector<GLuint> shaders;
    // A type needs the entry after it as its source; a type that stands right before the
    // terminating 0 has none, and the list ends there.
    for (const std::uint64_t *entry = list; entry && *entry != 0; ++entry) {
        if (!IsListedShaderType(*entry)) continue;
        const std::uint64_t source = entry[1];
        if (source == 0) break;
        const GLuint shader = CompileListedShader(static_cast<GLenum>(*entry), prefix,
                                                  reinterpret_cast<const char *>(source));
        if (shader != 0) shaders.push_back(shader);
        ++entry;
    }

    GLuint program = glCreateProgram();
    for (GLuint shader : shaders) glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[256] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        std::printf("Link Program Failed - %s\n", log);
        glDeleteProgram(program);
        program = 0;
    }

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) std::printf("Prog Error: %i\n", static_cast<int>(error));

    for (GLuint shader : shaders) {
        if (program != 0) glDetachShader(program, shader);
        glDeleteShader(shader);
    }
    return program;
}

void DeleteGLProgram(GLuint *programName) {
    if (!programName || *programName == 0) return;
    glDeleteProgram(*programName);
    *programName = 0;
}


void Program::LoadFiles(const std::string &vertexName, const std::string &fragmentName) {
    // A program loaded twice must not leak its first object.
    Release();
    initialised = true;
    const std::string vertexText = ReadShaderFile(vertexName + ".vs");
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexText.c_str(), GLint(vertexText.size()),
                                        "ERROR::SHADER::VERTEX::COMPILATION_FAILED");
    const std::string fragmentText = ReadShaderFile(fragmentName + ".fs");
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentText.c_str(),
                                          GLint(fragmentText.size()),
                                          "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED");
    // Files bind no locations and write no "generated" line.
    LinkShaders(vertex, fragment, false);
}
