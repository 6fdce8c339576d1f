// Draws and compute dispatch of the OpenGL ES render system: the draw
// slots hand over to the draw path (render/gles/rsys/gl_draw_path.h); the
// compute slots and the compute factories are here.
#include <GLES3/gl32.h>
#include <stdint.h>

#include "render/gles/gl_compute_program.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/rsys/gl_draw_path.h"

namespace vitrel {

// --- draws ---------------------------------------------------------------------

GPUOperateResult OGLRenderSystem::Render(RenderCommand* command) { return draw_path_.Render(command); }

int32_t OGLRenderSystem::SetPipelineTextures(Texture* const* textures, uint32_t count,
                                             const std::vector<OGLTextureActiveDesc>& descs) {
  return draw_path_.SetPipelineTextures(textures, count, descs);
}

int32_t OGLRenderSystem::SetTextures(const std::vector<SmartPtr<Texture>>& textures,
                                     const std::vector<OGLTextureActiveDesc>& descs, bool pixel_stage) {
  return draw_path_.SetTextures(textures, descs, pixel_stage);
}

// --- compute -------------------------------------------------------------------

// Placeholder: issues the memory barrier and answers null; no compute pass is
// selected yet (Dispatch and EndCompute do nothing).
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
  // Compute shaders compile on OpenGL ES 3.1 and later only.
  if (m_parameter.m_version != kRenderSystemGLES3 || m_parameter.m_minorVersion < 1) return nullptr;
  CheckInThread();
  SmartPtr<OGLComputeShader> shader = MakeSmart<OGLComputeShader>(this);
  const int32_t size = length > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(length);
  if (shader->Create(source, size, static_cast<ShaderCodeType>(code_type), name) != 0) return nullptr;
  return shader.Detach();  // the caller's reference
}

ComputeProgram* OGLRenderSystem::CreateComputeProgram(ComputeShader* shader) {
  if (m_parameter.m_version != kRenderSystemGLES3 || m_parameter.m_minorVersion < 1) return nullptr;
  CheckInThread();
  SmartPtr<OGLComputeProgram> program = MakeSmart<OGLComputeProgram>(this);
  if (program->Create(shader) != 0) return nullptr;
  return program.Detach();  // the caller's reference
}

}  // namespace vitrel
