/*
 * Gives each glyph page a texture object and a wrapper that carries its changed pixels to the
 * resource queue. One class plays two roles: an instance without a texture serves as a factory,
 * and createPixelBuffer makes a further instance, runs create on it and returns it as the page.
 * After that, upload adds pixels to the wrapper and commits it, while checkHandover and
 * handoverApplied judge the outcome from the wrapper's state alone. CreateGlyphRenderer installs
 * such a factory in an engine's raster renderer.
 */
#include "glyph/render/glyph_pixel_buffer_creator.h"

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_bitmap.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/graphics_resource.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace zrc {

namespace {

// The state of a wrapper the queue has never had.
constexpr int32_t kNeverCommitted = 0;

}  // namespace

GlyphPixelBufferCreator::GlyphPixelBufferCreator(vitrel::RenderSystem* renderSystem, vitrel::ResourceQueue* queue,
                                                 bool mipmap, int32_t traceId)
    : renderSystem_(renderSystem), queue_(queue), mipmap_(mipmap), traceId_(traceId) {}

GlyphPixelBufferCreator::~GlyphPixelBufferCreator() = default;

int32_t GlyphPixelBufferCreator::TextureFormatOf(int32_t pixelMode) {
  switch (pixelMode) {
    case glyph::kPixelModeCoverage:
      return vitrel::kPixelFormatLuminance8;
    case glyph::kPixelModeRgba:
      return vitrel::kPixelFormatRGBA8;
    case glyph::kPixelModeRgb:
      return vitrel::kPixelFormatRGB8;
    default:
      return vitrel::kPixelFormatInvalid;
  }
}

bool GlyphPixelBufferCreator::create(uint16_t w, uint16_t h, int32_t format) {
  if (renderSystem_ == nullptr || queue_ == nullptr) return false;
  // Keeps the pixel mode, not the texture format: upload needs it to work out the bytes per pixel.
  format_ = format;
  vitrel::ImageData image;
  image.width = w;
  image.height = h;
  image.format = static_cast<vitrel::PixelFormat>(TextureFormatOf(format));
  // Rows are tightly packed. With an alignment of 4, a row of 5 one-byte pixels would be read as 8
  // bytes and the glyphs would shear.
  image.unpack_alignment = 1;
  texture_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(renderSystem_->CreateTexture());
  if (texture_ == nullptr) return false;
  resource_ = vitrel::MakeSmart<vitrel::TextureResource>();
  if (!resource_->Initialize(texture_.Get(), image, mipmap_, kTextureTraceId, vitrel::GPU_RES_TEXTURE)) {
    // Both go, so a failed page looks like one never made: getTexture gives null and upload
    // refuses.
    resource_.Reset();
    texture_.Reset();
    return false;
  }
  resource_->SetTraceId(traceId_);
  resource_->SetSamplerPreset(mipmap_ ? kMipmapSamplerPreset : kPlainSamplerPreset);
  // Committed with the first upload, which makes the GL texture.
  return true;
}

std::unique_ptr<glyph::PixelBuffer> GlyphPixelBufferCreator::createPixelBuffer(uint16_t w, uint16_t h, int32_t format) {
  auto buffer = std::make_unique<GlyphPixelBufferCreator>(renderSystem_, queue_, mipmap_, traceId_);
  if (!buffer->create(w, h, format)) return nullptr;
  return buffer;
}

std::unique_ptr<glyph::PixelBufferCreator> GlyphPixelBufferCreator::clone() {
  // Copies the settings only; the clone starts without a texture or wrapper.
  return std::make_unique<GlyphPixelBufferCreator>(renderSystem_, queue_, mipmap_, traceId_);
}

bool GlyphPixelBufferCreator::upload(const uint8_t* data, const glyph::PixelRect& rect) {
  if (resource_ == nullptr || queue_ == nullptr || data == nullptr) return false;
  // The render thread may be reading the wrapper's updates.
  if (resource_->GetState() == vitrel::kResourceQueued) return false;
  // Signed differences, so an inverted rectangle comes out negative and is refused instead of
  // wrapping to a huge size.
  const int32_t w = rect.right - rect.left;
  const int32_t h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return false;
  // Computed in 64 bits because SetData takes a 32-bit size: 65535 x 65535 pixels of 4 bytes are
  // 17179344900 bytes. The source must hold the rectangle's rows back to back, since no stride is
  // passed.
  const uint64_t bytes =
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(glyph::bytesPerPixel(format_));
  if (bytes == 0 || bytes > UINT32_MAX) return false;
  vitrel::DataBlock block;
  // The copy lets the caller reuse its pixels at once, although the render thread reads them
  // later.
  if (!block.SetData(const_cast<uint8_t*>(data), static_cast<uint32_t>(bytes), vitrel::kDataBlockCopy)) return false;
  if (!resource_->UpdateSubImage(block, static_cast<uint16_t>(rect.left), static_cast<uint16_t>(rect.top),
                                 static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0)) {
    return false;
  }
  // Immediate: created at the render thread's next half, whichever frame
  // batch it takes (a batch it never took is dropped).
  return queue_->Commit(resource_.Get(), true);
}

glyph::PixelBuffer::Handover GlyphPixelBufferCreator::checkHandover() {
  if (resource_ == nullptr || queue_ == nullptr) return Handover::kApplied;
  switch (resource_->GetState()) {
    case kNeverCommitted:
      return Handover::kApplied;
    case vitrel::kResourceQueued:
      return Handover::kInFlight;
    case vitrel::kResourceNotCreated:
      // A wrapper the render thread took has no updates left (applied or
      // not); one it never took (the queue went) still holds them all.
      if (resource_->PendingUpdateCount() == 0) return Handover::kLost;
      // The wrapper still holds its pixels, so committing it again is enough. After kLost the
      // caller has to upload them anew.
      return queue_->Commit(resource_.Get(), true) ? Handover::kInFlight : Handover::kLost;
    default:
      return Handover::kApplied;
  }
}

// Only reads the state, whereas checkHandover may commit again. A wrapper that was not created
// counts as not applied here.
bool GlyphPixelBufferCreator::handoverApplied() const {
  if (resource_ == nullptr) return true;
  const int32_t state = resource_->GetState();
  return state == kNeverCommitted || state == vitrel::kResourceCreated;
}

std::unique_ptr<glyph::RenderRS> CreateGlyphRenderer(int32_t engineId, vitrel::RenderSystem* renderSystem,
                                                     vitrel::ResourceQueue* queue, int32_t traceId) {
  glyph::Context* context = glyph::GlyphEngine::getContext(engineId);
  if (context == nullptr || context->engine == nullptr) return nullptr;
  auto renderer = std::make_unique<glyph::RenderRS>(renderSystem, context->engine);
  // A null queue is not refused at this point; it shows later, when createPixelBuffer returns
  // null.
  renderer->setPixelBufferCreator(std::make_unique<GlyphPixelBufferCreator>(renderSystem, queue, false, traceId));
  return renderer;
}

}  // namespace zrc
