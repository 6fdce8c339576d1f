// Render states, the state stack and shader objects of the OpenGL ES render system.
#include <GLES3/gl32.h>
#include <stdint.h>

#include "render/base/log.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_sampler_state.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"

namespace vitrel {

// The thread check comes first in this method and in the state factories below, so a call from
// another thread aborts before it reaches the state cache or builds an object.
void OGLRenderSystem::SetScissorState(ScissorState* state) {
  CheckInThread();
  state_cache_->SetFallbackScissorState(state);
}

bool OGLRenderSystem::PushState(uint32_t flags) {
  CheckInThread();
  return state_cache_->PushState(flags);
}

bool OGLRenderSystem::PopState() {
  CheckInThread();
  return state_cache_->PopState();
}

// Each call builds a new object, even for a description seen before: equal states are not merged
// here. Detach passes the reference to the caller, who has to release it; the same holds for the
// other state factories below.
VertexLayout* OGLRenderSystem::CreateVertexLayout(const VertexInputElement* elements, uint32_t count) {
  CheckInThread();
  return MakeSmart<OGLVertexLayout>(elements, count).Detach();
}

RasterizerState* OGLRenderSystem::CreateRasterizerState(const RasterizerDesc& desc) {
  CheckInThread();
  return MakeSmart<OGLRasterizerState>(desc).Detach();
}

DepthStencilState* OGLRenderSystem::CreateDepthStencilState(const DepthStencilDesc& desc) {
  CheckInThread();
  return MakeSmart<OGLDepthStencilState>(desc).Detach();
}

BlendState* OGLRenderSystem::CreateBlendState(const SimpleBlendDesc& desc) {
  CheckInThread();
  // The short description is expanded first, so both blend factories build the same class from the
  // same full description.
  return MakeSmart<OGLBlendState>(desc.ToBlendDesc()).Detach();
}

BlendState* OGLRenderSystem::CreateBlendStateFromPreset(const BlendDesc& desc) {
  CheckInThread();
  return MakeSmart<OGLBlendState>(desc).Detach();
}

SamplerState* OGLRenderSystem::CreateSamplerState(const SamplerDesc& desc) {
  CheckInThread();
  // A sampler also receives the render system, whose DeleteSampler unbinds and deletes sampler
  // names; the states above are built from their descriptions alone.
  return MakeSmart<OGLSamplerState>(this, desc).Detach();
}

ScissorState* OGLRenderSystem::CreateScissorState(const ScissorRect& rect) { return CreateScissorState(&rect, 1); }

ScissorState* OGLRenderSystem::CreateScissorState(const ScissorRect* rects, uint32_t count) {
  CheckInThread();
  // A null array overrides whatever count was passed, so the state is built with no rectangles
  // instead of reading through null.
  if (rects == nullptr) count = 0;
  return MakeSmart<OGLScissorState>(rects, count).Detach();
}

namespace {

// Source lengths above INT32_MAX are refused by the stages as invalid input.
int32_t GlesRsysStatesCodeSize(uint32_t length) {
  // The cast would turn 2147483648 into a negative size, so that length is passed on as 0, while
  // 2147483647 still goes through unchanged.
  return length > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(length);
}

}  // namespace

VertexShader* OGLRenderSystem::CreateVertexShader(const char* source, uint32_t length, int32_t code_type,
                                                  const char* name) {
  CheckInThread();
  SmartPtr<OGLVertexShader> shader = MakeSmart<OGLVertexShader>(this);
  // Any nonzero result means failure. The early return then lets the smart pointer drop the
  // shader, so the caller gets null and has nothing to release.
  if (shader->Create(source, GlesRsysStatesCodeSize(length), static_cast<ShaderCodeType>(code_type), name) != 0) {
    return nullptr;
  }
  return shader.Detach();  // the caller's reference
}

PixelShader* OGLRenderSystem::CreatePixelShader(const char* source, uint32_t length, int32_t code_type,
                                                const char* name) {
  CheckInThread();
  SmartPtr<OGLPixelShader> shader = MakeSmart<OGLPixelShader>(this);
  if (shader->Create(source, GlesRsysStatesCodeSize(length), static_cast<ShaderCodeType>(code_type), name) != 0) {
    return nullptr;
  }
  return shader.Detach();  // the caller's reference
}

ShaderProgram* OGLRenderSystem::CreateShaderProgram(VertexShader* vertex_shader, PixelShader* pixel_shader) {
  // Null stages are refused before the thread check, so such a call logs and returns null on any
  // thread instead of aborting.
  if (vertex_shader == nullptr || pixel_shader == nullptr) {
    LogPrint(kLogLevelError, "CreateShaderProgram", __PRETTY_FUNCTION__, __LINE__,
             "CreateShaderProgram input invalid! vs=%p, vs=%p", static_cast<void*>(vertex_shader),
             static_cast<void*>(pixel_shader));
    return nullptr;
  }
  CheckInThread();
  SmartPtr<OGLShaderProgram> program = MakeSmart<OGLShaderProgram>(this);
  // Both stages must already exist as objects. When Create fails, the new program is released on
  // return and the caller's two shaders stay with the caller.
  if (program->Create(vertex_shader, pixel_shader) != 0) return nullptr;
  return program.Detach();  // the caller's reference
}

}  // namespace vitrel
