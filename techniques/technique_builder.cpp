#include "techniques/technique_builder.h"

#include <string>
#include <vector>

#include "render/render_manager.h"
#include "render/render_system.h"
#include "render/shader.h"

namespace vitrel {

namespace {

// One sampler state per own texture slot of `table`, or an empty list.
std::vector<SamplerState*> TechBuilderSamplers(RenderManager* rm, const ShaderParameter* table, int32_t preset,
                                               const SamplerDesc* desc) {
  const uint32_t slots = table != nullptr ? table->GetTextureSlotCount() : 0;
  if (slots == 0 || (desc == nullptr && preset < 0)) return {};
  SamplerState* state = desc != nullptr ? rm->GetSamplerState(*desc)
                                        : rm->GetSamplerStateByIndex(static_cast<uint32_t>(preset));
  return std::vector<SamplerState*>(slots, state);
}

}  // namespace

bool BuildRendererTechnique(RenderSystem* render_system, int32_t language_level, uint64_t id,
                            const RendererTechniqueDesc& desc) {
  RenderManager* rm = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  if (rm == nullptr || desc.name == nullptr) return false;

  Technique* technique = new Technique();
  TechniquePass* pass = new TechniquePass(std::string("Pass") + desc.name);
  technique->AddPass(pass, true);

  VertexShader* vs = desc.vertex_stage != nullptr
                         ? GetOrCreateVertexStage(render_system, language_level, *desc.vertex_stage)
                         : nullptr;
  PixelShader* ps = desc.pixel_stage != nullptr
                        ? GetOrCreatePixelStage(render_system, language_level, *desc.pixel_stage)
                        : nullptr;
  ShaderProgram* program = rm->CreateProgram(vs, ps, desc.name);
  pass->SetProgram(program);
  if (vs != nullptr) pass->SetStageParameter(0, vs->GetParameter(kShaderSetOwn));
  if (ps != nullptr) pass->SetStageParameter(1, ps->GetParameter(kShaderSetOwn));
  if (program != nullptr && desc.pipeline_feature_mask != 0) {
    program->SetPipelineFeatureMask(desc.pipeline_feature_mask);
  }

  const std::vector<SamplerState*> samplers =
      TechBuilderSamplers(rm, ps != nullptr ? ps->GetParameter(kShaderSetOwn) : nullptr, desc.sampler_preset,
                          desc.sampler);
  if (!samplers.empty()) pass->SetSamplerStates(samplers.data(), static_cast<uint32_t>(samplers.size()));
  const std::vector<SamplerState*> vertex_samplers = TechBuilderSamplers(
      rm, vs != nullptr ? vs->GetParameter(kShaderSetOwn) : nullptr, desc.vertex_sampler_preset, nullptr);
  if (!vertex_samplers.empty()) {
    pass->SetVertexSamplerStates(vertex_samplers.data(), static_cast<uint32_t>(vertex_samplers.size()));
  }

  if (desc.blend_preset >= 0) pass->SetBlendState(rm->GetBlendStateByIndex(static_cast<uint32_t>(desc.blend_preset)));
  if (desc.depth_stencil != nullptr) {
    pass->SetDepthStencilState(rm->GetDepthStencilState(*desc.depth_stencil));
  } else if (desc.depth_stencil_preset >= 0) {
    pass->SetDepthStencilState(rm->GetDepthStencilStateByIndex(static_cast<uint32_t>(desc.depth_stencil_preset)));
  }
  if (desc.rasterizer != nullptr) {
    pass->SetRasterizerState(rm->GetRasterizerState(*desc.rasterizer));
  } else if (desc.rasterizer_preset >= 0) {
    pass->SetRasterizerState(rm->GetRasterizerStateByIndex(static_cast<uint32_t>(desc.rasterizer_preset)));
  }

  const bool registered = rm->RegisterTechnique(id, technique);
  technique->Release();
  return registered;
}

bool CheckStd140Block(const GeneratedParamBlockDesc& block, uint32_t* bad_member) {
  uint32_t end = 0;
  const uint32_t count = block.members != nullptr ? block.count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    const uint32_t align = Std140Alignment(m.type, m.count);
    if (align == 0) {
      if (bad_member != nullptr) *bad_member = i;
      return false;
    }
    const uint32_t offset = m.type == kGeneratedBlockReference ? 0 : (end + align - 1) / align * align;
    if (m.offset < 0 || static_cast<uint32_t>(m.offset) != offset) {
      if (bad_member != nullptr) *bad_member = i;
      return false;
    }
    if (m.type != kGeneratedBlockReference) end = offset + Std140Size(m.type, m.count);
  }
  if (block.size != end) {
    if (bad_member != nullptr) *bad_member = count;
    return false;
  }
  return true;
}

}  // namespace vitrel
