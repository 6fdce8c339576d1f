// The offscreen drawing object a card host gives its cards
// (Context::getCanvas): drawing passes into offscreen targets, the drawing
// state with its origin, textures made from card bitmaps, drawing a
// texture's region or a colour into a rectangle, and reading a target's
// pixels back. Map cards have none; their render nodes draw the views
// instead.
//
// A canvas is used on the thread that draws the card; a read-back
// completes on whatever thread the canvas calls it from.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

namespace veld {
namespace card {

class Bitmap;

// A rectangle of a drawing call: origin and size.
struct CanvasRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Saves and restores the drawing state (its origin among it).
  virtual void save() = 0;
  virtual void restore() = 0;
  // Later drawing is placed relative to (x, y).
  virtual void setOrigin(float x, float y) = 0;
  // A texture of the bitmap's pixels (RGBA bytes, width x height); 0 when
  // none could be made.
  virtual int32_t createTexture(const Bitmap& bitmap) = 0;
  virtual void deleteTexture(int32_t textureId) = 0;
  // Draws the texture's region `source` (texture pixels) into `target`.
  virtual void drawTexture(int32_t textureId, const CanvasRect& source, const CanvasRect& target) = 0;
  // Fills the rectangle with a colour (0xAARRGGBB), blended over.
  virtual void fillRect(const CanvasRect& target, uint32_t argb) = 0;

  // --- offscreen drawing (Card::renderToBitmap)
  virtual void beginPass() = 0;
  virtual void endPass() = 0;
  virtual void flush() = 0;
  // A transparent target of width x height pixels at `scale`; 0 when none
  // could be made.
  virtual int32_t createTarget(int32_t width, int32_t height, float scale) = 0;
  virtual void bindTarget(int32_t targetId) = 0;
  virtual void releaseTarget(int32_t targetId) = 0;
  // Copies a rectangle of the target into a rectangle of the bound target.
  virtual void copyTarget(int32_t targetId, const CanvasRect& source, const CanvasRect& target) = 0;
  // Reads the rectangle of the bound target back: `done` receives the RGBA
  // bytes with their width and height (it owns them), or `cancelled` runs
  // when nothing can be read. Exactly one of them runs, once.
  using ReadbackDone = std::function<void(std::vector<uint8_t>&& pixels, int32_t width, int32_t height)>;
  using ReadbackCancelled = std::function<void()>;
  virtual void readPixels(const CanvasRect& source, ReadbackDone done, ReadbackCancelled cancelled) = 0;
};

}  // namespace card
}  // namespace veld
