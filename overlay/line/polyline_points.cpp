/*
 * Measures a line in the x/y plane and cuts it to the length to be drawn. Setting the limit only
 * stores it; the next request for the shown points walks the segments and hands out the stored
 * array or a cut copy.
 */
#include "overlay/line/polyline_points.h"

#include <math.h>

#include "overlay/line/polyline_constants.h"

namespace veld {

bool PolylinePoints::setShownLength(double length) {
  if (length < 0.0) length = kPolylineShowWhole;
  if (length == m_shownLength) return false;
  m_shownLength = length;
  return true;
}

double PolylinePoints::lineLength() const {
  double length = 0.0;
  for (int32_t i = 1; m_points && i < m_count; ++i) {
    const double dx = m_points[i].x - m_points[i - 1].x;
    const double dy = m_points[i].y - m_points[i - 1].y;
    length += sqrt(dx * dx + dy * dy);
  }
  return length;
}

int32_t PolylinePoints::shownPoints(const vitrel::Vector3d** shown) {
  const vitrel::Vector3d* points = m_points.get();
  *shown = points;
  if (m_shownLength < 0.0 || points == nullptr) return m_count;
  // The negated test makes a NaN limit draw nothing as well.
  if (!(m_shownLength > 0.0)) return 0;
  double walked = 0.0;
  for (int32_t i = 1; i < m_count; ++i) {
    const double dx = points[i].x - points[i - 1].x;
    const double dy = points[i].y - points[i - 1].y;
    const double segment = sqrt(dx * dx + dy * dy);
    // Points (0,0), (3,4), (3,10) with limit 7: 5 is walked, f is 2/6, the line ends at (3,6) and
    // 3 is returned.
    if (walked + segment < m_shownLength) {
      walked += segment;
      continue;
    }
    // The cut lies on the segment from point i - 1 to point i.
    const double f = segment > 0.0 ? (m_shownLength - walked) / segment : 1.0;
    // The next cut overwrites this buffer, so a pointer handed out earlier must not be used after
    // it.
    m_shownPoints.assign(points, points + i);
    const vitrel::Vector3d& a = points[i - 1];
    const vitrel::Vector3d& b = points[i];
    m_shownPoints.push_back(vitrel::Vector3d{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f});
    *shown = m_shownPoints.data();
    return i + 1;
  }
  return m_count;
}

}  // namespace veld
