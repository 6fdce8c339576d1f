// The stored form of a POI layout: one MessagePack document followed by the
// seven bytes "se_Iden" (no terminator, no length field), the tagged record
// form of render/base/record_buffer.h.
//
// The document is [template part, data part]; every record is an array of
// its fields in stored order (poi_layout.h). An absent optional record is
// written as [nil]; the vectors that may be empty in the card code (the
// alternative layouts, a node's rectangles and children, the glyphs and
// lines of a text, a data item's rectangles, an entry's data items) are
// written as nil when empty; a rectangle is written third, first, fourth,
// second. Integers take MessagePack's shortest form, floats are float 32.
//
// Reading is lenient inside a well-formed document (a field of the wrong
// type takes its default) and strict about the document itself: the tag
// must end the value, every container and every string must lie within the
// value's bytes, and the nesting may not be deeper than kMaxPoiLayoutDepth.
// Packing refuses a layout whose document would nest deeper, so everything
// stored can be read back.
//
// Pure functions; any thread (glyph fonts of the text parts are made in the
// glyph context of engine 1 when it exists).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "labels/poi_layout/poi_layout.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class DataBlock;
}

namespace veld {

// Deepest nesting of arrays and maps a stored layout may have: the depth
// msgpack-c's unpacker reads (its fixed stack of 32 containers). A view tree
// of about ten levels below a slot fits.
inline constexpr int kMaxPoiLayoutDepth = 32;

// Packs `layout` (both parts present) and hands the bytes, tag included, to
// `out` in take-over mode. False, with `out` untouched, for a layout without
// a part, a slot without a root, or a document deeper than
// kMaxPoiLayoutDepth.
bool PackPoiLayout(const PoiLayout& layout, vitrel::DataBlock* out);

// The layout stored in `bytes`; null for a value of 6 bytes or less, a
// missing or wrong tag, an empty document, or a document that does not
// unpack within the limits above.
vitrel::SmartPtr<PoiLayout> UnpackPoiLayout(const void* bytes, size_t length);

}  // namespace veld
