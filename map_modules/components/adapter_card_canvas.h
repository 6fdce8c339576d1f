// The card toolkit's drawing object over a drawing context adapter: what a
// card draws (textures of its bitmaps, coloured rectangles, offscreen
// targets and their read-back) goes through the adapter's slots into the
// wrapped drawing context, which for a canvas view is its 2D context
// (CanvasCardDrawingContext). The card's origin is the context's transform.
//
// Drawing runs on the card's thread; a read-back completes on the thread
// that replays the context's commands (the render thread), or is cancelled
// there when nothing can be read, or at the latest when this object goes.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_modules/components/card/card_canvas.h"
#include "map_modules/components/drawing_context_adapter.h"

namespace veld {

class AdapterCardCanvas : public card::Canvas {
 public:
  // `adapter` is not owned; it must outlive this object.
  explicit AdapterCardCanvas(DrawingContextAdapter* adapter) : m_adapter(adapter) {}
  // Cancels the read-backs still pending.
  ~AdapterCardCanvas() override;
  AdapterCardCanvas(const AdapterCardCanvas&) = delete;
  AdapterCardCanvas& operator=(const AdapterCardCanvas&) = delete;

  void save() override;
  void restore() override;
  void setOrigin(float x, float y) override;
  int32_t createTexture(const card::Bitmap& bitmap) override;
  void deleteTexture(int32_t textureId) override;
  void drawTexture(int32_t textureId, const card::CanvasRect& source, const card::CanvasRect& target) override;
  void fillRect(const card::CanvasRect& target, uint32_t argb) override;
  void beginPass() override {}
  // Both hand what was drawn so far to the context's frame.
  void endPass() override { flush(); }
  void flush() override;
  int32_t createTarget(int32_t width, int32_t height, float scale) override;
  void bindTarget(int32_t targetId) override;
  void releaseTarget(int32_t targetId) override;
  void copyTarget(int32_t targetId, const card::CanvasRect& source, const card::CanvasRect& target) override;
  // Cancelled at once for an empty rectangle or one wider or higher than
  // 65,535 pixels.
  void readPixels(const card::CanvasRect& source, ReadbackDone done, ReadbackCancelled cancelled) override;

  // Read-backs asked for and neither done nor cancelled yet.
  size_t pendingReadbacks() const;

 private:
  DrawingContextAdapter* m_adapter;
  std::vector<uint64_t> m_readbacks;  // keys of this canvas's pending read-backs
};

}  // namespace veld
