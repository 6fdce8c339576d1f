/*
 * Joins text segments of differing fonts into one run: each segment is shaped alone into a scratch
 * span, its glyphs are moved onto a shared pen line, and line breaking, vertical placement,
 * alignment and bidirectional reordering then run once over the joined glyphs. Each glyph carries
 * its segment's user data through these passes. The rich-text call puts the index of the text
 * there and reads it back afterwards to deal the glyphs out to one result per text, with the
 * pieces of the lines they stand on.
 */
#include "glyph/layout/text_layout_builder.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout_priv.h"
#include "glyph/text/glyph_log.h"

namespace glyph {
namespace {

constexpr int32_t kAlignVCentre = 2;
constexpr int32_t kAlignVBottom = 3;

// Appends `more` break positions of a later segment to the run's, each
// moved by the run's last position (its leading 0 left out).
void MergeBreaks(std::vector<int32_t>* run, const std::vector<int32_t>& more, bool firstSegment) {
  if (firstSegment || run->empty()) {
    run->insert(run->end(), more.begin(), more.end());
    return;
  }
  // Read before the loop, since each push changes back(). A run of 0, 3, 5 and a later segment's
  // 0, 2, 4 give base 5 and the run 0, 3, 5, 7, 9.
  const int32_t base = run->back();
  for (size_t i = 1; i < more.size(); ++i) run->push_back(more[i] + base);
}

// The builder's vertical placement: each line as high as its tallest font
// (or lineHeight), its glyphs placed by textAlignV.
void PlaceLines(TextLayoutSpan& span, const TextLayoutParam& param, bool harfBuzz) {
  float y = 0.0f;
  for (TextLayoutLine& line : span.lines) {
    // Clamped so that a line record reaching past the glyphs reads none beyond the end.
    const size_t end = std::min<size_t>(static_cast<size_t>(line.start) + line.count, span.glyphs.size());
    float a = 0.0f;
    float l = 0.0f;
    for (size_t i = line.start; i < end; ++i) {
      const FontMetrics& fm = span.glyphs[i].fontMetrics;
      a = std::max(a, fabsf(fm.at) + fabsf(fm.dt));
      l = std::max(l, fm.ld);
    }
    // A negative lineHeight asks for the tallest font of the line; 0 is taken as a given height.
    const float d = param.lineHeight < 0.0f ? a : param.lineHeight;
    for (size_t i = line.start; i < end; ++i) {
      TextLayoutGlyph& g = span.glyphs[i];
      const FontMetrics& fm = g.fontMetrics;
      // With a line height of 20 and a font 12 high, 8 is free: bottom moves the glyph down by 8,
      // centre by 4, other values by 0. A line height below the font's makes this negative and
      // moves the glyph up.
      const float free = d - (fabsf(fm.at) + fabsf(fm.dt));
      float v = 0.0f;
      if (param.textAlignV == kAlignVBottom) {
        v = free;
      } else if (param.textAlignV == kAlignVCentre) {
        v = free / 2.0f;
      }
      // The HarfBuzz engine places tops in the baseline form (t - at)
      // below the ascent; both forms put a glyph at the same height.
      const float top = harfBuzz ? (g.metrics.t - fm.at) + fm.at : g.metrics.t;
      g.y = y + top + v;
    }
    line.h = l + d;
    // Spacing follows each line, the last one included, and so counts in span.h: two lines of
    // height 20 with leading 2 and spacing 4 start at 0 and 26 and give a height of 52.
    y += param.lineSpacing + l + d;
  }
  span.h = y;
}

}  // namespace

TextLayoutBuilderImp::TextLayoutBuilderImp(const Context& context) : context_(context) {}

TextLayoutBuilderImp::~TextLayoutBuilderImp() { clear(); }

void TextLayoutBuilderImp::setFont(const Font& font) { defaultFont_ = std::make_unique<Font>(font); }

void TextLayoutBuilderImp::addText(const uint16_t* text, size_t length, const Font& font, void* userData) {
  if (text == nullptr || length == 0) return;
  auto segment = std::make_unique<Segment>();
  segment->length = length;
  segment->font = font;
  segment->userData = userData;
  segment->isUtf16 = 1;
  segment->units.assign(text, text + length);
  // Not counted in `length`, which stays the number of text units.
  segment->units.push_back(0);
  segments_.push_back(std::move(segment));
}

void TextLayoutBuilderImp::addText(const char* text, size_t length, const Font& font, void* userData) {
  if (text == nullptr || length == 0) return;
  auto segment = std::make_unique<Segment>();
  segment->length = length;
  segment->font = font;
  segment->userData = userData;
  segment->isUtf16 = 0;
  segment->bytes.assign(text, length);
  segments_.push_back(std::move(segment));
}

void TextLayoutBuilderImp::clear() {
  defaultFont_.reset();
  segments_.clear();
}

// Glyphs are appended to `span` and widths added to its width, so the caller hands in an empty
// span.
void TextLayoutBuilderImp::layout(const TextLayoutParam& param, TextLayoutSpan& span) {
  if (segments_.empty()) {
    GLYPH_LOGE(kGlyphLogTagLayout, "[this=%p]input segments empty\n", static_cast<void*>(this));
    return;
  }
  const TextLayoutEngineOps& ops = TextLayoutEngineOpsFor(context_.engine);
  const bool harfBuzz = IsHarfBuzzOps(ops);
  // A local copy, because the passes take a pointer to a font they may change. back() is valid
  // here: an empty list has returned above.
  Font defaultFont = defaultFont_ != nullptr ? *defaultFont_ : segments_.back()->font;
  // Break positions are gathered only when there is a width to break at and textBreak is 1.
  const bool wordMode = param.maxWidth > 0.0f && param.textBreak == 1;

  TextLayoutParamPriv whole;
  whole.font = &defaultFont;
  whole.param = &param;
  whole.span = &span;
  whole.engine = context_.engine;
  // The run's characters and breaks are the segments' joined.
  whole.charactersSplit = true;
  whole.breaksComputed = true;

  int32_t pen = 0;
  size_t units = 0;
  int32_t characterBase = 0;
  bool first = true;
  TextLayoutSpan part;
  for (const std::unique_ptr<Segment>& segment : segments_) {
    // Shaping appends to the span it is given, so the last segment's glyphs must go first.
    part.clear();
    Font font = segment->font;
    TextLayoutParamPriv priv;
    if (segment->isUtf16 != 0) {
      priv.text = segment->units.data();
      priv.encoding = kTextEncodingUtf16;
    } else {
      priv.text = segment->bytes.data();
      priv.encoding = kTextEncodingUtf8;
    }
    priv.length = segment->length;
    priv.font = &font;
    priv.param = &param;
    priv.span = &part;
    priv.engine = context_.engine;
    ops.shapeText(priv);
    if (priv.hasRtl) whole.hasRtl = true;
    if (priv.hasNewline) whole.hasNewline = true;
    // A segment that would pass the glyph limit is left out whole, with those after it; the
    // segments joined so far are still laid out.
    if (span.glyphs.size() + part.glyphs.size() > TextLayoutSpan::kMaxGlyphs) break;
    size_t segmentUnits = 0;
    for (size_t i = 0; i < part.glyphs.size(); ++i) {
      TextLayoutGlyph& g = part.glyphs[i];
      // Taken before textOffset is moved below, so that it stays relative to the segment. After
      // the last glyph it is the end of the segment's text: three one-unit characters give 3, and
      // the next segment's offsets start there.
      segmentUnits = static_cast<size_t>(g.textOffset) + g.textLength;
      g.x += static_cast<float>(pen);
      g.userData = segment->userData;
      g.textOffset = static_cast<uint16_t>(std::min<size_t>(g.textOffset + units, UINT16_MAX));
      g.fontCode = font.getUid();
      // Character indexes count on through the run: after segments of 3 and 2 characters, index 1
      // of the third becomes 6.
      whole.glyphCharacters.push_back(characterBase + GlyphCharacterIndex(priv, i));
    }
    if (!part.glyphs.empty()) {
      const TextLayoutGlyph& last = part.glyphs.back();
      // The last x already includes the old pen. The fraction is cut, so each segment starts at a
      // whole position: x 40.5 with advance 10.25 gives 50.
      pen = static_cast<int32_t>(last.x + last.advance);
    }
    units += segmentUnits;
    if (wordMode) {
      // These positions count from the segment's own start; MergeBreaks moves them into the run.
      ComputeBreaks(priv);
      MergeBreaks(&whole.breaks, priv.breaks, first);
    }
    characterBase += static_cast<int32_t>(priv.characters.size());
    span.glyphs.insert(span.glyphs.end(), std::make_move_iterator(part.glyphs.begin()),
                       std::make_move_iterator(part.glyphs.end()));
    // Kerning also stands between segments: widths 30 and 20 with kerning 2 give 52.
    span.w += part.w + (first ? 0.0f : param.kerning);
    span.h = std::max(span.h, part.h);
    first = false;
  }

  // Breaking comes first because PlaceLines walks span.lines; PlaceLines then sets each line's
  // glyph tops and height, and the span's height, anew.
  ops.lineBreakText(whole);
  PlaceLines(span, param, harfBuzz);
  ops.alignText(whole);
  SetLinePositions(span);
  ReorderBidiRuns(whole);

  if (whole.truncated) {
    // The ellipsis is drawn in the default font and belongs to the segment
    // of the glyph it follows (or precedes, when it comes first).
    const size_t start = whole.ellipsisStart;
    const size_t end = std::min(start + whole.ellipsisCount, span.glyphs.size());
    void* owner = nullptr;
    // For an ellipsis at 5, glyph 4 names the owner; for one at 0 with 3 glyphs, glyph 3 does.
    // When nothing else is left the owner stays null.
    if (start > 0 && start <= span.glyphs.size()) {
      owner = span.glyphs[start - 1].userData;
    } else if (end < span.glyphs.size()) {
      owner = span.glyphs[end].userData;
    }
    for (size_t i = start; i < end; ++i) span.glyphs[i].userData = owner;
    defaultFont.applyFontCode(span.glyphs);
  }
}

TextLayoutBuilder::TextLayoutBuilder(int32_t engineId) : context_(GlyphEngine::getContext(engineId)) {}

TextLayoutBuilder::~TextLayoutBuilder() = default;

void TextLayoutBuilder::layoutText(const char* text, const TextLayoutParam& param, const Font& font,
                                   TextLayoutSpan& span) {
  if (context_ == nullptr || text == nullptr) return;
  TextLayout::layoutText(*context_, text, strlen(text), font, param, span);
}

void TextLayoutBuilder::layoutRichText(const std::vector<std::string>& texts, const TextLayoutParam& param,
                                       const std::vector<const Font*>& fonts, const Font& defaultFont,
                                       const std::vector<TextLayoutSegmentResult*>& results, TextLayoutSpan& out) {
  if (context_ == nullptr) return;
  {
    // The block frees the segment copies before the split, which needs only the indexes kept in
    // the glyphs.
    TextLayoutBuilderImp builder(*context_);
    for (size_t i = 0; i < texts.size(); ++i) {
      const Font* font = i < fonts.size() && fonts[i] != nullptr ? fonts[i] : &defaultFont;
      // The index travels as a pointer value and is never dereferenced. An empty text adds no
      // segment but keeps its number: for "A", "" and "B" the glyphs carry 0 and 2.
      builder.addText(texts[i].data(), texts[i].size(), *font, reinterpret_cast<void*>(i));
    }
    builder.setFont(defaultFont);
    builder.layout(param, out);
  }
  for (size_t j = 0; j < out.glyphs.size(); ++j) {
    const size_t index = reinterpret_cast<size_t>(out.glyphs[j].userData);
    if (index >= results.size() || results[index] == nullptr) continue;
    TextLayoutSegmentResult& result = *results[index];
    result.span.glyphs.push_back(out.glyphs[j]);
    if (result.firstGlyph < 0) result.firstGlyph = static_cast<int32_t>(j);
    ++result.glyphCount;
  }
  for (TextLayoutSegmentResult* result : results) {
    if (result == nullptr) continue;
    // Each result takes the size of the whole layout, even one whose text got no glyph.
    result->span.w = out.w;
    result->span.h = out.h;
    if (result->glyphCount == 0 || out.lines.empty()) continue;
    const size_t first = static_cast<size_t>(result->firstGlyph);
    const size_t end = first + static_cast<size_t>(result->glyphCount);
    // On a single line the piece takes the whole layout's width and height, not its own glyphs'
    // extent, and starts at the text's first glyph.
    if (out.lines.size() == 1) {
      TextLayoutLine line;
      line.w = out.w;
      line.h = out.h;
      line.count = static_cast<uint16_t>(result->glyphCount);
      line.x = out.glyphs[first].x;
      line.y = out.glyphs[first].y;
      result->span.lines.push_back(line);
      continue;
    }
    for (const TextLayoutLine& containing : out.lines) {
      const size_t ls = containing.start;
      const size_t le = ls + containing.count;
      const size_t ps = std::max(ls, first);
      const size_t pe = std::min(le, end);
      if (ps >= pe) continue;
      const TextLayoutGlyph& a = out.glyphs[ps];
      const TextLayoutGlyph& b = out.glyphs[pe - 1];
      TextLayoutLine line;
      // From the first glyph's x to the end of the last: x 10 and 50 with advance 8 give 48. fabsf
      // keeps the distance positive whichever glyph stands further left.
      line.w = fabsf(b.x - a.x) + b.advance;
      line.h = containing.h;
      // Relative to the result's own glyph list, not to `out`.
      line.start = static_cast<uint16_t>(ps - first);
      line.count = static_cast<uint16_t>(pe - ps);
      line.x = a.x;
      line.y = a.y;
      result->span.lines.push_back(line);
    }
  }
}

}  // namespace glyph
