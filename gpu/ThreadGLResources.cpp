/*
 * Gives each render thread its own GL context, programs and screen quad, held in one thread_local
 * record. EnsureThreadGLResources makes the record on the first call that finds a global context;
 * later calls only make its context current again. When the thread ends, the deleter removes the
 * GL objects while their context is current, then the context, then the record. The quad functions
 * share MakeQuad and need a current context.
 */
#include "ThreadGLResources.h"

#include "GlobalData.h"

thread_local std::unique_ptr<ThreadGLResources, ThreadGLResourcesDeleter> tlsGLResources;

namespace {

constexpr int kQuadFloats = 4 * 5;
constexpr GLsizei kVertexStride = 5 * sizeof(GLfloat);

// glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the time of the
// call, so vbo must be bound before the attributes are described. It is still bound on return;
// only the vertex array is unbound.
void MakeQuad(GLuint &vao, GLuint &vbo, const GLfloat (&vertices)[kQuadFloats]) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<const void *>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<const void *>(3 * sizeof(GLfloat)));
    glBindVertexArray(0);
}

}  // namespace

void CreateQuad(GLuint &vao, GLuint &vbo) {
    const GLfloat vertices[kQuadFloats] = {
        -1.f, -1.f, 0.f, 0.f, 0.f,
        -1.f, 1.f, 0.f, 0.f, 1.f,
        1.f, 1.f, 0.f, 1.f, 1.f,
        1.f, -1.f, 0.f, 1.f, 0.f,
    };
    MakeQuad(vao, vbo, vertices);
}

// For example, a = 0.5 and b = 0.25 give right = 0 and top = -0.5: the left half and lowest
// quarter of the screen. The vertices run counter-clockwise, those of CreateQuad clockwise, which
// matters if culling is on.
void CreateScaledQuad(GLuint &vao, GLuint &vbo, GLfloat a, GLfloat b) {
    const GLfloat right = a + a - 1.f;
    const GLfloat top = b + b - 1.f;
    const GLfloat vertices[kQuadFloats] = {
        -1.f, -1.f, 0.f, 0.f, 0.f,
        right, -1.f, 0.f, 1.f, 0.f,
        right, top, 0.f, 1.f, 1.f,
        -1.f, top, 0.f, 0.f, 1.f,
    };
    MakeQuad(vao, vbo, vertices);
}

void DeleteQuad(GLuint vao, GLuint vbo) {
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    if (vbo != 0) glDeleteBuffers(1, &vbo);
}

void ThreadGLResourcesDeleter::operator()(ThreadGLResources *record) const {
    if (!record) return;
    if (record->glContext) {
        if (MakeGLContextCurrent(record->glContext.get())) {
            DeleteQuad(record->quadVAO, record->quadVBO);
            for (Program &program : record->programs) program.Release();
        } else {
            // Not current: the objects go with the context; no GL call may touch them here.
            for (Program &program : record->programs) {
                program.id = 0;
                program.initialised = false;
            }
        }
        record->quadVAO = record->quadVBO = 0;
        DestroyGLContext(record->glContext.get());
        record->glContext.reset();
    }
    delete record;
}

ThreadGLResources *EnsureThreadGLResources(const GlobalData *globalData) {
    if (ThreadGLResources *record = tlsGLResources.get()) {
        // A thread whose one attempt failed makes no second.
        if (!HasGLContext(record->glContext.get())) return nullptr;
        return MakeGLContextCurrent(record->glContext.get()) ? record : nullptr;
    }
    // Without a global context nothing is made or remembered: the next render asks again.
    if (!globalData || !globalData->glContext) return nullptr;

    // The record is stored before the context is attempted. If that fails, the record stays with a
    // null context, and this is how later calls know the attempt was made.
    tlsGLResources.reset(new ThreadGLResources());
    ThreadGLResources &record = *tlsGLResources;
    record.glContext = CreateGLContext(nullptr, nullptr);
    if (!record.glContext) return nullptr;
    if (!MakeGLContextCurrent(record.glContext.get())) {
        DestroyGLContext(record.glContext.get());
        record.glContext.reset();
        return nullptr;
    }
    // A program that failed stays uninitialised; its users only log warnings.
    BuildShaderPrograms(record.programs);
    CreateQuad(record.quadVAO, record.quadVBO);
    return &record;
}
