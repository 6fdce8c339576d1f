// Draws and compute dispatch of the OpenGL ES render system.
#include <GLES3/gl32.h>

#include "render/gles/gl_render_states.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/log.h"
#include "render/render_states.h"
#include "render/render_target.h"

namespace vitrel {

GPUOperateResult OGLRenderSystem::Render(RenderCommand* command) {
  CheckInThread();
  (void)command;
  // Render commands carry no drawable content yet: nothing is drawn.
  return 0;
}

ComputePass* OGLRenderSystem::BeginCompute(uint64_t id) {
  (void)id;
  if (m_parameter.m_version != kRenderSystemGLES3) return nullptr;
  CheckInThread();
  ext_functions_.glMemoryBarrier(GL_ALL_BARRIER_BITS);
  // Compute passes are resolved by the render manager; none is known here.
  return nullptr;
}

void OGLRenderSystem::Dispatch(uint32_t groups_x, uint32_t groups_y, uint32_t groups_z) {
  (void)groups_x;
  (void)groups_y;
  (void)groups_z;
  // Nothing without a selected compute pass.
}

void OGLRenderSystem::EndCompute() {}

ComputeShader* OGLRenderSystem::CreateComputeShader(const char* source, uint32_t length, int32_t code_type,
                                                    const char* name) {
  (void)source;
  (void)length;
  (void)code_type;
  (void)name;
  return nullptr;
}

ComputeProgram* OGLRenderSystem::CreateComputeProgram(ComputeShader* shader) {
  (void)shader;
  return nullptr;
}

}  // namespace vitrel
