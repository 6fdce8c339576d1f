// Stroke builders whose vertices carry per-point attributes: a 32-bit
// colour value per point (36-byte vertices: the stroke vertex, then the
// raw value), and a colour plus a second value such as the distance along
// the line (40-byte vertices: the stroke vertex, then both as floats).
//
// Their points come through BeginLineColored/AddPointColored (or the
// distance forms), which use the map core root's plane rules (duplicates
// within 1e-6) and keep exactly one attribute entry per stored point. Lines
// are not split at corners unless the owner sets split_sharp_turns again;
// point merging never crosses a change of colour. One thread at a time.
#pragma once

#include <stdint.h>

#include "map_base/mesh/u32_list.h"
#include "scene/line/line_stroke_builder.h"

namespace veld {

class ColoredLineStrokeBuilder : public LineStrokeBuilder {
 public:
  ColoredLineStrokeBuilder();
  ~ColoredLineStrokeBuilder() override;

  void Reset() override;
  bool IsAttributeBreak(int32_t point_index) const override;
  void EmitVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* offsets, const vitrel::Vector2f* uvs,
                    int32_t point_index, int32_t first, int32_t second, int32_t third, int32_t back_step) override;
  void EmitQuad(const vitrel::Vector3f* positions, const vitrel::Vector3f* offsets, const vitrel::Vector2f* uvs,
                int32_t point_index) override;
  void EmitVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& offset, const vitrel::Vector2f& uv,
                  int32_t point_index, int32_t second_point_index) override;

  // With the gradient set, vertices given the next point take its colour;
  // clear, a whole piece takes the colour of its point.
  virtual void SetGradient(bool on) { gradient = on ? 1 : 0; }
  // Five vertices: two of the point, three of the next point.
  virtual void EmitFiveVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* offsets,
                                const vitrel::Vector2f* uvs, int32_t point_index);
  // Four vertices: two of the point, two of the next point.
  virtual void EmitFourVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* offsets,
                                const vitrel::Vector2f* uvs, int32_t point_index);
  // One vertex between points i and j at fraction f (the distance variant
  // interpolates its value); the colour as EmitVertex.
  virtual void EmitInterpolatedVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& offset,
                                      const vitrel::Vector2f& uv, int32_t i, int32_t j, float f);

  void BeginLineColored(int32_t flag, uint32_t color, float x, float y, float z);
  // maco::kAddPoint* results; a duplicate replaces the last colour.
  int32_t AddPointColored(uint32_t color, float x, float y, float z);

  const U32List& Colors() const { return colors; }
  bool Gradient() const { return gradient != 0; }

 protected:
  // Writes one vertex with the attributes of point `point_index`.
  virtual void EmitAttributed(const vitrel::Vector3f& position, const vitrel::Vector3f& offset,
                              const vitrel::Vector2f& uv, int32_t point_index);
  // The colour of a point; 0 for an index without one.
  uint32_t ColorAt(int32_t point_index) const;
  // The point after `point_index`, or the point itself at the end.
  int32_t NextPoint(int32_t point_index) const;

  U32List colors;
  uint8_t gradient = 1;
};

class ColoredDistanceLineStrokeBuilder : public ColoredLineStrokeBuilder {
 public:
  ColoredDistanceLineStrokeBuilder();
  ~ColoredDistanceLineStrokeBuilder() override;

  void Reset() override;
  void EmitInterpolatedVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& offset,
                              const vitrel::Vector2f& uv, int32_t i, int32_t j, float f) override;

  void BeginLineColoredDistance(int32_t flag, uint32_t color, int32_t value, float x, float y, float z);
  // maco::kAddPoint* results; a duplicate replaces the last colour and
  // keeps the last value.
  int32_t AddPointColoredDistance(uint32_t color, int32_t value, float x, float y, float z);

  const U32List& Values() const { return values; }

 protected:
  void EmitAttributed(const vitrel::Vector3f& position, const vitrel::Vector3f& offset, const vitrel::Vector2f& uv,
                      int32_t point_index) override;
  int32_t ValueAt(int32_t point_index) const;

  U32List values;
};

}  // namespace veld
