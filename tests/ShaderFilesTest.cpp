// Shader files on disk and programs built from typed source lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "GLContext.h"
#include "GLTestFixture.h"
#include "Program.h"
#include "ShaderFiles.h"
#include "win32/DebuggerOutput.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, removed afterwards.
class TempDir {
public:
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer. If it fails, path stays empty, which callers can test before they use the directory.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tb2-shaders-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        // The overload with an error code reports a failed removal without throwing, as an
        // exception must not leave a destructor. The check for an empty path skips the removal
        // when no directory was made.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    // Creates missing parent directories first, so a name such as "shaders/blur.vs" works, and
    // returns the full path for the reader under test.
    std::string Write(const std::string &name, const std::string &contents) const {
        const fs::path file = path / name;
        fs::create_directories(file.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the contents are
        // on disk before the path is returned. Binary mode keeps the line feeds exactly as given.
        std::ofstream(file, std::ios::binary) << contents;
        return file.string();
    }
    fs::path path;
};

struct ReadCase {
    const char *why;
    const char *contents;
    const char *expected;
};

// The rows share one rule: the text is split at line feeds and each piece gets a line feed of its
// own. "first\nsecond\n" has three pieces, the last one empty, hence the two line feeds at its
// end.
const ReadCase kReadCases[] = {
    {"last line without a line feed gets one", "first\nsecond", "first\nsecond\n"},
    {"a closing line feed yields one more", "first\nsecond\n", "first\nsecond\n\n"},
    {"an empty file yields one line feed", "", "\n"},
    {"blank lines are kept", "a\n\nb", "a\n\nb\n"},
};

TEST(ReadShaderFile, ReadsLineByLine) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const ReadCase &c : kReadCases) {
        const std::string path = dir.Write("case.txt", c.contents);
        EXPECT_EQ(ReadShaderFile(path), c.expected) << c.why;
    }
}

TEST(ReadShaderFile, MissingFileGivesEmptyTextAndOneLineOnStandardError) {
    TempDir dir;
    const std::string missing = (dir.path / "absent.vs").string();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A missing file gives no text at all, unlike an empty file, which gives one line feed.
    EXPECT_EQ(ReadShaderFile(missing), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load shader: " + missing + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

const char *const kVertexSource =
    "#version 150\n"
    "in vec3 geoPos;\n"
    "void main() { gl_Position = vec4(geoPos, 1.0); }\n";
// The uniform feeds the output colour, so the linker has to keep it active and its location can
// serve as proof of which source was compiled.
const char *const kFragmentSource =
    "#version 150\n"
    "uniform float fromFile;\n"
    "out vec4 FragColour;\n"
    "void main() { FragColour = vec4(fromFile); }\n";
// Fails if it is ever compiled, which makes it a marker for an entry that must be passed over.
const char *const kBrokenSource = "#version 150\nvoid main() { this is not glsl }\n";

// Each test on a context of its own, with its debug-log lines captured.
class ShaderFilesGL : public gltest::ContextTest {
protected:
    // Joins the captured lines without adding separators, so the line feeds the tests search for
    // must be part of the logged text.
    static std::string LogText() {
        std::string text;
        for (const std::string &line : tbwin32::TakeDebuggerOutput()) text += line;
        return text;
    }

    DebugLogScope scope;
    TempDir dir;
};

TEST_F(ShaderFilesGL, LoadFilesAppendsTheExtensionsToTheNames) {
    dir.Write("shaders/blur.vs", kVertexSource);
    dir.Write("shaders/blur.fs", kFragmentSource);
    const std::string name = (dir.path / "shaders/blur").string();
    {
        // The program lives in an inner block so that its destructor has run before the log is
        // examined below.
        Program program;
        program.LoadFiles(name, name);
        EXPECT_TRUE(program.initialised);
        ASSERT_NE(program.id, 0u);
        EXPECT_NE(glGetUniformLocation(program.id, "fromFile"), -1) << "the fragment shader came from blur.fs";
    }
    EXPECT_EQ(LogText().find("SHADER::PROGRAM::GENERATED"), std::string::npos);
}

TEST_F(ShaderFilesGL, LoadFilesOfMissingFilesReportsBothShadersAndTheLink) {
    const std::string name = (dir.path / "absent").string();
    Program program;
    testing::internal::CaptureStderr();
    program.LoadFiles(name, name);
    const std::string err = testing::internal::GetCapturedStderr();
    // The exact comparison also fixes the order, vertex file before fragment file, and rules out
    // further messages.
    EXPECT_EQ(err, "Unable to load shader: " + name + ".vs\nUnable to load shader: " + name + ".fs\n");
    EXPECT_FALSE(program.initialised);
    const std::string log = LogText();
    // The missing files yield empty sources, so both compilations fail and the link after them
    // fails too. The three reports show that the load carries on past the first error.
    EXPECT_NE(log.find("ERROR::SHADER::VERTEX::COMPILATION_FAILED\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR::SHADER::PROGRAM::LINKING_FAILED\n"), std::string::npos) << log;
    // Release must leave the id at 0 even when the program before it failed to link.
    program.Release();
    EXPECT_EQ(program.id, 0u);
}

TEST_F(ShaderFilesGL, LoadFilesTwiceKeepsOnlyTheNewProgram) {
    dir.Write("p.vs", kVertexSource);
    dir.Write("p.fs", kFragmentSource);
    const std::string name = (dir.path / "p").string();
    Program program;
    program.LoadFiles(name, name);
    const GLuint first = program.id;
    program.LoadFiles(name, name);
    EXPECT_TRUE(program.initialised);
    // GL may hand the freed name out again, in which case both ids are equal and the name is
    // rightly alive. Only an old name that is still a program beside a different new one counts as
    // a leak.
    EXPECT_FALSE(glIsProgram(first) && first != program.id) << "the first program object leaked";
}

// Stores a source pointer in the same 64-bit array as the shader types. The list holds the bare
// address, so the text must outlive the build, as string literals do.
std::uint64_t Entry(const char *source) { return reinterpret_cast<std::uint64_t>(source); }

// The list sources carry no #version line: GLSL wants it ahead of other code, and the header
// passed to the build supplies it.
const char *const kListVertex = "in vec3 geoPos; void main() { gl_Position = vec4(geoPos, 1.0); }\n";
const char *const kListFragment = "out vec4 FragColour; void main() { FragColour = vec4(1.0); }\n";

TEST_F(ShaderFilesGL, ListBuildsEveryShaderWithTheHeaderInFront) {
    // Entries come in pairs of type and source, and a 0 in the place of a type ends the list.
    const std::uint64_t list[] = {GL_VERTEX_SHADER, Entry(kListVertex), GL_FRAGMENT_SHADER, Entry(kListFragment), 0};
    testing::internal::CaptureStdout();
    GLuint program = BuildProgramFromList(list, "#version 150\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(program, 0u);
    // Starts at -1 so that a query that writes nothing isn't mistaken for a count of 0.
    GLint attached = -1;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0) << "the shaders are detached once linked";
    EXPECT_EQ(gltest::LiveShaders(), 0) << "and deleted";
    DeleteGLProgram(&program);
    EXPECT_EQ(program, 0u);
}

TEST_F(ShaderFilesGL, ListWithAFailingShaderReportsItAndLinksTheOthers) {
    // A compute-shader type is not one of the accepted kinds: it and its source are passed over.
    const std::uint64_t list[] = {GL_VERTEX_SHADER,   Entry(kListVertex),   GL_COMPUTE_SHADER, Entry(kBrokenSource),
                                  GL_GEOMETRY_SHADER, Entry("void main() { broken"), GL_FRAGMENT_SHADER,
                                  Entry(kListFragment), 0};
    testing::internal::CaptureStdout();
    GLuint program = BuildProgramFromList(list, "#version 150\n");
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the very start, so this is a starts-with test; the
    // search from index 1 below then finds any second failure. Had the compute source been
    // compiled, it would have been that second failure.
    EXPECT_EQ(out.rfind("Compile Shader Failed - ", 0), 0u) << out;
    EXPECT_EQ(out.find("Compile Shader Failed", 1), std::string::npos) << "one failure only: " << out;
    EXPECT_EQ(out.find("Link Program Failed"), std::string::npos) << out;
    EXPECT_NE(program, 0u);
    EXPECT_EQ(gltest::LiveShaders(), 0) << "the failed shader and the linked ones are all deleted";
    DeleteGLProgram(&program);
}

// The leading 0 ends the list before the vertex pair is reached. A program with no shaders
// attached is left, its link fails, and the result is 0 without any compile message.
TEST_F(ShaderFilesGL, EmptyListFailsToLink) {
    const std::uint64_t list[] = {0, GL_VERTEX_SHADER, Entry(kListVertex)};
    testing::internal::CaptureStdout();
    const GLuint program = BuildProgramFromList(list, "#version 150\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(program, 0u);
    EXPECT_EQ(out.rfind("Link Program Failed - ", 0), 0u) << out;
    EXPECT_EQ(out.find("Compile Shader Failed"), std::string::npos) << out;
}

// A loop that stepped in pairs without looking at the source would take the 0 as a pointer and
// read on past the array's end.
TEST_F(ShaderFilesGL, TypeWithoutASourceEndsTheList) {
    // The terminating 0 is not a source: the type before it makes no shader.
    const std::uint64_t list[] = {GL_VERTEX_SHADER, Entry(kListVertex), GL_FRAGMENT_SHADER, Entry(kListFragment),
                                  GL_VERTEX_SHADER, 0};
    testing::internal::CaptureStdout();
    GLuint program = BuildProgramFromList(list, "#version 150\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(program, 0u);
    DeleteGLProgram(&program);
}

TEST_F(ShaderFilesGL, PendingGLErrorIsReportedOnceAndCleared) {
    const std::uint64_t list[] = {GL_VERTEX_SHADER, Entry(kListVertex), GL_FRAGMENT_SHADER, Entry(kListFragment), 0};
    glBindFramebuffer(GL_FRAMEBUFFER, 987654u);  // never generated: invalid operation
    testing::internal::CaptureStdout();
    GLuint program = BuildProgramFromList(list, "#version 150\n");
    // 1282 is GL_INVALID_OPERATION, raised by the bind above and not by the build, whose list is
    // sound.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Prog Error: 1282\n");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DeleteGLProgram(&program);
}

// Covers a null pointer, a name of 0 and a real program, and the closing glGetError shows that
// none of the three calls raised an error.
TEST_F(ShaderFilesGL, DeleteGLProgramIgnoresAbsentAndZeroNames) {
    DeleteGLProgram(nullptr);
    GLuint zero = 0;
    DeleteGLProgram(&zero);
    EXPECT_EQ(zero, 0u);
    GLuint program = glCreateProgram();
    DeleteGLProgram(&program);
    EXPECT_EQ(program, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
