// The animations an item starts of MapBaseOverlayItem, run on the item that
// holds it; declared below the item, the body is built on it.
#include "overlay/core/item/item_animation_starts.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_animation.h"
#include "render/system/technique.h"

namespace veld {

ItemAnimationStarts::ItemAnimationStarts(MapBaseOverlayItem& item)
    : m_item(item), m_factory(std::make_unique<AnimationFactory>()) {}

ItemAnimationStarts::~ItemAnimationStarts() = default;

bool ItemAnimationStarts::startPresetAnimation(int32_t presetType, int32_t param) {
  std::vector<int32_t> ids;  // the starter's ids are not kept
  return m_factory->startPresetAnimation(m_item.getProxy(), presetType, param, &ids);
}

bool ItemAnimationStarts::startPresetAnimation(int32_t presetType, int32_t param, IAnimationListener* listener) {
  std::vector<int32_t> ids;
  return m_factory->startPresetAnimation(m_item.getProxy(), presetType, param, listener, &ids);
}

bool ItemAnimationStarts::startPathAnimation(const Coord3D<double>* points, int32_t count, bool followHeading,
                                             bool keepRotateMode, bool worldCoordinates, IAnimationListener* listener,
                                             float startAngle, double duration) {
  return m_factory->startPathAnimation(m_item.getProxy(), points, count, followHeading, keepRotateMode,
                                       worldCoordinates, listener, startAngle, duration);
}

bool ItemAnimationStarts::startPresetAnimationEx(int32_t presetType, const std::vector<double>& params) {
  return m_factory->startPresetAnimationEx(m_item.getProxy(), presetType, params);
}

bool ItemAnimationStarts::startTypedAnimation(int32_t type, int32_t durationMs, int32_t delayMs, int32_t sourceKind,
                                              std::vector<uint32_t>* ids) {
  return m_factory->startTypedAnimation(m_item.getProxy(), type, durationMs, delayMs, sourceKind, ids);
}

bool ItemAnimationStarts::startReportedPathAnimation(const Coord3D<double>* points, int32_t count, bool followHeading,
                                                     int32_t durationMs, int32_t sourceKind,
                                                     std::vector<uint32_t>* ids) {
  return m_factory->startReportedPathAnimation(m_item.getProxy(), points, count, followHeading, durationMs, sourceKind,
                                               ids);
}

int32_t ItemAnimationStarts::addAttributeAnimation(const OverlayAttributeAnimationParam& param) {
  MapBaseOverlay* owner = m_item.getOwnerUnlocked();
  if (owner == nullptr) return 0;
  OverlayAttributeAnimationRecord record;
  record.id = static_cast<int32_t>(vitrel::NextUniqueId());
  record.itemId = m_item.m_guid;
  record.param = param;
  // A command of the owner's view: the earlier request stops and this one
  // takes its place in one step of the logic thread.
  owner->AnimationRequests().restartAnimationRequest(m_item.m_guid, record);
  return record.id;
}

// These wait for their command (they answer whether a request was there):
// they take no lock of the owner, which the frame applying them takes.
bool ItemAnimationStarts::stopAttributeAnimation() {
  MapBaseOverlay* owner = m_item.getOwnerUnlocked();
  return owner != nullptr && owner->stopAnimationRequest(m_item.m_guid);
}

bool ItemAnimationStarts::removeAttributeAnimation() {
  MapBaseOverlay* owner = m_item.getOwnerUnlocked();
  return owner != nullptr && owner->releaseAnimationRequest(m_item.m_guid);
}

}  // namespace veld
