// What the map core's data access shares with the labels: the process-wide
// label glyph size. The glyph engines, their dump folder and text contexts
// are reached through glyph::GlyphEngine (glyph/engine/glyph_engine.h).
#pragma once

#include <stdint.h>

#include <atomic>

// The base glyph size of the labels in pixels (the size of CJK ideographs
// and of glyph requests), process-wide.
inline constexpr int32_t kDefaultLabelGlyphSize = 32;
extern std::atomic<int32_t> g_labelGlyphSize;
