/*
 * Generates the surface, wall and shadow textures of raised arrows and shares them through the
 * environment's map-core component. Each image function goes through FindOrMake, which looks the
 * texture up by the hash of its URI and generates pixels only on a miss. CreateArrowTexture then
 * checks the size, prepares the upload, registers the texture and only after that queues the
 * upload, taking the registration back if queuing fails.
 */
#include "overlay/arrow/arrow_textures.h"

#include "glyph/text/string_hash_key.h"
#include "overlay/core/render/map_core_resources.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr uint8_t kWhite = 255;

// `index` counts pixels, not bytes: pixel 3 starts at byte 12. The caller keeps it inside the
// buffer. Colour is white throughout, so a texture's shape lies in its alpha alone.
void Put(std::vector<uint8_t>* pixels, size_t index, uint8_t alpha) {
  uint8_t* p = pixels->data() + index * kArrowTextureBytesPerPixel;
  p[0] = p[1] = p[2] = kWhite;
  p[3] = alpha;
}

using PixelMaker = std::vector<uint8_t> (*)();

vitrel::SmartPtr<vitrel::Texture> FindOrMake(vitrel::Framework* env, const char* name, PixelMaker make, int32_t width,
                                             int32_t height) {
  vitrel::SmartPtr<maco::MapCoreResourceComponent> component = maco::GetMapCoreComponent(env);
  if (!component) return vitrel::SmartPtr<vitrel::Texture>();
  // The key is all that is compared, so a texture found under it is returned whatever its size or
  // content.
  const uint64_t key = ArrowTextureKey(name);
  vitrel::SmartPtr<vitrel::Texture> found = component->findTexture(key);
  if (found) {
    // An upload the resource queue dropped goes to it again.
    component->recommitDroppedUpload(key, env->GetResourceQueue());
    return found;
  }
  const std::vector<uint8_t> pixels = make();
  // The byte count comes from the generated buffer, so a maker that disagrees with the given width
  // and height is refused by the size check. The surface needs 16 x 16 x 4 = 1024 bytes.
  return CreateArrowTexture(env, key, pixels.data(), width, height, static_cast<int32_t>(pixels.size()),
                            kArrowTextureFlagRgba);
}

}  // namespace

// A null name gives the bare prefix.
std::string ArrowTextureUri(const char* name) { return std::string(kArrowTextureUriPrefix) + (name ? name : ""); }

uint64_t ArrowTextureKey(const char* name) { return StringToHashKey(ArrowTextureUri(name)); }

std::vector<uint8_t> ArrowSurfacePixels() {
  const int32_t n = kArrowSurfaceTextureSize;
  std::vector<uint8_t> pixels(static_cast<size_t>(n) * n * kArrowTextureBytesPerPixel);
  for (int32_t y = 0; y < n; ++y) {
    const int32_t clearFrom =
        y < kArrowSurfaceUpperRows ? kArrowSurfaceUpperClearColumn : kArrowSurfaceLowerClearColumn;
    // Pixels are stored row by row: row 8, column 8 is pixel 136, the first clear one of the lower
    // half.
    for (int32_t x = 0; x < n; ++x) Put(&pixels, static_cast<size_t>(y) * n + x, x >= clearFrom ? 0 : kWhite);
  }
  return pixels;
}

std::vector<uint8_t> ArrowWallPixels() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kArrowWallTextureWidth) * kArrowTextureBytesPerPixel);
  for (int32_t x = 0; x < kArrowWallTextureWidth; ++x) {
    // The end is exclusive: columns 8 to 55 are opaque, 48 in all.
    const bool opaque = x >= kArrowWallOpaqueFirst && x < kArrowWallOpaqueEnd;
    Put(&pixels, static_cast<size_t>(x), opaque ? kWhite : 0);
  }
  return pixels;
}

std::vector<uint8_t> ArrowShadowPixels() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kArrowShadowTextureWidth) * kArrowTextureBytesPerPixel);
  for (int32_t x = 0; x < kArrowShadowTextureWidth; ++x) {
    // Falls evenly from 255 at x = 0 through 127 at x = 16 (127.5 truncated) to 7 at x = 31. It
    // stays within 0 to 255, as the cast to uint8_t requires.
    const float alpha = static_cast<float>(kArrowShadowTextureWidth - x) * kArrowShadowAlphaStep * 255.0f;
    Put(&pixels, static_cast<size_t>(x), static_cast<uint8_t>(alpha));
  }
  return pixels;
}

vitrel::SmartPtr<vitrel::Texture> arrowSurfaceImage(vitrel::Framework* env) {
  return FindOrMake(env, kArrowSurfaceTextureName, &ArrowSurfacePixels, kArrowSurfaceTextureSize,
                    kArrowSurfaceTextureSize);
}

vitrel::SmartPtr<vitrel::Texture> arrowWallImage(vitrel::Framework* env) {
  return FindOrMake(env, kArrowWallTextureName, &ArrowWallPixels, kArrowWallTextureWidth, 1);
}

vitrel::SmartPtr<vitrel::Texture> arrowShadowImage(vitrel::Framework* env) {
  return FindOrMake(env, kArrowShadowTextureName, &ArrowShadowPixels, kArrowShadowTextureWidth, 1);
}

vitrel::SmartPtr<vitrel::Texture> CreateArrowTexture(vitrel::Framework* env, uint64_t key, const uint8_t* pixels,
                                                     int32_t width, int32_t height, int32_t bytes, int32_t flag) {
  vitrel::SmartPtr<maco::MapCoreResourceComponent> component = maco::GetMapCoreComponent(env);
  if (!component || pixels == nullptr || flag != kArrowTextureFlagRgba) return vitrel::SmartPtr<vitrel::Texture>();
  // ImageData takes 16-bit sizes, hence the 0xFFFF limits. The product is formed in 64 bits
  // because 65535 x 65535 x 4 would overflow an int32.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
      static_cast<int64_t>(width) * height * kArrowTextureBytesPerPixel != bytes) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  vitrel::RenderSystem* renderSystem = env->GetRenderSystem();
  vitrel::ResourceQueue* queue = env->GetResourceQueue();
  if (renderSystem == nullptr || queue == nullptr) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(renderSystem->CreateTexture());
  if (!texture) return texture;
  vitrel::ImageData image;
  image.format = vitrel::kPixelFormatRGBA8;
  image.width = static_cast<uint16_t>(width);
  image.height = static_cast<uint16_t>(height);
  // The resource keeps its own copy of the pixels.
  if (!image.data.SetData(const_cast<uint8_t*>(pixels), static_cast<uint32_t>(bytes), vitrel::kDataBlockBorrow)) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  // Failures up to this point leave nothing registered, so a later request starts afresh.
  if (!resource->Initialize(texture.Get(), image, true, kArrowTextureTraceId, vitrel::GPU_RES_TEXTURE)) {
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  resource->SetSamplerPreset(kArrowTextureSamplerPreset);
  // Registered first: a request racing this one gets the kept texture and
  // this one is dropped before it is queued.
  vitrel::SmartPtr<vitrel::Texture> kept = component->addTexture(key, texture.Get());
  // Another request registered its texture first. Returning here means this call's upload is never
  // queued, and both callers share the one kept texture.
  if (kept.Get() != texture.Get()) return kept;
  if (!queue->Commit(resource.Get(), false)) {
    // Without this, later requests would find a texture under the key whose upload was never
    // queued.
    component->removeTexture(key);
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  // Stored under the same key that FindOrMake passes to recommitDroppedUpload when it finds the
  // texture again.
  component->keepUpload(key, resource.Get());
  return kept;
}

}  // namespace veld
