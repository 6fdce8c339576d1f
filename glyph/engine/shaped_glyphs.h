// A cluster shaped on the host's own face, as a character the glyph caches
// and the font loader pass on like any other: the glyph ids the font
// substituted for the cluster (contextual forms, ligatures, marks) with
// their places, so that what is drawn is what the font shaped rather than
// the cluster's nominal glyphs.
//
// Units of such a character (kFlagShaped set, so that no text is ever
// taken for one): the cluster's first code point (high, low 16 bits; what
// the bidirectional algorithm classifies it by), the loader's face id, the
// font size the cluster was shaped at (1/64 pixel), the cluster's advance
// (1/64 pixel), the glyph count, then per glyph its id and its x and y
// offset from the cluster's pen origin (1/64 pixel, y up, two's
// complement). Places are those of the shaping size: a loader drawing the
// record at another size (the glyph caches measure at a base size and
// scale) scales them by the sizes' ratio. A ligature's later clusters are
// records of no glyph and no advance.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_records.h"

namespace glyph {

// Units before the glyphs, units per glyph, most glyphs a record holds.
inline constexpr size_t kShapedHeaderUnits = 6;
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
  // The size shaped at, 1/64 pixel (0: unknown, places taken as they are).
  uint16_t size = 0;
  uint16_t advance = 0;
  std::vector<ShapedClusterGlyph> glyphs;
};

// The character of a shaped cluster (at most kMaxShapedGlyphs glyphs; the
// rest are dropped).
GlyphCharacter MakeShapedCharacter(const ShapedCluster& cluster);

// Reads a record's units; false when they are no well-formed record (the
// count must match the glyph count).
bool ReadShapedCluster(const uint16_t* units, size_t count, ShapedCluster* out);

// A font size as a record keeps it (1/64 pixel, at most UINT16_MAX).
uint16_t ShapedSizeUnits(float size);

// The factor from a record's places to those at `size` (1 when the record
// names no size).
float ShapedScaleTo(const ShapedCluster& cluster, float size);

// The code point the bidirectional algorithm classifies a character by:
// a record's source code point, else 0 (the caller reads the units).
uint32_t ShapedSourceCodePoint(const GlyphCharacter& character);

// A character with the run it is shaped in, for a font loader that shapes
// each character with the text around it (FontLoader::shapesInContext):
// its own units (those of its joining form), the run's direction and a
// window of the run's text around it. Units of such a character
// (kFlagInContext set, never from text): its own unit count, its offset in
// the window, the window's unit count, 1 for right to left, then its own
// units, then the window's.
inline constexpr size_t kInContextHeaderUnits = 4;
// Most units of the run a character carries: the run's text this far on
// either side of it.
inline constexpr size_t kMaxContextSideUnits = 32;

// A character's run as a request carries it.
struct CharacterContext {
  const uint16_t* own = nullptr;
  size_t ownCount = 0;
  const uint16_t* window = nullptr;
  size_t windowCount = 0;
  // The character's source units in the window: [start, start + length).
  size_t start = 0;
  size_t length = 0;
  bool rightToLeft = false;
};

// The character of `own` shaped in run units [runStart, runEnd) of `text`,
// the character's source units being [start, start + length) of the text;
// `own` itself when the arguments do not describe such a run.
GlyphCharacter MakeInContextCharacter(const GlyphCharacter& own, const uint16_t* text, size_t runStart, size_t runEnd,
                                      size_t start, size_t length, bool rightToLeft);

// Reads a character in context; false for any other character (or units
// that are no well-formed record).
bool ReadCharacterContext(const GlyphCharacter& character, CharacterContext* out);

// Fills a request's units, shaped flag and context from its character (a
// character in context's own units, with its run).
void SetRequestCharacter(const GlyphCharacter& character, GlyphDataRequest* request);

// The units a character stands for as text: a character in context's own
// units, a shaped cluster's none (count 0), else its units.
const uint16_t* OwnUnitsOfRecord(const GlyphCharacter& character, size_t* count);
inline const uint16_t* OwnUnits(const GlyphCharacter& character, size_t* count) {
  if (!character.isShaped() && !character.isInContext()) {
    *count = character.count();
    return character.units();
  }
  return OwnUnitsOfRecord(character, count);
}

}  // namespace glyph
