/*
 * Defines the shared label glyph size, an atomic starting at 32.
 */
#include "glyph/cache/glyph_services.h"

std::atomic<int32_t> g_labelGlyphSize{kDefaultLabelGlyphSize};
