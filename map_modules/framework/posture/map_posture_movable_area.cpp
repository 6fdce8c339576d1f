/*
 * Keeps the visible map inside a world rectangle held in m_state.movableArea. setMovableArea
 * checks a new rectangle against the current view and stores it; the two limiters later read it to
 * correct a requested centre or zoom level. Both limiters treat an empty rectangle as no limit and
 * hand the request back unchanged, as they also do when the map's bound or centre cannot be read.
 */
#include "map_modules/framework/posture/map_posture_movable_area.h"

#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/posture/map_posture_projection.h"
#include "map_modules/framework/posture/map_posture_queries.h"
#include "map_modules/framework/posture/map_posture_state.h"

// Information lines of the posture: only while the posture log is on.
#define POSTURE_AREA_LOGI(...)                                                                                   \
  do {                                                                                                           \
    if (m_state.logOn()) ::veld::MapLogPrint(::veld::kMapLogInfo, kPostureTag, __func__, __LINE__, __VA_ARGS__); \
  } while (0)

namespace veld {

namespace {

bool PostureAreaPointInRect(double x, double y, double left, double top, double right, double bottom,
                            double tolerance) {
  return x >= left - tolerance && x <= right + tolerance && y >= top - tolerance && y <= bottom + tolerance;
}

}  // namespace

void MapPostureMovableArea::setMovableArea(const MapPostureRect& area, int32_t coordType) {
  if (PostureAreaEmpty(area)) {
    m_state.movableArea = area;
    POSTURE_AREA_LOGI("[this=%p][engineid=%d]MovableArea cancled", m_state.owner, m_state.engineId);
    return;
  }
  MapPostureRect rect = area;
  const bool finite =
      PostureFinite(area.left) && PostureFinite(area.top) && PostureFinite(area.right) && PostureFinite(area.bottom);
  // Degrees become world coordinates before the range checks, because a western longitude is
  // negative and would fail the positive test as it stands.
  if (finite && coordType == kPostureCoordLonLat) {
    m_projection.lonLatToP20(area.left, area.top, rect.left, rect.top);
    m_projection.lonLatToP20(area.right, area.bottom, rect.right, rect.bottom);
  }
  if (!finite || rect.left <= 0.0 || rect.top <= 0.0 || rect.right <= 0.0 || rect.bottom <= 0.0 ||
      !(rect.left < rect.right && rect.top < rect.bottom)) {
    POSTURE_AREA_LOGI("[this=%p][engineid=%d]MovableArea parameter invalid", m_state.owner, m_state.engineId);
    m_state.movableArea = MapPostureRect();
    return;
  }
  double bx = 0.0, by = 0.0, w = 0.0, h = 0.0;
  // Without a readable bound the containment test cannot be made, so the area stored earlier stays
  // in force.
  if (!m_queries.freshMapBound(bx, by, w, h)) return;
  if (rect.left <= bx && rect.top <= by && rect.right >= bx + w && rect.bottom >= by + h) {
    m_state.movableArea = rect;
    POSTURE_AREA_LOGI("[this=%p][engineid=%d]MovableArea parameter sucess", m_state.owner, m_state.engineId);
    return;
  }
  POSTURE_AREA_LOGI("[this=%p][engineid=%d]MovableArea parameter dont contain screen:%f,%f,%f,%f", m_state.owner,
                    m_state.engineId, bx, by, bx + w, by + h);
  // An area that does not hold the whole view also discards the one before it, which leaves the
  // map without a limit.
  m_state.movableArea = MapPostureRect();
}

void MapPostureMovableArea::clampCenterToMovableArea(double& x, double& y) const {
  if (PostureAreaEmpty(m_state.movableArea)) return;
  double bx = 0.0, by = 0.0, w = 0.0, h = 0.0;
  if (!m_queries.freshMapBound(bx, by, w, h)) return;
  const MapPostureRect& a = m_state.movableArea;
  // The centre has to stay half a view away from each edge. With an area from 100 to 1100 and a
  // view 200 wide, x may run from 200 to 1000.
  const double left = a.left + w / 2.0;
  const double top = a.top + h / 2.0;
  const double right = a.right - w / 2.0;
  const double bottom = a.bottom - h / 2.0;
  if (PostureAreaPointInRect(x, y, left, top, right, bottom, 1e-7)) return;
  double cx = 0.0, cy = 0.0, cz = 0.0;
  if (!m_queries.getMapCenter(cx, cy, cz)) return;
  const double dx = x - cx;
  const double dy = y - cy;
  if (dx == 0.0 || dy == 0.0) {
    x = cx;
    y = cy;
    return;
  }
  // The direction of the move from the current centre picks the side to clamp: with those numbers,
  // a move from 600 to 1050 stops at 1000.
  x = dx > 0.0 ? fmin(x, right) : fmax(x, left);
  y = dy > 0.0 ? fmin(y, bottom) : fmax(y, top);
}

float MapPostureMovableArea::limitZoomToMovableArea(float level) const {
  if (PostureAreaEmpty(m_state.movableArea)) return level;
  double cx = 0.0, cy = 0.0, cz = 0.0;
  double bx = 0.0, by = 0.0, w = 0.0, h = 0.0;
  const float z0 = m_queries.getZoomLevel();
  if (!m_queries.getMapCenter(cx, cy, cz) || z0 <= 0.0f || !m_queries.freshMapBound(bx, by, w, h)) return level;
  // The view's size scales by 2^(level - z0): one level out doubles it.
  const double f = pow(2.0, static_cast<double>(level) - z0);
  if (f <= 0.0 || !PostureFinite(f)) return level;
  const double pw = w / f;
  const double ph = h / f;
  const MapPostureRect& a = m_state.movableArea;
  if (a.left <= cx - pw / 2.0 && a.right >= cx + pw / 2.0 && a.top <= cy - ph / 2.0 && a.bottom >= cy + ph / 2.0) {
    return level;
  }
  // The size is a divisor below, so an empty view ends here.
  if (w <= 0.0 || h <= 0.0) return level;
  const double mx = bx + w / 2.0;
  const double my = by + h / 2.0;
  // Each ratio is the room from the view's middle to one edge, counted in half views. At 1 the
  // view touches that edge; below 0 the middle lies outside the area.
  const double rTop = (my - a.top) / (h / 2.0);
  const double rRight = (a.right - mx) / (w / 2.0);
  const double rBottom = (a.bottom - my) / (h / 2.0);
  const double rLeft = (mx - a.left) / (w / 2.0);
  if (rTop < 0.0 || rRight < 0.0 || rBottom < 0.0 || rLeft < 0.0) return level;
  const double r = fmin(fmin(rTop, rRight), fmin(rLeft, rBottom));
  if (r <= 0.0) return level;
  // The tightest side decides. With 200 of room and a half view of 50, r is 4 and the result is z0
  // - 2. An r of 0.5 gives z0 + 1, which zooms in until the view fits.
  return static_cast<float>(z0 - log2(r));
}

}  // namespace veld

#undef POSTURE_AREA_LOGI
