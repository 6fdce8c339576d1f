// Geometry helpers of the player: the measure that walks a path buffer by
// arc length (positions along curved motion paths), the measure of a draw
// object's flattened outline with the trim that cuts its path to a fraction
// of its length (trim paths), and the builder of a draw object's path from
// an outline.
#pragma once

#include <stdint.h>

#include <vector>

#include "lottie/lottie_matrix.h"
#include "lottie/lottie_shape_values.h"
#include "qtk/number_cast.h"

namespace orvo {
namespace lottie {

class PathBuffer;
class RenderObj;

// Points of a cubic summed into its length.
inline constexpr int32_t kCubicLengthSamples = 500;

class PathMeasure {
 public:
  struct Segment {
    int32_t kind = 0;  // 0 line, 1 cubic
    Vector2_f points[4];
    float length = 0.0f;
  };
  static constexpr int32_t kSegmentLine = 0;
  static constexpr int32_t kSegmentCubic = 1;

  void setPath(const PathBuffer& path);
  float getLength() const { return m_total; }
  // The point at `distance`; false without segments. The tangent is not
  // computed.
  bool getPosTan(float distance, Vector2_f* pos, Vector2_f* tan) const;
  // The first segment whose running length reaches `distance`, with the
  // length before it in `start`; 0 (start unchanged) when none does.
  size_t findSegIndex(float distance, float* start) const;
  const std::vector<Segment>& segments() const { return m_segments; }

 private:
  float m_total = 0.0f;
  std::vector<Segment> m_segments;
};

class OutlineMeasure {
 public:
  explicit OutlineMeasure(const RenderObj& obj);
  // The length in whole units, saturated at INT32_MAX (a document may
  // give an outline any length).
  int32_t getTotal() const { return qtk::SaturatingCast<int32_t>(m_total); }
  float total() const { return m_total; }
  // Appends the outline from length `from` to length `to`.
  void extract(std::vector<Vector2_f>* out, float from, float to) const;

 private:
  bool segmentOf(float value, size_t* index) const;
  Vector2_f pointAt(size_t index, float value) const;

  const std::vector<Vector2_f>& m_points;
  std::vector<float> m_lengths;
  float m_total = 0.0f;
};

// Cuts the object's path (its outline as the last rebuildOutline left it)
// to [start, end] of its length, moved by `offset` turns; start 1 and end
// 0, a whole-length trim or an outline shorter than 1 leave it.
void TrimRenderObj(RenderObj* obj, float start, float end, float offset);
void BuildShapePath(const ShapeData& shape, RenderObj* obj);
float StrokeScale();

}  // namespace lottie
}  // namespace orvo
