// OpenGL ES shader stages: vertex, pixel (fragment) and compute shaders
// compiled from source text. A stage accounts its source size as GPU memory
// while its GL shader exists; a failed compile keeps no GL shader and reports
// the driver's info log. Created, compiled and destroyed on the render
// thread (the render system's factories check the thread).
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>

#include <vector>

#include "render/system/shader.h"

namespace vitrel {

class OGLRenderSystem;
struct OGLSharedProgram;

// The driver's info log of a GL shader (`program` false) or program,
// NUL-terminated; empty text for name 0 or a log the driver leaves empty.
std::vector<char> GlInfoLog(GLuint name, bool program);

// What the vertex and pixel stages share: a GL shader that members of the
// share group compiling the same source use together.
template <typename Stage>
class OGLSharedShaderStage : public Stage {
 public:
  ~OGLSharedShaderStage() override;

  bool IsValid() const override { return this->handle_ != 0; }
  // Key of the compiled source text (ProgramSourceKey); 0 when not compiled.
  uint64_t GetSourceKey() const { return source_key_; }

 protected:
  explicit OGLSharedShaderStage(OGLRenderSystem* render_system) : render_system_(render_system) {}

  // Compiles `code` as this stage (dropping the GL shader held first);
  // `function` names the caller in the failure reports.
  GPUOperateResult CreateShared(const char* code, int32_t code_size, ShaderCodeType type, const char* name,
                                const char* function);

  OGLRenderSystem* render_system_;
  uint32_t reserved_ = 0;
  uint64_t source_key_ = 0;
  // The share group's entry of the GL shader, or null when it is this
  // stage's alone.
  OGLSharedProgram* shared_ = nullptr;
};

class OGLVertexShader : public OGLSharedShaderStage<VertexShader> {
 public:
  explicit OGLVertexShader(OGLRenderSystem* render_system) : OGLSharedShaderStage(render_system) {}

  // 6 invalid input (type not SCT_HLSL, no code or size 0), 7 no GL shader,
  // 8 compile failure.
  GPUOperateResult Create(const char* code, int32_t code_size, ShaderCodeType type, const char* name) override;
};

class OGLPixelShader : public OGLSharedShaderStage<PixelShader> {
 public:
  explicit OGLPixelShader(OGLRenderSystem* render_system) : OGLSharedShaderStage(render_system) {}

  // 9 invalid input, 10 no GL shader, 11 compile failure.
  GPUOperateResult Create(const char* code, int32_t code_size, ShaderCodeType type, const char* name) override;
};

class OGLComputeShader : public ComputeShader {
 public:
  explicit OGLComputeShader(OGLRenderSystem* render_system) : render_system_(render_system) {}
  ~OGLComputeShader() override;

  // 12 invalid input, 13 no GL shader (also on a context whose version is
  // not 3), 14 compile failure.
  GPUOperateResult Create(const char* code, int32_t code_size, ShaderCodeType type, const char* name) override;
  bool IsValid() const override { return handle_ != 0; }

  // Compute programs currently linked with this stage (kept by them).
  uint32_t GetLinkedProgramCount() const { return linked_programs_; }
  void AddLinkedProgram() { ++linked_programs_; }
  void RemoveLinkedProgram() {
    if (linked_programs_ > 0) --linked_programs_;
  }

 private:
  OGLRenderSystem* render_system_;
  uint32_t linked_programs_ = 0;
  uint32_t reserved_ = 0;
};

}  // namespace vitrel
