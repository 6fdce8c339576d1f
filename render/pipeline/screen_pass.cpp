/*
 * Wraps a render command set up for one technique so that a caller can draw with it in a few
 * steps. Begin looks up the technique's first pass and stores what it found; PixelTable,
 * SetSamplers and Draw then work on that stored state, and the two that touch the command return
 * at once while it is missing.
 */
#include "render/pipeline/screen_pass.h"

#include <vector>

#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/technique.h"

namespace vitrel {

ScreenPass::ScreenPass() = default;

ScreenPass::~ScreenPass() = default;

bool ScreenPass::Begin(RenderSystem* render_system, uint64_t technique_id) {
  if (render_system == nullptr) return false;
  RenderManager* manager = render_system->GetRenderManager();
  if (manager == nullptr) return false;
  Technique* technique = manager->FindTechnique(technique_id);
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  if (pass == nullptr || pass->GetProgram() == nullptr) return false;
  command_ = SmartPtr<RenderCommand>::Adopt(render_system->CreateRenderObject());
  if (command_ == nullptr) return false;
  ShaderParameterSet* set = command_->GetShaderParameterSet();
  set->technique = technique;
  set->blend = manager->GetBlendStateByIndex(0);
  set->depth_stencil = manager->GetDepthStencilStateByIndex(0);
  set->rasterizer = manager->GetRasterizerStateByIndex(0);
  command_->SetMode(RenderCommand::kModeTechnique);
  // Stored only after the checks that can fail, so when a first Begin fails, SetSamplers and Draw
  // find a null render system and return.
  render_system_ = render_system;
  technique_ = technique;
  pass_ = pass;
  return true;
}

ShaderParameter* ScreenPass::PixelTable() const {
  return pass_ != nullptr ? pass_->GetStageParameter(kPixelStage) : nullptr;
}

// Rebuilds the whole list: entry i comes from samplers[i], and a count of 0 leaves the list empty.
void ScreenPass::SetSamplers(const SamplerDesc* samplers, uint32_t count) {
  if (command_ == nullptr || render_system_ == nullptr) return;
  RenderManager* manager = render_system_->GetRenderManager();
  std::vector<SamplerState*>& list = command_->GetShaderParameterSet()->samplers;
  list.clear();
  for (uint32_t i = 0; i < count; ++i) list.push_back(manager->GetSamplerState(samplers[i]));
}

void ScreenPass::Draw(Texture* const* textures, uint32_t count) {
  if (command_ == nullptr || render_system_ == nullptr) return;
  RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
  // The two triangles of the strip share an edge, so they take four vertices, 0 to 3.
  geometry->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(textures, count, 0);
  render_system_->Render(command_.Get());
}

}  // namespace vitrel
