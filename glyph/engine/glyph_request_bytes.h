// The byte forms in which a host bridge hands glyph and font metrics
// requests to its renderer (all integers 32-bit little-endian):
//
// font metrics request: size x 1000, style word, then 1, the name's byte
//   count and bytes when the request names a font (else 0), then the text
//   field's byte count and bytes.
// glyph request: the character's UTF-8 byte count n (of at most its first
//   31 units, ending early at a 0 unit, and at most 63 bytes: the
//   conversion stops before a character that would not fit) and its n
//   bytes, style word, font size truncated, the font name's byte count and
//   bytes, the font's four metrics (at, dt, ld, ht) x 1000, drawing mode,
//   stroke x 1000, the text field's length and bytes, the emoji flag, the
//   distance-field flag, then 1 followed by w and h truncated and l, t and
//   ad x 1000 when the request carries metrics, else 0; then, only for a
//   request that carries the run its character is shaped in, 1, the run
//   window's UTF-8 byte count and bytes (at most kRequestMaxContextUnits
//   units), the character's first unit and unit count in the window (UTF-16
//   units) and 1 for right to left.
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/engine/glyph_records.h"

namespace glyph {

// The most UTF-8 bytes of a character in a glyph request.
inline constexpr uint32_t kRequestMaxUtf8Bytes = 63;
// The most UTF-16 units of a character that a glyph request converts.
inline constexpr uint32_t kRequestMaxUnits = 31;
// The most UTF-16 units of a run window a glyph request converts.
inline constexpr uint32_t kRequestMaxContextUnits = 96;

// Appends the byte form of `request` to `out`.
void SerializeFontMetricsRequest(const FontMetricsRequest& request, std::vector<uint8_t>* out);
// Appends the byte form of `request` to `out`; the font's metrics are
// loaded through its engine when the font has none yet.
void SerializeGlyphDataRequest(const GlyphDataRequest& request, std::vector<uint8_t>* out);

}  // namespace glyph
