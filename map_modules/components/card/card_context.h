// What a card's views ask of the card that holds them: the density that
// scales their point lengths, the source of their images, the glyph engine
// that measures their text, the card-wide text rules, and the canvas with
// the textures its bitmaps were uploaded as. The card object answers; tests
// supply a small stand-in.
#pragma once

#include <stdint.h>

namespace veld {
namespace card {

class Bitmap;
class Canvas;
class ImageSource;

class Context {
 public:
  virtual ~Context() = default;
  // Card pixels per point (scaled lengths are multiplied by it).
  virtual float getDensity() const = 0;
  // The source of image bitmaps; null when the card has none.
  virtual ImageSource* getImageSource() const = 0;
  // The id under which the glyph engine that measures the card's text is
  // registered (0: none; text views then do not measure their text).
  virtual int32_t getGlyphEngineId() const { return 0; }
  // Every label of the card balances its lines (the "orvo" layout).
  virtual bool forcesOrvoTextLayout() const { return false; }
  // Empty texts keep a 0 x 0 content size (else they measure 0.01 x 0.01).
  virtual bool keepsEmptyTextSize() const { return false; }
  // Stroked glyphs are drawn as outlines: stroked text widens its letter
  // spacing by the font size instead of taking the stroke width.
  virtual bool strokeModeFlag() const { return false; }
  // A custom card: labels keep single lines unaligned by their width style
  // and have no characters kept off line starts.
  virtual bool isCustom() const { return false; }
  // The canvas labels draw themselves into; null (the default, and map
  // cards): the card's render nodes draw its views.
  virtual Canvas* getCanvas() const { return nullptr; }
  // The texture the bitmap was uploaded as (0: none, or a null bitmap).
  virtual int32_t getTextureId(const Bitmap* bitmap) const {
    (void)bitmap;
    return 0;
  }
  // Remembers the texture of a bitmap (nothing for a null bitmap).
  virtual void setTextureId(const Bitmap* bitmap, int32_t textureId) {
    (void)bitmap;
    (void)textureId;
  }
  // Deletes the texture of the bitmap with this id through the canvas and
  // forgets it (nothing for id 0, without a canvas or without a texture).
  virtual void releaseTexture(uint32_t bitmapId) { (void)bitmapId; }
};

}  // namespace card
}  // namespace veld
