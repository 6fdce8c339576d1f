/*
 * Multiplies a glyph's six float measures in place; its ids stay untouched.
 */
#include "glyph/engine/glyph_metrics.h"

namespace glyph {

void GlyphMetrics::scaleBy(float scale) {
  w *= scale;
  h *= scale;
  l *= scale;
  t *= scale;
  ad *= scale;
  ld *= scale;
}

}  // namespace glyph
