// A path as a list of commands (move, line and cubic curve, each a code and
// its points), the form keyframe curves are built in and path measures read.
#pragma once

#include <stddef.h>

#include <initializer_list>
#include <vector>

#include "lottie/lottie_matrix.h"

namespace orvo {
namespace lottie {

// Path command codes of a path buffer.
inline constexpr float kPathMoveTo = 0.0f;
inline constexpr float kPathLineTo = 1.0f;
inline constexpr float kPathCubicTo = 2.0f;

class PathBuffer {
 public:
  static constexpr size_t kInitialCapacity = 256;

  PathBuffer() { m_floats.reserve(kInitialCapacity); }
  void reset() { m_floats.clear(); }
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  const float* data() const { return m_floats.data(); }
  size_t count() const { return m_floats.size(); }
  Vector2_f lastPoint() const { return m_last; }

 private:
  void append(std::initializer_list<float> record);

  std::vector<float> m_floats;
  Vector2_f m_last;
};

}  // namespace lottie
}  // namespace orvo
