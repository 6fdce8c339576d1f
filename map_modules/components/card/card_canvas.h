// The offscreen drawing object a card host gives its cards
// (Context::getCanvas): the drawing state with its origin, textures made
// from card bitmaps, and drawing a texture's region into a rectangle. Map
// cards have none; their render nodes draw the views instead.
//
// A canvas is used on the thread that draws the card.
#pragma once

#include <stdint.h>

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
};

}  // namespace card
}  // namespace veld
