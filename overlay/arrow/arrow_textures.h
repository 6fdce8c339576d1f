// The built-in textures of the raised arrows: "overlay/ArrowSurface" (top
// surface), "overlay/ArrowWall" (walls) and "overlay/ArrowShadow"
// (shadow). Each is kept in the view environment's map-core resource
// component under the key of its URI ("file:///texture_assets/" + name);
// a texture the host registered under that key first is used as it is,
// otherwise the pixels are generated here, a texture is made (uploaded by
// the environment's resource queue on the render side) and registered, so
// that every later request finds it.
//
// Any thread; the component serialises registration.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class Texture;
}  // namespace vitrel

namespace veld {

inline constexpr char kArrowTextureUriPrefix[] = "file:///texture_assets/";
inline constexpr char kArrowSurfaceTextureName[] = "overlay/ArrowSurface";
inline constexpr char kArrowWallTextureName[] = "overlay/ArrowWall";
inline constexpr char kArrowShadowTextureName[] = "overlay/ArrowShadow";

// Sizes of the generated textures (RGBA, 4 bytes a pixel, R G B A order).
inline constexpr int32_t kArrowSurfaceTextureSize = 16;  // 16 x 16
inline constexpr int32_t kArrowWallTextureWidth = 64;    // 64 x 1
inline constexpr int32_t kArrowShadowTextureWidth = 32;  // 32 x 1
inline constexpr int32_t kArrowTextureBytesPerPixel = 4;
// The surface's clear corners: rows 0-7 from column 12, rows 8-15 from
// column 8. The wall's clear rims: x below 8 and from 56.
inline constexpr int32_t kArrowSurfaceUpperRows = 8;
inline constexpr int32_t kArrowSurfaceUpperClearColumn = 12;
inline constexpr int32_t kArrowSurfaceLowerClearColumn = 8;
inline constexpr int32_t kArrowWallOpaqueFirst = 8;
inline constexpr int32_t kArrowWallOpaqueEnd = 56;
// Shadow alpha int((32 - x) x kArrowShadowAlphaStep x 255).
inline constexpr float kArrowShadowAlphaStep = 0.03125f;

// What the generated textures are made with: trace id and sampler preset
// (mip-maps on; the resource is a plain 2-D texture). Flag 0 is RGBA with 8
// bits a channel.
inline constexpr int32_t kArrowTextureTraceId = 2008;
inline constexpr int32_t kArrowTextureSamplerPreset = 2;
inline constexpr int32_t kArrowTextureFlagRgba = 0;

// "file:///texture_assets/" + name, and its cache key.
std::string ArrowTextureUri(const char* name);
uint64_t ArrowTextureKey(const char* name);

// The generated pixels.
std::vector<uint8_t> ArrowSurfacePixels();
std::vector<uint8_t> ArrowWallPixels();
std::vector<uint8_t> ArrowShadowPixels();

// The texture of each, found or made; null without an environment, its
// map-core component or (when one has to be made) its render system or
// resource queue.
vitrel::SmartPtr<vitrel::Texture> arrowSurfaceImage(vitrel::Framework* env);
vitrel::SmartPtr<vitrel::Texture> arrowWallImage(vitrel::Framework* env);
vitrel::SmartPtr<vitrel::Texture> arrowShadowImage(vitrel::Framework* env);

// Makes a texture of `pixels` (width x height RGBA, `bytes` long), queues
// its upload and registers it under `key`; answers the texture kept under
// the key (an earlier one wins). `flag` 0 selects RGBA; other values are
// refused. Null when the bytes do not match the size.
vitrel::SmartPtr<vitrel::Texture> CreateArrowTexture(vitrel::Framework* env, uint64_t key, const uint8_t* pixels,
                                                     int32_t width, int32_t height, int32_t bytes, int32_t flag);

}  // namespace veld
