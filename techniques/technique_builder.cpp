/*
 * Turns technique records into registered passes and checks parameter blocks against std140. A
 * library initialises itself once to learn its language level, then hands that level and a record
 * to the build function, which creates the pass, adds samplers and states, and registers it last,
 * once it is fully set up. The block check stands apart and touches no render state.
 */
#include "techniques/technique_builder.h"

#include <string>
#include <vector>

#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"

namespace vitrel {

bool BuildRendererTechnique(RenderSystem* render_system, int32_t language_level, uint64_t id,
                            const RendererTechniqueDesc& desc) {
  RenderManager* rm = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  if (rm == nullptr || desc.name == nullptr) return false;

  const GeneratedPassParts parts =
      CreateGeneratedPass(render_system, rm, language_level, desc.name, desc.vertex_stage, desc.pixel_stage);
  TechniquePass* pass = parts.pass;
  if (parts.program != nullptr && desc.pipeline_feature_mask != 0) {
    parts.program->SetPipelineFeatureMask(desc.pipeline_feature_mask);
  }

  const ShaderParameter* pixel_own =
      parts.pixel_stage != nullptr ? parts.pixel_stage->GetParameter(kShaderSetOwn) : nullptr;
  // A slot-by-slot list wins over both other sampler sources. It carries no length, so it must
  // hold a valid preset index for every own texture of the pixel stage; -1 does not mean "none"
  // here.
  if (desc.sampler_presets != nullptr && pixel_own != nullptr && pixel_own->GetTextureSlotCount() > 0) {
    std::vector<SamplerState*> states;
    for (uint32_t i = 0; i < pixel_own->GetTextureSlotCount(); ++i) {
      states.push_back(rm->GetSamplerStateByIndex(static_cast<uint32_t>(desc.sampler_presets[i])));
    }
    pass->SetSamplerStates(states.data(), static_cast<uint32_t>(states.size()));
  } else {
    SetGeneratedSamplers(rm, pass, pixel_own, desc.sampler_preset, desc.sampler, false);
  }
  const ShaderParameter* vertex_own =
      parts.vertex_stage != nullptr ? parts.vertex_stage->GetParameter(kShaderSetOwn) : nullptr;
  SetGeneratedSamplers(rm, pass, vertex_own, desc.vertex_sampler_preset, nullptr, true);

  if (desc.blend_preset >= 0) pass->SetBlendState(rm->GetBlendStateByIndex(static_cast<uint32_t>(desc.blend_preset)));
  // An own descriptor takes precedence over the preset index, here and for the rasterizer below.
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

  return RegisterGeneratedTechnique(rm, id, parts.technique.Get());
}

BuilderTechniqueLibrary::BuilderTechniqueLibrary() {
  initialized_ = 0;
  language_level_ = kRenderSystemGLES2;
  library_id_ = NextUniqueId();
}

BuilderTechniqueLibrary::~BuilderTechniqueLibrary() {}

void BuilderTechniqueLibrary::Initialize() {
  // The qualified call bypasses virtual dispatch; a plain Initialize() would re-enter call_once on
  // the same flag and could deadlock.
  std::call_once(initialize_once_, [this] { TechniqueLibrary::Initialize(); });
}

void BuilderTechniqueLibrary::CreateComputeTechnique(uint64_t id) {
  (void)id;
  Initialize();
}

void BuilderTechniqueLibrary::BuildTechnique(uint64_t id, const RendererTechniqueDesc& desc) {
  // Does not initialise by itself: before Initialize has run, the level is still the constructor's
  // default. The result is dropped, so a lost registration goes unnoticed.
  BuildRendererTechnique(render_system_, language_level_, id, desc);
}

bool CheckStd140Block(const GeneratedParamBlockDesc& block, uint32_t* bad_member) {
  uint32_t end = 0;
  const uint32_t count = block.members != nullptr ? block.count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    const uint32_t align = Std140Alignment(m.type, m.count);
    // This exit must come before the rounding below, which divides by align.
    if (align == 0) {
      if (bad_member != nullptr) *bad_member = i;
      return false;
    }
    // After a float ending at 4, a vec4 lands on (4 + 15) / 16 * 16 = 16.
    const uint32_t offset = m.type == kGeneratedBlockReference ? 0 : (end + align - 1) / align * align;
    if (m.offset < 0 || static_cast<uint32_t>(m.offset) != offset) {
      if (bad_member != nullptr) *bad_member = i;
      return false;
    }
    if (m.type != kGeneratedBlockReference) end = offset + Std140Size(m.type, m.count);
  }
  if (block.size != end) {
    // The member count is no valid index, so it marks a wrong size.
    if (bad_member != nullptr) *bad_member = count;
    return false;
  }
  return true;
}

}  // namespace vitrel
