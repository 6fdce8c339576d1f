// Truncation, horizontal alignment, line positions and right-to-left
// reordering of laid-out spans.
#include "glyph/layout/text_truncator.h"

#include <math.h>

#include <algorithm>
#include <mutex>

#include "glyph/layout/text_layout_priv.h"
#include "glyph/text/char_classes.h"

namespace glyph {
namespace {

// Lines whose width differs from the reference by no more than this are not
// moved by alignment.
constexpr float kAlignTolerance = 1e-6f;
// Units of at least this value end a word for nextWordEnd.
constexpr uint32_t kWordEndUnit = 128;

// The right edge of the last glyph of a span (0 for an empty span).
float LastRightEdge(const TextLayoutSpan& span) { return span.glyphs.empty() ? 0.0f : span.glyphs.back().rightEdge(); }

void MoveGlyphs(std::vector<TextLayoutGlyph>::iterator first, std::vector<TextLayoutGlyph>::iterator last, float dx,
                float dy) {
  for (auto it = first; it != last; ++it) {
    it->x += dx;
    it->y += dy;
  }
}

// The ellipsis glyphs moved by (dx, dy).
std::vector<TextLayoutGlyph> MovedEllipsis(const TextLayoutSpan& ellipsis, float dx, float dy) {
  std::vector<TextLayoutGlyph> out = ellipsis.glyphs;
  MoveGlyphs(out.begin(), out.end(), dx, dy);
  return out;
}

float TruncateTail(TextLayoutSpan& span, const TextLayoutSpan& ellipsis, float e, float m, float y,
                   size_t* ellipsisStart) {
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  float r = 0.0f;
  while (!glyphs.empty()) {
    r = glyphs.back().rightEdge();
    if (e + r < m) break;
    glyphs.pop_back();
  }
  if (glyphs.empty()) r = 0.0f;
  *ellipsisStart = glyphs.size();
  std::vector<TextLayoutGlyph> dots = MovedEllipsis(ellipsis, r, y);
  glyphs.insert(glyphs.end(), std::make_move_iterator(dots.begin()), std::make_move_iterator(dots.end()));
  return e + r;
}

float TruncateHead(TextLayoutSpan& span, const TextLayoutSpan& ellipsis, float e, float m, float y, float lineWidth,
                   size_t* ellipsisStart) {
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  size_t cut = glyphs.size();
  float r = 0.0f;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const float edge = glyphs[i].rightEdge();
    if (e + (lineWidth - edge) < m) {
      cut = i + 1;
      r = edge;
      break;
    }
  }
  glyphs.erase(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(cut));
  MoveGlyphs(glyphs.begin(), glyphs.end(), e - r, -y);
  *ellipsisStart = 0;
  glyphs.insert(glyphs.begin(), ellipsis.glyphs.begin(), ellipsis.glyphs.end());
  return e + (lineWidth - r);
}

float TruncateMiddle(TextLayoutSpan& span, const TextLayoutSpan& ellipsis, float e, float m, float y, float lineWidth,
                     size_t* ellipsisStart) {
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  const size_t n = glyphs.size();
  size_t start = n / 2;
  size_t end = start + 1;
  bool growEnd = true;
  float f = 0.0f;
  while (true) {
    if (start == 0 || end >= n) {
      f = 0.0f;
      break;
    }
    f = (glyphs[end].x - glyphs[end].metrics.l) - (glyphs[start].x - glyphs[start].metrics.l);
    if (e + (lineWidth - f) < m) break;
    if (growEnd) {
      ++end;
    } else {
      --start;
    }
    growEnd = !growEnd;
  }
  end = std::min(end, n);
  // The ellipsis follows the glyph before the removed range. (With a single
  // glyph before it, putting the ellipsis at 0 would draw it over that
  // glyph.)
  const float g = start >= 1 ? glyphs[start - 1].rightEdge() : 0.0f;
  std::vector<TextLayoutGlyph> dots = MovedEllipsis(ellipsis, g, y);
  glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(start), glyphs.begin() + static_cast<std::ptrdiff_t>(end));
  MoveGlyphs(glyphs.begin() + static_cast<std::ptrdiff_t>(start), glyphs.end(), e - f, -y);
  *ellipsisStart = start;
  glyphs.insert(glyphs.begin() + static_cast<std::ptrdiff_t>(start), std::make_move_iterator(dots.begin()),
                std::make_move_iterator(dots.end()));
  return m;
}

// The counterpart of a bracket (0 for other units).
uint16_t MirroredBracket(uint16_t unit) {
  switch (unit) {
    case u'(':
      return u')';
    case u')':
      return u'(';
    case u'[':
      return u']';
    case u']':
      return u'[';
    case u'{':
      return u'}';
    case u'}':
      return u'{';
    default:
      return 0;
  }
}

bool IsOpeningBracket(uint16_t unit) { return unit == u'(' || unit == u'[' || unit == u'{'; }
bool IsClosingBracket(uint16_t unit) { return unit == u')' || unit == u']' || unit == u'}'; }
// Brackets, hyphen-minus and solidus: they join or start a right-to-left run.
bool IsRunPunctuation(uint16_t unit) {
  return IsOpeningBracket(unit) || IsClosingBracket(unit) || unit == u'-' || unit == u'/';
}

void MirrorGlyph(TextLayoutGlyph& glyph) {
  const uint16_t counterpart = MirroredBracket(glyph.character.firstUnit());
  if (counterpart == 0) return;
  glyph.character = GlyphCharacter(counterpart);
  glyph.metrics.character = glyph.character;
}

enum class RunState { kNone, kLtr, kRtl };

// Reverses [s, e) in place, keeping the run's right edge: its first glyph
// takes the rightmost place and every glyph abuts the one before it.
void ReverseRun(std::vector<TextLayoutGlyph>& glyphs, size_t s, size_t e) {
  float edge = glyphs[e - 1].rightEdge();
  for (size_t k = s; k < e; ++k) {
    TextLayoutGlyph& g = glyphs[k];
    g.x = edge - g.advance + g.metrics.l;
    edge = g.x - g.metrics.l;
  }
}

// Puts the ellipsis of a truncated right-to-left text at the visual end of
// the last line: for tail truncation at the left (x 0), the glyphs before it
// moving right; for head truncation at the right, the glyphs after it moving
// left. A middle ellipsis stays between its neighbours (it joined their run
// when both are right to left).
void PlaceRtlEllipsis(TextLayoutParamPriv& priv) {
  TextLayoutSpan& span = *priv.span;
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  if (span.lines.empty() || priv.ellipsisCount == 0) return;
  const size_t es = priv.ellipsisStart;
  const size_t ee = es + priv.ellipsisCount;
  const TextLayoutLine& last = span.lines.back();
  const size_t ls = std::min<size_t>(last.start, glyphs.size());
  const size_t le = std::min<size_t>(ls + last.count, glyphs.size());
  if (es < ls || ee > le || es >= ee) return;
  const auto first = glyphs.begin();
  if (ee == le) {
    const float width = glyphs[ee - 1].rightEdge() - glyphs[es].x;
    const float shift = glyphs[es].x;
    MoveGlyphs(first + static_cast<std::ptrdiff_t>(ls), first + static_cast<std::ptrdiff_t>(es), width, 0.0f);
    MoveGlyphs(first + static_cast<std::ptrdiff_t>(es), first + static_cast<std::ptrdiff_t>(ee), -shift, 0.0f);
  } else if (es == ls) {
    // The ellipsis from its pen origin to its right edge takes the right end
    // of the line.
    float right = 0.0f;
    for (size_t i = ls; i < le; ++i) right = std::max(right, glyphs[i].rightEdge());
    const float extent = glyphs[ee - 1].rightEdge() - (glyphs[es].x - glyphs[es].metrics.l);
    const float shift = right - glyphs[ee - 1].rightEdge();
    MoveGlyphs(first + static_cast<std::ptrdiff_t>(ee), first + static_cast<std::ptrdiff_t>(le), -extent, 0.0f);
    MoveGlyphs(first + static_cast<std::ptrdiff_t>(es), first + static_cast<std::ptrdiff_t>(ee), shift, 0.0f);
  }
}

}  // namespace

size_t DefaultTextTruncator::nextWordEnd(const std::vector<TextLayoutGlyph>& glyphs, size_t index) const {
  for (size_t i = index; i < glyphs.size(); ++i) {
    const GlyphCharacter& c = glyphs[i].character;
    if (c.count() != 1) continue;
    const uint16_t unit = c.firstUnit();
    if (unit >= kWordEndUnit || isWhiteSpace(unit)) return i;
  }
  return glyphs.size();
}

float DefaultTextTruncator::truncate(const Font& /*font*/, const TextLayoutParam& param, TextLayoutSpan& span,
                                     const TextLayoutSpan& ellipsis, float y, float lineWidth,
                                     size_t* ellipsisStart) const {
  size_t start = 0;
  float width = 0.0f;
  if (!span.glyphs.empty()) {
    const float e = LastRightEdge(ellipsis);
    const float m = param.maxWidth;
    if (param.textTruncating == kTruncateTail) {
      width = TruncateTail(span, ellipsis, e, m, y, &start);
    } else if (param.textTruncating == kTruncateHead) {
      width = TruncateHead(span, ellipsis, e, m, y, lineWidth, &start);
    } else {
      width = TruncateMiddle(span, ellipsis, e, m, y, lineWidth, &start);
    }
  }
  if (ellipsisStart != nullptr) *ellipsisStart = start;
  return width;
}

const TextTruncator* DefaultTextTruncator::Get(bool harfBuzz) {
  // One truncator per layout engine, made on first use and kept for the
  // process.
  static std::once_flag once;
  static const DefaultTextTruncator* truncators[2] = {nullptr, nullptr};
  std::call_once(once, [] {
    truncators[0] = new DefaultTextTruncator();  // NOLINT: lives for the process
    truncators[1] = new DefaultTextTruncator();  // NOLINT: lives for the process
  });
  return truncators[harfBuzz ? 1 : 0];
}

void AlignSpan(TextLayoutParamPriv& priv) {
  TextLayoutSpan& span = *priv.span;
  const TextLayoutParam& param = *priv.param;
  if (span.glyphs.empty() || param.textAlign == 0 || param.maxWidth < 0.0f) return;
  float reference = param.maxWidth;
  if (param.keepLeftLayoutForSingleLine) {
    if (span.lines.size() == 1) return;
    reference = span.w;
  }
  for (const TextLayoutLine& line : span.lines) {
    if (fabsf(line.w - reference) <= kAlignTolerance || line.count == 0) continue;
    float dx = 0.0f;
    if (param.textAlign == 2) {
      dx = reference - line.w;
    } else if (param.textAlign == 1) {
      dx = (reference - line.w) / 2.0f;
    }
    const size_t end = std::min<size_t>(static_cast<size_t>(line.start) + line.count, span.glyphs.size());
    for (size_t i = line.start; i < end; ++i) span.glyphs[i].x += dx;
  }
}

void SetLinePositions(TextLayoutSpan& span) {
  for (TextLayoutLine& line : span.lines) {
    if (line.start >= span.glyphs.size()) continue;
    line.x = span.glyphs[line.start].x;
    line.y = span.glyphs[line.start].y;
  }
}

void ReorderRtlRuns(TextLayoutParamPriv& priv) {
  if (!priv.hasRtl) return;
  TextLayoutSpan& span = *priv.span;
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  const bool ellipsis = priv.truncated && priv.ellipsisCount > 0;
  const size_t es = priv.ellipsisStart;
  const size_t ee = es + priv.ellipsisCount;
  bool sawRtl = false;
  for (const TextLayoutLine& line : span.lines) {
    const size_t ls = std::min<size_t>(line.start, glyphs.size());
    const size_t le = std::min<size_t>(ls + line.count, glyphs.size());
    // An ellipsis between two right-to-left glyphs belongs to their run.
    const bool ellipsisJoins =
        ellipsis && es > ls && ee < le && glyphs[es - 1].character.isRtl() && glyphs[ee].character.isRtl();
    RunState state = RunState::kNone;
    // The first glyph of the current run, and the last one that is not
    // white space: white space after it stays where it is when the run
    // ends (between a right-to-left word and the number after it, or at
    // the line's end). A run is reversed when it ends; reversing moves only
    // its own glyphs, none that the walk still reads.
    size_t runStart = ls;
    size_t runLast = ls;
    auto endRun = [&glyphs, &runStart, &runLast]() {
      if (runLast + 1 - runStart >= 2) ReverseRun(glyphs, runStart, runLast + 1);
    };
    for (size_t i = ls; i < le; ++i) {
      TextLayoutGlyph& g = glyphs[i];
      const uint16_t c = g.character.firstUnit();
      const bool joined = ellipsisJoins && i >= es && i < ee;
      if (g.character.isRtl() || joined) {
        if (g.character.isRtl()) sawRtl = true;
        if (state != RunState::kRtl) runStart = i;
        state = RunState::kRtl;
        runLast = i;
      } else if (IsRunPunctuation(c)) {
        const bool nextRtl = i + 1 < le && glyphs[i + 1].character.isRtl();
        if ((IsOpeningBracket(c) && nextRtl) || (IsClosingBracket(c) && state == RunState::kRtl)) MirrorGlyph(g);
        if (state != RunState::kRtl) runStart = i;
        state = RunState::kRtl;
        runLast = i;
      } else if (isWhiteSpace(c)) {
        // White space keeps the state.
      } else {
        if (state == RunState::kRtl) endRun();
        state = RunState::kLtr;
      }
    }
    if (state == RunState::kRtl) endRun();
  }
  if (ellipsis && sawRtl) PlaceRtlEllipsis(priv);
}

}  // namespace glyph
