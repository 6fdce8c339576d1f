// The glyph-database controller of a per-view framework ("m_dbControler"):
// opens the view's glyph databases under a font version key that changes
// whenever the system font renders differently, so that glyphs cached with
// another font are never reused. The key is the MD5 digest of the
// reference glyph's raster (with the custom font file's name, when glyph
// engine 1 uses one) followed by the glyph-cache version.
//
// The framework makes it with its controllers and deletes it with them.
// Threads: the view's logic thread.
// The body reads the framework that holds it: zv_orvo_framework_db_controler.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

class CZvMapUserParameter;
class CZvOrvoFramework;

// The key of a device whose glyph engine cannot render the reference glyph.
inline constexpr char kFontVersionNull[] = "pbffernull";
// Buffer size of a font version key (with its NUL).
inline constexpr size_t kFontVersionSize = 64;
// The reference glyph (U+9AD8), its size in pixels and drawing mode.
inline constexpr uint16_t kFontReferenceChar = 39640;
inline constexpr float kFontReferenceSize = 32.0f;
inline constexpr uint8_t kFontReferenceDrawingMode = 0;
// The glyph engine whose text context renders the reference glyph.
inline constexpr int32_t kFontReferenceEngine = 1;
// Added to the glyph-cache version in the key.
inline constexpr int32_t kFontVersionOffset = 2;

class CZvDbControler {
 public:
  CZvDbControler(CZvOrvoFramework* framework, CZvMapUserParameter* userParam);
  ~CZvDbControler();
  CZvDbControler(const CZvDbControler&) = delete;
  CZvDbControler& operator=(const CZvDbControler&) = delete;

  void Create() { m_created = true; }
  bool IsCreated() const { return m_created; }
  // Computes the font version key and opens the view's glyph databases
  // with it (the custom one when glyph engine 3 has a context, the normal
  // one always); the POI layout cache is named with the key on first use.
  void ReopenGlyphDB();
  int32_t GetGlyphOpenCount() const { return m_glyphOpens; }

  // The key into `out` (`size` bytes, NUL-terminated; at least
  // kFontVersionSize is enough): with the random-version switch on, the
  // monotonic clock as hexadecimal; else the digest, or kFontVersionNull
  // when the reference glyph cannot be rendered.
  static void ComputeFontVersion(char* out, size_t size);

  // Process-wide: keys from the clock instead of the glyph (each reopen
  // then uses new databases), and the glyph-cache version (starts at 2).
  static void SetRandomVersion(bool on);
  static void SetGlyphCacheVersion(int32_t version);
  static int32_t GetGlyphCacheVersion();

 private:
  CZvOrvoFramework* m_framework;
  bool m_created = false;
  int32_t m_glyphOpens = 0;
};
