/*
 * Selects among the header's constant tables by plain branching and holds no state, so returned
 * block pointers stay valid for the whole program. An unsupported combination gives a null block
 * but an empty texture table.
 */
#include "techniques/lit_stage_framework.h"

namespace vitrel {

const GeneratedParamBlockDesc* LitPipelineParams(uint32_t light, uint32_t pass, bool pixel_stage, bool fade_away) {
  if (light == kTechniqueLightFake) {
    // The pre-pass gets null here although it has blocks of its own; those are reached through
    // kLitPassFakePreZFade.
    if (pass != kTechniquePassLightPS && pass != kTechniquePassLightVS) return nullptr;
    if (pixel_stage) return fade_away ? &kLitFFragParamsFade : &kLitFFragParams;
    return fade_away ? &kLitFVertParamsFade : &kLitFVertParams;
  }
  if (light == kTechniqueLightDefault) {
    if (pass == kTechniquePassLightPS) {
      if (pixel_stage) return fade_away ? &kLitLFragPSParamsFade : &kLitLFragPSParams;
      return fade_away ? &kLitLVertPSParamsFade : &kLitLVertPSParams;
    }
    if (pass == kTechniquePassLightVS) {
      if (pixel_stage) return fade_away ? &kLitLFragVSParamsFade : &kLitLFragVSParams;
      return fade_away ? &kLitLVertVSParamsFade : &kLitLVertVSParams;
    }
    if (pass == kTechniquePassLightUnlit) {
      if (fade_away) return nullptr;
      // The unlit vertex stage declares no light uniforms, so it shares the per-pixel-light vertex
      // block.
      return pixel_stage ? &kLitLFragUnlitParams : &kLitLVertPSParams;
    }
  }
  return nullptr;
}

GeneratedTextureTableDesc LitPipelineTextures(uint32_t light, uint32_t pass, bool pixel_stage) {
  if (light != kTechniqueLightDefault || !pixel_stage) return GeneratedTextureTableDesc{nullptr, 0};
  if (pass == kTechniquePassLightPS || pass == kTechniquePassLightVS) return kLitLFragTextures;
  // Slots differ between the tables: ssao_map is 2 in the light passes but 0 here.
  if (pass == kTechniquePassLightUnlit) return kLitLFragUnlitTextures;
  return GeneratedTextureTableDesc{nullptr, 0};
}

}  // namespace vitrel
