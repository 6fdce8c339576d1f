// What the pipeline reads of a renderer: the fields of its technique key
// (pass selector and lighting kind), the bits of its flag word, and its
// pipeline state. The lit dispatch (lit_dispatch.h) and the frame context
// (pipeline_frame_context.h) both read them.
#pragma once

#include <stdint.h>

#include "render/scene/renderer.h"

namespace vitrel {

// --- technique key fields -----------------------------------------------------

inline constexpr uint64_t kTechniquePassMask = 0xFF00000000ull;
inline constexpr uint64_t kTechniqueLightingMask = 0xF0000000000ull;
inline constexpr int kTechniquePassShift = 32;

// Pass selectors (bits 32-39 of a technique key, here shifted down).
inline constexpr uint32_t kPassPreZ = 1;
inline constexpr uint32_t kPassShadow = 2;
inline constexpr uint32_t kPassLightVS = 4;
inline constexpr uint32_t kPassLightPS = 8;
inline constexpr uint32_t kPassLightClustered = 16;
inline constexpr uint32_t kPassLightUnlit = 32;
inline constexpr uint32_t kPassDepthNormal = 64;

// Lighting kinds (bits 40-43 of a technique key).
inline constexpr uint64_t kLightingFullBit40 = 0x10000000000ull;
inline constexpr uint64_t kLightingFullBit41 = 0x20000000000ull;
inline constexpr uint64_t kLightingPhong = 0x40000000000ull;
inline constexpr uint64_t kLightingFake = 0x80000000000ull;

inline uint64_t WithPassSelector(uint64_t key, uint32_t selector) {
  return (key & ~kTechniquePassMask) | (static_cast<uint64_t>(selector & 0xFF) << kTechniquePassShift);
}
inline uint32_t PassSelectorOf(uint64_t key) {
  return static_cast<uint32_t>((key & kTechniquePassMask) >> kTechniquePassShift);
}
inline uint64_t WithLightingKind(uint64_t key, uint64_t kind_bits) {
  return (key & ~kTechniqueLightingMask) | (kind_bits & kTechniqueLightingMask);
}

// --- renderer flag bits that the pipeline reads ------------------------------------

inline constexpr uint32_t kRendererLit = 0x2;
inline constexpr uint32_t kRendererPrePass = 0x10;
inline constexpr uint32_t kRendererNoPrePass = 0x20;
inline constexpr uint32_t kRendererUnlitPass = 0x40;
inline constexpr uint32_t kRendererCustomBloom = Renderer::kFlagBloomSource;
inline constexpr uint32_t kRendererCastsShadow = 0x100;
inline constexpr uint32_t kRendererReceivesShadow = 0x200;
inline constexpr uint32_t kRendererInReflection = 0x400;
inline constexpr uint32_t kRendererReceivesReflection = 0x800;
inline constexpr uint32_t kRendererOwnEnvironment = 0x1000;
inline constexpr uint32_t kRendererOcclusionA = 0x10000;
inline constexpr uint32_t kRendererReceivesOcclusion = 0x20000;
inline constexpr uint32_t kRendererNoLightPass = 0x40000;
inline constexpr uint32_t kRendererDepthNormalInputs = 0x100000;

// The pipeline state of `renderer` (render/scene/renderer.h: RendererPipelineState,
// the flag word is the render object's); null only for a null renderer.
RendererPipelineState* PipelineStateOf(Renderer* renderer);
// Flag word of a renderer (1 for a null renderer).
uint32_t RendererFlagWord(Renderer* renderer);

}  // namespace vitrel
