// The collision facet of a map view (facet 7): the factory through which
// the view's collision users obtain and release the objects of the
// collision core -- the view's collision system, mediators, work contexts
// and items. It keeps no state; every object it makes belongs to the caller
// until the caller hands it back to the matching release.
//
// Threads: no lock and no state; the objects follow the collision core's
// thread rules.
#pragma once

#include <stdint.h>

#include <list>
#include <mutex>
#include <vector>

#include "collision/core/collision_item.h"
#include "map_modules/base_api/interface_base.h"

namespace veld {

class IMapView;

namespace collision {
class MapCollisionMediator;
class MapCollisionSystem;
class MapCollisionSystemProxy;
}  // namespace collision

// A collision user's scratch: a list of entries under a mutex.
class CollisionWorkContext {
 public:
  CollisionWorkContext() {}
  virtual ~CollisionWorkContext() {}
  CollisionWorkContext(const CollisionWorkContext&) = delete;
  CollisionWorkContext& operator=(const CollisionWorkContext&) = delete;

  void addEntry(void* entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
  }
  // Moves every entry out, in the order they came.
  std::vector<void*> takeEntries() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<void*> entries(m_entries.begin(), m_entries.end());
    m_entries.clear();
    return entries;
  }

 private:
  std::mutex m_mutex;
  std::list<void*> m_entries;
};

// The system kind the facet asks for: a new private system each time.
inline constexpr int32_t kCollisionFacetSystemType = 1;

class CMapCollisionOperator : public IInterfaceBase {
 public:
  // `view` gives the engine id and the collision system proxy of the
  // systems made here (may be null: id 0, no proxy).
  explicit CMapCollisionOperator(IMapView* view);
  ~CMapCollisionOperator() override;

  int32_t getInterfaceId() const override { return getId(); }
  int32_t getId() const { return kFacetCollision; }

  // A new private system of the view, given the view's collision system
  // proxy.
  collision::MapCollisionSystem* createCollisionSystem(IMapView* view);
  // Null is ignored.
  void destroyCollisionSystem(collision::MapCollisionSystem* system);
  collision::MapCollisionMediator* createMediator();
  void destroyMediator(collision::MapCollisionMediator* mediator);
  CollisionWorkContext* createWorkContext();
  void destroyWorkContext(CollisionWorkContext* context);
  // A new item of `kind` (1, 3, 7, 8, 35 or 64) with the 32-bit value, with
  // the caller's reference; null for another kind.
  collision::MapCollisionItem* createItem(int32_t kind, uint32_t value);
  // Drops the caller's reference.
  void destroyItem(collision::MapCollisionItem* item);

 private:
  IMapView* m_view;
};

}  // namespace veld
