// The font sizes the glyph caches load records at, shared by the single and
// the batch loads so that both key a record alike.
#pragma once

#include <math.h>
#include <stdint.h>

#include <algorithm>

namespace glyph {

// Font sizes closer than this are the same size.
constexpr float kGlyphSizeTolerance = 1e-6f;

// Two font sizes that load the same records.
inline bool SameGlyphSize(float a, float b) { return fabsf(a - b) < kGlyphSizeTolerance; }

// The size a raster is loaded at with a size section: the smallest multiple
// of `section` not below `size`, at least one section (also for a size that
// is not a number).
inline float GlyphSectionSize(float size, int32_t section) {
  const float step = static_cast<float>(section);
  return std::max(1.0f, ceilf(size / step)) * step;
}

}  // namespace glyph
