// The collision scene of one system: the group and layer definitions its
// mediators registered, the layer runtimes their items are sorted into, which
// groups are active, and the order in which the runtimes are collided. Only
// the collision thread touches it, so nothing here is locked.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "collision/core/collision_shape.h"

namespace veld {
namespace collision {

// groupId -> layerId -> definition key (flagWord << 32 | keyWord) -> definition.
using LayerDefinitionMap = std::unordered_map<uint64_t, MapCollisionLayerDefinition>;
using LayerDefinitionMapMap = std::unordered_map<uint32_t, std::unordered_map<uint32_t, LayerDefinitionMap>>;

uint64_t layerDefinitionKey(uint32_t flagWord, int32_t keyWord);
// Everything of the global group shares one runtime; the others are filed
// under their layer id.
inline uint32_t collisionRuntimeKey(uint32_t groupId, uint32_t layerId) {
  return groupId == kCollisionGlobalGroupId ? groupId : layerId;
}

// Hands a runtime's definitions to its items.
class CollisionLayerDispatcher {
 public:
  enum Kind { kKeyed, kGlobal, kSingle };
  virtual ~CollisionLayerDispatcher() {}
  virtual Kind kind() const = 0;
  virtual void prepare(const MapCollisionParam& param, const std::vector<ICollisionItemPtr>& items) = 0;
  virtual void addDefinition(const MapCollisionLayerDefinition& definition) = 0;
  virtual void assign(MapCollisionItem& item) = 0;
  // Chosen by the first definition of a runtime.
  static std::unique_ptr<CollisionLayerDispatcher> create(const MapCollisionLayerDefinition& first);
};

struct CollisionLayerRuntime {
  float priority = 0.0f;
  uint32_t key = 0;
  bool globalMember = false;
  // Collision order; one reference per entry.
  std::vector<ICollisionItemPtr> items;
  std::unordered_set<uint32_t> groupIds;
  std::unordered_set<uint32_t> collidesWith;
  std::unordered_map<uint32_t, std::unordered_set<uint64_t>> idsByLayer;
  std::unique_ptr<CollisionWorld> world;
  std::unique_ptr<CollisionLayerDispatcher> dispatcher;
  std::unordered_map<uint64_t, MapCollisionItem*> placeholders;
};

struct CollisionGroupState {
  uint32_t groupId = 0;
  bool refresh = false;
  bool active = false;
};

// Collision order of two items' data.
bool collidesBefore(const MapCollisionTemplateData& a, const MapCollisionTemplateData& b);

class CollisionSceneData {
 public:
  CollisionSceneData() = default;
  ~CollisionSceneData();
  CollisionSceneData(const CollisionSceneData&) = delete;
  CollisionSceneData& operator=(const CollisionSceneData&) = delete;

  void addGroupDefinition(const MapCollisionGroupDefinition& definition);
  void removeGroupDefinition(uint32_t groupId);
  void addLayerDefinition(const MapCollisionLayerDefinition& definition);
  void removeLayerDefinition(uint32_t groupId, uint32_t layerId);
  void removeLayer(uint32_t groupId, uint32_t layerId);
  // Takes the group's items out of every runtime; definitions stay.
  void removeGroup(uint32_t groupId);
  void addItem(const ICollisionItemPtr& item, bool isNew);
  void removeItem(const ICollisionItemPtr& item, bool flag);
  void setGroupActive(uint32_t groupId, bool active);
  void markAllRefresh();
  void markGroupRefresh(uint32_t groupId);
  // Makes the group's state entry when missing, then marks it.
  void refreshGroupState(uint32_t groupId);
  // Every item forgets what earlier passes placed and the runtimes' items
  // are put in the order they would have had arriving all at once, so that
  // the next pass does not depend on the order in which they arrived.
  void forgetPlacements();

  const MapCollisionGroupDefinition* groupDefinition(uint32_t groupId) const;
  const LayerDefinitionMapMap& layerDefinitions() const { return m_layerDefinitions; }
  const std::unordered_map<uint32_t, CollisionGroupState>& groupStates() const { return m_groupStates; }
  const std::unordered_map<uint32_t, std::unordered_set<uint32_t>>& activeKeys() const { return m_activeKeys; }
  CollisionLayerRuntime* runtime(uint32_t key) const;
  const std::vector<CollisionLayerRuntime*>& priorityList() const { return m_priorityList; }

 private:
  void takeDefinition(CollisionLayerRuntime& runtime, const MapCollisionLayerDefinition& definition);
  void placeInPriorityList(CollisionLayerRuntime* runtime);
  void unlinkLayer(uint32_t groupId, uint32_t layerId);
  void deleteRuntime(uint32_t key);
  void dropActiveKey(uint32_t key, uint32_t groupId);

  std::unordered_map<uint32_t, MapCollisionGroupDefinition> m_groupDefinitions;
  LayerDefinitionMapMap m_layerDefinitions;
  std::unordered_map<uint32_t, CollisionGroupState> m_groupStates;
  std::unordered_map<uint32_t, std::unordered_set<uint32_t>> m_activeKeys;
  std::unordered_map<uint32_t, std::unique_ptr<CollisionLayerRuntime>> m_runtimes;
  std::vector<CollisionLayerRuntime*> m_priorityList;
};

}  // namespace collision
}  // namespace veld
