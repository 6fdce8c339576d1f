// The GPU side of the glyph texture pages as the glyph engine knows it: the
// pixel buffer that backs one page with a texture, the creator that makes
// pixel buffers (the text renderer supplies one, or the engine holds a
// provider that the raster renderer clones), and the memory trace recorder
// that the pages report their sizes to. The pages and the texture cache
// themselves live above the engine (glyph/atlas/).
//
// Threads: creators and pixel buffers are used under the texture cache's
// mutex; uploads run where the render system allows texture updates (the
// render thread, or a queue to it). The trace recorder is written under the
// same mutex.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace glyph {

class PixelBuffer;
class TextureBuffer;

// Rectangle of a page region: left, top, right, bottom (right and bottom
// exclusive).
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

class PixelBufferCreator {
 public:
  virtual ~PixelBufferCreator() = default;
  // A new pixel buffer of w x h pixels of `format` (a PixelMode), owned by
  // the caller; null when the GPU side cannot be made.
  virtual std::unique_ptr<PixelBuffer> createPixelBuffer(uint16_t w, uint16_t h, int32_t format) = 0;
  // A new creator with the same settings, or null when this one cannot be
  // copied.
  virtual std::unique_ptr<PixelBufferCreator> clone() { return nullptr; }
  // Copies the rows of `data` (tightly packed, rect's width a row) into the
  // texture at `rect`; meaningful on a pixel buffer.
  virtual bool upload(const uint8_t* data, const PixelRect& rect) {
    (void)data;
    (void)rect;
    return false;
  }
  // The GPU texture of a pixel buffer (null on a creator).
  virtual vitrel::Texture* getTexture() { return nullptr; }

  // Where the GPU side takes uploads after they are made (handed over to
  // the render thread): what the page's upload pass finds of the last
  // hand-over. kInFlight: not applied yet; a new upload waits for it (the
  // render thread may be reading it), and one the render thread dropped
  // unread is handed over again. kLost: it was taken but not applied (the
  // page hands all its pixels over again). A buffer that uploads at once
  // is always kApplied.
  enum class Handover { kApplied, kInFlight, kLost };
  virtual Handover checkHandover() { return Handover::kApplied; }
  // Whether everything handed over so far is on the GPU side; no side
  // effects (may be asked from another thread than the uploads).
  virtual bool handoverApplied() const { return true; }
};

// A pixel buffer: the creator's interface with the id of the page it backs
// (written by the page) and a back-reference to that page.
class PixelBuffer : public PixelBufferCreator {
 public:
  uint32_t bufId = 0;
  TextureBuffer* page = nullptr;
};

// Memory accounting of the glyph texture pages of one engine.
struct TraceRecorder {
  uint32_t allocCount = 0;
  uint32_t allocBytes = 0;
  uint32_t uploadedBuffers = 0;
  uint32_t uploadedBytes = 0;
  uint32_t freeCount = 0;
  uint32_t freeBytes = 0;
  std::set<uint32_t> pageIds;

  void recordAlloc(uint32_t bytes) {
    ++allocCount;
    allocBytes += bytes;
  }
  // A page counts once among the uploaded buffers; its bytes every time.
  void recordUpload(uint32_t pageId, uint32_t bytes) {
    if (pageIds.insert(pageId).second) ++uploadedBuffers;
    uploadedBytes += bytes;
  }
  void recordFree(uint32_t bytes) {
    ++freeCount;
    freeBytes += bytes;
  }
};

}  // namespace glyph
