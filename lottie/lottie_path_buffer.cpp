/*
 * Appends each command to one flat float list, as its code followed by its points, and remembers
 * where the path now ends.
 */
#include "lottie/lottie_path_buffer.h"

namespace orvo {
namespace lottie {

void PathBuffer::append(std::initializer_list<float> record) {
  m_floats.insert(m_floats.end(), record.begin(), record.end());
  // Every record finishes with its end point, whatever its length.
  m_last.x = m_floats[m_floats.size() - 2];
  m_last.y = m_floats[m_floats.size() - 1];
}

void PathBuffer::moveTo(float x, float y) { append({kPathMoveTo, x, y}); }
void PathBuffer::lineTo(float x, float y) { append({kPathLineTo, x, y}); }
void PathBuffer::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  append({kPathCubicTo, c1x, c1y, c2x, c2y, x, y});
}

}  // namespace lottie
}  // namespace orvo
