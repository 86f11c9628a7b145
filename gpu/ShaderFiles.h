// Building programs from shader files on disk and from typed source lists. The effect's own
// renders build theirs from the in-memory sources instead. Everything here runs on the
// calling thread's current context.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

// The file's lines, each followed by a line feed (the last one too, even when the file does not
// end with one), or an empty text when the file cannot be opened: that is reported on
// standard error as "Unable to load shader: " and the path.
std::string ReadShaderFile(const std::string &path);

// list: shader type, address of a zero-terminated source, type, source, ..., ended by a 0
// entry. Types other than vertex, fragment and geometry are passed over. header goes before
// every source. A shader that fails to compile is reported on standard output and left out;
// the result is the linked program, or 0 when linking failed.
GLuint BuildProgramFromList(const std::uint64_t *list, const char *header);

// Deletes the program the variable names and zeroes it; null or 0 does nothing.
void DeleteGLProgram(GLuint *programName);
