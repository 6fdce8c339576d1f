/*
 * Builds the mesh of a wide line whose points each have a colour, and in the second builder also
 * an integer value. Adding points fills attribute lists that run parallel to the point list, so
 * one index serves them all. The Emit methods take finished vertex geometry with point indexes and
 * decide whose attributes each vertex gets; a nonzero gradient moves the later vertices to the
 * following point's colour. They end in EmitAttributed, which the second builder replaces to write
 * a larger vertex; only its interpolated vertex is written directly.
 */
#include "scene/line/colored_line_stroke_builder.h"

#include <math.h>

namespace veld {

using vitrel::Vector2f;
using vitrel::Vector3f;

ColoredLineStrokeBuilder::ColoredLineStrokeBuilder() { split_sharp_turns = 0; }

ColoredLineStrokeBuilder::~ColoredLineStrokeBuilder() = default;

// The colours go together with the points; left behind, they would shift onto the points of the
// next line.
void ColoredLineStrokeBuilder::Reset() {
  LineStrokeBuilder::Reset();
  colors.clear();
}

// Gives 0 for an index outside the list, which also covers the index -1 of an empty list.
uint32_t ColoredLineStrokeBuilder::ColorAt(int32_t point_index) const {
  if (point_index < 0 || point_index >= colors.count) return 0;
  return colors.values[point_index];
}

// Stays on the last point: with 5 points, index 4 gives 4 again.
int32_t ColoredLineStrokeBuilder::NextPoint(int32_t point_index) const {
  return point_index + 1 < points.count ? point_index + 1 : point_index;
}

// True where a point's colour differs from that of the point before it. Point 0 has no predecessor
// and is no break.
bool ColoredLineStrokeBuilder::IsAttributeBreak(int32_t point_index) const {
  if (point_index <= 0 || point_index >= colors.count) return false;
  return colors.values[point_index] != colors.values[point_index - 1];
}

void ColoredLineStrokeBuilder::EmitAttributed(const Vector3f& position, const Vector3f& offset, const Vector2f& uv,
                                              int32_t point_index) {
  mesh.addVertex36Tag(position, uv, offset, static_cast<int32_t>(ColorAt(point_index)));
}

// Three consecutive groups of vertices with different colour sources. For point 4, back step 1 and
// groups of 2, 2 and 1, vertices 0 and 1 take the colour of point 3, vertices 2 and 3 that of
// point 5 with a gradient and of point 3 without, and vertex 4 that of point 5 in both cases. The
// step back applies to the own point only, not to the next one.
void ColoredLineStrokeBuilder::EmitVertices(const Vector3f* positions, const Vector3f* offsets, const Vector2f* uvs,
                                            int32_t point_index, int32_t first, int32_t second, int32_t third,
                                            int32_t back_step) {
  const int32_t own = point_index - back_step;
  for (int32_t i = 0; i < first; ++i) EmitAttributed(positions[i], offsets[i], uvs[i], own);
  if (second + third <= 0) return;
  const int32_t next = NextPoint(point_index);
  const int32_t second_point = gradient != 0 ? next : own;
  for (int32_t i = first; i < first + second; ++i) EmitAttributed(positions[i], offsets[i], uvs[i], second_point);
  for (int32_t i = first + second; i < first + second + third; ++i) {
    EmitAttributed(positions[i], offsets[i], uvs[i], next);
  }
}

// One colour for all four corners, with or without a gradient.
void ColoredLineStrokeBuilder::EmitQuad(const Vector3f* positions, const Vector3f* offsets, const Vector2f* uvs,
                                        int32_t point_index) {
  for (int32_t i = 0; i < 4; ++i) EmitAttributed(positions[i], offsets[i], uvs[i], point_index);
}

void ColoredLineStrokeBuilder::EmitVertex(const Vector3f& position, const Vector3f& offset, const Vector2f& uv,
                                          int32_t point_index, int32_t second_point_index) {
  EmitAttributed(position, offset, uv, gradient != 0 ? second_point_index : point_index);
}

// The first two vertices belong to the point, the other three to the following one if there is a
// gradient.
void ColoredLineStrokeBuilder::EmitFiveVertices(const Vector3f* positions, const Vector3f* offsets, const Vector2f* uvs,
                                                int32_t point_index) {
  const int32_t later = gradient != 0 ? NextPoint(point_index) : point_index;
  for (int32_t i = 0; i < 5; ++i) EmitAttributed(positions[i], offsets[i], uvs[i], i < 2 ? point_index : later);
}

void ColoredLineStrokeBuilder::EmitFourVertices(const Vector3f* positions, const Vector3f* offsets, const Vector2f* uvs,
                                                int32_t point_index) {
  const int32_t later = gradient != 0 ? NextPoint(point_index) : point_index;
  for (int32_t i = 0; i < 4; ++i) EmitAttributed(positions[i], offsets[i], uvs[i], i < 2 ? point_index : later);
}

// The fraction is ignored: the colour is not blended but taken whole from one of the two points.
void ColoredLineStrokeBuilder::EmitInterpolatedVertex(const Vector3f& position, const Vector3f& offset,
                                                      const Vector2f& uv, int32_t i, int32_t j, float) {
  EmitVertex(position, offset, uv, i, j);
}

void ColoredLineStrokeBuilder::BeginLineColored(int32_t flag, uint32_t color, float x, float y, float z) {
  maco::MeshBuilderBase::BeginLine(flag, x, y, z);
  colors.push(color);
}

// Keeps one colour per point by following what the base class did with the point.
int32_t ColoredLineStrokeBuilder::AddPointColored(uint32_t color, float x, float y, float z) {
  const int32_t result = maco::MeshBuilderBase::AddPoint(x, y, z);
  switch (result) {
    case maco::kAddPointDuplicate:
      // No point was added, so the last one takes the newer colour.
      if (colors.count > 0) colors.values[colors.count - 1] = color;
      break;
    case maco::kAddPointNewLine:
      // Two entries for a new line: the previous colour is repeated for its start, then comes the
      // new point's colour.
      colors.push(ColorAt(colors.count - 1));
      colors.push(color);
      break;
    case maco::kAddPointAppended:
      colors.push(color);
      break;
    default:
      break;
  }
  return result;
}

ColoredDistanceLineStrokeBuilder::ColoredDistanceLineStrokeBuilder() { split_sharp_turns = 0; }

ColoredDistanceLineStrokeBuilder::~ColoredDistanceLineStrokeBuilder() = default;

void ColoredDistanceLineStrokeBuilder::Reset() {
  ColoredLineStrokeBuilder::Reset();
  values.clear();
}

// Values are stored unsigned; the cast back restores negative ones.
int32_t ColoredDistanceLineStrokeBuilder::ValueAt(int32_t point_index) const {
  if (point_index < 0 || point_index >= values.count) return 0;
  return static_cast<int32_t>(values.values[point_index]);
}

void ColoredDistanceLineStrokeBuilder::EmitAttributed(const Vector3f& position, const Vector3f& offset,
                                                      const Vector2f& uv, int32_t point_index) {
  mesh.addVertex40(position, uv, offset, ColorAt(point_index), ValueAt(point_index));
}

void ColoredDistanceLineStrokeBuilder::EmitInterpolatedVertex(const Vector3f& position, const Vector3f& offset,
                                                              const Vector2f& uv, int32_t i, int32_t j, float f) {
  // Doubles hold every 32-bit value exactly, and the difference cannot overflow. From 100 to 205
  // at 0.5 gives 152.5, stored as 152; negative results are also cut toward zero.
  const double a = ValueAt(i);
  const double value = a + static_cast<double>(f) * (static_cast<double>(ValueAt(j)) - a);
  const int32_t colour_point = gradient != 0 ? j : i;
  mesh.addVertex40(position, uv, offset, ColorAt(colour_point), static_cast<int32_t>(trunc(value)));
}

void ColoredDistanceLineStrokeBuilder::BeginLineColoredDistance(int32_t flag, uint32_t color, int32_t value, float x,
                                                                float y, float z) {
  BeginLineColored(flag, color, x, y, z);
  values.push(static_cast<uint32_t>(value));
}

// Mirrors the colour list, so that both keep the same indexes. A duplicate pushes nothing, and the
// value given first stays.
int32_t ColoredDistanceLineStrokeBuilder::AddPointColoredDistance(uint32_t color, int32_t value, float x, float y,
                                                                  float z) {
  const int32_t result = AddPointColored(color, x, y, z);
  if (result == maco::kAddPointNewLine) {
    values.push(values.count > 0 ? values.values[values.count - 1] : 0u);
    values.push(static_cast<uint32_t>(value));
  } else if (result == maco::kAddPointAppended) {
    values.push(static_cast<uint32_t>(value));
  }
  return result;
}

}  // namespace veld
