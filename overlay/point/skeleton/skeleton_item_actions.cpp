/*
 * Bridges a skeleton item's action calls to the actions object of its model component. Each method
 * holds the item's lock while it reads the component pointer from the shared holder and uses it,
 * and gives an empty or failing result when the holder is null. Action lists cross over as two
 * parallel vectors paired by index, while animation tracks are copied into renderer records.
 */
#include "overlay/point/skeleton/skeleton_item_actions.h"

#include <utility>

#include "map_modules/components/map_skeleton_component.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

// Declares a named local, so the lock lasts until the enclosing scope ends; it belongs before the
// read of the component pointer.
#define ACTIONS_LOCKED() MapBaseOverlayItem::ItemLock actionsLock_(&m_item, __LINE__)
#define ACTIONS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock actionsLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

SkeletonItemActions::SkeletonItemActions(MapBaseOverlayItem& item,
                                         const std::unique_ptr<CMapSkeletonComponent>& component)
    : m_item(item), m_component(component) {}

void SkeletonItemActions::getActionList(std::vector<SkeletonActionItem>& out) const {
  ACTIONS_LOCKED_READ();
  out.clear();
  CMapSkeletonComponent* component = m_component.get();
  if (component == nullptr) return;
  std::vector<std::string> names;
  std::vector<int32_t> values;
  component->actions().getActionList(names, values);
  // Stops at the shorter list: 3 names with 2 values give 2 items.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) out.push_back({names[i], values[i]});
}

bool SkeletonItemActions::setActionPlayList(const std::vector<SkeletonActionItem>& list) {
  ACTIONS_LOCKED();
  CMapSkeletonComponent* component = m_component.get();
  if (component == nullptr) return false;
  std::vector<std::string> names;
  std::vector<int32_t> counts;
  for (const SkeletonActionItem& a : list) {
    names.push_back(a.name);
    counts.push_back(a.value);
  }
  return component->actions().setActionPlayList(names, counts);
}

void SkeletonItemActions::stopActionPlayList() {
  ACTIONS_LOCKED();
  if (CMapSkeletonComponent* component = m_component.get()) component->actions().requestStopActionPlayList();
}

bool SkeletonItemActions::queryActionList(std::vector<SkeletonActionItem>& out) const {
  ACTIONS_LOCKED_READ();
  CMapSkeletonComponent* component = m_component.get();
  if (component == nullptr) return false;
  // Cleared only after the null check: without a component the caller's list stays as it was,
  // while a model that is not ready leaves it empty.
  out.clear();
  std::vector<std::string> names;
  std::vector<int32_t> values;
  if (!component->actions().getActionListIfReady(names, values)) return false;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) out.push_back({names[i], values[i]});
  return !out.empty();
}

bool SkeletonItemActions::removePlaylist(int32_t nodeId, int32_t type) {
  ACTIONS_LOCKED();
  CMapSkeletonComponent* component = m_component.get();
  if (component == nullptr || type != kSkeletonPlaylistTypeNode) return false;
  return component->actions().removePlaylist(nodeId);
}

int32_t SkeletonItemActions::addAnimationNode(const std::vector<SkeletonTrackItem>& tracks, int32_t nodeType,
                                              int32_t nodeParam) {
  // The records depend on the arguments alone, so they are built before the lock is taken, which
  // keeps the locked part short.
  std::vector<renderer::AnimationTrackInfo> records;
  records.reserve(tracks.size());
  for (const SkeletonTrackItem& track : tracks) {
    // Field by field: an animation's mode is the item's loop flag and its
    // times the item's count; the track's times is its loop count.
    renderer::AnimationTrackInfo info;
    info.playMode = track.playMode;
    info.finishMode = track.finishMode;
    info.loopCount = track.times;
    info.items.reserve(track.animations.size());
    // Positional, so the order must match the record's name, type, loop and count: wave, 2, 1, 5
    // gives loop 1 and count 5.
    for (const SkeletonAnimationItem& a : track.animations) info.items.push_back({a.name, a.type, a.mode, a.times});
    records.push_back(std::move(info));
  }
  ACTIONS_LOCKED();
  CMapSkeletonComponent* component = m_component.get();
  // An empty track list also ends in -1 when there is a component, so -1 alone does not tell the
  // two cases apart.
  if (component == nullptr) return -1;
  return component->actions().addAnimationPlaylist(records, nodeType, nodeParam);
}

bool SkeletonItemActions::removeAnimationNode(int32_t typeGroup, int32_t statusGroup) {
  ACTIONS_LOCKED();
  CMapSkeletonComponent* component = m_component.get();
  if (component == nullptr) return false;
  return component->actions().removeAnimationPlaylist(typeGroup, statusGroup);
}

}  // namespace veld
