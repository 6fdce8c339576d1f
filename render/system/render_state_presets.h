// Names of the preset render states the techniques quote: row indices of the
// render manager's default blend, depth-stencil, rasterizer and sampler tables
// (render_manager.cpp). -1 (kPresetNone) asks for no state of that kind.
#pragma once

#include <stdint.h>

namespace vitrel {

inline constexpr int32_t kPresetNone = -1;

// Blend rows.
inline constexpr int32_t kBlendPresetAlpha = 2;  // src alpha, one minus src alpha

// Depth-stencil rows.
inline constexpr int32_t kDepthPresetLessEqualWrite = 7;  // test and write, less-or-equal

// Rasterizer rows.
inline constexpr int32_t kRasterizerPresetCullBack = 3;           // back faces culled, counter-clockwise front
inline constexpr int32_t kRasterizerPresetCullBackClockwise = 4;  // back faces culled, clockwise front

// Sampler rows.
inline constexpr int32_t kSamplerPresetMipmapClamp = 2;   // linear, linear-mipmap-linear, clamp to edge
inline constexpr int32_t kSamplerPresetMipmapRepeat = 3;  // linear, linear-mipmap-linear, repeat
inline constexpr int32_t kSamplerPresetLinearClamp = 7;   // linear, linear, clamp to edge

}  // namespace vitrel
