// Counts the OpenGL ES calls a program makes, without a mock driver: the
// entry points the overlay engine calls are defined here, in the program,
// and each counts itself and forwards to the driver's function of the same
// name (the next definition after the program's, or the one in the GL ES
// library). The program's definitions take the place of the library's for
// every caller in the program, the engine's shared library included, so
// what the driver sees is unchanged.
//
// One source file of the program writes ORVO_GL_CALL_COUNTER_DEFINITIONS()
// at file scope, which defines the functions; any file may include this
// header to read the counts. Counting never stops: read a Tally before and
// after what is measured and take the difference.
#pragma once

#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

// clang-format off
#define ORVO_COUNTED_GL_FUNCTIONS(X) \
  X(void, glActiveTexture, (GLenum texture), (texture)) \
  X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader)) \
  X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer)) \
  X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
  X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
  X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture)) \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor)) \
  X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage)) \
  X(GLenum, glCheckFramebufferStatus, (GLenum target), (target)) \
  X(void, glClear, (GLbitfield mask), (mask)) \
  X(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
  X(void, glClearDepthf, (GLfloat d), (d)) \
  X(void, glClearStencil, (GLint s), (s)) \
  X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha)) \
  X(void, glCompileShader, (GLuint shader), (shader)) \
  X(GLuint, glCreateProgram, (void), ()) \
  X(GLuint, glCreateShader, (GLenum type), (type)) \
  X(void, glCullFace, (GLenum mode), (mode)) \
  X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers)) \
  X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers)) \
  X(void, glDeleteProgram, (GLuint program), (program)) \
  X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers)) \
  X(void, glDeleteShader, (GLuint shader), (shader)) \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures)) \
  X(void, glDepthFunc, (GLenum func), (func)) \
  X(void, glDepthMask, (GLboolean flag), (flag)) \
  X(void, glDisable, (GLenum cap), (cap)) \
  X(void, glDisableVertexAttribArray, (GLuint index), (index)) \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count)) \
  X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices)) \
  X(void, glEnable, (GLenum cap), (cap)) \
  X(void, glEnableVertexAttribArray, (GLuint index), (index)) \
  X(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer)) \
  X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level)) \
  X(void, glGenBuffers, (GLsizei n, GLuint* buffers), (n, buffers)) \
  X(void, glGenFramebuffers, (GLsizei n, GLuint* framebuffers), (n, framebuffers)) \
  X(void, glGenRenderbuffers, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers)) \
  X(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures)) \
  X(void, glGenerateMipmap, (GLenum target), (target)) \
  X(void, glGetActiveUniform, (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name), (program, index, bufSize, length, size, type, name)) \
  X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name)) \
  X(void, glGetBooleanv, (GLenum pname, GLboolean* data), (pname, data)) \
  X(GLenum, glGetError, (void), ()) \
  X(void, glGetIntegerv, (GLenum pname, GLint* data), (pname, data)) \
  X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* params), (program, pname, params)) \
  X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params)) \
  X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint* params), (target, pname, params)) \
  X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name)) \
  X(GLboolean, glIsEnabled, (GLenum cap), (cap)) \
  X(GLboolean, glIsTexture, (GLuint texture), (texture)) \
  X(void, glLineWidth, (GLfloat width), (width)) \
  X(void, glLinkProgram, (GLuint program), (program)) \
  X(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), (x, y, width, height, format, type, pixels)) \
  X(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height)) \
  X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
  X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length), (shader, count, string, length)) \
  X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask)) \
  X(void, glStencilMask, (GLuint mask), (mask)) \
  X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass)) \
  X(void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels), (target, level, internalformat, width, height, border, format, type, pixels)) \
  X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
  X(void, glUniform1f, (GLint location, GLfloat v0), (location, v0)) \
  X(void, glUniform1i, (GLint location, GLint v0), (location, v0)) \
  X(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1)) \
  X(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2)) \
  X(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), (location, v0, v1, v2, v3)) \
  X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value)) \
  X(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
  X(void, glUseProgram, (GLuint program), (program)) \
  X(void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer), (index, size, type, normalized, stride, pointer)) \
  X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
// clang-format on

namespace gl_call_counter {

// clang-format off
enum Function : int {
// Turns each entry of the list into an enumerator: the first, glActiveTexture, becomes
// k_glActiveTexture with the value 0. kFunctionCount stands after the last one and so equals the
// number of entries. The name table and the counters are sized and indexed by the same values, so
// a GL function is added in the list alone and the tables cannot fall out of step.
#define ORVO_GL_COUNTER_ENUM(ret, name, params, args) k_##name,
  ORVO_COUNTED_GL_FUNCTIONS(ORVO_GL_COUNTER_ENUM)
#undef ORVO_GL_COUNTER_ENUM
  kFunctionCount
};
// clang-format on

inline const char* const kFunctionNames[kFunctionCount] = {
#define ORVO_GL_COUNTER_NAME(ret, name, params, args) #name,
    ORVO_COUNTED_GL_FUNCTIONS(ORVO_GL_COUNTER_NAME)
#undef ORVO_GL_COUNTER_NAME
};

namespace detail {

// One slot for each Function value. As an inline variable it is a single array for the whole
// program, however many files include the header, so the file that defines the counting functions
// and the files that read the counts see the same numbers. Static storage starts it at zero, and
// the slots are atomic because GL calls may come from several threads.
inline std::atomic<int64_t> counts[kFunctionCount];

// The driver's function of `name`, never `self` (the program's own
// definition); aborts when there is none: the program could not draw.
inline void* Resolve(const char* name, void* self) {
  // RTLD_NEXT searches only the objects loaded after the one that makes this call. That steps over
  // the program's own definition, which an ordinary lookup by name would find first.
  void* next = dlsym(RTLD_NEXT, name);
  // A result equal to self would make the counting function forward to itself and recurse without
  // end, so it is treated like a missing one and the library is tried directly.
  if (next == nullptr || next == self) {
    // The library is opened at most once, by the first function that needs it, and the handle is
    // shared by the later ones. It is not closed, because the resolved pointers lead into it for
    // the rest of the run. RTLD_LOCAL keeps its symbols out of the lookups of other objects.
    static void* library = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
    // A lookup through the handle searches that library and its dependencies, not the program, so
    // it does not start at the counting definitions. When the library could not be opened the null
    // falls through to the check below.
    next = library != nullptr ? dlsym(library, name) : nullptr;
  }
  // Repeated for the result of the second lookup; a function found by the first one passes
  // straight through.
  if (next == nullptr || next == self) {
    fprintf(stderr, "gl_call_counter: no driver function %s to forward to\n", name);
    // Stopping here names the missing function on stderr. Returning null would instead crash in
    // the caller's forward call, with nothing to tell which function was absent.
    abort();
  }
  return next;
}

}  // namespace detail

// The calls made so far, by function.
struct Tally {
  // Zeroed, so a default Tally works as a starting point: since() with it gives back the counts
  // unchanged.
  int64_t counts[kFunctionCount] = {};

  // f must be one of the k_ values. kFunctionCount is one past the last slot, and the index is not
  // checked.
  int64_t of(Function f) const { return counts[f]; }
  // Adds up all the functions, queries such as glGetError and glGetIntegerv included, so it is the
  // number of GL calls and not of draws.
  int64_t total() const {
    int64_t sum = 0;
    for (int64_t c : counts) sum += c;
    return sum;
  }
  // The calls made since `earlier`.
  Tally since(const Tally& earlier) const {
    // Subtracts slot by slot: 7 calls in the earlier tally and 10 in this one give 3. The argument
    // has to be the older of the two, or the differences come out negative.
    Tally d;
    for (int i = 0; i < kFunctionCount; ++i) d.counts[i] = counts[i] - earlier.counts[i];
    return d;
  }
  // The functions called, most called first, with their counts.
  std::vector<std::pair<std::string, int64_t>> called() const {
    // Functions with a count of zero are left out, so the result is empty when nothing was called.
    std::vector<std::pair<std::string, int64_t>> out;
    for (int i = 0; i < kFunctionCount; ++i) {
      if (counts[i] != 0) out.emplace_back(kFunctionNames[i], counts[i]);
    }
    // An insertion sort, descending by count. The strict comparison stops at an equal count, so
    // functions called equally often stay in list order: counts of 2, 5, 5 become 5, 5, 2 with the
    // two fives in their first order. An empty or single-element result skips the loop.
    for (size_t i = 1; i < out.size(); ++i) {
      for (size_t j = i; j > 0 && out[j].second > out[j - 1].second; --j) std::swap(out[j], out[j - 1]);
    }
    return out;
  }
};

// Reads the slots one after another, not as one snapshot. Calls that another thread makes
// meanwhile may be in some slots and not in others, so an exact difference needs both tallies
// taken while no other thread is calling GL. For calls made on the reading thread itself the
// relaxed loads are enough.
inline Tally Now() {
  Tally t;
  for (int i = 0; i < kFunctionCount; ++i) t.counts[i] = detail::counts[i].load(std::memory_order_relaxed);
  return t;
}

}  // namespace gl_call_counter

// Expands to a function with the exact signature of the GL one. It counts before it forwards, so a
// call is in the tally even while the driver is still working on it. The driver's pointer is a
// local static: the first call resolves it, once even with several threads, and later calls reuse
// it. The argument list carries its own parentheses, so glClear ends in "return forward (mask);",
// and C++ allows that return for void functions too.
#define ORVO_GL_COUNTER_DEFINE(ret, name, params, args)                                                     \
  extern "C" GL_APICALL ret GL_APIENTRY name params {                                                       \
    gl_call_counter::detail::counts[gl_call_counter::k_##name].fetch_add(1, std::memory_order_relaxed);     \
    using Forward = ret(GL_APIENTRY*) params;                                                               \
    static const Forward forward =                                                                          \
        reinterpret_cast<Forward>(gl_call_counter::detail::Resolve(#name, reinterpret_cast<void*>(&name))); \
    return forward args;                                                                                    \
  }

// The counting definitions of every function in the list.
#define ORVO_GL_CALL_COUNTER_DEFINITIONS() ORVO_COUNTED_GL_FUNCTIONS(ORVO_GL_COUNTER_DEFINE)
