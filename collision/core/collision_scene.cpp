/*
 * Sorts collision items into layer runtimes and keeps the order of both, along with the active
 * keys and the record of which runtimes collide. A layer definition has to come first, since it
 * makes the runtime and its dispatcher; addItem then finds that runtime by the item's group and
 * layer, has the dispatcher apply the definition and inserts the item by collidesBefore. Groups
 * other than the global one share a runtime when their layer ids match, and groupIds keeps it
 * until the last of them leaves. m_runtimes owns the runtimes, while m_priorityList holds bare
 * pointers to them.
 */
#include "collision/core/collision_scene.h"

#include <algorithm>
#include <cmath>

namespace veld {
namespace collision {

uint64_t layerDefinitionKey(uint32_t flagWord, int32_t keyWord) {
  // The cast to uint32_t stops a negative keyWord from being sign-extended over the flag half:
  // flagWord 2 with keyWord -1 gives 0x00000002FFFFFFFF.
  return (static_cast<uint64_t>(flagWord) << 32) | static_cast<uint32_t>(keyWord);
}

namespace {

void buildAll(const MapCollisionParam& param, const std::vector<ICollisionItemPtr>& items, float extra) {
  for (const ICollisionItemPtr& item : items) {
    MapCollisionTemplateData* data = item->getTemplateData();
    if (data != nullptr) data->buildCollisionData(param, extra);
  }
}

// Definitions by their 64-bit key; each item takes the one of its own key.
class KeyedDispatcher : public CollisionLayerDispatcher {
 public:
  Kind kind() const override { return kKeyed; }
  void prepare(const MapCollisionParam& param, const std::vector<ICollisionItemPtr>& items) override {
    buildAll(param, items, 0.0f);
  }
  void addDefinition(const MapCollisionLayerDefinition& d) override {
    // A later definition with the same flag and key words replaces the earlier one, even when it
    // comes from another group that shares the runtime.
    m_definitions[layerDefinitionKey(d.flagWord, d.keyWord)] = d;
  }
  void assign(MapCollisionItem& item) override {
    MapCollisionTemplateData* data = item.getTemplateData();
    if (data == nullptr) return;
    auto it = m_definitions.find(layerDefinitionKey(data->identity.flagWord, data->identity.keyWord));
    // An item whose key has no definition keeps the data it had.
    if (it != m_definitions.end()) data->applyLayerDefinition(it->second);
  }

 private:
  std::unordered_map<uint64_t, MapCollisionLayerDefinition> m_definitions;
};

// The global group's runtime: one definition per layer id.
class GlobalDispatcher : public CollisionLayerDispatcher {
 public:
  Kind kind() const override { return kGlobal; }
  void prepare(const MapCollisionParam& param, const std::vector<ICollisionItemPtr>& items) override {
    buildAll(param, items, 0.0f);
  }
  // The runtime key is the same for all layers of the global group, so the layer id has to tell
  // their definitions apart here.
  void addDefinition(const MapCollisionLayerDefinition& d) override { m_definitions[d.layerId] = d; }
  void assign(MapCollisionItem& item) override {
    MapCollisionTemplateData* data = item.getTemplateData();
    if (data == nullptr) return;
    auto it = m_definitions.find(data->identity.layerId);
    if (it != m_definitions.end()) data->applyLayerDefinition(it->second);
  }

 private:
  std::unordered_map<uint32_t, MapCollisionLayerDefinition> m_definitions;
};

// One definition for every item; its level table feeds the build.
class SingleDispatcher : public CollisionLayerDispatcher {
 public:
  Kind kind() const override { return kSingle; }
  void prepare(const MapCollisionParam& param, const std::vector<ICollisionItemPtr>& items) override {
    float extra = 0.0f;
    // The table goes by whole levels and the cast drops the fraction: level 15.8 reads the entry
    // for 15. A level without an entry builds with 0.
    auto it = m_definition.levelFloatTable.find(static_cast<int32_t>(param.level));
    if (it != m_definition.levelFloatTable.end()) extra = it->second;
    buildAll(param, items, extra);
  }
  void addDefinition(const MapCollisionLayerDefinition& d) override { m_definition = d; }
  void assign(MapCollisionItem& item) override {
    MapCollisionTemplateData* data = item.getTemplateData();
    if (data != nullptr) data->applyLayerDefinition(m_definition);
  }

 private:
  MapCollisionLayerDefinition m_definition;
};

}  // namespace

// The tests run in order, so a first definition with a flag or key word gets the keyed kind even
// in the global group. The defaults, flagWord 0 and keyWord -1, pass on to the group test.
// addLayerDefinition calls this only when it makes a runtime; later definitions go to the
// dispatcher already there.
std::unique_ptr<CollisionLayerDispatcher> CollisionLayerDispatcher::create(const MapCollisionLayerDefinition& first) {
  if (first.flagWord != 0 || first.keyWord != -1) return std::make_unique<KeyedDispatcher>();
  if (first.groupId == kCollisionGlobalGroupId) return std::make_unique<GlobalDispatcher>();
  return std::make_unique<SingleDispatcher>();
}

// The first field that differs decides: the larger priority, subPriority or orderKey goes first,
// and the smaller item id settles what is left. Two items alike in all of it give false both ways,
// which lets addItem put the newcomer behind its equals.
bool collidesBefore(const MapCollisionTemplateData& a, const MapCollisionTemplateData& b) {
  if (a.priority != b.priority) return a.priority > b.priority;
  if (a.subPriority != b.subPriority) return a.subPriority > b.subPriority;
  if (a.preferred != b.preferred) return a.preferred;
  if (a.orderKey != b.orderKey) return a.orderKey > b.orderKey;
  // An item without an active shape counts as not seen.
  const bool aSeen = a.activeShape != nullptr && a.activeShape->wasVisible;
  const bool bSeen = b.activeShape != nullptr && b.activeShape->wasVisible;
  if (aSeen && !bSeen) return true;
  return a.identity.itemId < b.identity.itemId;
}

CollisionSceneData::~CollisionSceneData() {
  // The list's pointers go before the runtimes they point to.
  m_priorityList.clear();
  m_runtimes.clear();
}

void CollisionSceneData::addGroupDefinition(const MapCollisionGroupDefinition& definition) {
  m_groupDefinitions[definition.groupId] = definition;
}

const MapCollisionGroupDefinition* CollisionSceneData::groupDefinition(uint32_t groupId) const {
  auto it = m_groupDefinitions.find(groupId);
  // The pointer leads into the map and holds until the group's definition is removed; adding other
  // groups does not move it, and a replacement changes what it points to.
  return it == m_groupDefinitions.end() ? nullptr : &it->second;
}

CollisionLayerRuntime* CollisionSceneData::runtime(uint32_t key) const {
  auto it = m_runtimes.find(key);
  return it == m_runtimes.end() ? nullptr : it->second.get();
}

// The dispatcher must have the definition before the loop, so that items already in the runtime
// get the new rules too. The group id noted here is what unlinkLayer later takes out to decide
// whether the runtime may go.
void CollisionSceneData::takeDefinition(CollisionLayerRuntime& runtime, const MapCollisionLayerDefinition& definition) {
  runtime.dispatcher->addDefinition(definition);
  runtime.groupIds.insert(definition.groupId);
  for (const ICollisionItemPtr& item : runtime.items) runtime.dispatcher->assign(*item);
}

void CollisionSceneData::placeInPriorityList(CollisionLayerRuntime* runtime) {
  // A runtime already listed keeps its place, even behind lower priorities:
  // it never enters the list twice.
  if (std::find(m_priorityList.begin(), m_priorityList.end(), runtime) != m_priorityList.end()) return;
  for (auto it = m_priorityList.begin(); it != m_priorityList.end(); ++it) {
    // Strictly lower, so a newcomer lands behind runtimes of equal priority: with 5, 3 and 1
    // listed, another 3 goes between 3 and 1.
    if ((*it)->priority < runtime->priority) {
      m_priorityList.insert(it, runtime);
      return;
    }
  }
  m_priorityList.push_back(runtime);
}

void CollisionSceneData::addLayerDefinition(const MapCollisionLayerDefinition& def) {
  // Stored before anything else, because setGroupActive and the linking loop below read the new
  // definition back from this map.
  m_layerDefinitions[def.groupId][def.layerId][layerDefinitionKey(def.flagWord, def.keyWord)] = def;
  const uint32_t key = collisionRuntimeKey(def.groupId, def.layerId);

  bool place = true;
  CollisionLayerRuntime* rt = runtime(key);
  if (rt != nullptr) {
    takeDefinition(*rt, def);
    // An unchanged priority other than zero needs no new placing. A zero one goes on to the next
    // test, where collisionRule 1 can still bring the runtime into the list.
    if (std::fabs(rt->priority - def.priority) <= 1e-8f && std::fabs(def.priority) > 1e-8f) place = false;
  } else {
    auto created = std::make_unique<CollisionLayerRuntime>();
    // The bare pointer stays good after the move below, which hands over ownership without moving
    // the runtime itself.
    rt = created.get();
    rt->key = key;
    rt->globalMember = def.groupId == kCollisionGlobalGroupId;
    rt->dispatcher = CollisionLayerDispatcher::create(def);
    m_runtimes[key] = std::move(created);
    takeDefinition(*rt, def);
  }
  // A priority of zero or less is enough only together with collisionRule 1; a new runtime with
  // neither stays out of the list.
  if (place && (def.priority > 0.0f || def.collisionRule == 1)) {
    rt->priority = def.priority;
    placeInPriorityList(rt);
  }

  // Either bit of 0x12 ties the layer to the global runtime. The sets hold keys and not pointers,
  // so the layer's own entry can be made before a global runtime exists.
  if (def.groupId != kCollisionGlobalGroupId && (def.collisionSets & 0x12u) != 0) {
    if (CollisionLayerRuntime* global = runtime(kCollisionGlobalGroupId)) global->collidesWith.insert(key);
    rt->collidesWith.insert(kCollisionGlobalGroupId);
  }

  // Registering a layer also activates its group, even one that had been switched off.
  setGroupActive(def.groupId, true);

  // Layers of one group with a result type collide with each other.
  for (auto& layer : m_layerDefinitions[def.groupId]) {
    if (layer.second.empty()) continue;
    const MapCollisionLayerDefinition& first = layer.second.begin()->second;
    if (first.layerId == key) continue;
    // Each direction depends on the result type of the other side. If layer 7 has one and layer 9,
    // added later, has none, 9 lists 7 but 7 does not list 9.
    if (first.resultType != 0) rt->collidesWith.insert(layer.first);
    if (def.resultType != 0) {
      if (CollisionLayerRuntime* other = runtime(collisionRuntimeKey(def.groupId, layer.first))) {
        other->collidesWith.insert(key);
      }
    }
  }
}

void CollisionSceneData::dropActiveKey(uint32_t key, uint32_t groupId) {
  auto it = m_activeKeys.find(key);
  if (it == m_activeKeys.end()) return;
  it->second.erase(groupId);
  // A key leaves with its last group, so no empty set stays behind here.
  if (it->second.empty()) m_activeKeys.erase(it);
}

void CollisionSceneData::setGroupActive(uint32_t groupId, bool active) {
  auto layers = m_layerDefinitions.find(groupId);
  if (active) {
    // Activation makes the state entry when the group has none, even before it has layers;
    // deactivation below changes only an entry that exists.
    CollisionGroupState& state = m_groupStates[groupId];
    state.groupId = groupId;
    state.active = true;
    if (layers == m_layerDefinitions.end()) return;
    for (const auto& layer : layers->second) {
      const uint32_t key = collisionRuntimeKey(groupId, layer.first);
      bool enabled = false;
      // One enabled definition is enough to make the whole layer active.
      for (const auto& d : layer.second) enabled = enabled || d.second.enabled != 0;
      if (enabled) {
        m_activeKeys[key].insert(groupId);
      } else {
        m_activeKeys.erase(key);
      }
    }
    return;
  }
  auto state = m_groupStates.find(groupId);
  if (state != m_groupStates.end()) state->second.active = false;
  if (layers == m_layerDefinitions.end()) return;
  // Only this group's claim is dropped: if groups 1 and 2 both hold the key of layer 7, switching
  // off group 1 leaves it active for group 2.
  for (const auto& layer : layers->second) dropActiveKey(collisionRuntimeKey(groupId, layer.first), groupId);
}

void CollisionSceneData::markAllRefresh() {
  for (auto& state : m_groupStates) state.second.refresh = true;
}

void CollisionSceneData::forgetPlacements() {
  for (auto& entry : m_runtimes) {
    CollisionLayerRuntime* rt = entry.second.get();
    if (rt == nullptr) continue;
    for (const ICollisionItemPtr& item : rt->items) {
      MapCollisionTemplateData* data = item ? item->getTemplateData() : nullptr;
      if (data == nullptr) continue;
      // Both shapes are cleared, not just the active one, and before the sort, since
      // collidesBefore reads wasVisible.
      for (int32_t i = 0; i < 2; ++i) {
        if (CollisionShape* shape = data->shape(i)) shape->forgetPlacement();
      }
    }
    // With no item shown before, the order is the items' own keys; equal
    // ones keep their places.
    std::stable_sort(rt->items.begin(), rt->items.end(), [](const ICollisionItemPtr& a, const ICollisionItemPtr& b) {
      const MapCollisionTemplateData* da = a ? a->getTemplateData() : nullptr;
      const MapCollisionTemplateData* db = b ? b->getTemplateData() : nullptr;
      // Items without data go to the end; two such items count as equal and keep their places.
      if (da == nullptr || db == nullptr) return da != nullptr && db == nullptr;
      return collidesBefore(*da, *db);
    });
  }
}

void CollisionSceneData::markGroupRefresh(uint32_t groupId) {
  // A lookup with find, so an unknown group is ignored instead of getting a state entry.
  auto it = m_groupStates.find(groupId);
  if (it != m_groupStates.end()) it->second.refresh = true;
}

void CollisionSceneData::refreshGroupState(uint32_t groupId) {
  CollisionGroupState& state = m_groupStates[groupId];
  state.groupId = groupId;
  state.refresh = true;
}

void CollisionSceneData::removeGroupDefinition(uint32_t groupId) {
  // Without a stored group definition the group's layers are left as they are.
  if (m_groupDefinitions.erase(groupId) == 0) return;
  auto layers = m_layerDefinitions.find(groupId);
  if (layers == m_layerDefinitions.end()) return;
  for (const auto& layer : layers->second) {
    dropActiveKey(collisionRuntimeKey(groupId, layer.first), groupId);
    unlinkLayer(groupId, layer.first);
  }
}

void CollisionSceneData::removeLayerDefinition(uint32_t groupId, uint32_t layerId) {
  auto layers = m_layerDefinitions.find(groupId);
  if (layers == m_layerDefinitions.end()) return;
  if (layers->second.erase(layerId) == 0) return;
  unlinkLayer(groupId, layerId);
}

void CollisionSceneData::removeLayer(uint32_t groupId, uint32_t layerId) { unlinkLayer(groupId, layerId); }

void CollisionSceneData::unlinkLayer(uint32_t groupId, uint32_t layerId) {
  const uint32_t key = collisionRuntimeKey(groupId, layerId);
  CollisionLayerRuntime* rt = runtime(key);
  if (rt == nullptr) return;
  rt->groupIds.erase(groupId);
  // Another group still uses the runtime. With groups 1 and 2 on layer 7, removing it for group 1
  // keeps the runtime, and removing it for group 2 then deletes it.
  if (!rt->groupIds.empty()) return;
  deleteRuntime(key);
}

void CollisionSceneData::deleteRuntime(uint32_t key) {
  auto it = m_runtimes.find(key);
  if (it == m_runtimes.end()) return;
  CollisionLayerRuntime* rt = it->second.get();
  // The pointer must leave the list before the erase below frees the runtime, or the list would
  // point to freed memory.
  m_priorityList.erase(std::remove(m_priorityList.begin(), m_priorityList.end(), rt), m_priorityList.end());
  // The runtime's items, world and dispatcher go with it.
  m_runtimes.erase(it);
}

void CollisionSceneData::removeGroup(uint32_t groupId) {
  for (auto& entry : m_runtimes) {
    // Collected first, because removeItem erases from the very vector being walked; the copies
    // also keep the items alive meanwhile.
    std::vector<ICollisionItemPtr> ofGroup;
    for (const ICollisionItemPtr& item : entry.second->items) {
      const MapCollisionTemplateData* data = item->getTemplateData();
      if (data != nullptr && data->identity.groupId == groupId) ofGroup.push_back(item);
    }
    for (const ICollisionItemPtr& item : ofGroup) removeItem(item, true);
  }
}

void CollisionSceneData::addItem(const ICollisionItemPtr& item, bool isNew) {
  if (!item) return;
  MapCollisionTemplateData* data = item->getTemplateData();
  if (data == nullptr) return;
  data->onRegistered();
  data->geometryDirty = true;
  CollisionLayerRuntime* rt = runtime(collisionRuntimeKey(data->identity.groupId, data->identity.layerId));
  if (rt == nullptr) return;
  // Done before the search for a place, so that the comparison sees the item's data with the
  // definition applied.
  rt->dispatcher->assign(*item);
  // An item already registered is only marked dirty and given its definition again; it keeps its
  // place and its id entries.
  if (!isNew) return;

  const uint64_t id = data->identity.itemId;
  std::unordered_set<uint64_t>& ids = rt->idsByLayer[data->identity.layerId];
  // A type 32 item stands in for the ordinary item of the same id, whichever comes first: it is
  // suppressed at once if that id is present, otherwise noted so that the ordinary item can
  // suppress it on arrival.
  if (data->itemType == 32) {
    if (ids.count(id) != 0) {
      data->suppressResult = true;
    } else {
      rt->placeholders[id] = item.Get();
    }
  } else {
    auto ph = rt->placeholders.find(id);
    if (ph != rt->placeholders.end()) {
      if (MapCollisionTemplateData* phData = ph->second->getTemplateData()) phData->suppressResult = true;
      rt->placeholders.erase(ph);
    }
    // A repeated id is marked as a duplicate but still enters the list.
    if (!ids.insert(id).second) data->duplicate = true;
  }

  // After the equal ones.
  int64_t lo = 0, hi = static_cast<int64_t>(rt->items.size()) - 1;
  // Binary search for the first entry the new item goes before. With priorities 5, 3, 1 and a new
  // 3 equal in the rest, mid 1 moves lo to 2, mid 2 moves hi to 1, and the item goes in at 2. An
  // empty list starts with hi at -1, which is why the bounds are signed, and inserts at 0.
  while (lo <= hi) {
    const int64_t mid = (lo + hi) >> 1;
    const MapCollisionTemplateData* other = rt->items[static_cast<size_t>(mid)]->getTemplateData();
    if (other != nullptr && collidesBefore(*data, *other)) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  rt->items.insert(rt->items.begin() + lo, item);
}

void CollisionSceneData::removeItem(const ICollisionItemPtr& item, bool) {
  if (!item) return;
  MapCollisionTemplateData* data = item->getTemplateData();
  if (data == nullptr) return;
  // Found by the identity the item has now, so its group and layer ids must not change while it is
  // registered.
  CollisionLayerRuntime* rt = runtime(collisionRuntimeKey(data->identity.groupId, data->identity.layerId));
  if (rt == nullptr) return;
  auto pos = std::find(rt->items.begin(), rt->items.end(), item);
  if (pos == rt->items.end()) return;
  // Keeps the item alive until its entries are gone.
  ICollisionItemPtr held = item;
  rt->items.erase(pos);
  const uint64_t id = data->identity.itemId;
  auto ph = rt->placeholders.find(id);
  // The id may be noted for a different item, whose entry has to stay.
  if (ph != rt->placeholders.end() && ph->second == item.Get()) rt->placeholders.erase(ph);
  // The id entry belongs to the item that came first, so a duplicate leaves it alone.
  if (data->duplicate) return;
  if (rt->groupIds.size() > 1) {
    for (const ICollisionItemPtr& other : rt->items) {
      MapCollisionTemplateData* od = other->getTemplateData();
      if (od != nullptr && od->identity.itemId == id) {
        // Where several groups share the runtime, the next item with this id takes over as the
        // regular one, and the id stays registered for it.
        od->duplicate = false;
        return;
      }
    }
  }
  auto ids = rt->idsByLayer.find(data->identity.layerId);
  if (ids != rt->idsByLayer.end()) {
    ids->second.erase(id);
    if (ids->second.empty()) rt->idsByLayer.erase(ids);
  }
}

}  // namespace collision
}  // namespace veld
