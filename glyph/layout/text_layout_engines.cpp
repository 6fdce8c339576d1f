// The two layout engines: the HarfBuzz engine shapes each direction run of
// the text with HarfBuzz on the host's own faces where the font loader
// can (FontLoader::shapeRun), else over an empty face whose font functions
// answer from the glyph engine; the plain engine puts the characters'
// advances one after another. Both produce the same records.
#include <hb.h>
#include <math.h>

#include <algorithm>
#include <mutex>

#include "glyph/engine/glyph_cache.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/shaped_glyphs.h"
#include "glyph/layout/text_layout_priv.h"
#include "glyph/text/char_classes.h"

namespace glyph {
namespace {

// HarfBuzz positions: pixels times 4096 (12 fractional bits).
constexpr float kHbUnitsPerPixel = 4096.0f;
// First unit of a surrogate pair and the offsets of the decoding.
constexpr uint32_t kSupplementaryBase = 0x10000;
constexpr uint16_t kHighSurrogate = 0xD800;
constexpr uint16_t kLowSurrogate = 0xDC00;
constexpr uint32_t kSurrogateBits = 10;
constexpr uint32_t kSurrogateMask = 0x3FF;
// Most units a glyph records as its text length.
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxTextOffset = 65535;

// The engine's metrics of a character in the run's font; null without
// glyph caches.
vitrel::SmartPtr<GlyphMetricsPriv> MetricsOf(Engine* engine, const Font& font, const GlyphCharacter& character) {
  GlyphCache* cache = engine != nullptr ? engine->getGlyphCache() : nullptr;
  if (cache == nullptr) return vitrel::SmartPtr<GlyphMetricsPriv>();
  return cache->getGlyphMetrics(font, character, engine, true);
}

// The character of one code point.
GlyphCharacter CharacterOfCodePoint(uint32_t cp) {
  if (cp < kSupplementaryBase) return GlyphCharacter(static_cast<uint16_t>(cp));
  const uint32_t v = cp - kSupplementaryBase;
  const uint16_t units[2] = {static_cast<uint16_t>(kHighSurrogate + (v >> kSurrogateBits)),
                             static_cast<uint16_t>(kLowSurrogate + (v & kSurrogateMask))};
  return GlyphCharacter(units, 2);
}

// UTF-8 bytes of UTF-16 units as a text (a pair 4 bytes, a lone surrogate
// 3).
size_t Utf8BytesOfUnits(const uint16_t* units, size_t count) {
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t u = units[i];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (u >= kHighSurrogate && u < kLowSurrogate && i + 1 < count && units[i + 1] >= kLowSurrogate &&
               units[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

void SetTextRange(TextLayoutGlyph& glyph, size_t offset, size_t length) {
  glyph.textOffset = static_cast<uint16_t>(std::min(offset, kMaxTextOffset));
  glyph.textLength = static_cast<uint8_t>(std::min(length, kMaxTextLength));
}

// ---------------------------------------------------------------------------
// HarfBuzz font functions: nominal glyph = code point, advances from the
// glyph engine, a constant pair kerning, empty extents.

// What the font functions of one run read: the run's font, parameters and
// engine, and the metrics of its characters (looked up before shaping, so
// that a glyph of a one-code-point character costs no second look-up).
// The shaped positions of a character: the advances of every glyph of its
// clusters summed, the offsets of its first glyph; `found` false for a
// character no glyph names (its cluster went into another one).
struct CharacterPosition {
  bool found = false;
  float xAdvance = 0.0f;
  float xOffset = 0.0f;
  float yOffset = 0.0f;
};

// One character of a HarfBuzz run: its advance (its metrics are in its
// glyph), its code point when it is one, its source offset and its shaped
// position.
struct RunCharacter {
  // The advance in HarfBuzz units.
  hb_position_t advance = 0;
  uint32_t codePoint = 0;
  size_t offset = 0;
  CharacterPosition shaped;
  // Shaped on the host's face into a cluster record (its places are in
  // the record); `ligated` when an earlier character's glyph stands for it.
  bool onFace = false;
  bool ligated = false;
};

struct HbFontData {
  Font* font;
  Engine* engine;
  const std::vector<RunCharacter>* characters;
  // The run's kerning in HarfBuzz units.
  hb_position_t kerning;
  // Where the last advance was found: glyphs are asked for mostly in order.
  size_t cursor;
};

// HarfBuzz units of a length in pixels, rounded half away from zero as
// lroundf does (in double precision, where x + 0.5 is exact).
hb_position_t HbUnits(float pixels) {
  const double x = static_cast<double>(pixels) * kHbUnitsPerPixel;
  return static_cast<hb_position_t>(static_cast<long>(x >= 0.0 ? floor(x + 0.5) : -floor(-x + 0.5)));
}

// The code point of a character of one code point (a unit or a surrogate
// pair); 0 for others.
uint32_t SingleCodePoint(const GlyphCharacter& c) {
  if (c.count() == 1) return c.firstUnit();
  if (c.count() == 2) {
    const uint16_t hi = c.units()[0];
    const uint16_t lo = c.units()[1];
    if (hi >= kHighSurrogate && hi < kLowSurrogate && lo >= kLowSurrogate && lo <= 0xDFFF) {
      return kSupplementaryBase + ((static_cast<uint32_t>(hi) - kHighSurrogate) << kSurrogateBits) +
             (lo - kLowSurrogate);
    }
  }
  return 0;
}

hb_bool_t HbNominalGlyph(hb_font_t*, void*, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
  if (unicode == 0) return false;
  *glyph = unicode;
  return true;
}

// The nominal glyphs of several code points at once, as HbNominalGlyph
// answers each: the count answered before the first without a glyph.
unsigned int HbNominalGlyphs(hb_font_t*, void*, unsigned int count, const hb_codepoint_t* firstUnicode,
                             unsigned int unicodeStride, hb_codepoint_t* firstGlyph, unsigned int glyphStride, void*) {
  const char* unicode = reinterpret_cast<const char*>(firstUnicode);
  char* glyph = reinterpret_cast<char*>(firstGlyph);
  for (unsigned int i = 0; i < count; ++i, unicode += unicodeStride, glyph += glyphStride) {
    const hb_codepoint_t u = *reinterpret_cast<const hb_codepoint_t*>(unicode);
    if (u == 0) return i;
    *reinterpret_cast<hb_codepoint_t*>(glyph) = u;
  }
  return count;
}

// The advance of a glyph (a code point) in HarfBuzz units: from the run's
// own characters, looked for from where the last glyph was found (glyphs
// are asked for mostly in order), else from the glyph engine.
hb_position_t AdvanceOf(HbFontData* data, hb_codepoint_t glyph) {
  const std::vector<RunCharacter>& characters = *data->characters;
  const size_t n = characters.size();
  // The run's own metrics, from where the last glyph was found.
  for (size_t step = 0, i = data->cursor; step < n; ++step, ++i) {
    if (i >= n) i -= n;
    const RunCharacter& c = characters[i];
    if (c.codePoint != glyph) continue;
    data->cursor = i + 1;
    return c.advance;
  }
  vitrel::SmartPtr<GlyphMetricsPriv> m = MetricsOf(data->engine, *data->font, CharacterOfCodePoint(glyph));
  if (m == nullptr) return 0;
  return HbUnits(m->metrics.ad);
}

hb_position_t HbAdvance(hb_font_t*, void* fontData, hb_codepoint_t glyph, void*) {
  return AdvanceOf(static_cast<HbFontData*>(fontData), glyph);
}

// The advances of several glyphs at once, as HbAdvance answers each.
void HbAdvances(hb_font_t*, void* fontData, unsigned int count, const hb_codepoint_t* firstGlyph,
                unsigned int glyphStride, hb_position_t* firstAdvance, unsigned int advanceStride, void*) {
  HbFontData* data = static_cast<HbFontData*>(fontData);
  const char* glyph = reinterpret_cast<const char*>(firstGlyph);
  char* advance = reinterpret_cast<char*>(firstAdvance);
  for (unsigned int i = 0; i < count; ++i, glyph += glyphStride, advance += advanceStride) {
    *reinterpret_cast<hb_position_t*>(advance) = AdvanceOf(data, *reinterpret_cast<const hb_codepoint_t*>(glyph));
  }
}

hb_position_t HbKerning(hb_font_t*, void* fontData, hb_codepoint_t, hb_codepoint_t, void*) {
  return static_cast<const HbFontData*>(fontData)->kerning;
}

hb_bool_t HbExtents(hb_font_t*, void*, hb_codepoint_t, hb_glyph_extents_t*, void*) { return true; }

// The process-wide font functions; `kerned` with the pair kerning. A run
// whose kerning is 0 HarfBuzz units uses the set without it: a kerning of
// 0 moves nothing, and HarfBuzz skips its kerning pass for a font that has
// no kerning function.
hb_font_funcs_t* HbFontFuncs(bool kerned) {
  static std::once_flag once;
  static hb_font_funcs_t* withKerning = nullptr;
  static hb_font_funcs_t* withoutKerning = nullptr;
  std::call_once(once, [] {
    for (hb_font_funcs_t** target : {&withKerning, &withoutKerning}) {
      hb_font_funcs_t* funcs = hb_font_funcs_create();
      hb_font_funcs_set_nominal_glyph_func(funcs, HbNominalGlyph, nullptr, nullptr);
      hb_font_funcs_set_nominal_glyphs_func(funcs, HbNominalGlyphs, nullptr, nullptr);
      hb_font_funcs_set_glyph_h_advance_func(funcs, HbAdvance, nullptr, nullptr);
      hb_font_funcs_set_glyph_h_advances_func(funcs, HbAdvances, nullptr, nullptr);
      if (target == &withKerning) hb_font_funcs_set_glyph_h_kerning_func(funcs, HbKerning, nullptr, nullptr);
      hb_font_funcs_set_glyph_extents_func(funcs, HbExtents, nullptr, nullptr);
      hb_font_funcs_make_immutable(funcs);
      *target = funcs;
    }
  });
  return kerned ? withKerning : withoutKerning;
}

// The empty face every run shapes on (no font file: the font functions
// answer). One immutable face for the process, so that HarfBuzz keeps its
// shape plans between runs.
hb_face_t* HbEmptyFace() {
  static std::once_flag once;
  static hb_face_t* face = nullptr;
  std::call_once(once, [] {
    face = hb_face_create(hb_blob_get_empty(), 0);
    hb_face_make_immutable(face);
  });
  return face;
}

// Two fonts on the empty face (with and without the pair kerning) and a
// buffer per thread, reused by its runs (each run sets its font's data and
// clears the buffer).
struct HbThreadObjects {
  HbThreadObjects()
      : kerned(hb_font_create(HbEmptyFace())), unkerned(hb_font_create(HbEmptyFace())), buffer(hb_buffer_create()) {
    hb_font_set_funcs(kerned, HbFontFuncs(true), nullptr, nullptr);
    hb_font_set_funcs(unkerned, HbFontFuncs(false), nullptr, nullptr);
  }
  ~HbThreadObjects() {
    hb_buffer_destroy(buffer);
    hb_font_destroy(unkerned);
    hb_font_destroy(kerned);
  }
  HbThreadObjects(const HbThreadObjects&) = delete;
  HbThreadObjects& operator=(const HbThreadObjects&) = delete;

  hb_font_t* kerned;
  hb_font_t* unkerned;
  hb_buffer_t* buffer;
};

// Shapes the run's text and fills the shaped positions of `characters`.
void ShapeRun(TextLayoutParamPriv& priv, std::vector<RunCharacter>* characters) {
  thread_local HbThreadObjects objects;
  const hb_position_t kerning = HbUnits(priv.param->kerning);
  hb_font_t* font = kerning != 0 ? objects.kerned : objects.unkerned;
  HbFontData data{priv.font, priv.engine, characters, kerning, 0};
  hb_font_set_funcs_data(font, &data, nullptr);
  hb_buffer_t* buffer = objects.buffer;
  hb_buffer_clear_contents(buffer);
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_add_utf16(buffer, priv.units.data(), static_cast<int>(priv.units.size()), 0, -1);
  hb_shape(font, buffer, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  // Glyphs are matched to characters by their cluster (the source offset
  // of the text they came from), not by their index: a glyph may stand for
  // several characters or a character for several glyphs.
  std::vector<RunCharacter>& out = *characters;
  size_t k = 0;
  for (unsigned int i = 0; i < count && positions != nullptr && !out.empty(); ++i) {
    const size_t cluster = infos[i].cluster;
    // Clusters ascend (left to right, monotone): walk on from the last one.
    if (cluster < out[k].offset) k = 0;
    while (k + 1 < out.size() && out[k + 1].offset <= cluster) ++k;
    if (cluster < out[k].offset) continue;
    CharacterPosition& p = out[k].shaped;
    if (!p.found) {
      p.found = true;
      p.xOffset = static_cast<float>(positions[i].x_offset) / kHbUnitsPerPixel;
      p.yOffset = static_cast<float>(positions[i].y_offset) / kHbUnitsPerPixel;
    }
    p.xAdvance += static_cast<float>(positions[i].x_advance) / kHbUnitsPerPixel;
  }
  hb_font_set_funcs_data(font, nullptr, nullptr);
  hb_buffer_clear_contents(buffer);
}

// Whether a character keeps its own glyph whatever the font shaped: line
// ends, white space, controls and colour emoji are drawn as themselves.
bool KeepsOwnGlyph(const GlyphCharacter& c) {
  if (c.isEmoji() || c.isNewline() || c.isShaped()) return true;
  return c.count() == 1 && (isWhiteSpace(c.firstUnit()) || c.firstUnit() < 0x20);
}

// Shapes the run's direction runs on the host's faces: characters whose
// glyphs the font substituted, moved or ligated become cluster records
// (their glyphs and metrics replaced), the others keep their own glyph.
// False when the loader cannot shape (nothing changed).
bool ShapeOnHostFaces(TextLayoutParamPriv& priv, size_t first, size_t n, std::vector<RunCharacter>* characters) {
  Engine* engine = priv.engine;
  GlyphCache* cache = engine != nullptr ? engine->getGlyphCache() : nullptr;
  if (cache == nullptr || priv.units.empty() || priv.characterUnits.size() != priv.characters.size() + 1) return false;
  if (priv.units.size() > UINT32_MAX) return false;
  const std::vector<BidiLevelRun> runs = LogicalBidiRuns(priv);
  if (runs.empty()) return false;
  // The run's glyphs and their characters' groups in buffers of the
  // thread, kept between runs (a run laid out from a font callback has
  // buffers of its own).
  struct Scratch {
    std::vector<ShapedRunGlyph> glyphs;
    std::vector<uint32_t> firstGlyph;
    std::vector<uint32_t> glyphCount;
  };
  thread_local Scratch threadScratch;
  thread_local bool scratchBusy = false;
  Scratch own;
  const bool useScratch = !scratchBusy;
  Scratch& scratch = useScratch ? threadScratch : own;
  struct Release {
    bool held;
    ~Release() {
      if (held) scratchBusy = false;
    }
  } release{useScratch};
  scratchBusy = true;
  std::vector<ShapedRunGlyph>& glyphs = scratch.glyphs;
  glyphs.clear();
  const char* language = priv.param != nullptr ? priv.param->language.c_str() : nullptr;
  const uint32_t count = static_cast<uint32_t>(priv.units.size());
  for (const BidiLevelRun& run : runs) {
    if (!engine->shapeRun(*priv.font, priv.units.data(), count, run.start, run.end, run.rightToLeft, language,
                          glyphs)) {
      return false;
    }
  }
  // Each character's glyphs (by their clusters): one group of adjacent
  // glyphs, in their visual order; a character whose glyphs do not stand
  // together keeps its own glyph.
  constexpr uint32_t kNoGlyph = UINT32_MAX;
  std::vector<uint32_t>& firstGlyph = scratch.firstGlyph;
  std::vector<uint32_t>& glyphCount = scratch.glyphCount;
  firstGlyph.assign(n, kNoGlyph);
  glyphCount.assign(n, 0);
  const std::vector<int32_t>& starts = priv.characterUnits;
  size_t previous = SIZE_MAX;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const int32_t cluster = static_cast<int32_t>(glyphs[i].cluster);
    size_t k = previous;
    // Clusters move by one character at a time in either direction.
    if (k == SIZE_MAX || cluster < starts[k] || cluster >= starts[k + 1]) {
      const auto at = std::upper_bound(starts.begin(), starts.end(), cluster);
      if (at == starts.begin()) continue;
      k = static_cast<size_t>(at - starts.begin()) - 1;
    }
    previous = k < priv.characters.size() ? k : SIZE_MAX;
    if (k >= n) continue;
    if (firstGlyph[k] == kNoGlyph) {
      firstGlyph[k] = static_cast<uint32_t>(i);
    } else if (firstGlyph[k] + glyphCount[k] != i) {
      glyphCount[k] = kNoGlyph;  // apart: the character keeps its own glyph
      continue;
    }
    if (glyphCount[k] != kNoGlyph) ++glyphCount[k];
  }
  std::vector<RunCharacter>& out = *characters;
  ShapedCluster cluster;
  for (size_t k = 0; k < n; ++k) {
    if (glyphCount[k] == kNoGlyph) continue;
    const size_t from = firstGlyph[k] == kNoGlyph ? 0 : firstGlyph[k];
    const size_t next = from + glyphCount[k];
    const GlyphCharacter& source = priv.characters[k];
    if (KeepsOwnGlyph(source)) continue;
    bool own = next - from == 1 && glyphs[from].nominal;
    for (size_t j = from; j < next && !own; ++j) own = glyphs[j].glyph == 0;
    if (own) continue;
    cluster.sourceCodePoint = out[k].codePoint;
    cluster.size = ShapedSizeUnits(priv.font->getSize());
    cluster.glyphs.clear();
    int32_t pen = 0;
    for (size_t j = from; j < next && cluster.glyphs.size() < kMaxShapedGlyphs; ++j) {
      const ShapedRunGlyph& g = glyphs[j];
      cluster.face = g.face;
      ShapedClusterGlyph placed;
      placed.id = g.glyph;
      placed.dx = static_cast<int16_t>(std::clamp<int32_t>(pen + g.xOffset, INT16_MIN, INT16_MAX));
      placed.dy = static_cast<int16_t>(std::clamp<int32_t>(g.yOffset, INT16_MIN, INT16_MAX));
      cluster.glyphs.push_back(placed);
      pen += g.xAdvance;
    }
    cluster.advance = static_cast<uint16_t>(std::clamp<int32_t>(pen, 0, UINT16_MAX));
    const GlyphCharacter record = MakeShapedCharacter(cluster);
    vitrel::SmartPtr<GlyphMetricsPriv> metrics = cache->getGlyphMetrics(*priv.font, record, engine, true);
    if (metrics == nullptr) continue;
    TextLayoutGlyph& g = priv.span->glyphs[first + k];
    const float ld = g.metrics.ld;
    g.character = record;
    g.metrics = metrics->metrics;
    g.metrics.ld = ld;
    RunCharacter& c = out[k];
    c.onFace = true;
    c.ligated = cluster.glyphs.empty();
    c.shaped.found = true;
    c.shaped.xAdvance = static_cast<float>(cluster.advance) / kShapedUnitsPerPixel;
  }
  return true;
}

}  // namespace

std::vector<size_t> CharacterSourceOffsets(const TextLayoutParamPriv& priv) {
  std::vector<size_t> offsets(priv.characters.size() + 1, 0);
  const bool spans = priv.characterUnits.size() == priv.characters.size() + 1;
  if (!spans) {
    // No unit spans: the characters' own units (no joiners without them).
    for (size_t i = 0; i < priv.characters.size(); ++i) {
      const GlyphCharacter& c = priv.characters[i];
      offsets[i + 1] =
          offsets[i] + (priv.encoding == kTextEncodingUtf16 ? c.count() : Utf8BytesOfUnits(c.units(), c.count()));
    }
    return offsets;
  }
  // The text's units tell the source (the characters' own units may carry
  // joiners). For UTF-8, the bytes before each unit: a surrogate pair's
  // four bytes go with its high unit, so that a character boundary between
  // the two halves (preset boundaries) still names bytes of the text.
  const size_t n = priv.units.size();
  const auto unitOffset = [&priv, n](size_t unit) -> size_t {
    if (!priv.unitSources.empty()) return priv.unitSources[std::min(unit, priv.unitSources.size() - 1)];
    return std::min(unit, n);
  };
  if (priv.encoding == kTextEncodingUtf16 || !priv.unitSources.empty()) {
    for (size_t i = 0; i <= priv.characters.size(); ++i) {
      offsets[i] = unitOffset(static_cast<size_t>(priv.characterUnits[i]));
    }
    return offsets;
  }
  size_t bytes = 0;
  size_t unit = 0;
  for (size_t i = 0; i <= priv.characters.size(); ++i) {
    const size_t target = std::min<size_t>(static_cast<size_t>(priv.characterUnits[i]), n);
    for (; unit < target; ++unit) {
      const uint16_t u = priv.units[unit];
      if (isHighSurrogateUnit(u) && unit + 1 < n && isLowSurrogateUnit(priv.units[unit + 1])) {
        bytes += 4;
      } else if (!isLowSurrogateUnit(u) || unit == 0 || !isHighSurrogateUnit(priv.units[unit - 1])) {
        bytes += Utf8BytesOfUnits(&priv.units[unit], 1);
      }
    }
    offsets[i] = bytes;
  }
  return offsets;
}

void TextLayoutHBEngine::shapeText(TextLayoutParamPriv& priv) {
  if (priv.text == nullptr || priv.length == 0) return;
  SplitCharacters(priv);
  if (priv.characters.empty()) return;
  TextLayoutSpan& span = *priv.span;
  const size_t n = std::min(priv.characters.size(), TextLayoutSpan::kMaxGlyphs);
  priv.glyphCharacters.clear();
  GlyphCache* cache = priv.engine != nullptr ? priv.engine->getGlyphCache() : nullptr;
  if (cache == nullptr) {
    // No character has metrics: no glyph and no pen movement.
    for (size_t j = 0; j < span.glyphs.size(); ++j) priv.glyphCharacters.push_back(static_cast<int32_t>(j));
    const FontMetrics fm = priv.font->getFontMetrics();
    span.w = 0.0f;
    span.h = fabsf(fm.at) + fabsf(fm.dt);
    return;
  }
  // The run's characters in a buffer of the thread, kept between runs (a
  // run in a font callback would have one of its own).
  thread_local std::vector<RunCharacter> scratch;
  thread_local bool scratchBusy = false;
  std::vector<RunCharacter> own;
  const bool useScratch = !scratchBusy;
  std::vector<RunCharacter>& run = useScratch ? scratch : own;
  scratchBusy = true;
  run.resize(n);
  // One glyph per character, with its character and metrics (the caches
  // answer every character: a failed load gives zero metrics).
  const size_t first = span.glyphs.size();
  span.glyphs.reserve(first + n);
  cache->visitGlyphMetrics(*priv.font, priv.characters.data(), n, priv.engine,
                           [&](size_t i, const GlyphMetrics& m) { span.glyphs.emplace_back(priv.characters[i], m); });
  // HarfBuzz shapes the decoded units: its clusters are unit offsets.
  for (size_t i = 0; i < n; ++i) {
    RunCharacter& c = run[i];
    const GlyphCharacter& character = priv.characters[i];
    c.advance = HbUnits(span.glyphs[first + i].metrics.ad);
    // The code point HarfBuzz sees (the text's, without the joiners of a
    // joining form).
    const size_t u0 = static_cast<size_t>(priv.characterUnits[i]);
    const size_t u1 = static_cast<size_t>(priv.characterUnits[i + 1]);
    c.codePoint = u1 - u0 == character.count() ? SingleCodePoint(character)
                                               : SingleCodePoint(GlyphCharacter(priv.units.data() + u0, u1 - u0));
    c.offset = u0;
    c.shaped = CharacterPosition();
  }
  const std::vector<size_t> sources = CharacterSourceOffsets(priv);
  for (size_t i = 0; i < n; ++i) run[i].onFace = run[i].ligated = false;
  if (!ShapeOnHostFaces(priv, first, n, &run)) ShapeRun(priv, &run);
  const FontMetrics fm = priv.font->getFontMetrics();
  const float kerning = priv.param->kerning;
  float pen = 0.0f;
  float o = 0.0f;
  float maxLd = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    TextLayoutGlyph& g = span.glyphs[first + i];
    const GlyphMetrics& m = g.metrics;
    const CharacterPosition& hb = run[i].shaped;
    if (i == 0 && m.l < 0.0f) {
      g.x = pen;
      o = -m.l;
    } else {
      g.x = pen + m.l + o;
    }
    // The baseline form of the top (t - at) below the ascent line.
    g.y = fabsf(fm.at) + (m.t - fm.at);
    g.x += std::max(hb.xOffset, kerning / 2.0f);
    g.y += hb.yOffset;
    if (run[i].ligated) {
      g.advance = 0.0f;
    } else if (run[i].onFace) {
      g.advance = hb.xAdvance + kerning;
    } else {
      g.advance = std::max(hb.xAdvance, m.ad + kerning);
    }
    SetTextRange(g, sources[i], sources[i + 1] - sources[i]);
    g.fontMetrics = fm;
    maxLd = std::max(maxLd, m.ld);
    pen += g.advance;
  }
  run.clear();
  if (useScratch) scratchBusy = false;
  span.w = pen;
  span.h = fabsf(fm.at) + fabsf(fm.dt) + maxLd;
}

void TextLayoutHBEngine::lineBreakText(TextLayoutParamPriv& priv) { LineBreakGlyphs(priv, true); }

void TextLayoutHBEngine::alignText(TextLayoutParamPriv& priv) { AlignSpan(priv); }

size_t TextLayoutHBEngine::measureFit(TextLayoutParamPriv& priv) {
  TextLayoutSpan& span = *priv.span;
  span.w = 0.0f;
  span.h = RunLineHeight(priv);
  if (priv.text == nullptr || priv.length == 0) return 0;
  const float limit = priv.param->maxWidth;
  float sum = 0.0f;
  size_t fit = 0;
  if (priv.encoding == kTextEncodingUtf16) {
    const uint16_t* units = static_cast<const uint16_t*>(priv.text);
    size_t i = 0;
    while (i < priv.length) {
      uint32_t cp = units[i];
      size_t step = 1;
      if (cp >= kHighSurrogate && cp < kLowSurrogate && i + 1 < priv.length && units[i + 1] >= kLowSurrogate &&
          units[i + 1] <= 0xDFFF) {
        cp = kSupplementaryBase + ((cp - kHighSurrogate) << kSurrogateBits) + (units[i + 1] - kLowSurrogate);
        step = 2;
      } else if (isSurrogateUnit(cp)) {
        cp = kReplacementCharacter;
      }
      vitrel::SmartPtr<GlyphMetricsPriv> m = MetricsOf(priv.engine, *priv.font, CharacterOfCodePoint(cp));
      const float ad = m != nullptr ? m->metrics.ad : 0.0f;
      if (sum + ad > limit) break;
      sum += ad;
      ++fit;
      i += step;
    }
  } else {
    const char* text = static_cast<const char*>(priv.text);
    const char* cursor = text;
    const char* end = text + priv.length;
    while (cursor < end) {
      const char* at = cursor;
      const uint32_t cp = decodeUtf8Replacing(&cursor, end);
      if (cp == kUtf8Invalid) break;
      vitrel::SmartPtr<GlyphMetricsPriv> m = MetricsOf(priv.engine, *priv.font, CharacterOfCodePoint(cp));
      const float ad = m != nullptr ? m->metrics.ad : 0.0f;
      if (sum + ad > limit) {
        cursor = at;
        break;
      }
      sum += ad;
    }
    fit = static_cast<size_t>(cursor - text);
  }
  span.w = sum;
  return fit;
}

// ---------------------------------------------------------------------------
// The plain engine.

namespace {

// For a font loader that shapes each character in its run: the letters
// that join a neighbour (their joining forms carry joiners the text does
// not) are handed their direction run, so that the loader shapes them with
// the letters around them in the run's direction.
void PutJoinedLettersInContext(TextLayoutParamPriv& priv, size_t n) {
  if (priv.engine == nullptr || !priv.hasRtl || priv.characterUnits.size() != priv.characters.size() + 1) return;
  if (!priv.engine->loaderShapesInContext()) return;
  const std::vector<BidiLevelRun> runs = LogicalBidiRuns(priv);
  size_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t u0 = static_cast<size_t>(priv.characterUnits[i]);
    const size_t u1 = static_cast<size_t>(priv.characterUnits[i + 1]);
    GlyphCharacter& c = priv.characters[i];
    if (u1 <= u0 || u1 > priv.units.size() || c.count() == u1 - u0) continue;
    while (r < runs.size() && runs[r].end <= u0) ++r;
    if (r >= runs.size() || runs[r].start > u0 || runs[r].end < u1) continue;
    c = MakeInContextCharacter(c, priv.units.data(), runs[r].start, runs[r].end, u0, u1 - u0, runs[r].rightToLeft);
  }
}

}  // namespace

void TextLayoutPlainEngine::shapeText(TextLayoutParamPriv& priv) {
  if (priv.text == nullptr || priv.length == 0) return;
  SplitCharacters(priv);
  if (priv.characters.empty()) return;
  TextLayoutSpan& span = *priv.span;
  const size_t n = std::min(priv.characters.size(), TextLayoutSpan::kMaxGlyphs);
  PutJoinedLettersInContext(priv, n);
  GlyphCache* cache = priv.engine != nullptr ? priv.engine->getGlyphCache() : nullptr;
  std::vector<vitrel::SmartPtr<GlyphMetricsPriv>> metrics;
  if (cache != nullptr) {
    std::vector<GlyphMetricsBatchItem> items(n);
    for (size_t i = 0; i < n; ++i) {
      items[i].font = *priv.font;
      items[i].character = priv.characters[i];
    }
    cache->getGlyphMetricsBatch(priv.engine, items, metrics);
    if (metrics.size() != n) {
      metrics.clear();
      for (size_t i = 0; i < n; ++i) metrics.push_back(MetricsOf(priv.engine, *priv.font, priv.characters[i]));
    }
  }
  const std::vector<size_t> offsets = CharacterSourceOffsets(priv);
  const FontMetrics fm = priv.font->getFontMetrics();
  span.glyphs.reserve(span.glyphs.size() + n);
  // One glyph per character: no map of glyphs to characters.
  priv.glyphCharacters.clear();
  float pen = 0.0f;
  float maxLd = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    TextLayoutGlyph g;
    if (i < metrics.size() && metrics[i] != nullptr) g.metrics = metrics[i]->metrics;
    const GlyphMetrics& m = g.metrics;
    const GlyphCharacter& c = priv.characters[i];
    const float k = priv.length >= 2 && !c.isNewline() ? priv.param->kerning : 0.0f;
    g.advance = m.ad + k;
    g.x = pen + m.l;
    g.y = m.h > fm.ht ? m.t - (m.h - fm.ht) / 2.0f : m.t;
    SetTextRange(g, offsets[i], offsets[i + 1] - offsets[i]);
    g.character = c;
    g.fontMetrics = fm;
    maxLd = std::max(maxLd, m.ld);
    pen += g.advance;
    span.glyphs.push_back(std::move(g));
  }
  span.w = pen;
  span.h = fm.ht + maxLd;
}

void TextLayoutPlainEngine::lineBreakText(TextLayoutParamPriv& priv) { LineBreakGlyphs(priv, false); }

void TextLayoutPlainEngine::alignText(TextLayoutParamPriv& priv) { AlignSpan(priv); }

size_t TextLayoutPlainEngine::measureFit(TextLayoutParamPriv& priv) {
  TextLayoutSpan& span = *priv.span;
  span.w = 0.0f;
  span.h = RunLineHeight(priv);
  if (priv.text == nullptr || priv.length == 0) return 0;
  SplitCharacters(priv);
  const std::vector<size_t> offsets = CharacterSourceOffsets(priv);
  const float limit = priv.param->maxWidth;
  float sum = 0.0f;
  size_t fit = 0;
  for (; fit < priv.characters.size(); ++fit) {
    vitrel::SmartPtr<GlyphMetricsPriv> m = MetricsOf(priv.engine, *priv.font, priv.characters[fit]);
    const float ad = m != nullptr ? m->metrics.ad : 0.0f;
    if (sum + ad > limit) break;
    sum += ad;
  }
  span.w = sum;
  return priv.encoding == kTextEncodingUtf16 ? fit : offsets[fit];
}

const TextLayoutEngineOps& TextLayoutHBEngine::ops() {
  static const TextLayoutEngineOps kOps = {shapeText, lineBreakText, alignText, measureFit};
  return kOps;
}

const TextLayoutEngineOps& TextLayoutPlainEngine::ops() {
  static const TextLayoutEngineOps kOps = {shapeText, lineBreakText, alignText, measureFit};
  return kOps;
}

}  // namespace glyph
