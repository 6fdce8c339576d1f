// One page of a glyph atlas: a fixed-size pixel area in CPU memory that
// glyph bitmaps are packed into, backed by one GPU texture (a PixelBuffer)
// that receives the changed rows.
//
// Packing is a shelf packer over a list of free areas kept in ascending
// order of height: the open area (x == 1, always last) spans from column 1
// to the right edge and from its y to the bottom; every other node is a
// shelf, the free right-hand part of a strip cut off the open area. Heights
// are rounded up to multiples of 4 so that glyphs of similar height share a
// shelf. Bitmaps sit at x >= 1 and y >= 1 with at least one clear column and
// row between them; column 0 and row 0 never hold glyph pixels.
//
// The default pixel buffer works on the render system: one texture per
// page, updated by region.
//
// Threads: a page has no lock; the texture cache calls every operation
// under its mutex. cacheInTexture updates the GPU texture and runs on the
// render thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "glyph/engine/glyph_pixel_buffer.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/text/glyph_bitmap.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace glyph {

class Engine;

// One node of a page's free list: columns [x, x + w), rows [y, y + h).
struct FreeArea {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t w = 0;
  uint16_t h = 0;
  FreeArea* next = nullptr;
  FreeArea* prev = nullptr;
};

// The atlas record of one glyph (owned by the texture cache).
struct RasterInfo {
  RasterInfo() = default;
  explicit RasterInfo(const vitrel::SmartPtr<GlyphRasterPriv>& raster) : glyphData(raster) {}

  vitrel::SmartPtr<GlyphRasterPriv> glyphData;
  uint32_t texId = 0;  // page holding the bitmap; 0 = not placed
  uint32_t x = 0;
  uint32_t y = 0;
  uint8_t useCount = 0;  // stops at 255
  uint32_t texW = 0;
  uint32_t texH = 0;
  uint32_t key = 0;

  const GlyphBitmap* bitmap() const {
    return glyphData != nullptr && glyphData->raster.bitmap != nullptr ? glyphData->raster.bitmap.Get() : nullptr;
  }
};

// What the margin of a distance field adds on each side of its glyph's box,
// as a share of the box (x, y): a quad of the glyph's box grows by it to
// show the whole field. 0 for a plain bitmap or a field too small to hold
// a glyph.
void RasterFieldMargin(const RasterInfo& info, float out[2]);

class TextureBuffer {
 public:
  TextureBuffer(Engine* engine, uint16_t w, uint16_t h, PixelMode format, uint32_t id, TraceRecorder* recorder);
  virtual ~TextureBuffer();
  TextureBuffer(const TextureBuffer&) = delete;
  TextureBuffer& operator=(const TextureBuffer&) = delete;

  // Makes the pixel buffer and the zeroed bytes with `creator` (once; a
  // null creator or a creator that makes no buffer leaves the page unable
  // to place anything), then resets.
  void init(PixelBufferCreator* creator);
  // Frees all space and zeroes the pixels; the texture contents stay stale
  // until the next upload.
  void reset();
  // Places the bitmap of `info` and copies its pixels; false when it does
  // not fit (the page is then unchanged).
  bool fitBitmap(RasterInfo& info);
  // Copies the bitmap of `info` into the page at (info.x, info.y) with a
  // clear one-pixel border above, left and right.
  bool cacheBitmap(RasterInfo& info);
  // Copies the w x h rectangle at (x, y) into `buf` (rows packed).
  bool getBitmapBuf(uint8_t* buf, uint32_t x, uint32_t y, uint32_t w, uint32_t h) const;
  // Uploads the whole rows of the changed region; true when there was
  // nothing to upload or the upload succeeded. A failed upload keeps the
  // region for the next call. While the pixel buffer's previous hand-over
  // is in flight the region waits; a lost one makes the whole page the
  // region.
  bool cacheInTexture();
  // Whether the GPU side lacks some of the page's pixels: changed rows not
  // uploaded yet, or a hand-over not applied yet.
  bool uploadPending() const;

  uint16_t width() const { return w_; }
  uint16_t height() const { return h_; }
  bool isDirty() const { return dirty_; }
  uint16_t numGlyphs() const { return numGlyphs_; }
  const PixelRect& dirtyRect() const { return rect_; }
  PixelMode format() const { return format_; }
  uint32_t id() const { return id_; }
  PixelBuffer* pixelBuffer() const { return pixelBuffer_.get(); }
  const uint8_t* bytes() const { return bytes_.get(); }
  const FreeArea* freeAreas() const { return freeAreas_; }

 private:
  void clearFreeList();
  // Inserts before the first shelf strictly higher (or before the open
  // area).
  void insertShelf(FreeArea* area);
  void unlink(FreeArea* area);
  size_t byteSize() const;
  int32_t engineKey() const { return key_; }
  uint32_t texHandle() const;

  uint16_t w_;
  uint16_t h_;
  bool dirty_ = false;
  uint16_t numGlyphs_ = 0;
  PixelRect rect_;
  PixelMode format_;
  FreeArea* freeAreas_ = nullptr;
  std::unique_ptr<PixelBuffer> pixelBuffer_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t id_;
  TraceRecorder* traceRecorder_;
  Engine* engine_;
  int32_t key_;
};

// The pixel-buffer creator on the render system: one texture per page
// (0x200813 for RGB, 0x100814 for RGBA, 0xA00811 for every other mode,
// trace id 29, no initial data), updated by region on the render thread.
// Making the creator names trace id 29 "glyph".
class DefaultPixelBufferCreator : public PixelBufferCreator {
 public:
  static constexpr uint16_t kTraceId = 29;

  // `mipmapUpdate`: regenerate the mipmaps after each upload (off on the
  // default path).
  explicit DefaultPixelBufferCreator(vitrel::RenderSystem* renderSystem, bool mipmapUpdate = false);
  std::unique_ptr<PixelBuffer> createPixelBuffer(uint16_t w, uint16_t h, int32_t format) override;

  // The render-system format of a pixel mode.
  static uint32_t TextureFormatOf(int32_t mode);

 private:
  vitrel::RenderSystem* renderSystem_;
  bool mipmapUpdate_;
};

}  // namespace glyph
