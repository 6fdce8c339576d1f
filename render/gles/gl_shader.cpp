/*
 * Compiles source text into GL shaders for the vertex, pixel and compute stages through one create
 * and one destroy routine, with a constant record per stage giving the GL type, error codes and
 * message texts. Vertex and pixel stages first ask the share group for a shader of the same
 * source, so several stages may hold one GL name, which the last of them deletes. Compute stages
 * keep their shader to themselves. The source size is accounted when a stage obtains its shader
 * and given back on destruction, so the two must stay paired, also when a stage is created again.
 */
#include "render/gles/gl_shader.h"

#include <stdarg.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/gles/gl_program_binary_cache.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/rsys/gl_shared_programs.h"

namespace vitrel {

// Asks the driver for the length, then reads the text into a buffer one byte larger. The result
// holds at least one character, so data() can be used as a C string: length 0 gives a single NUL,
// length 40 gives 41 bytes.
std::vector<char> GlInfoLog(GLuint name, bool program) {
  GLint log_length = 0;
  if (name != 0) {
    if (program) {
      glGetProgramiv(name, GL_INFO_LOG_LENGTH, &log_length);
    } else {
      glGetShaderiv(name, GL_INFO_LOG_LENGTH, &log_length);
    }
  }
  std::vector<char> info(log_length > 0 ? static_cast<size_t>(log_length) + 1 : 1, '\0');
  if (log_length > 0) {
    if (program) {
      glGetProgramInfoLog(name, log_length, nullptr, info.data());
    } else {
      glGetShaderInfoLog(name, log_length, nullptr, info.data());
    }
  }
  info.back() = '\0';
  return info;
}

namespace {

// What differs between the three stage classes.
struct GlShaderKind {
  GLenum gl_type;
  // The three result codes tell bad arguments, no GL shader and a rejected source apart for this
  // stage.
  GPUOperateResult invalid_input;
  GPUOperateResult create_failed;
  GPUOperateResult compile_failed;
  // A printf format chosen at run time, so its placeholders must fit the arguments by hand: this
  // one takes the stage name, the next one the info log and then the name.
  const char* create_failed_text;
  const char* compile_failed_text;
  // Freeing must use the same memory kind and trace id as the allocation, which is why both live
  // in this record.
  GPUResourceType memory_kind;
  int32_t trace_id;
  bool system_log;
};

const GlShaderKind kGlShaderVertex = {GL_VERTEX_SHADER,
                                      kVertexShaderInvalidInput,
                                      kVertexShaderCreateFailed,
                                      kVertexShaderCompileFailed,
                                      "OGL Create VS Failed name:%s",
                                      "OGL VertexShader error:%s name:%s",
                                      GPU_RES_VERTEX_SHADER,
                                      kTraceIdSystem,
                                      true};
const GlShaderKind kGlShaderPixel = {GL_FRAGMENT_SHADER,
                                     kPixelShaderInvalidInput,
                                     kPixelShaderCreateFailed,
                                     kPixelShaderCompileFailed,
                                     "OGL Create PS Failed name:%s",
                                     "OGL PixelShader error:%s name:%s",
                                     GPU_RES_PIXEL_SHADER,
                                     kTraceIdSystem,
                                     true};
const GlShaderKind kGlShaderCompute = {GL_COMPUTE_SHADER,
                                       kComputeShaderInvalidInput,
                                       kComputeShaderCreateFailed,
                                       kComputeShaderCompileFailed,
                                       "OGL Create CS Failed name:%s",
                                       "OGL ComputeShader error:%s name:%s",
                                       GPU_RES_COMPUTE,
                                       kTraceIdOther,
                                       false};

// Id of the calling thread for the system log: the host's thread service
// when installed, else the kernel's thread id.
long GlShaderThreadId() {
  if (ThreadService* service = GetThreadService()) return static_cast<long>(service->GetCurrentThreadId());
  return static_cast<long>(syscall(SYS_gettid));
}

// Reports a stage failure: engine log and host report sink, the render
// system's error record, and (vertex and pixel stages) the system log.
void GlShaderReport(const GlShaderKind& kind, OGLRenderSystem* rs, GPUOperateResult code, const char* function,
                    int line, const char* format, ...) __attribute__((format(printf, 6, 7)));

void GlShaderReport(const GlShaderKind& kind, OGLRenderSystem* rs, GPUOperateResult code, const char* function,
                    int line, const char* format, ...) {
  // Longer messages are cut at 2047 characters. The compile texts put the info log before the
  // name, so a very long log can push the name out.
  char message[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The finished message goes through "%s" because it can contain percent signs from the driver's
  // log or the shader name.
  LogReport(kLogTagOgl, function, line, "%s", message);
  if (rs != nullptr) rs->RecordError(code, "%s", message);
  if (kind.system_log) {
    platform::LogPrint(platform::kLogError, "render_engine", "[%ld][%s][%d]%s", GlShaderThreadId(), "Create", line,
                       message);
  }
}

// Create of every stage class.
// `shared` (null for a stage that never shares its GL shader) receives the
// share group's entry of the GL shader.
GPUOperateResult GlShaderCreate(Shader* stage, const GlShaderKind& kind, OGLRenderSystem* rs, const char* code,
                                int32_t code_size, ShaderCodeType type, const char* name, const char* function,
                                uint64_t* source_key, OGLSharedProgram** shared) {
  // The name is set before any check so that the failure reports can show it; a null name becomes
  // empty text.
  stage->SetName(name != nullptr ? name : "");
  // Both outputs are cleared before the first return, so a failed create leaves no key or entry of
  // an earlier compile behind.
  if (source_key != nullptr) *source_key = 0;
  if (shared != nullptr) *shared = nullptr;
  const char* stage_name = stage->GetName().c_str();
  // The size must be positive because it is cast to size_t for the key and passed to GL as the
  // text length, where a negative length would mean NUL-terminated text.
  if (type != SCT_HLSL || code == nullptr || code_size <= 0) {
    GlShaderReport(kind, rs, kind.invalid_input, function, __LINE__,
                   "need code and codeSize valid, and type is SCT_HLSL name:%s", stage_name);
    return kind.invalid_input;
  }
  if (kind.gl_type == GL_COMPUTE_SHADER && (rs == nullptr || rs->GetVersion() != kRenderSystemGLES3)) {
    GlShaderReport(kind, rs, kind.create_failed, function, __LINE__, kind.create_failed_text, stage_name);
    return kind.create_failed;
  }
  // The same source compiled by a member of the share group on this
  // thread is that compile's result.
  const uint64_t key = ProgramSourceKey(code, static_cast<size_t>(code_size));
  OGLSharedProgramKey shared_key;
  // The program key type is reused for a single stage. The GL type in `object` keeps a vertex and
  // a pixel shader of identical text apart, and the size stands beside the hash as a second check.
  shared_key.object = kind.gl_type;
  shared_key.vertex_source = key;
  shared_key.vertex_size = static_cast<uint32_t>(code_size);
  shared_key.version = rs != nullptr ? rs->GetParameter().m_version : 0;
  if (shared != nullptr && rs != nullptr) {
    if (OGLSharedProgram* entry = OGLSharedPrograms::Acquire(rs, shared_key)) {
      *shared = entry;
      // Each stage accounts the full size even when the GL shader is shared, so GlShaderDestroy
      // can give it back without asking who else holds the shader.
      rs->AllocGraphicsMemory(code_size, kGPUAllocFlagShader, kind.memory_kind, kind.trace_id);
      stage->SetHandle(entry->name, static_cast<uint32_t>(code_size));
      if (source_key != nullptr) *source_key = key;
      return 0;
    }
  }
  GLuint shader = glCreateShader(kind.gl_type);
  if (shader == 0) {
    GlShaderReport(kind, rs, kind.create_failed, function, __LINE__, kind.create_failed_text, stage_name);
    return kind.create_failed;
  }
  const GLint length = code_size;
  // The explicit length means the source needs no terminating NUL.
  glShaderSource(shader, 1, &code, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    // The log belongs to the shader, so it has to be read before the delete below.
    const std::vector<char> info = GlInfoLog(shader, false);
    GlShaderReport(kind, rs, kind.compile_failed, function, __LINE__, kind.compile_failed_text, info.data(),
                   stage_name);
    glDeleteShader(shader);
    stage->SetHandle(0, 0);
    return kind.compile_failed;
  }
  // Accounting waits until the compile has succeeded, so the failure paths have nothing to give
  // back.
  if (rs != nullptr) rs->AllocGraphicsMemory(code_size, kGPUAllocFlagShader, kind.memory_kind, kind.trace_id);
  stage->SetHandle(shader, static_cast<uint32_t>(code_size));
  if (source_key != nullptr) *source_key = key;
  // Publishing last means that other members can only find a shader that compiled.
  if (shared != nullptr && rs != nullptr) *shared = OGLSharedPrograms::Publish(rs, shared_key, shader);
  return 0;
}

// Destruction of every stage class: returns the accounted size and deletes
// the GL shader.
// A shared GL shader (`*shared` not null) is deleted by its last user.
void GlShaderDestroy(Shader* stage, const GlShaderKind& kind, OGLRenderSystem* rs, OGLSharedProgram** shared) {
  const GLuint shader = stage->GetHandle();
  // Handle 0 means nothing is held, so a second call does nothing.
  if (shader == 0) return;
  if (rs != nullptr) {
    // The size must be read before SetHandle clears it at the end.
    rs->FreeGraphicsMemory(static_cast<int32_t>(stage->GetSourceSize()), kind.memory_kind, kind.trace_id);
  }
  // A shader without an entry has this stage as its only user. With an entry, Release drops this
  // stage's use and tells whether it was the last.
  const bool last = shared == nullptr || *shared == nullptr || OGLSharedPrograms::Release(*shared);
  if (shared != nullptr) *shared = nullptr;
  if (last) glDeleteShader(shader);
  stage->SetHandle(0, 0);
}

}  // namespace

// --- vertex and pixel ----------------------------------------------------------

namespace {

// Has no general definition, so a stage type without a specialization below fails at link time.
template <typename Stage>
const GlShaderKind& GlSharedStageKind();
template <>
const GlShaderKind& GlSharedStageKind<VertexShader>() {
  return kGlShaderVertex;
}
template <>
const GlShaderKind& GlSharedStageKind<PixelShader>() {
  return kGlShaderPixel;
}

}  // namespace

template <typename Stage>
OGLSharedShaderStage<Stage>::~OGLSharedShaderStage() {
  GlShaderDestroy(this, GlSharedStageKind<Stage>(), render_system_, &shared_);
  render_system_ = nullptr;
  reserved_ = 0;
}

template <typename Stage>
GPUOperateResult OGLSharedShaderStage<Stage>::CreateShared(const char* code, int32_t code_size, ShaderCodeType type,
                                                           const char* name, const char* function) {
  // The old shader must go first: GlShaderCreate overwrites the handle and clears the entry
  // pointer, after which this stage's use of the old entry could no longer be released.
  if (this->handle_ != 0) GlShaderDestroy(this, GlSharedStageKind<Stage>(), render_system_, &shared_);
  return GlShaderCreate(this, GlSharedStageKind<Stage>(), render_system_, code, code_size, type, name, function,
                        &source_key_, &shared_);
}

// The template's member bodies are in this source file, so both stage types are instantiated here
// for code that sees only the header.
template class OGLSharedShaderStage<VertexShader>;
template class OGLSharedShaderStage<PixelShader>;

GPUOperateResult OGLVertexShader::Create(const char* code, int32_t code_size, ShaderCodeType type, const char* name) {
  // The function name is taken here so that reports name this Create and not the helper it calls.
  return CreateShared(code, code_size, type, name, __PRETTY_FUNCTION__);
}

GPUOperateResult OGLPixelShader::Create(const char* code, int32_t code_size, ShaderCodeType type, const char* name) {
  return CreateShared(code, code_size, type, name, __PRETTY_FUNCTION__);
}

// --- compute -----------------------------------------------------------------

OGLComputeShader::~OGLComputeShader() {
  // A null entry pointer marks the GL shader as unshared, so it is deleted at once.
  GlShaderDestroy(this, kGlShaderCompute, render_system_, nullptr);
  render_system_ = nullptr;
  reserved_ = 0;
}

GPUOperateResult OGLComputeShader::Create(const char* code, int32_t code_size, ShaderCodeType type, const char* name) {
  if (handle_ != 0) GlShaderDestroy(this, kGlShaderCompute, render_system_, nullptr);
  // The two nulls ask for no source key and no sharing; a compute source is compiled on each
  // Create.
  return GlShaderCreate(this, kGlShaderCompute, render_system_, code, code_size, type, name, __PRETTY_FUNCTION__,
                        nullptr, nullptr);
}

}  // namespace vitrel
