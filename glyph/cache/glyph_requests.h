// What the glyph databases use of the glyph engine: its glyph requests,
// metrics and raster records and the font loader proxy interface through
// which the engine's glyph caches fetch and store glyphs
// (glyph/engine/glyph_records.h), and the style code of a font's style word.
#pragma once

#include <stdint.h>

#include "glyph/engine/glyph_records.h"

// The style code of a font style word (weight in the low 16 bits, slant in
// the top byte), shared by the glyph keys and the labels: weights of 600 and
// more give 2 upright and 1 slanted, any other slanted font 3, weight 300
// gives 4, weight 100 gives 5, anything else 0. The lowest 3 bits of the
// weight are ignored.
int32_t FontStyleCode(uint32_t faceWord);
