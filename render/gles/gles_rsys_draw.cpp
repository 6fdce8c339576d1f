// Draws and compute dispatch of the OpenGL ES render system: the draw
// slots hand over to the draw path (render/gles/rsys/gl_draw_path.h); the
// compute slots and the compute factories are here.
#include <GLES3/gl32.h>
#include <stdint.h>

#include <vector>

#include "render/base/log.h"
#include "render/gles/gl_compute_program.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/rsys/gl_draw_path.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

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

ComputePass* OGLRenderSystem::BeginCompute(uint64_t id) {
  // Compute shaders and memory barriers exist on OpenGL ES 3.1 and later.
  if (m_parameter.m_version != kRenderSystemGLES3 || m_parameter.m_minorVersion < 1) return nullptr;
  CheckInThread();
  if (compute_pass_ != nullptr) EndCompute();
  // Whatever wrote the resources the pass reads is finished first.
  ext_functions_.glMemoryBarrier(GL_ALL_BARRIER_BITS);
  RenderManager* manager = GetRenderManager();
  compute_pass_ = manager != nullptr ? manager->FindComputeTechnique(id) : nullptr;
  if (compute_pass_ == nullptr) {
    VITREL_LOGI(kLogTagOgl, "BeginCompute: no compute pass %llu", static_cast<unsigned long long>(id));
  }
  return compute_pass_;
}

void OGLRenderSystem::Dispatch(uint32_t groups_x, uint32_t groups_y, uint32_t groups_z) {
  if (compute_pass_ == nullptr) {
    VITREL_LOGI(kLogTagOgl, "Dispatch without a compute pass");
    return;
  }
  CheckInThread();
  OGLComputeProgram* program = static_cast<OGLComputeProgram*>(compute_pass_->GetProgram());
  if (program == nullptr || !program->IsValid()) {
    VITREL_LOGI(kLogTagOgl, "Dispatch: compute pass %s has no program", compute_pass_->GetName().c_str());
    return;
  }
  const bool switched = draw_path_.BindComputeProgram(program);
  // A stage shared by several programs may have been uploaded into another
  // one: a program that becomes current uploads everything.
  const ComputeShader* shader = program->GetComputeShader();
  program->Apply(switched && shader != nullptr && shader->GetProgramUseCount() > 1);

  const uint32_t slots = compute_pass_->GetSlotCount();
  std::vector<Texture*> textures(slots, nullptr);
  std::vector<SamplerState*> samplers(slots, nullptr);
  for (uint32_t i = 0; i < slots; ++i) {
    textures[i] = dynamic_cast<Texture*>(compute_pass_->GetTexture(i));
    samplers[i] = compute_pass_->GetSamplerState(i);
  }
  if (!program->ApplyTexture(textures.data(), slots, samplers.data())) {
    VITREL_LOGI(kLogTagOgl, "Dispatch refused: compute pass %s lacks a texture", compute_pass_->GetName().c_str());
    return;
  }
  ext_functions_.glDispatchCompute(groups_x, groups_y, groups_z);
}

void OGLRenderSystem::EndCompute() {
  if (compute_pass_ == nullptr) return;
  CheckInThread();
  // What the pass wrote is visible to every later use.
  ext_functions_.glMemoryBarrier(GL_ALL_BARRIER_BITS);
  compute_pass_->Reset();
  compute_pass_ = nullptr;
}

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
