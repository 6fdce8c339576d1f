/*
 * Keeps one page of glyph pixels in memory, packs bitmaps into it and sends the changed rows to a
 * texture. init() has to come first: it obtains the pixel buffer, allocates the bytes and opens
 * the free list through reset(); without bytes the list stays empty and nothing can be placed.
 * fitBitmap() takes a free area, notes the position in the RasterInfo, widens the dirty rectangle
 * and has cacheBitmap() copy the pixels. cacheInTexture() later uploads those rows and forgets
 * them only on success. Search and insertion both rely on the list order: shelves by ascending
 * height, then the open area, the one with x == 1.
 */
#include "glyph/atlas/texture_buffer.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "glyph/engine/glyph_cache.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/text/distance_field.h"
#include "glyph/text/glyph_dump.h"
#include "glyph/text/glyph_log.h"
#include "qtk/lock.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace glyph {

// Gives the margin around a distance field as a fraction of the inner glyph size, and 0 for other
// rasters. If the margin were 4, a bitmap 28 wide would have innerW = 28 - 8 = 20 and out[0] = 4 /
// 20 = 0.2.
void RasterFieldMargin(const RasterInfo& info, float out[2]) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  const GlyphBitmap* bp = info.bitmap();
  if (bp == nullptr || info.glyphData->raster.rasterType != kRasterTypeDistanceField) return;
  const int32_t innerW = static_cast<int32_t>(bp->width()) - 2 * kDistanceFieldMargin;
  const int32_t innerH = static_cast<int32_t>(bp->height()) - 2 * kDistanceFieldMargin;
  // A bitmap no larger than its two margins has no inner part; returning here keeps the zeros and
  // avoids dividing by zero.
  if (innerW <= 0 || innerH <= 0) return;
  out[0] = static_cast<float>(kDistanceFieldMargin) / static_cast<float>(innerW);
  out[1] = static_cast<float>(kDistanceFieldMargin) / static_cast<float>(innerH);
}

namespace {

// The texture of one page on the render system.
class DefaultPixelBuffer : public PixelBuffer {
 public:
  DefaultPixelBuffer(vitrel::RenderSystem* renderSystem, bool mipmapUpdate)
      : renderSystem_(renderSystem), mipmapUpdate_(mipmapUpdate) {}

  bool create(uint16_t w, uint16_t h, int32_t format) {
    if (renderSystem_ == nullptr) return false;
    vitrel::TextureDesc desc;
    desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
    desc.format = DefaultPixelBufferCreator::TextureFormatOf(format);
    desc.usage = 0;
    desc.width = w;
    desc.height = h;
    desc.depth = 0;
    desc.unpack_alignment = 4;
    desc.role = 1;
    desc.reserved = 0;
    desc.trace_id = DefaultPixelBufferCreator::kTraceId;
    texture_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(renderSystem_->CreateTexture());
    if (texture_ == nullptr) return false;
    // Create() reports success as 0. On failure texture_ is emptied, so that getTexture() gives
    // null and upload() refuses.
    if (texture_->Create(desc, nullptr) != 0) {
      texture_.Reset();
      return false;
    }
    return true;
  }

  std::unique_ptr<PixelBuffer> createPixelBuffer(uint16_t w, uint16_t h, int32_t format) override {
    auto buffer = std::make_unique<DefaultPixelBuffer>(renderSystem_, mipmapUpdate_);
    if (!buffer->create(w, h, format)) return nullptr;
    return buffer;
  }

  // data points at the first row of rect, not at the start of the page. False at any step tells
  // the page to keep its dirty rows.
  bool upload(const uint8_t* data, const PixelRect& rect) override {
    if (texture_ == nullptr || data == nullptr) return false;
    vitrel::TextureUpdate update;
    update.data = const_cast<uint8_t*>(data);  // read only: the texture uploads from the caller's block
    vitrel::TextureRegion region{rect.left, rect.top, rect.right, rect.bottom};
    if (!texture_->Update(update, 0, vitrel::kTextureUpdateUpload, &region, 0)) return false;
    if (!texture_->CommitUpdate()) return false;
    // The smaller levels are derived from the base level, so this has to follow the committed
    // update.
    if (mipmapUpdate_) texture_->GenerateMipmap();
    return true;
  }

  vitrel::Texture* getTexture() override { return texture_.Get(); }

 private:
  vitrel::RenderSystem* renderSystem_;
  bool mipmapUpdate_;
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

}  // namespace

DefaultPixelBufferCreator::DefaultPixelBufferCreator(vitrel::RenderSystem* renderSystem, bool mipmapUpdate)
    : renderSystem_(renderSystem), mipmapUpdate_(mipmapUpdate) {
  // create() puts the same id into each texture's descriptor, which ties the textures to this
  // name.
  if (renderSystem_ != nullptr) renderSystem_->SetGraphTraceInfo(kTraceId, "glyph");
}

std::unique_ptr<PixelBuffer> DefaultPixelBufferCreator::createPixelBuffer(uint16_t w, uint16_t h, int32_t format) {
  auto buffer = std::make_unique<DefaultPixelBuffer>(renderSystem_, mipmapUpdate_);
  if (!buffer->create(w, h, format)) return nullptr;
  return buffer;
}

// Modes without a case of their own, coverage among them, share the last format.
uint32_t DefaultPixelBufferCreator::TextureFormatOf(int32_t mode) {
  switch (mode) {
    case kPixelModeRgb:
      return 0x200813;
    case kPixelModeRgba:
      return 0x100814;
    default:
      return 0xA00811;
  }
}

// The engine may be null: the key is then -1, conversions take no lock and nothing is dumped. The
// page has no storage until init().
TextureBuffer::TextureBuffer(Engine* engine, uint16_t w, uint16_t h, PixelMode format, uint32_t id,
                             TraceRecorder* recorder)
    : w_(w),
      h_(h),
      format_(format),
      id_(id),
      traceRecorder_(recorder),
      engine_(engine),
      key_(engine != nullptr ? engine->getId() : -1) {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]create w(%d),h(%d),format(%d),id(%d) engine(%p) key(%d)",
             static_cast<void*>(this), w_, h_, format_, id_, static_cast<void*>(engine_), key_);
}

TextureBuffer::~TextureBuffer() {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]destroy key(%d)", static_cast<void*>(this), key_);
  if (pixelBuffer_ != nullptr) {
    // Recorded only when a pixel buffer exists, which mirrors recordAlloc() in init(). The size
    // depends on nothing that changes in between, so both records agree.
    if (traceRecorder_ != nullptr) traceRecorder_->recordFree(static_cast<uint32_t>(byteSize()));
    pixelBuffer_.reset();
    bytes_.reset();
  }
  // With bytes_ already gone, reset() just deletes the free list and does not open a new area.
  reset();
}

size_t TextureBuffer::byteSize() const {
  // The first cast makes the whole product size_t; two uint16_t factors would otherwise multiply
  // as int, which 65535 * 65535 overflows.
  return static_cast<size_t>(w_) * h_ * static_cast<size_t>(bytesPerPixel(format_));
}

uint32_t TextureBuffer::texHandle() const {
  if (pixelBuffer_ == nullptr) return 0;
  vitrel::Texture* texture = pixelBuffer_->getTexture();
  return texture != nullptr ? texture->GetHandle() : 0;
}

// A second call keeps the existing pixel buffer and bytes and only empties the page. With a null
// creator or a failed creation the page stays without storage, and fitBitmap() then refuses every
// bitmap.
void TextureBuffer::init(PixelBufferCreator* creator) {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]pixelBufferCreator(%p),_pixelBuffer(%p),bufId(%d),w(%d),h(%d),key(%d)",
             static_cast<void*>(this), static_cast<void*>(creator), static_cast<void*>(pixelBuffer_.get()), id_, w_, h_,
             key_);
  if (creator != nullptr && pixelBuffer_ == nullptr) {
    pixelBuffer_ = creator->createPixelBuffer(w_, h_, format_);
    if (pixelBuffer_ != nullptr) {
      pixelBuffer_->bufId = id_;
      pixelBuffer_->page = this;
      const size_t size = byteSize();
      if (size > 0) bytes_ = std::make_unique<uint8_t[]>(size);
      if (traceRecorder_ != nullptr) traceRecorder_->recordAlloc(static_cast<uint32_t>(size));
    } else {
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to create pixel buffer w(%d),h(%d),format(%d),key(%d)",
                 static_cast<void*>(this), w_, h_, format_, key_);
    }
  }
  reset();
}

void TextureBuffer::clearFreeList() {
  FreeArea* area = freeAreas_;
  while (area != nullptr) {
    FreeArea* next = area->next;
    delete area;  // NOLINT: the free list's nodes are owned by the list
    area = next;
  }
  freeAreas_ = nullptr;
}

// Empties the page in memory only: dirty_ is cleared too, so the texture keeps its old content
// until later glyphs are uploaded. Positions handed out earlier are no longer reserved.
void TextureBuffer::reset() {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]numGlyphs(%d),texId(%d),bufId(%d),texHandle(%d),w(%d),h(%d),key(%d)",
             static_cast<void*>(this), numGlyphs_, id_, pixelBuffer_ != nullptr ? pixelBuffer_->bufId : 0, texHandle(),
             w_, h_, key_);
  clearFreeList();
  dirty_ = false;
  numGlyphs_ = 0;
  rect_ = PixelRect();
  if (bytes_ != nullptr && w_ > 1 && h_ > 1) {
    // The zeros matter for the border, because cacheBitmap() does not write the row below a
    // bitmap.
    memset(bytes_.get(), 0, byteSize());
    FreeArea* open = new FreeArea();  // NOLINT: owned by the free list
    // Row 0 and column 0 stay outside the area as the border of the first bitmaps, so a 1024 x 512
    // page opens with {1, 1, 1023, 511}.
    open->x = 1;
    open->y = 1;
    open->w = static_cast<uint16_t>(w_ - 1);
    open->h = static_cast<uint16_t>(h_ - 1);
    freeAreas_ = open;
  }
}

// Takes the area out of the list without deleting it; the caller still owns it.
void TextureBuffer::unlink(FreeArea* area) {
  if (area->prev != nullptr) {
    area->prev->next = area->next;
  } else {
    freeAreas_ = area->next;
  }
  if (area->next != nullptr) area->next->prev = area->prev;
  area->next = nullptr;
  area->prev = nullptr;
}

// Takes ownership of the area. It goes behind shelves of the same or lower height, so older
// shelves of a class are tried first, and always before the open area.
void TextureBuffer::insertShelf(FreeArea* area) {
  FreeArea* at = freeAreas_;
  while (at != nullptr && at->x != 1 && at->h <= area->h) at = at->next;
  if (at == nullptr) {
    // Only reachable with an empty list, which cannot place anything.
    delete area;  // NOLINT
    return;
  }
  area->next = at;
  area->prev = at->prev;
  if (at->prev != nullptr) {
    at->prev->next = area;
  } else {
    freeAreas_ = area;
  }
  at->prev = area;
}

// Every refusal comes before the first change, so after false the page and info are as they were
// and another page can be tried.
bool TextureBuffer::fitBitmap(RasterInfo& info) {
  if (info.glyphData == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed: glyphData is null", static_cast<void*>(this));
    return false;
  }
  const GlyphBitmap* bp = info.bitmap();
  if (bp == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed: bitmap is null", static_cast<void*>(this));
    return false;
  }
  const int32_t bw = bp->width();
  const int32_t bh = bp->height();
  const int32_t pageW = w_;
  if (bw + 2 > pageW) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed for width: bpWidth(%d), width(%d)", static_cast<void*>(this), bw,
               pageW);
    return false;
  }
  const int32_t BW = bw + 1;
  const int32_t BH = bh + 1;
  // Rounds up to a multiple of 4 that is always greater than bh, which leaves at least one border
  // row: 16 and 19 both give 20, while 20 gives 24.
  const int32_t H4 = (bh / 4) * 4 + 4;

  FreeArea* area = freeAreas_;
  for (; area != nullptr; area = area->next) {
    if (area->w < BW || area->h < H4) continue;
    // A shelf is accepted less than 4 rows above the class, so H4 = 16 takes heights 16 to 19 and
    // passes over a 20-high shelf. The open area is accepted at any sufficient height.
    if (area->x == 1 || area->h < H4 + 4) break;
  }
  if (area == nullptr) return false;

  const int32_t x = area->x;
  const int32_t y = area->y;
  // When no equally wide neighbour fits, rounding would waste rows. A 20 x 20 bitmap on a 32-wide
  // page leaves 31 - 21 = 10 columns, so its strip is 21 rows and not 24.
  const int32_t m = (static_cast<int32_t>(area->w) - BW) < BW ? BH : H4;
  if (area->x == 1) {
    // The open area gives up a strip of m rows; the rest of the strip right
    // of the bitmap becomes a shelf when a second bitmap of this width fits.
    area->y = static_cast<uint16_t>(area->y + m);
    area->h = static_cast<uint16_t>(area->h - m);
    if (pageW - BW >= BW) {
      FreeArea* shelf = new FreeArea();  // NOLINT: owned by the free list
      shelf->x = static_cast<uint16_t>(bw + 2);
      shelf->y = static_cast<uint16_t>(y);
      // The shelf runs to the right page edge: for bw = 10 on a 1024-wide page, x = 12 and w =
      // 1012.
      shelf->w = static_cast<uint16_t>(pageW - bw - 2);
      shelf->h = static_cast<uint16_t>(m);
      insertShelf(shelf);
    }
  } else {
    // Moving on by bw + 1 lets neighbours share one border column: after a 10-wide bitmap a shelf
    // at x = 12 continues at x = 23.
    area->x = static_cast<uint16_t>(area->x + BW);
    area->w = static_cast<uint16_t>(area->w - BW);
  }
  // Drops a shelf whose remainder is narrower than the smaller side of this bitmap plus one. The
  // open area always survives this, since its width stays pageW - 1 and BW is at most that.
  if (area->w < std::min(BW, BH)) {
    unlink(area);
    delete area;  // NOLINT
  }

  dirty_ = true;
  // Includes the border on all four sides, with right and bottom exclusive: a 10 x 13 bitmap at
  // (1, 1) gives {0, 0, 12, 15}.
  const PixelRect placed{x - 1, y - 1, x + BW, y + BH};
  if (rect_.empty()) {
    rect_ = placed;
  } else {
    rect_.left = std::min(rect_.left, placed.left);
    rect_.top = std::min(rect_.top, placed.top);
    rect_.right = std::max(rect_.right, placed.right);
    rect_.bottom = std::max(rect_.bottom, placed.bottom);
  }
  ++numGlyphs_;
  info.texId = pixelBuffer_ != nullptr ? pixelBuffer_->bufId : 0;
  info.x = static_cast<uint32_t>(x);
  info.y = static_cast<uint32_t>(y);
  info.texW = w_;
  info.texH = h_;
  cacheBitmap(info);
  return true;
}

// Copies the pixels to info.x and info.y and nothing more. The dirty rectangle and glyph count are
// fitBitmap()'s work, so a direct call schedules no upload.
bool TextureBuffer::cacheBitmap(RasterInfo& info) {
  if (info.glyphData == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed: glyphData is null", static_cast<void*>(this));
    return false;
  }
  const GlyphBitmap* bp = info.bitmap();
  if (bp == nullptr || !bp->hasData()) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed: bitmap is null", static_cast<void*>(this));
    return false;
  }
  if (bytes_ == nullptr) return false;
  const size_t b = static_cast<size_t>(bytesPerPixel(format_));
  const size_t bw = bp->width();
  const size_t bh = bp->height();
  const size_t x = info.x;
  const size_t y = info.y;
  // The placement keeps x >= 1, y >= 1 and x + bw < w, y + bh < h.
  if (b == 0 || x < 1 || y < 1 || x + bw + 1 > w_ || y + bh > h_) return false;
  const size_t stride = static_cast<size_t>(w_) * b;

  // Source pixels: the bitmap's own when its mode is the page's, else the
  // raster's converted copy in the page format (made once, kept with the
  // raster). Colour glyphs in ARGB are converted too, so that an RGBA page
  // never holds ARGB bytes.
  // Rasters are shared by every texture cache of the engine, whose pages
  // may differ in format: the converted copy is made and read under the
  // raster cache's mutex (always taken after the texture cache's).
  std::unique_ptr<qtk::AutoLock> rasterLock;
  const uint8_t* src = bp->data();
  if (bp->pixelMode() != format_) {
    if (engine_ != nullptr && engine_->getGlyphCache() != nullptr) {
      // Held until the function returns, because src below points into the shared copy, which a
      // conversion to another format could replace.
      rasterLock = std::make_unique<qtk::AutoLock>(engine_->getGlyphCache()->mutex());
    }
    if (info.glyphData->convertedMode != format_ || info.glyphData->converted == nullptr) {
      info.glyphData->convertTo(format_);
    }
    src = info.glyphData->converted.get();
    if (src == nullptr || info.glyphData->convertedSize < bw * bh * b) return false;
  }
  uint8_t* page = bytes_.get();
  // Clears the row above, corners included. This starts at x - 1 and y - 1, which is why the check
  // above demands both to be at least 1.
  memset(page + (y - 1) * stride + (x - 1) * b, 0, (bw + 2) * b);
  for (size_t row = 0; row < bh; ++row) {
    uint8_t* dst = page + (y + row) * stride + x * b;
    memcpy(dst, src + row * bw * b, bw * b);
    memset(dst - b, 0, b);
    memset(dst + bw * b, 0, b);
  }
  return true;
}

// Also true with no new glyphs while an earlier hand-over has not been applied, since
// cacheInTexture() still has to look at its outcome.
bool TextureBuffer::uploadPending() const {
  return pixelBuffer_ != nullptr && (dirty_ || !pixelBuffer_->handoverApplied());
}

// Copies a rectangle without row padding, so buf needs w * h * bytes per pixel. The sums are
// 64-bit because x = 0xFFFFFFFF with w = 2 would wrap to 1 in 32 bits and pass the check.
bool TextureBuffer::getBitmapBuf(uint8_t* buf, uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
  if (buf == nullptr || bytes_ == nullptr || static_cast<uint64_t>(w_) < static_cast<uint64_t>(x) + w ||
      static_cast<uint64_t>(h_) < static_cast<uint64_t>(y) + h) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to getBuf buf(%p),x(%u),y(%u),w(%u),h(%u),_w(%u),_h(%u)",
               static_cast<const void*>(this), static_cast<void*>(buf), x, y, w, h, w_, h_);
    return false;
  }
  const size_t b = static_cast<size_t>(bytesPerPixel(format_));
  const size_t stride = static_cast<size_t>(w_) * b;
  for (uint32_t row = 0; row < h; ++row) {
    memcpy(buf + row * w * b, bytes_.get() + (y + row) * stride + x * b, w * b);
  }
  return true;
}

// True does not prove that the texture is current: it is also returned without a pixel buffer and
// while a hand-over is in flight. False means that the upload failed.
bool TextureBuffer::cacheInTexture() {
  if (pixelBuffer_ == nullptr) return true;
  switch (pixelBuffer_->checkHandover()) {
    case PixelBuffer::Handover::kInFlight:
      // The changed rows wait for the previous hand-over.
      return true;
    case PixelBuffer::Handover::kLost:
      // Whatever the texture shows, the page's bytes are what it must show.
      dirty_ = true;
      rect_ = PixelRect{0, 0, static_cast<int32_t>(w_), static_cast<int32_t>(h_)};
      break;
    case PixelBuffer::Handover::kApplied:
      break;
  }
  if (!dirty_) return true;
  // Whole rows lie next to each other in bytes_, so one pointer describes the block. On a 16-wide
  // coverage page, {0, 0, 13, 8} becomes {0, 0, 16, 8}, or 128 bytes.
  rect_.left = 0;
  rect_.right = w_;
  const size_t b = static_cast<size_t>(bytesPerPixel(format_));
  const uint8_t* data = bytes_.get() + static_cast<size_t>(rect_.top) * w_ * b;
  if (engine_ != nullptr && engine_->getParam().dumpGlyphs) {
    char name[128];
    snprintf(name, sizeof(name), "[%dx%d_%dx%dx%d_%dx%d_%dx%d]", key_, id_, pixelBuffer_->bufId, texHandle(), format_,
             rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top);
    UtilsPriv::saveGlyphCharacter(name, data, rect_.right - rect_.left, rect_.bottom - rect_.top, format_, nullptr);
  }
  // On failure dirty_ and rect_ stay set, so the next call sends the same rows again, along with
  // those of glyphs placed meanwhile.
  if (!pixelBuffer_->upload(data, rect_)) {
    GLYPH_LOGE(kGlyphLogTagRender,
               "[this=%p]failed upload numGlyph(%d),rect(%d,%d,%d,%d),bufId(%d),texId(%d),format(%d),key(%d)",
               static_cast<void*>(this), numGlyphs_, rect_.left, rect_.top, rect_.right, rect_.bottom,
               pixelBuffer_->bufId, id_, format_, key_);
    return false;
  }
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]numGlyph(%d),rect(%d,%d,%d,%d),bufId(%d),texId(%d),format(%d),key(%d)",
             static_cast<void*>(this), numGlyphs_, rect_.left, rect_.top, rect_.right, rect_.bottom,
             pixelBuffer_->bufId, id_, format_, key_);
  if (traceRecorder_ != nullptr) {
    traceRecorder_->recordUpload(id_, static_cast<uint32_t>(static_cast<size_t>(rect_.bottom - rect_.top) * w_ * b));
  }
  // Both are cleared together; the empty rect_ lets the next fitBitmap() start a new rectangle
  // instead of widening the uploaded one.
  dirty_ = false;
  rect_ = PixelRect();
  return true;
}

}  // namespace glyph
