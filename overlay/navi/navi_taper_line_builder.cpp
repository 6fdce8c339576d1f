#include "overlay/navi/navi_taper_line_builder.h"

#include <math.h>
#include <string.h>

namespace veld {

namespace {
// An even line within this of a ratio of 1 is left as built.
constexpr float kTaperRatioTolerance = 1e-6f;
// A line shorter than this has no direction to taper along.
constexpr float kTaperMinLengthSquared = 1e-12f;
}  // namespace

void NaviTaperLineBuilder::reset() {
  PolylineLineBuilder::reset();
  m_hasFirst = false;
}

void NaviTaperLineBuilder::moveTo(bool startCap, float x, float y, float z) {
  if (!m_hasFirst) {
    m_first = vitrel::Vector3f(x, y, z);
    m_hasFirst = true;
  }
  m_last = vitrel::Vector3f(x, y, z);
  PolylineLineBuilder::moveTo(startCap, x, y, z);
}

void NaviTaperLineBuilder::lineTo(float x, float y, float z) {
  m_last = vitrel::Vector3f(x, y, z);
  PolylineLineBuilder::lineTo(x, y, z);
}

bool NaviTaperLineBuilder::finish() {
  const bool built = PolylineLineBuilder::finish();
  if (built && m_hasFirst && fabsf(m_ratio - 1.0f) > kTaperRatioTolerance) {
    for (int32_t mesh = 0; mesh < getMeshCount(); ++mesh) taper(mesh);
  }
  return built;
}

void NaviTaperLineBuilder::taper(int32_t mesh) {
  uint8_t* vertices = mutableVertices(mesh);
  const int32_t positions = streamOffset(kLineStreamPosition);
  const int32_t extrusions = streamOffset(kLineStreamAttributes);
  const int32_t stride = getStride();
  if (vertices == nullptr || positions < 0 || extrusions < 0 || stride <= 0) return;
  const vitrel::Vector3f d = m_last - m_first;
  const float lengthSquared = d.x * d.x + d.y * d.y;
  if (!(lengthSquared > kTaperMinLengthSquared)) return;
  const int32_t count = getVertexCount(mesh);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* v = vertices + static_cast<size_t>(i) * static_cast<size_t>(stride);
    float p[3];
    float e[3];
    memcpy(p, v + positions, sizeof p);
    memcpy(e, v + extrusions, sizeof e);
    float t = ((p[0] - m_first.x) * d.x + (p[1] - m_first.y) * d.y) / lengthSquared;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float factor = 1.0f + (m_ratio - 1.0f) * t;
    for (float& c : e) c *= factor;
    memcpy(v + extrusions, e, sizeof e);
  }
}

}  // namespace veld
