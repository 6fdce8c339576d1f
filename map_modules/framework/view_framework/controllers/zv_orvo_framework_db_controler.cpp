// The body of the database controller (zv_db_controler.h): it reads the
// per-view framework that holds it.
#include <ctype.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_records.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view_framework/controllers/zv_db_controler.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/checksum.h"
#include "qtk/clock.h"

namespace {

// The custom font file's name is followed by this byte in the digest.
constexpr uint8_t kDbFontFileMark = 'F';
// Hex digits of a random key.
constexpr uint32_t kDbRandomKeyMask = 0xFFFFFFFFu;

// Shared by the whole process, as is the cache version below, so a change reaches the controllers
// of every view. Setting either value recomputes nothing: it counts from the next
// ComputeFontVersion.
std::atomic<bool> g_dbRandomVersion{false};
std::atomic<int32_t> g_dbGlyphCacheVersion{2};

// The key is cut to size - 1 characters if need be and always ends in a null byte.
void DbWriteKey(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return;
  snprintf(out, size, "%s", text);
}

}  // namespace

CZvDbControler::CZvDbControler(CZvOrvoFramework* framework, CZvMapUserParameter* userParam) : m_framework(framework) {
  (void)userParam;
}

CZvDbControler::~CZvDbControler() { LogFrameworkPartRelease(this, "CZvDbControler"); }

void CZvDbControler::SetRandomVersion(bool on) { g_dbRandomVersion.store(on, std::memory_order_relaxed); }
void CZvDbControler::SetGlyphCacheVersion(int32_t version) {
  g_dbGlyphCacheVersion.store(version, std::memory_order_relaxed);
}
int32_t CZvDbControler::GetGlyphCacheVersion() { return g_dbGlyphCacheVersion.load(std::memory_order_relaxed); }

// Derives the key from what the glyph engine really draws: one reference character is rasterised
// and its coverage bytes are hashed, so a font that draws that character differently gives a
// different key. A missing engine, an empty raster or a failed digest gives kFontVersionNull
// instead. A null or zero-sized buffer is left untouched.
void CZvDbControler::ComputeFontVersion(char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  if (g_dbRandomVersion.load(std::memory_order_relaxed)) {
    char text[16];
    // The mask keeps the low 32 bits of the microsecond clock, at most 8 hex digits, so 16 bytes
    // are enough. The value wraps after about 71 minutes, so keys differ between calls but are not
    // strictly unique.
    snprintf(text, sizeof text, "%" PRIX32, static_cast<uint32_t>(qtk::MonotonicMicros()) & kDbRandomKeyMask);
    DbWriteKey(out, size, text);
    return;
  }
  glyph::Context* context = glyph::GlyphEngine::getContext(kFontReferenceEngine);
  glyph::Engine* engine = context != nullptr ? context->engine : nullptr;
  if (engine == nullptr) {
    DbWriteKey(out, size, kFontVersionNull);
    return;
  }
  glyph::Font font(context, kFontReferenceSize);
  const glyph::GlyphCharacter character(kFontReferenceChar);
  vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = vitrel::MakeSmart<glyph::GlyphRasterPriv>();
  const bool drawn = engine->getGlyphRaster(font, character, nullptr, kFontReferenceDrawingMode,
                                            glyph::kRasterTypeBitmap, raster.Get(), nullptr, 0.0f, true);
  const glyph::GlyphBitmap* bitmap = drawn ? raster->raster.bitmap.Get() : nullptr;
  if (bitmap == nullptr || !bitmap->hasData() || bitmap->width() == 0 || bitmap->height() == 0) {
    DbWriteKey(out, size, kFontVersionNull);
    return;
  }
  // The raster's coverage bytes; a bitmap that holds fewer is taken whole.
  uint64_t rasterBytes = static_cast<uint64_t>(bitmap->width()) * bitmap->height();
  // Keeps the digest from reading past the bitmap: 32 x 32 gives 1024 bytes, but a bitmap holding
  // 1000 is hashed over 1000.
  if (rasterBytes > bitmap->size()) rasterBytes = bitmap->size();
  // The custom font file's name and its mark lead the stream; the raster
  // follows whole (nothing of it is overwritten).
  const std::string fontFile = engine->getCustomFontFile();
  // With a custom font file there are three parts (name, mark, raster), without one just the
  // raster, so count ends as 3 or 1. The parts are pointers only: fontFile and raster must live
  // until the digest is made.
  const void* parts[3];
  uint64_t lengths[3];
  int32_t count = 0;
  if (!fontFile.empty()) {
    engine->setCustomFontFile(fontFile.c_str());
    parts[count] = fontFile.data();
    lengths[count++] = fontFile.size();
    parts[count] = &kDbFontFileMark;
    lengths[count++] = 1;
  }
  parts[count] = bitmap->data();
  lengths[count++] = rasterBytes;
  // 32 hex digits and the terminator, which the upper-casing loop also visits and leaves at zero.
  char digest[33];
  if (!qtk::Md5OfParts(parts, lengths, count, digest)) {
    DbWriteKey(out, size, kFontVersionNull);
    return;
  }
  for (char& c : digest) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  char key[kFontVersionSize];
  // The suffix is the cache version plus a fixed offset in unpadded hex, so a sum of 10 appends
  // "A". Raising the version therefore changes the key even when the glyph is drawn the same.
  snprintf(key, sizeof key, "%s%" PRIX32, digest,
           static_cast<uint32_t>(g_dbGlyphCacheVersion.load(std::memory_order_relaxed)) +
               static_cast<uint32_t>(kFontVersionOffset));
  DbWriteKey(out, size, key);
}

// One key serves both the glyph database and the layout cache. The cache takes it only while
// uninitialised; once it is initialised, a later reopen hands its key to the database alone.
void CZvDbControler::ReopenGlyphDB() {
  ++m_glyphOpens;
  char key[kFontVersionSize];
  ComputeFontVersion(key, sizeof key);
  VELD_LOGI(kFrameworkLogTag, "[this=%p]fontVersion %s", static_cast<void*>(this), key);
  if (m_framework == nullptr) return;
  if (DataAccessMgr* access = maco::GetDataAccessMgr(m_framework->GetRenderFramework())) access->OpenGlyphDB(key);
  veld::PoiLayoutCache* layouts = m_framework->GetPoiLayoutCache();
  if (layouts != nullptr && !layouts->IsInitialised()) layouts->Init(key, nullptr);
}
