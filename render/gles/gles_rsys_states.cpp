// Render states, the state stack and shader objects of the OpenGL ES render system.
#include <GLES3/gl32.h>

#include "render/gles/gl_render_states.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/log.h"
#include "render/render_states.h"
#include "render/render_target.h"

namespace vitrel {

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

VertexLayout* OGLRenderSystem::CreateVertexLayout(const VertexInputElement* elements, uint32_t count) {
  (void)elements;
  (void)count;
  return nullptr;
}

RasterizerState* OGLRenderSystem::CreateRasterizerState(const RasterizerDesc& desc) {
  CheckInThread();
  return new OGLRasterizerState(desc);
}

DepthStencilState* OGLRenderSystem::CreateDepthStencilState(const DepthStencilDesc& desc) {
  CheckInThread();
  return new OGLDepthStencilState(desc);
}

BlendState* OGLRenderSystem::CreateBlendState(const SimpleBlendDesc& desc) {
  CheckInThread();
  return new OGLBlendState(desc.ToBlendDesc());
}

BlendState* OGLRenderSystem::CreateBlendStateFromPreset(const BlendDesc& desc) {
  CheckInThread();
  return new OGLBlendState(desc);
}

SamplerState* OGLRenderSystem::CreateSamplerState(const SamplerDesc& desc) {
  (void)desc;
  return nullptr;
}

ScissorState* OGLRenderSystem::CreateScissorState(const ScissorRect& rect) { return CreateScissorState(&rect, 1); }

ScissorState* OGLRenderSystem::CreateScissorState(const ScissorRect* rects, uint32_t count) {
  CheckInThread();
  if (rects == nullptr) count = 0;
  return new OGLScissorState(rects, count);
}

VertexShader* OGLRenderSystem::CreateVertexShader(const char* source, uint32_t length, int32_t code_type,
                                                  const char* name) {
  (void)source;
  (void)length;
  (void)code_type;
  (void)name;
  return nullptr;
}

PixelShader* OGLRenderSystem::CreatePixelShader(const char* source, uint32_t length, int32_t code_type,
                                                const char* name) {
  (void)source;
  (void)length;
  (void)code_type;
  (void)name;
  return nullptr;
}

ShaderProgram* OGLRenderSystem::CreateShaderProgram(VertexShader* vertex_shader, PixelShader* pixel_shader) {
  if (vertex_shader == nullptr || pixel_shader == nullptr) {
    LogPrint(kLogLevelError, "CreateShaderProgram", __PRETTY_FUNCTION__, __LINE__,
             "CreateShaderProgram input invalid! vs=%p, vs=%p", static_cast<void*>(vertex_shader),
             static_cast<void*>(pixel_shader));
    return nullptr;
  }
  CheckInThread();
  return nullptr;
}

}  // namespace vitrel
