/*
 * Draws records by matching their input names against the program's. DrawQuad builds a quad record
 * and hands it to DrawToTarget, which makes a temporary vertex array, has BindAttributes and
 * SetUniforms supply the inputs, and calls ExecuteDrawCall. Both binders collect the program's
 * active names with their locations, set and strike off those the map holds, and log the names
 * left over. GL errors are read close to the calls that may raise them, since glGetError does not
 * say which call failed.
 */
#include "GLDraw.h"

#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "DebugLog.h"

namespace {

// Names are read into 32 bytes: longer ones come back cut to 31 characters.
constexpr GLsizei kNameBufferSize = 32;

// Visited in name order, so that the unset lists and the texture units are reproducible.
using ActiveMap = std::map<std::string, GLint>;

void LogUnset(const char *heading, const ActiveMap &active) {
    std::ostream &log = DebugLog();
    log << heading << std::endl;
    for (const auto &entry : active) log << entry.first << '\n';
}

// Copies the first N stored words bit for bit into ints or floats; memcpy avoids reading them
// through a pointer of the wrong type. N follows from the array passed in.
template <typename T, int N>
void Words(const UniformValue &value, T (&out)[N]) {
    static_assert(sizeof(T) == sizeof(std::uint32_t), "uniform components are 32-bit");
    std::memcpy(out, value.data, sizeof(out));
}

// How each plain kind reaches the program; the texture kinds are set by SetUniforms itself.
struct UniformKind {
    // How many words of the value LogValue prints.
    int words;
    // Null for the texture kinds, so SetUniform must deal with those before it calls through the
    // table.
    void (*set)(GLint location, const UniformValue &value);
};

// Indexed by the numeric value of the tag, so the rows must stand in the order of UniformTag. A
// kind added to one and not the other would send values to the wrong GL call.
const UniformKind kUniformKinds[] = {
    {1, [](GLint l, const UniformValue &v) { glUniform1ui(l, v.data[0]); }},
    {1, [](GLint l, const UniformValue &v) { GLint w[1]; Words(v, w); glUniform1i(l, w[0]); }},
    {2, [](GLint l, const UniformValue &v) { GLint w[2]; Words(v, w); glUniform2i(l, w[0], w[1]); }},
    {3, [](GLint l, const UniformValue &v) { GLint w[3]; Words(v, w); glUniform3i(l, w[0], w[1], w[2]); }},
    {4, [](GLint l, const UniformValue &v) { GLint w[4]; Words(v, w); glUniform4i(l, w[0], w[1], w[2], w[3]); }},
    {1, [](GLint l, const UniformValue &v) { GLfloat w[1]; Words(v, w); glUniform1f(l, w[0]); }},
    {2, [](GLint l, const UniformValue &v) { GLfloat w[2]; Words(v, w); glUniform2f(l, w[0], w[1]); }},
    {3, [](GLint l, const UniformValue &v) { GLfloat w[3]; Words(v, w); glUniform3f(l, w[0], w[1], w[2]); }},
    {4, [](GLint l, const UniformValue &v) { GLfloat w[4]; Words(v, w); glUniform4f(l, w[0], w[1], w[2], w[3]); }},
    {16, [](GLint l, const UniformValue &v) { GLfloat w[16]; Words(v, w); glUniformMatrix4fv(l, 1, GL_FALSE, w); }},
    {1, nullptr},  // Texture1D
    {1, nullptr},  // Texture2D
};
constexpr int kUniformKindCount = static_cast<int>(sizeof(kUniformKinds) / sizeof(kUniformKinds[0]));

bool IsTexture(const UniformValue &value) {
    return value.tag == UniformTag::Texture1D || value.tag == UniformTag::Texture2D;
}

// Prints a value in its own type. A tag outside the table gets its number only, as nothing is
// known about its words.
void LogValue(std::ostream &log, const UniformValue &value, GLint unit) {
    const int tag = static_cast<int>(value.tag);
    log << "Uni Value: tag " << tag;
    if (tag < 0 || tag >= kUniformKindCount) return;
    if (IsTexture(value)) {
        log << " texture " << value.data[0] << " on unit " << unit;
        return;
    }
    // Both tests rely on the order of the tags. Textures have already returned, so a tag from
    // Float upwards is a float kind, one from Int to IVec4 is signed, and what remains is
    // unsigned.
    const bool isFloat = value.tag >= UniformTag::Float;
    const bool isSigned = value.tag >= UniformTag::Int && value.tag <= UniformTag::IVec4;
    for (int i = 0; i < kUniformKinds[tag].words; ++i) {
        log << ' ';
        if (isFloat) {
            float f;
            // The words hold raw bits: without the copy, 1.0f would be printed as 1065353216.
            std::memcpy(&f, &value.data[i], sizeof(f));
            log << f;
        } else if (isSigned) {
            std::int32_t n;
            std::memcpy(&n, &value.data[i], sizeof(n));
            log << n;
        } else {
            log << value.data[i];
        }
    }
}

// Sets one uniform; returns whether it took a texture unit.
bool SetUniform(GLint location, const UniformValue &value, GLint unit) {
    const int tag = static_cast<int>(value.tag);
    // The tag is checked before it indexes the table; an unknown one sets nothing and takes no
    // unit.
    if (tag < 0 || tag >= kUniformKindCount) return false;
    if (IsTexture(value)) {
        // A sampler uniform holds a unit number, not a texture name: the texture is bound on the
        // unit first, then the unit's number is stored in the uniform.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(value.tag == UniformTag::Texture1D ? GL_TEXTURE_1D : GL_TEXTURE_2D, value.data[0]);
        glUniform1i(location, unit);
        return true;
    }
    kUniformKinds[tag].set(location, value);
    return false;
}

}  // namespace

void BindAttributes(GLuint vertexArray, GLuint program, const AttributeMap &attributes) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    if (const GLenum error = glGetError())
        DebugLog() << "Active Attrib Error: " << std::hex << error << std::dec << std::endl;
    if (count < 1) DebugLog() << "No Active Attribs shader: " << program << std::endl;

    ActiveMap active;
    for (GLint i = 0; i < count; ++i) {
        char name[kNameBufferSize] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(i), kNameBufferSize, &length, &size, &type, name);
        // Built-in inputs such as gl_VertexID are supplied by GL and have no location to bind.
        if (std::strncmp(name, "gl_", 3) == 0) continue;
        const GLint location = glGetAttribLocation(program, name);
        if (location != -1) active[name] = location;
        if (const GLenum error = glGetError()) DebugLog() << "Attrib Location:" << name << error << std::endl;
    }

    glBindVertexArray(vertexArray);
    for (auto it = active.begin(); it != active.end();) {
        const auto found = attributes.find(it->first);
        // An attribute the map lacks stays in the active list, to be logged at the end.
        if (found == attributes.end()) {
            ++it;
            continue;
        }
        const AttributeBinding &binding = found->second;
        const GLuint location = static_cast<GLuint>(it->second);
        glBindBuffer(GL_ARRAY_BUFFER, binding.buffer);
        if (const GLenum error = glGetError()) DebugLog() << "Buff:" << error << std::endl;
        // The null pointer means offset 0 in the buffer just bound. The call stores that buffer in
        // the vertex array, so unbinding GL_ARRAY_BUFFER afterwards loses nothing.
        glVertexAttribPointer(location, binding.components, binding.type, GL_FALSE, binding.stride, nullptr);
        glEnableVertexAttribArray(location);
        if (const GLenum error = glGetError()) DebugLog() << " Vertex Attrib: " << error << std::endl;
        // erase returns the next entry, so the loop must not advance the iterator here as well.
        it = active.erase(it);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);

    if (!active.empty()) LogUnset("The Following Attributes are not set:", active);
}

void SetUniforms(GLuint program, const UniformMap &uniforms) {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) DebugLog() << "Program Not Linked : " << program << std::endl;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    if (count < 1) DebugLog() << "No Active Uniforms for prog: " << program << std::endl;

    ActiveMap active;
    for (GLint i = 0; i < count; ++i) {
        char name[kNameBufferSize] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), kNameBufferSize, &length, &size, &type, name);
        // No filter is needed for -1, the location of a uniform inside a block: GL silently
        // ignores values sent there. An array is reported with the suffix [0], which the map's key
        // must then carry too.
        active[name] = glGetUniformLocation(program, name);
    }

    GLint unit = 0;
    // The glUniform calls act on the current program, so it must be made current before the loop.
    // It stays current on return.
    glUseProgram(program);
    for (auto it = active.begin(); it != active.end();) {
        const auto found = uniforms.find(it->first);
        if (found == uniforms.end()) {
            ++it;
            continue;
        }
        const GLint location = it->second;
        const bool tookUnit = SetUniform(location, found->second, unit);
        if (const GLenum error = glGetError()) {
            std::ostream &log = DebugLog();
            log << "Uniform Error: " << it->first << ":" << location << ":" << error << std::endl;
            log << "Uni Index: " << location << std::endl;
            LogValue(log, found->second, unit);
            log << std::endl;
        }
        // Only textures use up a unit. With textures a and c and a float b, a gets unit 0 and c
        // unit 1.
        if (tookUnit) ++unit;
        it = active.erase(it);
    }

    if (!active.empty()) {
        DebugLog() << "Num Uniforms: " << count << std::endl;
        LogUnset("The Following Uniforms are not set:", active);
    }
}

// Binds the program and vertex array before transform feedback begins, and ends feedback before
// unbinding them, because GL refuses a change of program while feedback is active. Optional state
// is switched on and off again under the same conditions.
void ExecuteDrawCall(const Viewport &viewport, const DrawCall &draw, GLuint vertexArray, GLuint framebuffer,
                     GLuint program) {
    if (draw.cullFace != 0) {
        glEnable(GL_CULL_FACE);
        glCullFace(draw.cullFace);
    }
    if (draw.restartIndex != 0) {
        glEnable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(draw.restartIndex);
    }
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    if (draw.feedbackBuffer != 0) {
        // With rasterisation off, the draw only fills the feedback buffer and leaves the
        // framebuffer as it was.
        glEnable(GL_RASTERIZER_DISCARD);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, draw.feedbackBuffer);
        glBeginTransformFeedback(draw.feedbackMode);
    }
    if (draw.indexBuffer != 0) {
        // The index buffer binding belongs to the bound vertex array, so it can only be set after
        // glBindVertexArray. Binding 0 after the draw leaves the caller's vertex array without an
        // index buffer.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, draw.indexBuffer);
        glDrawElementsInstanced(draw.mode, draw.count, GL_UNSIGNED_INT, nullptr, draw.instances);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
        glDrawArraysInstanced(draw.mode, draw.first, draw.count, draw.instances);
    }
    if (draw.feedbackBuffer != 0) {
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        // A context before 4.0 has only the default feedback object, which is bound already.
        if (glBindTransformFeedback) glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
    if (draw.restartIndex != 0) glDisable(GL_PRIMITIVE_RESTART);
    if (draw.cullFace != 0) glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The vertex array lives for this one draw, since its attribute locations hold only for the
// record's program.
void DrawToTarget(const GLRenderTarget &target, const Viewport &viewport, const DrawCall &draw) {
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    BindAttributes(vertexArray, draw.program, draw.attributes);
    SetUniforms(draw.program, draw.uniforms);
    ExecuteDrawCall(viewport, draw, vertexArray, target.framebuffer, draw.program);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
}

void DrawQuad(const GLRenderTarget &target, GLuint program, const UniformMap &uniforms, bool textureBarrier) {
    DrawCall quad(program, uniforms);
    const Viewport viewport(0, 0, target.colour.width, target.colour.height);
    // The barrier must come before the draw whose fetches are to see the earlier rendering.
    if (textureBarrier) {
        // The core barrier (4.5, or ARB_texture_barrier) has the same meaning as NV's.
        if (GLEW_NV_texture_barrier && glTextureBarrierNV)
            glTextureBarrierNV();
        else if (glTextureBarrier)
            glTextureBarrier();
        else
            DebugLog() << "Texture barrier not supported by this context" << std::endl;
    }
    DrawToTarget(target, viewport, quad);
    // The quad's buffers belong to this call, as the record does not delete them. Deleting them
    // straight after the draw is allowed: GL keeps their storage until pending commands have used
    // it.
    glDeleteBuffers(static_cast<GLsizei>(quad.buffers.size()), quad.buffers.data());
}
