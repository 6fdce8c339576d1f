/*
 * Reads a renderer's pipeline state and flag word, with fallbacks for null.
 */
#include "render/pipeline/lighting/renderer_flags.h"

namespace vitrel {

RendererPipelineState* PipelineStateOf(Renderer* renderer) {
  return renderer != nullptr ? &renderer->PipelineState() : nullptr;
}

// The fallback 1 leaves kRendererLit (0x2) clear, so null tests as unlit.
uint32_t RendererFlagWord(Renderer* renderer) { return renderer != nullptr ? renderer->GetFlagWord() : 1u; }

}  // namespace vitrel
