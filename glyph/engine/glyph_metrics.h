// The metrics records of fonts and glyphs as a loader reports them, below
// the fonts, the glyph records and the laid-out glyphs that carry them.
#pragma once

#include <stdint.h>

#include "glyph/engine/glyph_character.h"

namespace glyph {

// Ascent, descent, leading and height of a font, as its loader reports them:
// at and dt positive, ht = at + dt + ld.
struct FontMetrics {
  float at = 0.0f;
  float dt = 0.0f;
  float ld = 0.0f;
  float ht = 0.0f;
};

// What a metrics load fills. A loader fills w, h, l, t, ad (and may fill
// ld); the engine sets character and font uid. In batch answers `index` is
// the position of the request answered. Signs: l is the left bearing, t the
// y-down distance from the ascent line to the bitmap top.
struct GlyphMetrics {
  GlyphCharacter character;
  float w = 0.0f;
  float h = 0.0f;
  float l = 0.0f;
  float t = 0.0f;
  float ad = 0.0f;
  float ld = 0.0f;
  uint32_t fontUid = 0;
  uint32_t index = 0;

  // w, h, l, t, ad and ld multiplied by `scale`.
  void scaleBy(float scale);
};

}  // namespace glyph
