// A cluster shaped on the host's own face, as a character the glyph caches
// and the font loader pass on like any other: the glyph ids the font
// substituted for the cluster (contextual forms, ligatures, marks) with
// their places, so that what is drawn is what the font shaped rather than
// the cluster's nominal glyphs.
//
// Units of such a character (kFlagShaped set, so that no text is ever
// taken for one): the cluster's first code point (high, low 16 bits; what
// the bidirectional algorithm classifies it by), the loader's face id, the
// cluster's advance (1/64 pixel), the glyph count, then per glyph its id
// and its x and y offset from the cluster's pen origin (1/64 pixel, y up,
// two's complement). A ligature's later clusters are records of no glyph
// and no advance.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "glyph/engine/glyph_character.h"

namespace glyph {

// Units before the glyphs, units per glyph, most glyphs a record holds.
inline constexpr size_t kShapedHeaderUnits = 5;
inline constexpr size_t kShapedUnitsPerGlyph = 3;
inline constexpr size_t kMaxShapedGlyphs = 64;
// Positions of shaped glyphs: 1/64 pixel (FreeType's 26.6).
inline constexpr float kShapedUnitsPerPixel = 64.0f;

// One glyph of a shaped cluster.
struct ShapedClusterGlyph {
  uint16_t id = 0;
  int16_t dx = 0;
  int16_t dy = 0;
};

// A shaped cluster as a record reads.
struct ShapedCluster {
  uint32_t sourceCodePoint = 0;
  uint16_t face = 0;
  uint16_t advance = 0;
  std::vector<ShapedClusterGlyph> glyphs;
};

// The character of a shaped cluster (at most kMaxShapedGlyphs glyphs; the
// rest are dropped).
GlyphCharacter MakeShapedCharacter(const ShapedCluster& cluster);

// Reads a record's units; false when they are no well-formed record (the
// count must match the glyph count).
bool ReadShapedCluster(const uint16_t* units, size_t count, ShapedCluster* out);

// The code point the bidirectional algorithm classifies a character by:
// a record's source code point, else 0 (the caller reads the units).
uint32_t ShapedSourceCodePoint(const GlyphCharacter& character);

}  // namespace glyph
