#include "overlay/lane/lane_path_bus_overlay.h"

#include <math.h>

#include <utility>

#include "map_lane/service/lane_service_log.h"

namespace lanerender {

// ---------------------------------------------------------------------------
// Items

LanePathBusItem::LanePathBusItem(int32_t code, bool threadSafe) : veld::MapBaseOverlayItem(code, threadSafe) {}

bool LanePathBusItem::isIntersectCircle(double, double, int32_t) const { return false; }

void LanePathBusItem::getPosition(veld::Coord3D<double>& out, veld::OverlayCoordType, bool) const {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  out.x = m_place[0];
  out.y = m_place[1];
  out.z = m_place[2];
}

void LanePathBusItem::setPlace(double x, double y, double z) {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  m_place[0] = x;
  m_place[1] = y;
  m_place[2] = z;
}

void LanePathBusItem::setKind(int32_t kind) {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  m_kind = kind;
}

int32_t LanePathBusItem::getKind() const {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  return m_kind;
}

void LanePathBusItem::setTextureAndTint(vitrel::Texture* texture, const float tint[4]) {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  m_texture = texture;
  for (int i = 0; i < 4; ++i) m_tint[i] = tint[i];
}

vitrel::Texture* LanePathBusItem::getTexture() const {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  return m_texture;
}

void LanePathBusItem::getTint(float out[4]) const {
  std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
  if (isThreadSafe()) lock.lock();
  for (int i = 0; i < 4; ++i) out[i] = m_tint[i];
}

// ---------------------------------------------------------------------------
// Overlay

LanePathBusOverlay::LanePathBusOverlay(bool lock) : veld::MapBaseOverlay(lane::kLanePathBusOverlayCode, lock) {}

LanePathBusOverlay::~LanePathBusOverlay() = default;

void LanePathBusOverlay::setTextureAndColor(vitrel::Texture* first, vitrel::Texture* second,
                                            const vitrel::Vector4f& color) {
  // The overlay's lock is recursive: the item reads below take it again.
  const bool locked = isThreadSafe();
  if (locked) lock();
  m_texA = vitrel::SmartPtr<vitrel::Texture>(first);
  m_texB = vitrel::SmartPtr<vitrel::Texture>(second);
  m_color = color;
  m_hasTextures = true;
  const float tint[4] = {color.x, color.y, color.z, color.w};
  const int32_t count = getItemCount();
  for (int32_t i = 0; i < count; ++i) {
    const veld::MapOverlayItemWrap item = getItemAt(i);
    auto* bus = dynamic_cast<LanePathBusItem*>(veld::ItemImpl(item));
    if (bus == nullptr) continue;
    const int32_t kind = bus->getKind();
    if (kind != kLanePathBusKindFirst && kind != kLanePathBusKindSecond) continue;
    bus->setTextureAndTint(kind == kLanePathBusKindFirst ? first : second, tint);
  }
  lane::laneServiceLog(kLanePathBusTag, __func__, __LINE__, "LanePathBusOverlay set points Texture");
  if (locked) unlock();
}

bool LanePathBusOverlay::hasTextures() const {
  Guard guard(this, __LINE__);
  return m_hasTextures;
}

vitrel::Texture* LanePathBusOverlay::firstTexture() const {
  Guard guard(this, __LINE__);
  return m_texA.Get();
}

vitrel::Texture* LanePathBusOverlay::secondTexture() const {
  Guard guard(this, __LINE__);
  return m_texB.Get();
}

vitrel::Vector4f LanePathBusOverlay::color() const {
  Guard guard(this, __LINE__);
  return m_color;
}

// ---------------------------------------------------------------------------
// Registry link

LanePathBusOverlayLink::LanePathBusOverlayLink(vitrel::SmartPtr<LanePathBusOverlay> overlay)
    : m_overlay(std::move(overlay)) {}

const void* LanePathBusOverlayLink::laneRenderParameter(int32_t) const { return nullptr; }

void LanePathBusOverlayLink::drawLaneOverlay(void*, const void*) {}

void LanePathBusOverlayLink::applyLaneStyle(vitrel::Texture* first, vitrel::Texture* second,
                                            const lane::LaneOverlayColor& color) {
  if (m_overlay) m_overlay->setTextureAndColor(first, second, vitrel::Vector4f{color.r, color.g, color.b, color.a});
}

}  // namespace lanerender
