// Glyph atlas pages of the map as render-engine textures. A page's texture
// is a texture wrapper committed to the view's resource queue with each
// upload, so that the GL texture is made (with the first one), and every
// changed rectangle uploaded, on the render thread; the texture object
// itself exists from the start, so quads can name it before its first
// upload.
//
// Uploads go to the queue as immediate wrappers, which the render thread
// creates at its next half whichever frame batch it takes: a frame batch it
// did not take before the next one came is dropped, and a view may run two
// logic frames before one render half. The page's upload pass asks
// checkHandover every time, so a rectangle of a wrapper the render thread
// could not create is handed over again.
//
// Threads: the texture cache calls the creator and its buffers under its
// mutex; the resource queue locks itself. The render thread reads a
// wrapper's updates while it is queued, so no update is added then; the
// wrapper's state is atomic.
#pragma once

#include <stdint.h>

#include <memory>

#include "glyph/atlas/render_rs.h"
#include "glyph/engine/glyph_pixel_buffer.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class RenderSystem;
class ResourceQueue;
class Texture;
class TextureResource;
}  // namespace vitrel

namespace zrc {

class GlyphPixelBufferCreator : public glyph::PixelBuffer {
 public:
  static constexpr int32_t kTextureTraceId = 1001;
  static constexpr int32_t kUploadTraceId = 1002;
  // Sampler presets of mipmapped and plain pages.
  static constexpr int32_t kMipmapSamplerPreset = 2;
  static constexpr int32_t kPlainSamplerPreset = 7;

  GlyphPixelBufferCreator(vitrel::RenderSystem* renderSystem, vitrel::ResourceQueue* queue, bool mipmap,
                          int32_t traceId);
  ~GlyphPixelBufferCreator() override;

  // The texture of a w x h page in the render-engine format of `format` (a
  // pixel mode: 0 -> 4, 1 -> 57, 2 -> 0, 3 -> 1, others 57), committed to
  // the resource queue with its first upload; null without a render system
  // or queue, or when the format has no texture.
  std::unique_ptr<glyph::PixelBuffer> createPixelBuffer(uint16_t w, uint16_t h, int32_t format) override;
  std::unique_ptr<glyph::PixelBufferCreator> clone() override;
  // Copies the rectangle's pixels and commits their update; refused
  // (false) while the previous hand-over is in flight.
  bool upload(const uint8_t* data, const glyph::PixelRect& rect) override;
  vitrel::Texture* getTexture() override { return texture_.Get(); }
  // The wrapper's state: queued is in flight; dropped by the queue with its
  // updates unread is committed again and in flight; taken by the render
  // thread but not created is lost; created, or never committed, is
  // applied.
  Handover checkHandover() override;
  // The wrapper was created with everything committed so far (or nothing
  // was committed yet).
  bool handoverApplied() const override;

  // The render-engine pixel format of a pixel mode.
  static int32_t TextureFormatOf(int32_t pixelMode);

  vitrel::TextureResource* resource() const { return resource_.Get(); }
  bool mipmap() const { return mipmap_; }
  int32_t traceId() const { return traceId_; }

 private:
  bool create(uint16_t w, uint16_t h, int32_t format);

  vitrel::RenderSystem* renderSystem_;
  vitrel::ResourceQueue* queue_;
  bool mipmap_;
  int32_t traceId_;
  int32_t format_ = 0;
  vitrel::SmartPtr<vitrel::Texture> texture_;
  vitrel::SmartPtr<vitrel::TextureResource> resource_;
};

// The glyph raster renderer of the engine registered under `engineId` on
// `renderSystem`, its pages made by a GlyphPixelBufferCreator without
// mipmaps on `queue` with `traceId`; null when no engine has the id.
std::unique_ptr<glyph::RenderRS> CreateGlyphRenderer(int32_t engineId, vitrel::RenderSystem* renderSystem,
                                                     vitrel::ResourceQueue* queue, int32_t traceId);

}  // namespace zrc
