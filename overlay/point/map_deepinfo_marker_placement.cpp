// The card placement of MapDeepInfoCardMarker (DeepInfoCardPlacement): the
// screen box, hit tests, on-screen test and collision rectangles, read off
// the marker that holds it; the class is declared below the marker, its body
// built on it.
#include <math.h>

#include <algorithm>

#include "overlay/point/deepinfo_card_placement.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "qtk/geo_converter.h"
#include "qtk/lock.h"

namespace veld {

namespace {

// Below this the card counts as not rotated.
constexpr double kCardRotationEpsilon = 1e-8;
// The slack of the box hit test around the card's edges.
constexpr double kCardHitMargin = 1e-7;

}  // namespace

PointCardMarkerBox DeepInfoCardPlacement::screenBoxLocked() {
  PointCardMarkerBox box;
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry == nullptr) return box;
  const CMapCardComponent& card = *entry->card;
  box.width = static_cast<uint32_t>(std::max(0.0f, card.getWidth()));
  box.height = static_cast<uint32_t>(std::max(0.0f, card.getHeight()));
  box.cardScale = card.pose().scale();
  box.anchorX = card.pose().getAnchorX();
  box.anchorY = card.pose().getAnchorY();
  box.screenX = m_marker.m_position.x + m_marker.m_offsetX;
  box.screenY = m_marker.m_position.y + m_marker.m_offsetY;
  box.rotation = m_marker.m_position.z;
  box.cardState = card.display().getDisplayState();
  return box;
}

PointCardMarkerBox DeepInfoCardPlacement::getScreenBox() {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  return screenBoxLocked();
}

bool DeepInfoCardPlacement::hitTest(const vitrel::Vector3d& point, float x, float y) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  if (!m_marker.m_enabled || !m_marker.m_hittable || m_marker.m_host == nullptr) return false;
  double wx = 0.0;
  double wy = 0.0;
  LonLatToPixel(20, point.x, point.y, wx, wy);
  double sx = 0.0;
  double sy = 0.0;
  if (!m_marker.m_host->projectWorld(wx, wy, point.z * kCardHeightFactorLonLat, sx, sy)) return false;
  const PointCardMarkerBox box = screenBoxLocked();
  const double cx = sx + (0.5 - box.anchorX) * box.width + box.screenX;
  const double cy = sy + (0.5 - box.anchorY) * box.height + box.screenY;
  const double halfW = static_cast<double>(box.width / 2);
  const double halfH = static_cast<double>(box.height / 2);
  return x >= cx - halfW - kCardHitMargin && x <= cx + halfW + kCardHitMargin && y >= cy - halfH - kCardHitMargin &&
         y <= cy + halfH + kCardHitMargin;
}

bool DeepInfoCardPlacement::cardScreenReference(DeepInfoCardEntry& entry, double& x, double& y) {
  CMapCardComponent& card = *entry.card;
  if (card.pose().renderMode() == 4) {
    x = card.pose().getScreenPosition().x;
    y = card.pose().getScreenPosition().y;
  } else {
    const vitrel::Vector3d& world = card.pose().position();
    if (m_marker.m_host == nullptr || !m_marker.m_host->projectWorld(world.x, world.y, world.z, x, y)) return false;
  }
  x += m_marker.m_position.x + m_marker.m_offsetX;
  y += m_marker.m_position.y + m_marker.m_offsetY;
  return true;
}

bool DeepInfoCardPlacement::hitTestWithClickInfo(const vitrel::Vector3d& point, float x, float y,
                                                 CardMarkerClickInfo& info) {
  (void)point;
  MapDeepInfoCardMarker::Guard guard(m_marker);
  if (!m_marker.m_enabled || !m_marker.m_hittable || m_marker.m_host == nullptr) return false;
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry == nullptr) return false;
  CMapCardComponent& card = *entry->card;
  double rx = 0.0;
  double ry = 0.0;
  if (!cardScreenReference(*entry, rx, ry)) return false;
  double dx = x - rx;
  double dy = y - ry;
  const double rotation = card.pose().getRotationValue();
  if (fabs(rotation) > kCardRotationEpsilon) {
    const double c = cos(-rotation);
    const double s = sin(-rotation);
    const double tx = dx * c - dy * s;
    dy = dx * s + dy * c;
    dx = tx;
  }
  const double w = card.getWidth();
  const double h = card.getHeight();
  dx += card.pose().getAnchorX() * w;
  dy += card.pose().getAnchorY() * h;
  float scale = card.pose().scale();
  if (m_marker.m_scaleWithDensity) scale *= m_marker.m_host->getDensity();
  if (scale > 0.0f) {
    dx /= scale;
    dy /= scale;
  }
  std::string text;
  const bool hit = card.click(text, static_cast<float>(dx), static_cast<float>(dy), info.eventType, scale);
  if (hit && !text.empty()) info.text = text;
  return hit;
}

bool DeepInfoCardPlacement::isCardOnScreenLocked(const float rect[4]) {
  if (m_marker.m_host == nullptr) return false;
  DeepInfoCardEntry* entry = m_marker.currentEntryLocked();
  if (entry == nullptr) return false;
  const CMapCardComponent& card = *entry->card;
  const double w = card.getWidth();
  const double h = card.getHeight();
  double rx = 0.0;
  double ry = 0.0;
  if (!cardScreenReference(*entry, rx, ry)) return false;
  rx -= card.pose().getAnchorX() * w;
  ry -= card.pose().getAnchorY() * h;
  const double left = rx - w;
  const double top = ry - h;
  const double right = rx + 2.0 * w;
  const double bottom = ry + 2.0 * h;
  return left <= rect[2] && right >= rect[0] && top <= rect[3] && bottom >= rect[1];
}

bool DeepInfoCardPlacement::isCardOnScreen(const float rect[4]) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  return isCardOnScreenLocked(rect);
}

bool DeepInfoCardPlacement::getCollisionRects(std::vector<CardCollisionRect>& out) {
  MapDeepInfoCardMarker::Guard guard(m_marker);
  if (m_marker.m_host == nullptr) return false;
  const auto it = m_marker.m_entries.find(
      MapDeepInfoCardMarker::cardKey(m_marker.m_stateIndex, (m_marker.m_flags & 2u) != 0 ? 1 : 0));
  if (it == m_marker.m_entries.end()) return false;
  DeepInfoCardEntry& entry = *it->second;
  CMapCardComponent& card = *entry.card;
  float scale = card.pose().scale();
  if (m_marker.m_scaleWithDensity) scale *= m_marker.m_host->getDensity();
  double x = 0.0;
  double y = 0.0;
  if (!cardScreenReference(entry, x, y)) return false;
  const size_t before = out.size();
  if (card.getCollisionRectsAt(out, -1, static_cast<float>(x), static_cast<float>(y), scale)) return true;
  // The card may still wait for its stored layout: apply it and ask once
  // more.
  out.resize(before);
  if (entry.layout == nullptr) return false;
  card.setLayoutXMLs(*entry.layout, m_marker.m_templateCache);
  entry.layout.reset();
  return card.getCollisionRectsAt(out, -1, static_cast<float>(x), static_cast<float>(y), scale);
}

}  // namespace veld
