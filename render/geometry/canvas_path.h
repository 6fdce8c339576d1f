// The render engine's canvas path: moves, lines, cubic and quadratic
// curves, arcs and closes, tessellated into fill triangles (non-zero
// winding: sub-paths of opposite directions cut holes) and stroke
// triangles with the canvas codes of caps and joins, plainly or with an
// antialiasing fringe and per-point texture coordinates. The flattening,
// strokes, joins and caps are the vector path's; the canvas path owns one
// and keeps the directions the caller drew.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/geometry/vector_path.h"

namespace vitrel {

class CanvasPath {
 public:
  // Line caps and joins of the canvas.
  static constexpr int32_t kCapRound = 1;
  static constexpr int32_t kCapSquare = 3;
  static constexpr int32_t kCapButt = 4;
  static constexpr int32_t kJoinMiter = 0;
  static constexpr int32_t kJoinRound = 1;
  static constexpr int32_t kJoinBevel = 2;
  // Tessellation flags.
  static constexpr uint32_t kFill = 1;
  static constexpr uint32_t kStroke = 2;
  // Widths at or below this draw no stroke.
  static constexpr float kMinStrokeWidth = 1e-6f;

  CanvasPath();
  CanvasPath(const CanvasPath&) = delete;
  CanvasPath& operator=(const CanvasPath&) = delete;

  void setFirstFlag(uint8_t flag) { m_firstFlag = flag; }
  uint8_t firstFlag() const { return m_firstFlag; }
  void reset();
  void setLineWidth(float width);
  float lineWidth() const { return m_lineWidth; }
  // Unknown codes are butt caps and miter joins.
  void setLineCap(int32_t cap);
  int32_t lineCap() const { return m_lineCap; }
  void setLineJoin(int32_t join);
  int32_t lineJoin() const { return m_lineJoin; }
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void quadTo(float cx, float cy, float x, float y);
  // Direction 1 counter-clockwise, 2 clockwise; the sweep is clamped to one
  // turn and split into at most five pieces.
  void arc(int32_t direction, float cx, float cy, float r, float a0, float a1);
  void arcTo(float x1, float y1, float x2, float y2, float radius);
  void closePath();

  // Points are x, y pairs, indexes three per triangle counted from the
  // start of their point output; everything is appended. Outputs may be
  // null when their part is not asked for.
  void tessellate(uint32_t flags, std::vector<float>* fillPoints, std::vector<int32_t>* fillIndexes,
                  std::vector<float>* strokePoints, std::vector<int32_t>* strokeIndexes);
  // With the fringe along fill outlines (in the stroke outputs) and the
  // stroke widened by half the fringe; texture coordinates (u, v pairs) for
  // the stroke outputs.
  void tessellateSmooth(uint32_t flags, std::vector<float>* fillPoints, std::vector<int32_t>* fillIndexes,
                        std::vector<float>* strokePoints, std::vector<int32_t>* strokeIndexes,
                        std::vector<float>* strokeUvs);
  // Left, top, right, bottom of the flattened points.
  void getBounds(float bounds[4]);
  // The flattened points of sub-path `number` (1-based); false for none.
  bool getSubPathPoints(int32_t number, std::vector<float>* out);
  int32_t subPathCount();
  // (c / 2 + f / 2) / f: f the fringe width, c the fringe for fills and the
  // line width for strokes.
  float getFringeFactor(uint32_t flags) const;

 private:
  bool strokeWanted(uint32_t flags) const { return (flags & kStroke) != 0 && m_lineWidth > kMinStrokeWidth; }

  VectorPath m_path;
  float m_lineWidth = 1.0f;
  int32_t m_lineCap = kCapButt;
  int32_t m_lineJoin = kJoinMiter;
  uint8_t m_firstFlag = 1;
};

}  // namespace vitrel
