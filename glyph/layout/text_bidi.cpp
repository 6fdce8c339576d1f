// Visual order of laid-out lines by the Unicode bidirectional algorithm:
// ICU resolves the embedding levels of the span's characters (explicit
// embeddings, overrides and isolates, weak and neutral types, bracket
// pairs), the lines' levels are reset as rule L1 asks and every line is
// reordered by rule L2.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "glyph/engine/glyph_cache.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/shaped_glyphs.h"
#include "glyph/layout/text_layout_priv.h"

namespace glyph {
namespace {

// Below this code point no character is right to left or a right-to-left
// control.
constexpr UChar32 kFirstRtlCandidate = 0x0590;

// Whether a character can raise a level to an odd one: strong right-to-left
// letters, the controls that open right-to-left embeddings, overrides or
// isolates (a first-strong isolate may), and Arabic-Indic digits, which
// count as right to left for the neutrals around them.
bool MayOpenRtl(UChar32 c) {
  if (c < kFirstRtlCandidate) return false;
  switch (u_charDirection(c)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
      return true;
    default:
      return false;
  }
}

// A joiner a letter of a joining script carries in its joining form.
constexpr uint16_t kZeroWidthJoinerUnit = 0x200D;

// Units of a character before its first code point proper: the joiner
// of a joining form.
size_t LeadingJoiners(const GlyphCharacter& character) {
  size_t count = 0;
  const uint16_t* units = OwnUnits(character, &count);
  return count > 1 && units[0] == kZeroWidthJoinerUnit ? 1 : 0;
}

// The units the algorithm reads for a character: its own, or for a shaped
// cluster those of its source code point (in `scratch`).
const uint16_t* TextUnitsOf(const GlyphCharacter& character, uint16_t scratch[2], size_t* count) {
  if (!character.isShaped()) return OwnUnits(character, count);
  const UChar32 c = static_cast<UChar32>(ShapedSourceCodePoint(character));
  if (U_IS_BMP(c)) {
    scratch[0] = static_cast<uint16_t>(c);
    *count = 1;
  } else {
    scratch[0] = U16_LEAD(c);
    scratch[1] = U16_TRAIL(c);
    *count = 2;
  }
  return scratch;
}

// The first code point of a character (a lone surrogate as itself), past
// the joiner of a joining form.
UChar32 FirstCodePoint(const GlyphCharacter& character) {
  if (character.isShaped()) return static_cast<UChar32>(ShapedSourceCodePoint(character));
  const size_t skip = LeadingJoiners(character);
  size_t own = 0;
  const uint16_t* units = OwnUnits(character, &own) + skip;
  const size_t count = own - skip;
  if (count == 0) return 0;
  UChar32 c = units[0];
  if (U16_IS_LEAD(c) && count >= 2 && U16_IS_TRAIL(units[1])) c = U16_GET_SUPPLEMENTARY(c, units[1]);
  return c;
}

// Explicit embedding and override controls and boundary neutrals: rule X9
// takes them out of the text before levels are resolved.
bool RemovedByX9(UCharDirection d) {
  switch (d) {
    case U_BOUNDARY_NEUTRAL:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
      return true;
    default:
      return false;
  }
}

// White space, isolate controls and the characters rule X9 removes:
// reset to the paragraph level at a line's end and before separators.
bool ResetsBeforeSeparator(UCharDirection d) {
  switch (d) {
    case U_WHITE_SPACE_NEUTRAL:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
      return true;
    default:
      return RemovedByX9(d);
  }
}

// Owns an ICU paragraph object.
class BidiParagraph {
 public:
  BidiParagraph() : bidi_(ubidi_open()) {}
  ~BidiParagraph() {
    if (bidi_ != nullptr) ubidi_close(bidi_);
  }
  BidiParagraph(const BidiParagraph&) = delete;
  BidiParagraph& operator=(const BidiParagraph&) = delete;
  UBiDi* get() const { return bidi_; }

 private:
  UBiDi* bidi_;
};

// Longest locale ID a language tag is read into.
constexpr int32_t kMaxLocaleId = 96;

}  // namespace

bool LanguageIsRightToLeft(const std::string& language) {
  if (language.empty() || language.size() >= static_cast<size_t>(kMaxLocaleId)) return false;
  char locale[kMaxLocaleId] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  uloc_forLanguageTag(language.c_str(), locale, kMaxLocaleId, &parsed, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || parsed <= 0) return false;
  return uloc_isRightToLeft(locale) != 0;
}

// The paragraph level the parameters ask for.
static UBiDiLevel ParagraphLevelOf(const TextLayoutParam& param) {
  if (param.textDirection == kTextDirectionLtr) return 0;
  if (param.textDirection == kTextDirectionRtl) return 1;
  return LanguageIsRightToLeft(param.language) ? UBIDI_DEFAULT_RTL : UBIDI_DEFAULT_LTR;
}

std::vector<BidiLevelRun> LogicalBidiRuns(const TextLayoutParamPriv& priv) {
  std::vector<BidiLevelRun> runs;
  const std::vector<uint16_t>& units = priv.units;
  if (units.empty() || priv.param == nullptr || units.size() > static_cast<size_t>(INT32_MAX)) return runs;
  const UBiDiLevel paragraphLevel = ParagraphLevelOf(*priv.param);
  bool needed = paragraphLevel == 1 || paragraphLevel == UBIDI_DEFAULT_RTL;
  for (size_t i = 0; i < units.size() && !needed; ++i) {
    if (units[i] < kFirstRtlCandidate) continue;
    UChar32 cp = units[i];
    if (U16_IS_LEAD(cp) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1]))
      cp = U16_GET_SUPPLEMENTARY(cp, units[i + 1]);
    needed = MayOpenRtl(cp);
  }
  if (!needed) {
    runs.push_back({0, static_cast<uint32_t>(units.size()), false});
    return runs;
  }
  BidiParagraph paragraph;
  UErrorCode status = U_ZERO_ERROR;
  if (paragraph.get() != nullptr) {
    ubidi_setPara(paragraph.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                  paragraphLevel, nullptr, &status);
  }
  if (paragraph.get() == nullptr || U_FAILURE(status)) {
    runs.push_back({0, static_cast<uint32_t>(units.size()), false});
    return runs;
  }
  const int32_t length = static_cast<int32_t>(units.size());
  for (int32_t pos = 0; pos < length;) {
    int32_t limit = length;
    UBiDiLevel level = 0;
    ubidi_getLogicalRun(paragraph.get(), pos, &limit, &level);
    if (limit <= pos) limit = length;
    runs.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(limit), (level & 1) != 0});
    pos = limit;
  }
  return runs;
}

void ReorderBidiRuns(TextLayoutParamPriv& priv) {
  if (priv.span == nullptr || priv.param == nullptr) return;
  TextLayoutSpan& span = *priv.span;
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  if (glyphs.empty() || span.lines.empty()) return;
  const UBiDiLevel paragraphLevel = ParagraphLevelOf(*priv.param);
  bool needed = paragraphLevel == 1 || paragraphLevel == UBIDI_DEFAULT_RTL;
  uint16_t scratch[2] = {0, 0};
  for (size_t i = 0; i < glyphs.size() && !needed; ++i) {
    size_t count = 0;
    const uint16_t* units = TextUnitsOf(glyphs[i].character, scratch, &count);
    for (size_t k = 0; k < count && !needed; ++k) {
      if (units[k] < kFirstRtlCandidate) continue;
      UChar32 cp = units[k];
      if (U16_IS_LEAD(cp) && k + 1 < count && U16_IS_TRAIL(units[k + 1])) cp = U16_GET_SUPPLEMENTARY(cp, units[k + 1]);
      needed = MayOpenRtl(cp);
    }
  }
  if (!needed) return;

  // The span's text as its glyphs draw it, and where each glyph starts.
  std::vector<UChar> text;
  std::vector<int32_t> glyphUnits(glyphs.size(), 0);
  text.reserve(glyphs.size() + 1);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphCharacter& c = glyphs[i].character;
    glyphUnits[i] = static_cast<int32_t>(text.size() + LeadingJoiners(c));
    size_t count = 0;
    const uint16_t* units = TextUnitsOf(c, scratch, &count);
    if (count == 0) {
      text.push_back(0);
      continue;
    }
    text.insert(text.end(), units, units + count);
  }
  if (text.size() > static_cast<size_t>(INT32_MAX)) return;
  BidiParagraph paragraph;
  if (paragraph.get() == nullptr) return;
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setPara(paragraph.get(), text.data(), static_cast<int32_t>(text.size()), paragraphLevel, nullptr, &status);
  if (U_FAILURE(status)) return;
  const UBiDiLevel* levels = ubidi_getLevels(paragraph.get(), &status);
  if (U_FAILURE(status) || levels == nullptr) return;
  const bool oneParagraph = ubidi_countParagraphs(paragraph.get()) <= 1;
  const UBiDiLevel firstLevel = ubidi_getParaLevel(paragraph.get());

  GlyphCache* cache = priv.engine != nullptr && priv.font != nullptr ? priv.engine->getGlyphCache() : nullptr;
  std::vector<UBiDiLevel> lineLevels;
  std::vector<int32_t> visual;
  std::vector<float> offsets;
  for (const TextLayoutLine& line : span.lines) {
    const size_t ls = std::min<size_t>(line.start, glyphs.size());
    const size_t le = std::min<size_t>(ls + line.count, glyphs.size());
    if (le <= ls) continue;
    const size_t m = le - ls;
    lineLevels.assign(m, 0);
    // Rule L1: separators, and white space (with isolate controls and the
    // characters X9 removes) before a separator or at the line's end, take
    // the paragraph level.
    bool trailing = true;
    bool odd = false;
    for (size_t k = m; k-- > 0;) {
      const size_t gi = ls + k;
      const int32_t unit = glyphUnits[gi];
      UBiDiLevel paraLevel = firstLevel;
      if (!oneParagraph) {
        UErrorCode e = U_ZERO_ERROR;
        ubidi_getParagraph(paragraph.get(), unit, nullptr, nullptr, &paraLevel, &e);
        if (U_FAILURE(e)) paraLevel = firstLevel;
      }
      const UCharDirection d = u_charDirection(FirstCodePoint(glyphs[gi].character));
      UBiDiLevel level = levels[unit];
      if (d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) {
        level = paraLevel;
        trailing = true;
      } else if (ResetsBeforeSeparator(d)) {
        if (trailing) level = paraLevel;
      } else {
        trailing = false;
      }
      lineLevels[k] = level;
      odd = odd || (level & 1) != 0;
    }
    // Characters rule X9 removes take the level of the kept character
    // before them (after them at the line's start), so that they never
    // split a run that L2 reverses whole.
    for (size_t k = 0; k < m; ++k) {
      if (!RemovedByX9(u_charDirection(FirstCodePoint(glyphs[ls + k].character)))) continue;
      size_t from = k;
      while (from > 0 && RemovedByX9(u_charDirection(FirstCodePoint(glyphs[ls + from - 1].character)))) --from;
      if (from > 0) {
        lineLevels[k] = lineLevels[from - 1];
        continue;
      }
      size_t to = k + 1;
      while (to < m && RemovedByX9(u_charDirection(FirstCodePoint(glyphs[ls + to].character)))) ++to;
      if (to < m) lineLevels[k] = lineLevels[to];
    }
    if (!odd) continue;
    // Rule L2 over the line's glyphs; each glyph keeps its offset from its
    // pen position, the line keeps its left edge.
    visual.assign(m, 0);
    ubidi_reorderVisual(lineLevels.data(), static_cast<int32_t>(m), visual.data());
    offsets.assign(m, 0.0f);
    const float origin = glyphs[ls].x - glyphs[ls].metrics.l;
    float pen = origin;
    for (size_t k = 0; k < m; ++k) {
      offsets[k] = glyphs[ls + k].x - pen;
      pen += glyphs[ls + k].advance;
    }
    pen = origin;
    for (size_t v = 0; v < m; ++v) {
      const size_t k = static_cast<size_t>(visual[v]);
      if (k >= m) continue;
      TextLayoutGlyph& g = glyphs[ls + k];
      g.x = pen + offsets[k];
      pen += g.advance;
      // Rule L4: a mirrored character at an odd level shows its mirror.
      if ((lineLevels[k] & 1) == 0 || g.character.count() != 1) continue;
      const UChar32 c = g.character.firstUnit();
      if (!u_isMirrored(c)) continue;
      const UChar32 mirror = u_charMirror(c);
      if (mirror == c || mirror > 0xFFFF) continue;
      g.character = GlyphCharacter(static_cast<uint16_t>(mirror));
      // The mirror's own box (bearing, size, top) at the glyph's place; the
      // advance stays, so the line does not move.
      vitrel::SmartPtr<GlyphMetricsPriv> metrics;
      if (cache != nullptr && (g.fontCode == 0 || g.fontCode == priv.font->getUid())) {
        metrics = cache->getGlyphMetrics(*priv.font, g.character, priv.engine, true);
      }
      if (metrics != nullptr) {
        const GlyphMetrics& m = metrics->metrics;
        g.x += m.l - g.metrics.l;
        g.y += m.t - g.metrics.t;
        const float ld = g.metrics.ld;
        g.metrics = m;
        g.metrics.ld = ld;
      }
      g.metrics.character = g.character;
    }
  }
}

}  // namespace glyph
