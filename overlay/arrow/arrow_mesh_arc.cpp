/*
 * Fans unit directions between two vectors by blending them and normalising each blend, without
 * trigonometry.
 */
#include "overlay/arrow/arrow_mesh_arc.h"

namespace veld {

void sampleArcDirections(const vitrel::Vector3f& from, const vitrel::Vector3f& to, std::vector<vitrel::Vector3f>* out,
                         int32_t n) {
  out->clear();
  if (n <= 0) return;
  vitrel::Vector3f a = from;
  vitrel::Vector3f b = to;
  vitrel::Vector3f::Normalize(a);
  vitrel::Vector3f::Normalize(b);
  const int32_t half = n / 2;
  const float step = 2.0f / static_cast<float>(n);
  for (int32_t i = 0; i <= half; ++i) {
    vitrel::Vector3f v = a + b * (step * static_cast<float>(i));
    vitrel::Vector3f::Normalize(v);
    out->push_back(v);
  }
  // Starts one below half because the loop above already gave the bisector for an even n: n = 4
  // weighs 0, 0.5, 1, then 0.5, 0, five directions.
  for (int32_t k = half - 1; k >= 0; --k) {
    vitrel::Vector3f v = b + a * (step * static_cast<float>(k));
    vitrel::Vector3f::Normalize(v);
    out->push_back(v);
  }
}

}  // namespace veld
