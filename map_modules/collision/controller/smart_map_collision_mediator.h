// The smart-map collision mediator (kind 1, "smartMediator"): lets the map
// components of the smart-map scenes (placemark points, lines and cards)
// take part in the view's collision pass.
//
//  - syncSmartComponents (the label refresh controller's collect step)
//    reads the scenes' components from the view's smart-map service, gives
//    each a stable id from the string hash of its placemark's item key (a
//    group's children: the group's key followed by the child's index among
//    its non-null children) and works out what is new, changed or gone.
//  - refreshSmartItems (the controller's refresh step) removes the items of
//    the gone components and adds items for the new and changed ones; a
//    card starts from its previous result in the frame's tile index.
//  - doProcessCollisionResult hands each result to its component; a card's
//    result also goes to the card's label item and into the tile index.
//
// A component whose fill fails, or a card that is not ready, gets no item
// and is tried again after the next sync.
//
// Threads: the view's logic thread; item additions and removals reach the
// collision thread as tasks of the base mediator.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "collision/mediator/collision_base_mediator.h"
#include "map_modules/components/smart_map_component_source.h"

namespace veld {

class MapPreframeDataSource;

class SmartMapCollisionMediator : public CollisionBaseMediator {
 public:
  explicit SmartMapCollisionMediator(CollisionViewHost* view);
  // Leaves the collision system, then removes everything.
  ~SmartMapCollisionMediator() override;

  // Adds the smart-map layer definition.
  void onDefinitionHook() override;
  // Reads the components of the smart-map scenes; false (nothing changed)
  // when the view has no smart-map service.
  bool syncSmartComponents();
  // Applies the sync's removals and additions; true when any collision-
  // system call was made.
  bool refreshSmartItems(MapPreframeDataSource* preframe);
  void doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource* preframe) override;
  // Removes the items of every id known and forgets the ids.
  void removeAllSmartItems();

  // The collision id of an item key (stable while the process runs).
  static uint64_t collisionIdOf(const std::string& itemKey);

  // What the mediator holds (tests and traces).
  size_t registeredCount() const;
  size_t pendingAddCount() const { return m_pendingAdds.size(); }
  size_t pendingRemovalCount() const { return m_pendingRemovals.size(); }
  MapComponent* registeredComponent(uint64_t id) const;

 private:
  struct ItemKeyEntry {
    uint64_t id = 0;
    uint64_t seen = 0;  // the sync that last saw the key
  };
  struct GroupTable {
    uint64_t seen = 0;  // the sync that last saw the group key
    std::unordered_map<std::string, ItemKeyEntry> items;
  };
  using SceneTable = std::unordered_map<std::string, GroupTable>;

  void diffScene(int32_t sceneIndex, const MapComponentGroups& groups);
  void registerPair(GroupTable& table, const std::shared_ptr<MapComponent>& component, const std::string& itemKey);
  collision::ICollisionItemPtr makeItem(uint64_t id, const std::shared_ptr<MapComponent>& component,
                                        MapPreframeDataSource* preframe);
  void appendRemoval(uint64_t id);
  vitrel::Framework* framework() const;

  std::map<uint64_t, std::shared_ptr<MapComponent>> m_registered;
  std::map<uint64_t, std::shared_ptr<MapComponent>> m_pendingAdds;
  std::unordered_map<int32_t, SceneTable> m_sceneKeys;
  collision::CollisionItemIdVector m_pendingRemovals;
  // Scratch of the sync (kept to spare allocations).
  MapComponentGroups m_groups;
  // The ids seen by the sync, sorted only when a group key went.
  std::vector<uint64_t> m_seenIds;
  uint64_t m_syncCount = 0;
};

}  // namespace veld
