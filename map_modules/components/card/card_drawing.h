// Drawing a card through its canvas (Context::getCanvas): the content pass
// over the view tree, in which labels render their laid-out glyphs into an
// RGBA bitmap (outline first, fill second) and draw it; the glyph blend
// into such bitmaps; drawing a bitmap through the texture the card keeps
// for it, made once.
//
// On the thread that draws the card.
#pragma once

#include <stdint.h>

#include "glyph/layout/text_layout_span.h"
#include "map_modules/components/card/card_bitmap.h"

namespace veld {
namespace card {

class Context;
class Label;
class View;

// The glyph engine's drawing modes of a label's rasters.
inline constexpr uint8_t kTextDrawingModeFill = 0;
// Stroked glyphs as outlines (Context::strokeModeFlag), else as strokes.
inline constexpr uint8_t kTextDrawingModeOutline = 2;
inline constexpr uint8_t kTextDrawingModeStroke = 3;

// A label's glyph bitmap is at most this wide and high, and holds at most
// this many pixels (a larger one is not drawn).
inline constexpr int32_t kMaxGlyphBitmapSide = 4096;
inline constexpr int64_t kMaxGlyphBitmapPixels = 4 * 1024 * 1024;

// The alpha byte of an ARGB colour.
uint8_t CardArgbAlpha(uint32_t argb);
// A pixel coordinate as an integer: NaN gives 0, values beyond a million
// pixels are clamped first.
int32_t CardClampedPixel(float value);

// A rectangle of a drawing in card pixels.
struct DrawRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// Where a glyph raster goes and how: into `width` x `height` RGBA bytes
// at trunc(x + offsetX), trunc(y + offsetY), in `argb` (coverage rasters),
// blended source-over or written.
struct GlyphBlend {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t argb = 0;
  float x = 0.0f;
  float y = 0.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  bool colorGlyph = false;
  bool blend = true;
  // Who draws (named in the log line of each glyph).
  const void* owner = nullptr;
};

// Blends one glyph raster: coverage rasters in the colour (alpha scaled by
// the coverage, coverage 0 left alone), ARGB or RGBA rasters of a colour
// glyph as they are, any other raster through a coverage copy. Parts
// outside the bitmap are cut off; nothing without pixels, with a colour of
// alpha 0, without a raster or with a raster shorter than its size.
void BlendTextGlyph(const GlyphBlend& target, const glyph::GlyphData& data);

// Source-over with straight alpha of R, G, B, A bytes onto an RGBA pixel
// (the colour bytes ((1 - sa) da d + sa s) / out, the alpha out =
// 1 - (1 - da)(1 - sa); all 0 when out is 0), or a plain write.
void BlendRgbaPixel(uint8_t* pixel, const uint8_t source[4], bool blend);

// Draws the bitmap into `rect` (relative to the canvas origin) through the
// card's texture of it, made from the bitmap when there is none yet.
// Nothing without a bitmap or canvas.
void DrawCardBitmap(Context& context, const Bitmap* bitmap, const DrawRect& rect);
// The same for the region `source` (bitmap pixels) of the bitmap.
void DrawCardBitmapRegion(Context& context, const Bitmap* bitmap, const DrawRect& source, const DrawRect& rect);
// Draws the bitmap stretched into `rect`: a nine-patch keeps its corners
// and stretches the parts between its first stretch cuts; any other bitmap
// is scaled as a whole.
void DrawStretchedBitmap(Context& context, const Bitmap* bitmap, const DrawRect& rect);

// The view side below (the content pass and the label glyph bitmaps) is
// defined with the views (card_views.cpp), over them.
// The content pass from `view` down, in card pixels from the canvas
// origin: a displayed, visible view fills its background colour and draws
// its background bitmap over its frame; images draw their bitmap into
// their frame, labels their glyphs; groups pass the pass to their
// children in child order (and to a nine-patch content container of their
// own). Views deeper than kMaxViewDepth are left.
void PrepareViewContent(View& view, int32_t depth = 0);

// A label's own glyph bitmap: rendered again when it is stale (a new
// measuring, colour or stroke), uploaded once per rendering.
class LabelGlyphBitmap {
 public:
  void invalidate() { m_stale = true; }
  bool isStale() const { return m_stale; }
  const BitmapHandle& getBitmap() const { return m_bitmap; }
  // The label's content pass: nothing when it is hidden, the card has no
  // canvas or the text colour is transparent; else the bitmap (rendered
  // when stale) is drawn at the content view's (the label's) position.
  void prepare(const Label& label);

 private:
  void renderAndDraw(const Label& label, Context& context);
  void render(const Label& label, Context& context, int32_t width, int32_t height);

  BitmapHandle m_bitmap;
  bool m_stale = true;
};

}  // namespace card
}  // namespace veld
