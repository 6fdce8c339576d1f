// Truncation, horizontal alignment and line positions of laid-out spans.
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

// Shifts the half-open range [first, last) in place; the truncation helpers use it both to place
// the ellipsis and to close the gap after a cut.
void MoveGlyphs(std::vector<TextLayoutGlyph>::iterator first, std::vector<TextLayoutGlyph>::iterator last, float dx,
                float dy) {
  for (auto it = first; it != last; ++it) {
    it->x += dx;
    it->y += dy;
  }
}

// The ellipsis glyphs moved by (dx, dy).
std::vector<TextLayoutGlyph> MovedEllipsis(const TextLayoutSpan& ellipsis, float dx, float dy) {
  // Works on a copy, because the ellipsis span is const and its own positions must stay relative
  // to its origin.
  std::vector<TextLayoutGlyph> out = ellipsis.glyphs;
  MoveGlyphs(out.begin(), out.end(), dx, dy);
  return out;
}

// Drops glyphs from the end until the ellipsis fits behind the rest. With e = 12, m = 100 and
// right edges 40, 86 and 95, the last glyph goes (107), the next stays (98), and 98 is returned.
float TruncateTail(TextLayoutSpan& span, const TextLayoutSpan& ellipsis, float e, float m, float y,
                   size_t* ellipsisStart) {
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  float r = 0.0f;
  while (!glyphs.empty()) {
    r = glyphs.back().rightEdge();
    // The comparison is strict, so a line that would fill maxWidth exactly loses one more glyph.
    if (e + r < m) break;
    glyphs.pop_back();
  }
  // After the last removal r still holds that glyph's edge; without the reset the ellipsis would
  // stand behind an empty space.
  if (glyphs.empty()) r = 0.0f;
  *ellipsisStart = glyphs.size();
  std::vector<TextLayoutGlyph> dots = MovedEllipsis(ellipsis, r, y);
  glyphs.insert(glyphs.end(), std::make_move_iterator(dots.begin()), std::make_move_iterator(dots.end()));
  return e + r;
}

// Looks from the front for the first glyph after which the ellipsis and the remainder fit. With e
// = 12, m = 60, lineWidth 100 and right edges 30, 60 and 100, two glyphs go (12 + 40 = 52) and the
// third moves left by 48.
float TruncateHead(TextLayoutSpan& span, const TextLayoutSpan& ellipsis, float e, float m, float y, float lineWidth,
                   size_t* ellipsisStart) {
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  // Starting from the full count means that all glyphs are removed when the loop finds no place to
  // cut.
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
  // The kept glyphs are moved before the ellipsis is inserted, as it already stands at its own
  // origin and must not be shifted with them.
  MoveGlyphs(glyphs.begin(), glyphs.end(), e - r, -y);
  *ellipsisStart = 0;
  glyphs.insert(glyphs.begin(), ellipsis.glyphs.begin(), ellipsis.glyphs.end());
  return e + (lineWidth - r);
}

// Removes a range around the middle glyph, widened by one glyph at the end and at the start in
// turn. Five glyphs 20 wide with e = 10 and m = 80 lose the third and fourth (10 + 60 = 70); the
// fifth moves from 80 to 50, behind an ellipsis at 40.
float TruncateMiddle(TextLayoutSpan& span, const TextLayoutSpan& ellipsis, float e, float m, float y, float lineWidth,
                     size_t* ellipsisStart) {
  std::vector<TextLayoutGlyph>& glyphs = span.glyphs;
  const size_t n = glyphs.size();
  size_t start = n / 2;
  size_t end = start + 1;
  bool growEnd = true;
  float f = 0.0f;
  while (true) {
    // Stops when the range touches either end of the glyphs, where the next step or the read of
    // glyphs[end] would leave the vector.
    if (start == 0 || end >= n) {
      f = 0.0f;
      break;
    }
    // Measures the removed width between the two glyphs' x less their `l`, so that the spacing
    // between glyphs counts as well as their boxes.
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
  // Reports the limit itself, unlike the head and tail cuts, which return the width they worked
  // out.
  return m;
}

}  // namespace

size_t DefaultTextTruncator::nextWordEnd(const std::vector<TextLayoutGlyph>& glyphs, size_t index) const {
  for (size_t i = index; i < glyphs.size(); ++i) {
    const GlyphCharacter& c = glyphs[i].character;
    // For the text "ab c" the walk from 0 returns 2, the space; from 3 it returns 4, the glyph
    // count. A stop at `index` itself returns `index`.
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
  // Both objects are made in one call, so a thread that loses the race waits until both pointers
  // are set, and later readers need no lock.
  std::call_once(once, [] {
    truncators[0] = new DefaultTextTruncator();  // NOLINT: lives for the process
    truncators[1] = new DefaultTextTruncator();  // NOLINT: lives for the process
  });
  return truncators[harfBuzz ? 1 : 0];
}

void AlignSpan(TextLayoutParamPriv& priv) {
  TextLayoutSpan& span = *priv.span;
  const TextLayoutParam& param = *priv.param;
  // A negative maxWidth gives no width to align against, so the glyphs stay where layout put them.
  if (span.glyphs.empty() || param.textAlign == 0 || param.maxWidth < 0.0f) return;
  float reference = param.maxWidth;
  if (param.keepLeftLayoutForSingleLine) {
    if (span.lines.size() == 1) return;
    // Several lines are then aligned among themselves, within the block's own width instead of
    // maxWidth.
    reference = span.w;
  }
  for (const TextLayoutLine& line : span.lines) {
    if (fabsf(line.w - reference) <= kAlignTolerance || line.count == 0) continue;
    float dx = 0.0f;
    if (param.textAlign == 2) {
      // For a reference of 200 and a line of 140 this shifts by 60, and the centred case below by
      // 30. A line wider than the reference gets a negative shift.
      dx = reference - line.w;
    } else if (param.textAlign == 1) {
      dx = (reference - line.w) / 2.0f;
    }
    const size_t end = std::min<size_t>(static_cast<size_t>(line.start) + line.count, span.glyphs.size());
    for (size_t i = line.start; i < end; ++i) span.glyphs[i].x += dx;
  }
}

// Has to run after whatever moves the glyphs: AlignSpan changes glyph positions but not line.x, so
// positions taken before it would be out of date.
void SetLinePositions(TextLayoutSpan& span) {
  for (TextLayoutLine& line : span.lines) {
    // Lines without a glyph to read from keep the x and y they had.
    if (line.start >= span.glyphs.size() || line.count == 0) continue;
    line.x = span.glyphs[line.start].x;
    line.y = span.glyphs[line.start].y;
  }
}

}  // namespace glyph
