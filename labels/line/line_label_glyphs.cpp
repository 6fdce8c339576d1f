/*
 * Keeps the per-glyph arrays of a line label and shapes its text. The text is first laid out whole
 * and sorted into visual order; the glyph arrays are then allocated and filled by others, and
 * BuildRuns turns the records into shaped runs, reusing the whole layout when the counts match.
 * Layout and runs are each marked built, and the marks hold until ForgetShaping drops them along
 * with the arrays. A change of text or language therefore has to pass through ForgetShaping.
 */
#include "labels/line/line_label_glyphs.h"

#include <algorithm>
#include <utility>

#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_span.h"
#include "labels/text/label_text.h"

namespace veld {

// A negative count is taken as 0, and every array ends with the same length, so one glyph index
// fits them all.
void LineGlyphPlacement::Allocate(int32_t n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  worldOffsets.assign(count, vitrel::Vector3f());
  worldOffsetsReversed.assign(count, vitrel::Vector3f());
  screenPoints.assign(count, vitrel::Vector3f());
  screenPointsReversed.assign(count, vitrel::Vector3f());
  angles.assign(count, 0.0f);
  anglesReversed.assign(count, 0.0f);
  hasReversedScreenPoints = false;
}

void LineGlyphPlacement::Free() {
  worldOffsets.clear();
  worldOffsetsReversed.clear();
  screenPoints.clear();
  screenPointsReversed.clear();
  angles.clear();
  anglesReversed.clear();
  hasReversedScreenPoints = false;
}

void LineGlyphPlacement::CopyFrom(const LineGlyphPlacement& other) { *this = other; }

bool LineLabelGlyphs::Allocate(int32_t n, float borderWidth, bool storedAdvances) {
  // A refused count returns before Free, so the earlier arrays and their count stay in place.
  if (n < 1) return false;
  Free();
  const size_t count = static_cast<size_t>(n);
  glyphOffsets.assign(count, vitrel::Vector2f());
  glyphOffsetsReversed.assign(count, vitrel::Vector2f());
  glyphRecords.assign(count, LineGlyphRecord());
  for (LineGlyphRecord& record : glyphRecords) {
    record.borderWidth = borderWidth;
    record.fontWeight = kLineFontWeightNormal;
  }
  currentSet.Allocate(n);
  candidateSet.Allocate(n);
  // Without stored advances this array stays empty after Free, so it must not be indexed by glyph.
  if (storedAdvances) glyphAdvances.assign(count, 0);
  glyphBoxes.assign(count, LineGlyphBox());
  glyphBoxSizes.clear();
  // Sizes and across offsets get capacity only, not entries: their size is 0 until boxes are
  // appended, unlike glyphBoxes, which has its full length at once.
  glyphBoxSizes.reserve(count);
  glyphBoxAcross.clear();
  glyphBoxAcross.reserve(count);
  count_ = n;
  allocated_ = true;
  return true;
}

// Frees the arrays only; runs, visual glyphs and language stay, and ForgetShaping is what drops
// the first two.
void LineLabelGlyphs::Free() {
  glyphOffsets.clear();
  glyphOffsetsReversed.clear();
  glyphRecords.clear();
  currentSet.Free();
  candidateSet.Free();
  glyphAdvances.clear();
  glyphBoxes.clear();
  glyphBoxSizes.clear();
  glyphBoxAcross.clear();
  count_ = 0;
  allocated_ = false;
}

void LineLabelGlyphs::CopyArraysFrom(const LineLabelGlyphs& other, float borderWidth, bool storedAdvances) {
  if (!other.allocated_) {
    Free();
    return;
  }
  // Allocate sets the private count and state, and the copies below then replace the blank
  // entries, border widths in the records included. Allocate also frees first, so passing the
  // object itself as `other` would lose its arrays.
  Allocate(other.count_, borderWidth, storedAdvances);
  glyphOffsets = other.glyphOffsets;
  glyphOffsetsReversed = other.glyphOffsetsReversed;
  glyphRecords = other.glyphRecords;
  currentSet = other.currentSet;
  candidateSet = other.candidateSet;
  glyphAdvances = other.glyphAdvances;
  glyphBoxes = other.glyphBoxes;
  glyphBoxSizes = other.glyphBoxSizes;
  glyphBoxAcross = other.glyphBoxAcross;
  glyphBoxesReversed = other.glyphBoxesReversed;
}

void LineLabelGlyphs::ForgetShaping() {
  glyphRuns.clear();
  runsBuilt_ = false;
  visualGlyphs_.clear();
  visualGlyphsBuilt_ = false;
  // The glyph arrays hold one record per glyph of the text as it was laid
  // out: they are made again from the new layout (kept, they would pair
  // the new glyphs with the old records, in the text's logical order).
  Free();
}

// The runs and their built mark are not taken over; they remain those of this object.
void LineLabelGlyphs::CopyShapingFrom(const LineLabelGlyphs& other) {
  language_ = other.language_;
  visualGlyphs_ = other.visualGlyphs_;
  visualGlyphsBuilt_ = other.visualGlyphsBuilt_;
}

void LineLabelGlyphs::SetLanguage(const std::string& language) {
  // The early return matters: setting the same language again must not throw away the shaping and
  // the glyph arrays.
  if (language == language_) return;
  language_ = language;
  ForgetShaping();
}

size_t LineLabelGlyphs::LayOutVisualGlyphs(const uint16_t* text) {
  // Once built, the answer comes from the cache and `text` is not looked at, so a changed text
  // needs ForgetShaping before this call.
  if (visualGlyphsBuilt_) return visualGlyphs_.size();
  glyph::Context* context = glyph::GlyphEngine::getContext(veld::kLineLabelGlyphEngine);
  // Without an engine the glyphs stay the units, until one is up.
  if (context == nullptr || context->engine == nullptr || text == nullptr) return 0;
  // Marked before the empty check, so an empty text counts as done, whereas a missing engine
  // returned above unmarked and is tried again on the next call.
  visualGlyphsBuilt_ = true;
  size_t n = 0;
  while (text[n] != 0) ++n;
  if (n == 0) return 0;
  const glyph::Font font(context, glyph::FontStyle(glyph::FontStyle::kDefault), kLabelPreloadFontSize);
  glyph::TextLayoutParam param;
  param.lineClamp = 1;
  param.language = language_;
  glyph::TextLayoutSpan span;
  glyph::TextLayout::layoutText(*context, text, n, font, param, span);
  std::vector<glyph::TextLayoutGlyph> glyphs = span.glyphs;
  // Visual order: by pen origin, from the left (the pens abut).
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const glyph::TextLayoutGlyph& a, const glyph::TextLayoutGlyph& b) {
    // A glyph's x includes its left bearing, so x minus the bearing is the pen origin. The stable
    // sort keeps glyphs with equal origins in layout order.
    return a.x - a.metrics.l < b.x - b.metrics.l;
  });
  // Each glyph's x from its own pen origin, as a glyph laid out alone has.
  float pen = glyphs.empty() ? 0.0f : glyphs.front().x - glyphs.front().metrics.l;
  // Two glyphs at x 1 and 12 with bearings 1 and 2, the first advancing 10, have pens 0 and 10 and
  // end with x 1 and 2.
  for (glyph::TextLayoutGlyph& g : glyphs) {
    const float origin = pen;
    pen += g.advance;
    g.x -= origin;
  }
  visualGlyphs_ = std::move(glyphs);
  return visualGlyphs_.size();
}

size_t LineLabelGlyphs::VisualGlyphCount() const { return visualGlyphs_.size(); }

glyph::GlyphCharacter LineLabelGlyphs::VisualCharacter(size_t i) const {
  return i < visualGlyphs_.size() ? visualGlyphs_[i].character : glyph::GlyphCharacter();
}

namespace {

// A run takes its font, advance and size from the glyph it was laid out as.
void SetLaidOutGlyph(veld::LineGlyphRun& run, const glyph::TextLayoutGlyph& laidOut) {
  run.glyph = laidOut;
  run.laidOut = true;
  run.fontKey = laidOut.fontCode;
  run.advance = laidOut.advance;
  run.width = laidOut.metrics.w;
  run.height = laidOut.metrics.h;
}

}  // namespace

void LineLabelGlyphs::BuildRuns() {
  glyphRuns.clear();
  glyph::Context* context = glyph::GlyphEngine::getContext(veld::kLineLabelGlyphEngine);
  const glyph::Font font =
      context != nullptr ? glyph::Font(context, glyph::FontStyle(glyph::FontStyle::kDefault), kLabelPreloadFontSize)
                         : glyph::Font();
  glyph::TextLayoutParam param;
  param.lineClamp = 1;
  param.language = language_;
  glyph::TextLayoutSpan span;
  // The records are the text's glyphs laid out whole: each run is its
  // glyph as the whole text placed it.
  if (visualGlyphsBuilt_ && !visualGlyphs_.empty() && visualGlyphs_.size() == glyphRecords.size()) {
    for (size_t i = 0; i < glyphRecords.size(); ++i) {
      veld::LineGlyphRun run;
      run.character = glyphRecords[i].character;
      SetLaidOutGlyph(run, visualGlyphs_[i]);
      glyphRuns.push_back(run);
    }
    runsBuilt_ = true;
    return;
  }
  for (const veld::LineGlyphRecord& record : glyphRecords) {
    // Records without a character yield no run, so on this path run i need not belong to record i.
    if (record.character.count() == 0) continue;
    veld::LineGlyphRun run;
    run.character = record.character;
    // Without an engine the run keeps its character but has font key 0, no sizes and laidOut
    // false.
    if (context != nullptr && context->engine != nullptr) {
      span.clear();
      glyph::TextLayout::layoutText(*context, record.character.units(), record.character.count(), font, param, span);
      // The character was laid out on its own, and only the first glyph of that layout stands for
      // it.
      if (!span.glyphs.empty()) SetLaidOutGlyph(run, span.glyphs.front());
    }
    glyphRuns.push_back(run);
  }
  // Set even when no run was made, so callers that test RunsBuilt do not build again.
  runsBuilt_ = true;
}

}  // namespace veld
