#include "glyph/cache/glyph_services.h"

std::atomic<int32_t> g_labelGlyphSize{kDefaultLabelGlyphSize};

namespace maco {

namespace {
std::atomic<GlyphEngineAccess*> g_glyphEngineAccess{nullptr};
}  // namespace

GlyphEngineAccess* GetGlyphEngineAccess() { return g_glyphEngineAccess.load(std::memory_order_acquire); }

void SetGlyphEngineAccess(GlyphEngineAccess* access) { g_glyphEngineAccess.store(access, std::memory_order_release); }

}  // namespace maco
