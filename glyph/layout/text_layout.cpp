// Text layout: the steps both layout engines share (character splitting,
// break positions, line breaking with truncation) and the layout runs of
// one text and of a multi-segment text.
#include "glyph/layout/text_layout.h"

#include <math.h>
#include <string.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout_cache.h"
#include "glyph/layout/text_layout_priv.h"
#include "glyph/layout/text_truncator.h"
#include "glyph/text/break_iterators.h"
#include "glyph/text/char_classes.h"
#include "glyph/text/glyph_log.h"
#include "qtk/host_hooks.h"
#include "qtk/strings.h"

namespace glyph {
namespace {

// Right edges at or below this close no line (a line never starts empty).
constexpr float kEmptyLineWidth = 1e-8f;
// The ellipsis of truncated texts.
constexpr char kEllipsis[] = "...";
constexpr size_t kEllipsisBytes = 3;
// Code points from this one on take a surrogate pair of 10 bits each.
constexpr uint32_t kSupplementaryFirst = 0x10000;
constexpr uint32_t kPairHalfBits = 10;
constexpr uint32_t kPairHalfMask = 0x3FF;

// The working vectors of a thread's layout runs, lent to one run at a
// time so that a warm thread lays text out without allocating them; a run
// inside a run (the ellipsis of a truncated text) makes its own.
struct RunVectors {
  std::vector<uint16_t> units;
  std::vector<GlyphCharacter> characters;
  std::vector<int32_t> characterUnits;
  bool lent = false;
};
// Vectors that grew beyond this many entries are given back to the heap
// after their run, not kept.
constexpr size_t kKeptRunEntries = 4096;

class LentRunVectors {
 public:
  explicit LentRunVectors(TextLayoutParamPriv* priv) : priv_(priv) {
    thread_local RunVectors vectors;
    if (vectors.lent) return;
    vectors_ = &vectors;
    vectors.lent = true;
    swap();
  }
  ~LentRunVectors() {
    if (vectors_ == nullptr) return;
    swap();
    Keep(&vectors_->units);
    Keep(&vectors_->characters);
    Keep(&vectors_->characterUnits);
    vectors_->lent = false;
  }
  LentRunVectors(const LentRunVectors&) = delete;
  LentRunVectors& operator=(const LentRunVectors&) = delete;

 private:
  void swap() {
    priv_->units.swap(vectors_->units);
    priv_->characters.swap(vectors_->characters);
    priv_->characterUnits.swap(vectors_->characterUnits);
  }
  template <class T>
  static void Keep(std::vector<T>* v) {
    if (v->capacity() > kKeptRunEntries) {
      std::vector<T>().swap(*v);
    } else {
      v->clear();
    }
  }

  TextLayoutParamPriv* priv_;
  RunVectors* vectors_ = nullptr;
};

bool Listed(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The UTF-16 form of the run's text. Malformed input is kept as text: a
// malformed UTF-8 sequence (cut short, over-long, a surrogate's or an
// above-U+10FFFF form, a stray byte) and a lone UTF-16 surrogate become
// U+FFFD and the text after them is decoded on. UTF-8 decoding ends at a
// zero byte. When some UTF-8 sequence was malformed, the source byte of
// every unit is kept (unitSources), since the units no longer tell it.
void ConvertUnits(TextLayoutParamPriv& priv) {
  priv.units.clear();
  priv.unitSources.clear();
  if (priv.text == nullptr || priv.length == 0) return;
  if (priv.encoding == kTextEncodingUtf16) {
    const uint16_t* units = static_cast<const uint16_t*>(priv.text);
    priv.units.assign(units, units + priv.length);
    for (size_t i = 0; i < priv.length; ++i) {
      const uint16_t u = priv.units[i];
      if (!isSurrogateUnit(u)) continue;
      if (isHighSurrogateUnit(u) && i + 1 < priv.length && isLowSurrogateUnit(priv.units[i + 1])) {
        ++i;
        continue;
      }
      priv.units[i] = static_cast<uint16_t>(kReplacementCharacter);
    }
    return;
  }
  const unsigned char* bytes = static_cast<const unsigned char*>(priv.text);
  size_t ascii = 0;
  while (ascii < priv.length && bytes[ascii] != 0 && bytes[ascii] < 0x80) ++ascii;
  priv.units.reserve(priv.length);  // never more units than bytes
  priv.units.assign(bytes, bytes + ascii);
  if (ascii == priv.length || bytes[ascii] == 0) return;
  const char* text = static_cast<const char*>(priv.text);
  const char* cursor = text + ascii;
  const char* end = text + priv.length;
  // Source byte of each unit, recorded from the first malformed sequence on
  // (the units before it are filled in then).
  bool malformed = false;
  auto note = [&priv, &malformed, text](const char* at, size_t units) {
    if (!malformed) return;
    for (size_t k = 0; k < units; ++k) priv.unitSources.push_back(static_cast<uint32_t>(at - text));
  };
  while (cursor < end) {
    const char* at = cursor;
    const uint32_t codePoint = decodeUtf8Replacing(&cursor, end);
    if (codePoint == 0 || codePoint == kUtf8Invalid) {
      cursor = at;
      break;
    }
    if (codePoint == kReplacementCharacter && !malformed &&
        !(cursor - at == 3 && static_cast<uint8_t>(at[0]) == 0xEF && static_cast<uint8_t>(at[1]) == 0xBF &&
          static_cast<uint8_t>(at[2]) == 0xBD)) {
      // The first malformed sequence: the sources of the units so far.
      malformed = true;
      const char* walk = text;
      while (walk < at) {
        const char* from = walk;
        const uint32_t cp = decodeUtf8Replacing(&walk, at);
        priv.unitSources.push_back(static_cast<uint32_t>(from - text));
        if (cp >= kSupplementaryFirst) priv.unitSources.push_back(static_cast<uint32_t>(from - text));
      }
    }
    if (codePoint < kSupplementaryFirst) {
      note(at, 1);
      priv.units.push_back(static_cast<uint16_t>(codePoint));
    } else {
      note(at, 2);
      const uint32_t v = codePoint - kSupplementaryFirst;
      priv.units.push_back(static_cast<uint16_t>(kHighSurrogateFirst + (v >> kPairHalfBits)));
      priv.units.push_back(static_cast<uint16_t>(kLowSurrogateFirst + (v & kPairHalfMask)));
    }
  }
  if (malformed) priv.unitSources.push_back(static_cast<uint32_t>(cursor - text));
}

// Chooses the character iterator of a run whose text is not all simple
// units: the preset boundaries, the factory's (kept in `owned`) or, without
// a factory, the built-in one (`simple`).
BreakIterator* CharacterIterator(const TextLayoutParamPriv& priv, DefaultBreakIterator* simple,
                                 PresetBreakIterator* preset, std::unique_ptr<BreakIterator>* owned) {
  if (!priv.param->charBoundaries.empty()) return preset;
  BreakIteractorFactory* factory = priv.engine != nullptr ? priv.engine->getBreakIteratorFactory() : nullptr;
  if (factory == nullptr) return simple;
  *owned = factory->createCharacterIterator();
  return owned->get();
}

// The plain engine's line height of one line (lineMaxLd included): the
// line's h, raised for glyphs that reach below the line.
float PlainLineHeight(const TextLayoutSpan& span, size_t start, size_t end, float lineH, float lineHeight,
                      float lineMaxLd) {
  double result = lineH;
  for (size_t i = start; i < end && i < span.glyphs.size(); ++i) {
    const GlyphMetrics& m = span.glyphs[i].metrics;
    if (m.h - m.t > lineHeight) {
      const double e = (static_cast<double>(m.h) - lineHeight) / 2.0 + lineHeight - m.t + lineMaxLd;
      result = std::max(result, e);
    }
  }
  return static_cast<float>(result);
}

// The HarfBuzz engine centres each line's glyphs between the font's ascent
// and descent (tops in the baseline form, t - at).
void CentreLines(TextLayoutSpan& span, const FontMetrics& font) {
  for (const TextLayoutLine& line : span.lines) {
    float top = -1000.0f;
    float bottom = -1000.0f;
    const size_t end = std::min<size_t>(static_cast<size_t>(line.start) + line.count, span.glyphs.size());
    for (size_t i = line.start; i < end; ++i) {
      const TextLayoutGlyph& g = span.glyphs[i];
      const float t = fabsf(g.metrics.t - g.fontMetrics.at);
      top = std::max(top, t);
      bottom = std::max(bottom, g.metrics.h - t);
    }
    const float blankTop = fabsf(font.at) - top;
    const float blankBottom = fabsf(font.dt) - bottom;
    const float offsetY = (blankTop - blankBottom) / 2.0f;
    if (qtk::HostHooks::GetLogger() != nullptr) {
      GLYPH_LOGI(kGlyphLogTagLayout, "height=%.2f font(%.2f,%.2f) line(%.2f,%.2f) blank(%.2f,%.2f) offsetY=%.2f\n",
                 font.ht, font.at, font.dt, top, bottom, blankTop, blankBottom, offsetY);
    }
    if (fabsf(offsetY) <= 0.01f) continue;
    for (size_t i = line.start; i < end; ++i) span.glyphs[i].y -= offsetY;
  }
}

// Keeps every line inside the glyph vector (truncation may have removed
// glyphs that earlier lines counted).
void ClampLines(TextLayoutSpan& span) {
  const size_t n = span.glyphs.size();
  for (TextLayoutLine& line : span.lines) {
    if (line.start > n) line.start = static_cast<uint16_t>(n);
    if (static_cast<size_t>(line.start) + line.count > n) line.count = static_cast<uint16_t>(n - line.start);
  }
}

// The log line of a layout run.
void LogLayout(const char* kind, const char* text, size_t length, const Font& font, const TextLayoutParam& p,
               const Engine* engine, const TextLayoutSpan& span) {
  if (qtk::HostHooks::GetLogger() == nullptr) return;
  GLYPH_LOGI(kGlyphLogTagLayout,
             "%s %s textSize(%zu),font:[name(%s),style(%u),size(%f),stroke(%f),uid(%u)],param[kerning(%f),"
             "lineSpacing(%f),lineHeight(%f),paragraphSpacing(%f),lineClamp(%d),maxWidth(%f),textAlign(%d),"
             "textAlignV(%d),textBreak(%d),textTruncating(%d),adjustMaxWidth(%d),maxWidthPadding(%f),"
             "keepLeftLayoutForSingleLine(%d),keepLeftLayoutForHeadLine(%d),key(%d),hb(%d)],span[%.2f,%.2f]",
             kind, text, length, font.getName().c_str(), font.getFaceWord().word, font.getSize(), font.getStroke(),
             font.getUid(), p.kerning, p.lineSpacing, p.lineHeight, p.paragraphSpacing, p.lineClamp, p.maxWidth,
             p.textAlign, p.textAlignV, p.textBreak, p.textTruncating, p.adjustMaxWidth ? 1 : 0, p.maxWidthPadding,
             p.keepLeftLayoutForSingleLine ? 1 : 0, p.keepLeftLayoutForHeadLine ? 1 : 0,
             engine != nullptr ? engine->getId() : 0, engine != nullptr && engine->getParam().harfBuzz ? 1 : 0, span.w,
             span.h);
}

// The text of a run as UTF-8, for the dump and the log line.
std::string RunText(const void* text, size_t length, int32_t encoding) {
  if (text == nullptr) return std::string();
  if (encoding == kTextEncodingUtf8) return std::string(static_cast<const char*>(text), length);
  std::unique_ptr<char[]> utf8 = utf16ToUtf8String(static_cast<const uint16_t*>(text), length);
  return utf8 != nullptr ? std::string(utf8.get()) : std::string();
}

// A run's records before its first step: the text, its font, parameters,
// output span and engine; the rest keep their defaults.
void StartRun(TextLayoutParamPriv& priv, const void* text, size_t length, int32_t encoding, Font* font,
              const TextLayoutParam* param, TextLayoutSpan* span, Engine* engine) {
  priv.text = text;
  priv.length = length;
  priv.encoding = encoding;
  priv.font = font;
  priv.param = param;
  priv.span = span;
  priv.engine = engine;
}

// The end of a run: the font's uid for glyphs without one, the dump (with
// the engine's dumpGlyphs setting) and the log line (with a logger).
void FinishRun(const TextLayoutParamPriv& priv, const char* kind, const void* text, size_t length, int32_t encoding) {
  TextLayoutSpan& span = *priv.span;
  priv.font->applyFontCode(span.glyphs);
  const bool dump = priv.engine != nullptr && priv.engine->getParam().dumpGlyphs;
  const bool log = qtk::HostHooks::GetLogger() != nullptr;
  if (!dump && !log) return;
  const std::string utf8 = RunText(text, length, encoding);
  if (dump) span.dump(utf8.c_str());
  LogLayout(kind, utf8.c_str(), length, *priv.font, *priv.param, priv.engine, span);
}

// One text through every step of `ops`.
void LayoutOne(TextLayoutParamPriv& priv, const TextLayoutEngineOps& ops) {
  ops.shapeText(priv);
  ops.lineBreakText(priv);
  ops.alignText(priv);
  SetLinePositions(*priv.span);
  ReorderBidiRuns(priv);
}

// One text through every step, or a copy of the thread's kept layout of
// the same text, font, parameters and engine state (an empty span only:
// a span laid out onto is not kept).
void LayoutOneKept(TextLayoutParamPriv& priv, size_t unitSize) {
  TextLayoutSpan& span = *priv.span;
  const bool fresh = span.glyphs.empty() && span.lines.empty();
  TextLayoutCache* cache = fresh ? TextLayoutCache::Acquire() : nullptr;
  if (cache != nullptr) {
    cache->makeKey(*priv.engine, priv.text, priv.length, unitSize, priv.encoding, *priv.font, *priv.param);
    if (const TextLayoutSpan* kept = cache->find()) {
      span = *kept;
      cache->release();
      return;
    }
  }
  {
    LentRunVectors vectors(&priv);
    LayoutOne(priv, TextLayoutEngineOpsFor(priv.engine));
  }
  if (cache != nullptr) {
    // Kept as handed out: shares of a kept layout are not finished again.
    priv.font->applyFontCode(span.glyphs);
    cache->store(span);
    cache->release();
  }
}

// A whole text laid out into a span of its own, or a share of the thread's
// kept layout of it.
std::shared_ptr<const TextLayoutSpan> LayoutWholeShared(const Context& context, const void* text, size_t length,
                                                        size_t unitSize, int32_t encoding, const char* kind,
                                                        const Font& font, const TextLayoutParam& param) {
  Font runFont = font;
  TextLayoutCache* cache = TextLayoutCache::Acquire();
  if (cache != nullptr) {
    cache->makeKey(*context.engine, text, length, unitSize, encoding, runFont, param);
    std::shared_ptr<const TextLayoutSpan> kept = cache->findShared();
    if (kept != nullptr) {
      cache->release();
      const bool dump = context.engine->getParam().dumpGlyphs;
      if (dump || qtk::HostHooks::GetLogger() != nullptr) {
        const std::string utf8 = RunText(text, length, encoding);
        if (dump) kept->dump(utf8.c_str());
        LogLayout(kind, utf8.c_str(), length, runFont, param, context.engine, *kept);
      }
      return kept;
    }
  }
  auto made = std::make_shared<TextLayoutSpan>();
  TextLayoutParamPriv priv;
  StartRun(priv, text, length, encoding, &runFont, &param, made.get(), context.engine);
  {
    LentRunVectors vectors(&priv);
    LayoutOne(priv, TextLayoutEngineOpsFor(priv.engine));
  }
  if (cache != nullptr) {
    runFont.applyFontCode(made->glyphs);
    cache->store(std::shared_ptr<const TextLayoutSpan>(made));
    cache->release();
  }
  FinishRun(priv, kind, text, length, encoding);
  return made;
}

// Byte offset of every code point of `length` bytes of UTF-8 and one past
// the last, and the UTF-16 offset of each (a malformed sequence is one
// code point, U+FFFD, as the layout decodes it).
std::vector<size_t> CodePointBytes(const char* text, size_t length, std::vector<int32_t>* units) {
  std::vector<size_t> offsets;
  units->assign(1, 0);
  const char* cursor = text;
  const char* end = text + length;
  while (cursor < end) {
    const char* at = cursor;
    const uint32_t codePoint = decodeUtf8Replacing(&cursor, end);
    if (codePoint == kUtf8Invalid) break;
    offsets.push_back(static_cast<size_t>(at - text));
    units->push_back(units->back() + (codePoint >= kSupplementaryFirst ? 2 : 1));
  }
  offsets.push_back(static_cast<size_t>(cursor - text));
  return offsets;
}

// A whole text in one encoding as one run, the thread's kept layout when
// there is one; `kind` names the encoding in the log line.
void LayoutWhole(const Context& context, const void* text, size_t length, size_t unitSize, int32_t encoding,
                 const char* kind, const Font& font, const TextLayoutParam& param, TextLayoutSpan& span) {
  Font runFont = font;
  TextLayoutParamPriv priv;
  StartRun(priv, text, length, encoding, &runFont, &param, &span, context.engine);
  LayoutOneKept(priv, unitSize);
  FinishRun(priv, kind, text, length, encoding);
}

// A multi-segment layout: each segment laid out on its own and appended
// below the ones before, then aligned as a whole.
void LayoutSegments(const Context& context, const char* text, size_t length, const Font& font,
                    const TextLayoutParam& param, TextLayoutSpan& span) {
  const TextLayoutEngineOps& ops = TextLayoutEngineOpsFor(context.engine);
  // Segments are cut at code points; a last end equal to the text's count
  // keeps the last code point.
  // UTF-16 offset of every code point, for the character boundaries.
  std::vector<int32_t> units;
  const std::vector<size_t> bytes = CodePointBytes(text, length, &units);
  const int32_t count = static_cast<int32_t>(bytes.size()) - 1;
  Font runFont = font;
  int32_t start = 0;
  for (size_t k = 0; k < param.segmentEnds.size(); ++k) {
    const int32_t end = std::max(start, std::min(param.segmentEnds[k], count));
    TextLayoutParam segment = param;
    segment.lineClamp = param.segmentLineClamps[k];
    segment.segmentEnds.clear();
    segment.segmentLineClamps.clear();
    segment.charBoundaries.clear();
    for (int32_t p : param.charBoundaries) {
      if (p >= units[start] && p <= units[end]) segment.charBoundaries.push_back(p - units[start]);
    }
    segment.breakPositions.clear();
    for (int32_t p : param.breakPositions) {
      if (p >= start && p <= end) segment.breakPositions.push_back(p - start);
    }
    TextLayoutSpan part;
    TextLayoutParamPriv priv;
    StartRun(priv, text + bytes[start], bytes[end] - bytes[start], kTextEncodingUtf8, &runFont, &segment, &part,
             context.engine);
    ops.shapeText(priv);
    ops.lineBreakText(priv);
    SetLinePositions(part);
    ReorderBidiRuns(priv);
    span.append(part, param.lineSpacing);
    start = end;
  }
  TextLayoutParamPriv whole;
  whole.font = &runFont;
  whole.param = &param;
  whole.span = &span;
  whole.engine = context.engine;
  ops.alignText(whole);
  FinishRun(whole, "utf8", text, length, kTextEncodingUtf8);
}

}  // namespace

void SplitCharacters(TextLayoutParamPriv& priv) {
  if (priv.charactersSplit) return;
  priv.charactersSplit = true;
  priv.characters.clear();
  priv.characterUnits.clear();
  ConvertUnits(priv);
  const size_t n = priv.units.size();
  if (n == 0) return;
  // Appends a character and notes whether it is right to left or a
  // newline.
  auto append = [&priv](const uint16_t* units, size_t count) {
    if (count == 1) {
      priv.characters.emplace_back(units[0]);
    } else {
      priv.characters.emplace_back(units, count);
    }
    const GlyphCharacter& c = priv.characters.back();
    if (c.isRtl()) priv.hasRtl = true;
    if (c.isNewline()) priv.hasNewline = true;
  };
  if (n == 1) {
    append(priv.units.data(), 1);
    priv.characterUnits = {0, 1};
  } else if (priv.param->charBoundaries.empty() && findFirstComplexUnit(priv.units.data(), n) == n) {
    // Simple units: the characters of the built-in iterator, found without
    // building its list.
    const uint16_t* units = priv.units.data();
    priv.characters.reserve(n);
    priv.characterUnits.reserve(n + 1);
    for (size_t start = 0; start < n;) {
      size_t end = start + 1;
      while (end < n && !DefaultBreakIterator::startsCharacter(units, n, end)) ++end;
      append(units + start, end - start);
      priv.characterUnits.push_back(static_cast<int32_t>(start));
      start = end;
    }
    priv.characterUnits.push_back(static_cast<int32_t>(n));
  } else {
    DefaultBreakIterator simple;
    PresetBreakIterator preset(&priv.param->charBoundaries);
    std::unique_ptr<BreakIterator> owned;
    BreakIterator* it = CharacterIterator(priv, &simple, &preset, &owned);
    if (it == nullptr) return;
    priv.characters.reserve(n);
    priv.characterUnits.reserve(n + 1);
    it->setText(priv.units.data(), n);
    int32_t previous = it->first();
    if (previous < 0) return;
    while (static_cast<size_t>(previous) < n) {
      int32_t boundary = it->next();
      // The end, a boundary that goes backwards or stays put (which would
      // never end the walk) stops it; one past the text closes the last
      // character at the text's end.
      if (boundary <= previous) break;
      boundary = std::min(boundary, static_cast<int32_t>(n));
      append(priv.units.data() + previous, static_cast<size_t>(boundary - previous));
      priv.characterUnits.push_back(previous);
      previous = boundary;
    }
    if (!priv.characters.empty()) priv.characterUnits.push_back(previous);
  }
  ApplyJoiningForms(priv);
}

namespace {

// Joining types of the letters that join (Arabic, Syriac, N'Ko, Mongolian
// and others); below this code point no character joins.
constexpr uint32_t kFirstJoiningCandidate = 0x0600;
constexpr uint16_t kJoiningFormJoiner = 0x200D;

UJoiningType JoiningTypeOf(const GlyphCharacter& c) {
  const uint16_t* units = c.units();
  UChar32 cp = units[0];
  if (U16_IS_LEAD(cp) && c.count() >= 2 && U16_IS_TRAIL(units[1])) cp = U16_GET_SUPPLEMENTARY(cp, units[1]);
  return static_cast<UJoiningType>(u_getIntPropertyValue(cp, UCHAR_JOINING_TYPE));
}

bool JoinsAfter(UJoiningType t) { return t == U_JT_DUAL_JOINING || t == U_JT_LEFT_JOINING || t == U_JT_JOIN_CAUSING; }
bool JoinsBefore(UJoiningType t) { return t == U_JT_DUAL_JOINING || t == U_JT_RIGHT_JOINING || t == U_JT_JOIN_CAUSING; }

}  // namespace

void ApplyJoiningForms(TextLayoutParamPriv& priv) {
  bool candidate = false;
  for (uint16_t u : priv.units) {
    if (u >= kFirstJoiningCandidate) {
      candidate = true;
      break;
    }
  }
  if (!candidate) return;
  const size_t n = priv.characters.size();
  std::vector<UJoiningType> types(n, U_JT_NON_JOINING);
  bool joining = false;
  for (size_t i = 0; i < n; ++i) {
    types[i] = priv.characters[i].count() > 0 ? JoiningTypeOf(priv.characters[i]) : U_JT_NON_JOINING;
    joining = joining || types[i] == U_JT_DUAL_JOINING || types[i] == U_JT_RIGHT_JOINING;
  }
  if (!joining) return;
  std::vector<uint16_t> units;
  // The joining neighbours of every letter, transparent characters skipped.
  UJoiningType before = U_JT_NON_JOINING;
  for (size_t i = 0; i < n; ++i) {
    const UJoiningType t = types[i];
    if (t == U_JT_TRANSPARENT) continue;
    UJoiningType after = U_JT_NON_JOINING;
    for (size_t j = i + 1; j < n; ++j) {
      if (types[j] == U_JT_TRANSPARENT) continue;
      after = types[j];
      break;
    }
    const bool letter = t == U_JT_DUAL_JOINING || t == U_JT_RIGHT_JOINING || t == U_JT_LEFT_JOINING;
    const bool joinBefore = letter && JoinsBefore(t) && JoinsAfter(before);
    const bool joinAfter = letter && JoinsAfter(t) && JoinsBefore(after);
    before = t;
    if (!joinBefore && !joinAfter) continue;
    GlyphCharacter& c = priv.characters[i];
    units.clear();
    if (joinBefore) units.push_back(kJoiningFormJoiner);
    units.insert(units.end(), c.units(), c.units() + c.count());
    if (joinAfter) units.push_back(kJoiningFormJoiner);
    c.assign(units.data(), units.size());
  }
}

void ComputeBreaks(TextLayoutParamPriv& priv) {
  if (priv.breaksComputed) return;
  priv.breaksComputed = true;
  SplitCharacters(priv);
  priv.breaks.clear();
  const int32_t n = static_cast<int32_t>(priv.characters.size());
  if (!priv.param->breakPositions.empty()) {
    // Preset positions, kept ascending inside the text, from 0.
    priv.breaks.push_back(0);
    for (int32_t p : priv.param->breakPositions) {
      if (p > priv.breaks.back() && p <= n) priv.breaks.push_back(p);
    }
    return;
  }
  if (n == 1) {
    priv.breaks = {0, 1};
    return;
  }
  BreakIteractorFactory* factory = priv.engine != nullptr ? priv.engine->getBreakIteratorFactory() : nullptr;
  std::unique_ptr<BreakIterator> it = factory != nullptr ? factory->createLineBreakIterator() : nullptr;
  if (it == nullptr) return;
  it->setText(priv.units.data(), priv.units.size());
  priv.breaks.push_back(0);
  it->first();
  int32_t character = 0;
  for (int32_t b = it->next(); b >= 0; b = it->next()) {
    // Consume whole characters up to the boundary; a boundary inside a
    // character is no break (a line never splits a character).
    while (character < n && priv.characterUnits[static_cast<size_t>(character) + 1] <= b) ++character;
    if (priv.characterUnits[static_cast<size_t>(character)] != b) continue;
    if (character > priv.breaks.back()) priv.breaks.push_back(character);
  }
}

int32_t GlyphCharacterIndex(const TextLayoutParamPriv& priv, size_t glyph) {
  if (glyph < priv.glyphCharacters.size()) return priv.glyphCharacters[glyph];
  return static_cast<int32_t>(glyph);
}

float RunLineHeight(const TextLayoutParamPriv& priv) {
  if (priv.param->lineHeight >= 0.0f) return priv.param->lineHeight;
  return priv.font->getFontMetrics().ht;
}

void LayoutEllipsis(const TextLayoutEngineOps& ops, const TextLayoutParamPriv& priv, TextLayoutSpan& ellipsis) {
  TextLayoutParam param;
  param.kerning = priv.param->kerning;
  TextLayoutParamPriv dots;
  StartRun(dots, kEllipsis, kEllipsisBytes, kTextEncodingUtf8, priv.font, &param, &ellipsis, priv.engine);
  ops.shapeText(dots);
}

namespace {

// The line width limit widened to the widest word.
float LongestWordLimit(const TextLayoutParamPriv& priv, float limit) {
  const std::vector<TextLayoutGlyph>& glyphs = priv.span->glyphs;
  const TextLayoutParam& param = *priv.param;
  const size_t n = glyphs.size();
  for (size_t i = 0; i + 1 < priv.breaks.size(); ++i) {
    const int32_t b = priv.breaks[i];
    const int32_t c = priv.breaks[i + 1];
    if (b < 0 || c < 1 || static_cast<size_t>(c) > n) continue;
    // From the pen origin of the word's first glyph, so that the word
    // fits a line it starts.
    const TextLayoutGlyph& first = glyphs[static_cast<size_t>(b)];
    const float run = glyphs[static_cast<size_t>(c) - 1].rightEdge() - (first.x - first.metrics.l) +
                      param.kerning * static_cast<float>(c - 1 - b);
    limit = std::max(limit, run);
  }
  return limit;
}

// Cuts the text at the last line with the truncator's ellipsis; returns
// the last line's width.
float TruncateWithEllipsis(TextLayoutParamPriv& priv, bool harfBuzz, float yOffset, float curRight) {
  TextLayoutSpan& span = *priv.span;
  const std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  const TextLayoutParam& param = *priv.param;
  TextLayoutSpan ellipsis;
  const TextLayoutEngineOps& ops = harfBuzz ? TextLayoutHBEngine::ops() : TextLayoutPlainEngine::ops();
  LayoutEllipsis(ops, priv, ellipsis);
  const TextTruncator* truncator = priv.truncator != nullptr ? priv.truncator : DefaultTextTruncator::Get(harfBuzz);
  const bool hadGlyphs = !glyphs.empty();
  size_t ellipsisStart = 0;
  const float lastWidth = truncator->truncate(*priv.font, param, span, ellipsis, yOffset, curRight, &ellipsisStart);
  priv.truncated = true;
  priv.ellipsisStart = ellipsisStart;
  priv.ellipsisCount = hadGlyphs ? ellipsis.glyphs.size() : 0;
  // The glyphs no longer follow the characters one by one.
  priv.glyphCharacters.clear();
  return lastWidth;
}

}  // namespace

void LineBreakGlyphs(TextLayoutParamPriv& priv, bool harfBuzz) {
  TextLayoutSpan& span = *priv.span;
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  if (glyphs.empty()) return;
  const TextLayoutParam& param = *priv.param;
  const float lineHeight = RunLineHeight(priv);
  const size_t n = glyphs.size();

  if (param.maxWidth < 0.0f ||
      (!priv.hasNewline && param.segmentEnds.empty() && (param.maxWidth <= 0.0f || param.maxWidth > span.w))) {
    TextLayoutLine line;
    line.w = glyphs.back().rightEdge();
    line.h = harfBuzz ? lineHeight : PlainLineHeight(span, 0, n, lineHeight, lineHeight, 0.0f);
    line.count = static_cast<uint16_t>(n);
    span.lines.push_back(line);
    return;
  }

  const bool wordMode = param.textBreak == 1 && param.lineClamp != 1;
  if (wordMode) ComputeBreaks(priv);
  float limit = param.maxWidth;
  if (param.fitLongestWord && param.maxWidth > 0.0f && priv.breaks.size() >= 2) limit = LongestWordLimit(priv, limit);
  bool paddingOn = param.maxWidthPadding > 0.0f;
  float budget = param.maxWidthPadding;
  bool lookahead = wordMode && !priv.breaks.empty();
  size_t breakIndex = 0;
  int32_t nextBreak = priv.breaks.empty() ? INT_MAX : priv.breaks[0];

  size_t lineStart = 0;
  int32_t lineCount = 0;
  float xShift = 0.0f;
  float yOffset = 0.0f;
  float totalHeight = 0.0f;
  float widest = 0.0f;
  float lineMaxLd = 0.0f;
  float curRight = 0.0f;
  bool truncate = false;

  for (size_t gi = 0; gi < n; ++gi) {
    TextLayoutGlyph& g = glyphs[gi];
    const int32_t position = GlyphCharacterIndex(priv, gi);
    lineMaxLd = std::max(lineMaxLd, g.metrics.ld);

    float v = 0.0f;
    if (lookahead && position >= nextBreak) {
      auto found =
          std::find(priv.breaks.begin() + static_cast<std::ptrdiff_t>(breakIndex), priv.breaks.end(), position);
      if (found == priv.breaks.end()) {
        lookahead = false;
      } else {
        breakIndex = static_cast<size_t>(found - priv.breaks.begin());
        if (breakIndex + 1 < priv.breaks.size()) {
          nextBreak = priv.breaks[breakIndex + 1];
          size_t j = gi;
          while (j + 1 < n && GlyphCharacterIndex(priv, j + 1) < nextBreak) ++j;
          v = glyphs[j].rightEdge() - g.x;
        } else {
          nextBreak = INT_MAX;
        }
      }
      // A line the word starts holds it from the pen origin of its first
      // glyph: that much room, left bearing included.
      const float word = v + g.metrics.l;
      if (param.adjustMaxWidth && word > limit) limit = word;
    }

    bool noBreak = false;
    if (!param.noBreakCodes.empty() && param.lineClamp != 1 && g.character.count() == 1 &&
        Listed(param.noBreakCodes, static_cast<int32_t>(g.character.firstUnit()))) {
      noBreak = gi + 1 == n || Listed(param.segmentEnds, position + 1);
    }
    // A mandatory break starts a new line wherever it stands, even after an
    // empty line (at the text's start, or after another newline).
    const bool newline = g.character.isNewline();
    const bool mustBreak = newline || Listed(param.segmentEnds, position);
    float f = g.x - xShift;
    const float w = g.advance - g.metrics.l;

    if (wordMode && paddingOn && param.adjustMaxWidth && v > 0.0f && param.maxWidthPadding > 0.0f) {
      const float excess = f + v - limit;
      if (excess > 0.0f) {
        if (excess <= budget) {
          limit = f + v;
          budget -= excess;
        } else {
          paddingOn = false;
        }
      }
    }

    const bool wanted = !noBreak && (mustBreak || f + w > limit || f + v > limit);
    if (wanted) {
      if (param.lineClamp == 1 && param.textTruncating != kTruncateTail) {
        truncate = true;
      } else if (param.lineClamp >= 1 && lineCount + 1 >= param.lineClamp) {
        glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(gi), glyphs.end());
        truncate = true;
        break;
      } else if (fabsf(curRight) > kEmptyLineWidth || newline) {
        TextLayoutLine line;
        line.index = static_cast<uint16_t>(lineCount);
        line.w = curRight;
        line.h = lineHeight + lineMaxLd;
        if (!harfBuzz) line.h = PlainLineHeight(span, lineStart, gi, line.h, lineHeight, lineMaxLd);
        line.start = static_cast<uint16_t>(lineStart);
        line.count = static_cast<uint16_t>(gi - lineStart);
        span.lines.push_back(line);
        // A line of white space takes no height, unless a newline ends it.
        bool printable = newline;
        for (size_t i = lineStart; i < gi && !printable; ++i) {
          printable = !isWhiteSpace(glyphs[i].character.firstUnit());
        }
        if (printable) {
          yOffset += param.lineSpacing + line.h;
          totalHeight += param.lineSpacing + line.h;
        }
        xShift += curRight;
        f -= curRight;
        lineMaxLd = 0.0f;
        lineStart = gi;
        ++lineCount;
        widest = std::max(widest, curRight);
      }
    }

    g.x = f;
    g.y += yOffset;
    curRight = f + w;
  }

  float lastWidth = curRight;
  if (truncate) lastWidth = TruncateWithEllipsis(priv, harfBuzz, yOffset, curRight);
  const size_t count = glyphs.size() > lineStart ? glyphs.size() - lineStart : 0;
  TextLayoutLine last;
  last.index = static_cast<uint16_t>(lineCount);
  last.w = lastWidth;
  last.h = lineHeight + lineMaxLd;
  if (!harfBuzz) last.h = PlainLineHeight(span, lineStart, lineStart + count, last.h, lineHeight, lineMaxLd);
  last.start = static_cast<uint16_t>(std::min(lineStart, glyphs.size()));
  last.count = static_cast<uint16_t>(count);
  span.lines.push_back(last);
  span.h = totalHeight + last.h;
  widest = std::max(widest, last.w);
  span.w = span.lines.size() >= 2 ? widest : last.w;
  ClampLines(span);
  if (harfBuzz) CentreLines(span, priv.font->getFontMetrics());
}

const TextLayoutEngineOps& TextLayoutEngineOpsFor(const Engine* engine) {
  return engine != nullptr && engine->getParam().harfBuzz ? TextLayoutHBEngine::ops() : TextLayoutPlainEngine::ops();
}

bool IsHarfBuzzOps(const TextLayoutEngineOps& ops) { return &ops == &TextLayoutHBEngine::ops(); }

void TextLayout::layoutText(const Context& context, const char* text, size_t length, const Font& font,
                            const TextLayoutParam& param, TextLayoutSpan& span) {
  if (context.engine == nullptr || text == nullptr || length == 0) return;
  if (!param.segmentLineClamps.empty() && param.segmentLineClamps.size() == param.segmentEnds.size()) {
    LayoutSegments(context, text, length, font, param, span);
    return;
  }
  LayoutWhole(context, text, length, sizeof(char), kTextEncodingUtf8, "utf8", font, param, span);
}

std::shared_ptr<const TextLayoutSpan> TextLayout::layoutTextShared(const Context& context, const char* text,
                                                                   size_t length, const Font& font,
                                                                   const TextLayoutParam& param) {
  if (context.engine == nullptr || text == nullptr || length == 0) return nullptr;
  if (!param.segmentLineClamps.empty() && param.segmentLineClamps.size() == param.segmentEnds.size()) {
    auto made = std::make_shared<TextLayoutSpan>();
    LayoutSegments(context, text, length, font, param, *made);
    return made;
  }
  return LayoutWholeShared(context, text, length, sizeof(char), kTextEncodingUtf8, "utf8", font, param);
}

void TextLayout::layoutText(const Context& context, const uint16_t* text, size_t length, const Font& font,
                            const TextLayoutParam& param, TextLayoutSpan& span) {
  if (context.engine == nullptr || text == nullptr || length == 0) return;
  LayoutWhole(context, text, length, sizeof(uint16_t), kTextEncodingUtf16, "utf16", font, param, span);
}

}  // namespace glyph
