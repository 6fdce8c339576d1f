// The canvas's texture kinds, image flags and sampler codes, shared by the paint blocks,
// the renderer's texture table and the images.
#pragma once

#include <stdint.h>

namespace canvas_2d {

// Texture kinds: the pixel layout of a canvas texture.
inline constexpr int32_t kTextureKindAlpha = 1;   // one 8-bit channel used as alpha (also glyph atlases)
inline constexpr int32_t kTextureKindRgba = 2;    // RGBA, 8 bits a channel
inline constexpr int32_t kTextureKindRgb = 3;     // RGB, 8 bits a channel
inline constexpr int32_t kTextureKindRgb565 = 4;  // RGB 5-6-5 in 16 bits

// Image flags (bits of a texture's flags).
inline constexpr uint32_t kImageFlagMipmaps = 1;
inline constexpr uint32_t kImageFlagRepeatX = 2;
inline constexpr uint32_t kImageFlagRepeatY = 4;
inline constexpr uint32_t kImageFlagFlipY = 8;
inline constexpr uint32_t kImageFlagPremultiplied = 16;
inline constexpr uint32_t kImageFlagNearest = 32;

// Sampler codes of canvas textures (the render system's filter and wrap
// values).
inline constexpr uint32_t kSamplerFilterLinear = 11;
inline constexpr uint32_t kSamplerFilterNearest = 8;
inline constexpr uint32_t kSamplerFilterMipmapLinear = 7;
inline constexpr uint32_t kSamplerWrapRepeat = 1;
inline constexpr uint32_t kSamplerWrapClamp = 3;

}  // namespace canvas_2d
