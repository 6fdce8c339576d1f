/*
 * Turns canvas drawing calls into triangles by passing them on to the one vector path it owns. The
 * setters bring caller values into range, keep a copy for the getters and hand the same value on,
 * so copy and path agree. The two tessellate methods first work out which parts are both asked for
 * and have somewhere to go, then build them in a single call. Line settings therefore have to be
 * in place before tessellating.
 */
#include "render/geometry/canvas_path.h"

#include <math.h>

namespace vitrel {

namespace {

int32_t VectorCap(int32_t cap) {
  switch (cap) {
    case CanvasPath::kCapRound:
      return kLineCapRound;
    case CanvasPath::kCapSquare:
      return kLineCapSquare;
    default:
      return kLineCapButt;
  }
}

int32_t VectorJoin(int32_t join) {
  switch (join) {
    case CanvasPath::kJoinRound:
      return kLineJoinRound;
    case CanvasPath::kJoinBevel:
      return kLineJoinBevel;
    default:
      return kLineJoinMiter;
  }
}

}  // namespace

// The path gets the member defaults here (width 1, butt caps, miter joins), so the getters are
// right before any setter has run.
CanvasPath::CanvasPath() {
  m_path.SetFillRule(kFillRuleNonZero);
  // The caller's directions decide the holes.
  m_path.SetEnforceWinding(0);
  m_path.SetStrokeWidth(m_lineWidth);
  m_path.SetLineCap(VectorCap(m_lineCap));
  m_path.SetLineJoin(VectorJoin(m_lineJoin));
}

void CanvasPath::reset() { m_path.Reset(); }

void CanvasPath::setLineWidth(float width) {
  // NaN, infinite and negative widths become 0, which strokeWanted() then refuses.
  if (!isfinite(width) || width < 0.0f) width = 0.0f;
  m_lineWidth = width;
  m_path.SetStrokeWidth(width);
}

void CanvasPath::setLineCap(int32_t cap) {
  // The cleaned code is what is stored: after setLineCap(2), lineCap() gives 4, the butt code.
  m_lineCap = cap == kCapRound || cap == kCapSquare ? cap : kCapButt;
  m_path.SetLineCap(VectorCap(m_lineCap));
}

void CanvasPath::setLineJoin(int32_t join) {
  m_lineJoin = join == kJoinRound || join == kJoinBevel ? join : kJoinMiter;
  m_path.SetLineJoin(VectorJoin(m_lineJoin));
}

void CanvasPath::moveTo(float x, float y) { m_path.MoveTo(x, y); }
void CanvasPath::lineTo(float x, float y) { m_path.LineTo(x, y); }
void CanvasPath::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  m_path.BezierTo(c1x, c1y, c2x, c2y, x, y);
}
void CanvasPath::quadTo(float cx, float cy, float x, float y) { m_path.QuadTo(cx, cy, x, y); }
void CanvasPath::arc(int32_t direction, float cx, float cy, float r, float a0, float a1) {
  // Any code other than clockwise goes on as counter-clockwise, so the path sees just the two
  // directions.
  m_path.Arc(direction == kPathClockwise ? kPathClockwise : kPathCounterClockwise, cx, cy, r, a0, a1);
}
void CanvasPath::arcTo(float x1, float y1, float x2, float y2, float radius) { m_path.ArcTo(x1, y1, x2, y2, radius); }
void CanvasPath::closePath() { m_path.ClosePath(); }

void CanvasPath::tessellate(uint32_t flags, std::vector<float>* fillPoints, std::vector<int32_t>* fillIndexes,
                            std::vector<float>* strokePoints, std::vector<int32_t>* strokeIndexes) {
  uint32_t build = 0;
  // A part with one of its two outputs missing is dropped without an error, and the other part is
  // still built.
  if ((flags & kFill) && fillPoints != nullptr && fillIndexes != nullptr) build |= kPathBuildFill;
  if (strokeWanted(flags) && strokePoints != nullptr && strokeIndexes != nullptr) build |= kPathBuildStroke;
  if (build == 0) return;
  // BuildPlain takes the stroke outputs before the fill ones, the reverse of this method's own
  // parameters.
  m_path.BuildPlain(strokePoints, strokeIndexes, fillPoints, fillIndexes, build);
}

void CanvasPath::tessellateSmooth(uint32_t flags, std::vector<float>* fillPoints, std::vector<int32_t>* fillIndexes,
                                  std::vector<float>* strokePoints, std::vector<int32_t>* strokeIndexes,
                                  std::vector<float>* strokeUvs) {
  uint32_t build = 0;
  if ((flags & kFill) && fillPoints != nullptr && fillIndexes != nullptr) build |= kPathBuildFill;
  if (strokeWanted(flags)) build |= kPathBuildStroke;
  // The fringe of a fill goes to the stroke outputs, so without them a fill falls back to plain
  // triangles and a stroke is left out.
  if (build == 0 || strokePoints == nullptr || strokeIndexes == nullptr) {
    if (build & kPathBuildFill) m_path.BuildPlain(nullptr, nullptr, fillPoints, fillIndexes, kPathBuildFill);
    return;
  }
  m_path.BuildWithOutline(strokePoints, strokeIndexes, strokeUvs, fillPoints, fillIndexes, build);
}

void CanvasPath::getBounds(float bounds[4]) { m_path.GetBounds(bounds); }

bool CanvasPath::getSubPathPoints(int32_t number, std::vector<float>* out) { return m_path.GetPathPoints(number, out); }

int32_t CanvasPath::subPathCount() { return m_path.GetPathCount(); }

// With both flags set the fill factor is given, as just the fill bit is looked at.
float CanvasPath::getFringeFactor(uint32_t flags) const { return m_path.GetStrokeMultiplier(flags & kFill); }

}  // namespace vitrel
