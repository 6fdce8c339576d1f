/*
 * Publishes entity placements without a lock, collects the visible entities of a frame, and owns
 * the maps of entities, resources and IBL sets from which unused items are dropped. Adding or
 * removing an item bumps its map's version counter under that map's lock, and the frame thread
 * copies a map again only when the counter differs from the one it last copied at. The copies
 * point to the items without counting a reference, because expiry recognises an unused item by the
 * registry being its last holder. Update works from these copies and tests an item again under the
 * lock before erasing it; without a removal hook, entities are tested under the lock alone.
 */
#include "map_base/custom/custom_model_registry.h"

#include <atomic>
#include <thread>
#include <utility>

#include "glyph/text/string_hash_key.h"
#include "map_base/custom/custom_constants.h"

namespace maco {

// Only one thread may publish for a given state: the sequence is read and written back in separate
// steps, so two writers could mix their values under one even number. A publish that starts at
// sequence 4 stores 5, then the seven values, then 6.
void CustomEntityState::PublishPlacement(const CustomPlacement& placement) {
  const uint32_t sequence = placement_sequence_.load(std::memory_order_relaxed);
  // The odd sequence is ordered before the values by their release stores:
  // a reader that loads a new value (acquire) then sees the odd sequence.
  placement_sequence_.store(sequence + 1, std::memory_order_relaxed);
  for (int i = 0; i < 3; ++i) placement_[i].store(placement.position[i], std::memory_order_release);
  placement_[3].store(placement.scale, std::memory_order_release);
  for (int i = 0; i < 3; ++i) placement_[4 + i].store(placement.rotation[i], std::memory_order_release);
  // The release store comes last, so a reader that acquires this even number also sees all seven
  // values stored before it.
  placement_sequence_.store(sequence + 2, std::memory_order_release);
}

CustomPlacement CustomEntityState::ReadPlacement() const {
  uint32_t sequence = 0;
  return ReadPlacement(&sequence);
}

// Retries until the sequence is even and the same before and after the values are read. A reader
// that sees 4, copies some values and then finds 5 or 6 throws its copy away and starts over. It
// takes no lock and never delays the writer, but it does not return while a publish is unfinished.
CustomPlacement CustomEntityState::ReadPlacement(uint32_t* sequence) const {
  CustomPlacement out;
  for (;;) {
    const uint32_t before = placement_sequence_.load(std::memory_order_acquire);
    if ((before & 1u) == 0) {
      for (int i = 0; i < 3; ++i) out.position[i] = placement_[i].load(std::memory_order_acquire);
      out.scale = placement_[3].load(std::memory_order_acquire);
      for (int i = 0; i < 3; ++i) out.rotation[i] = placement_[4 + i].load(std::memory_order_acquire);
      // A relaxed load is enough here, because the acquire loads of the values keep it from moving
      // ahead of them. If any of those loads returned a newer value, this one sees at least the
      // odd number and the comparison fails.
      if (placement_sequence_.load(std::memory_order_relaxed) == before) {
        *sequence = before;
        return out;
      }
    }
    std::this_thread::yield();
  }
}

namespace {

// Whether `object` is held by nothing but the one reference the caller's
// container keeps.
bool OnlyHolder(const vitrel::RefCounted* object) { return object->GetRefCount() == vitrel::kRefCountBias; }

}  // namespace

// Two different names can give the same key, so the lookups also compare the stored name before
// they return an object.
uint64_t CustomDataKey(const std::string& name) { return veld::StringToHashKey(name); }

// --- ModelGroup -----------------------------------------------------------------------

ModelGroup::~ModelGroup() = default;

// The entry is built before the lock is taken, which keeps the locked part to the push. has_box
// stays false, so later work computes the box from the entity.
void ModelGroup::Append(uint64_t id, renderer::ModelEntity* entity, CustomEntityState* state) {
  if (entity == nullptr || state == nullptr) return;
  VisibleModel model;
  model.id = id;
  model.entity = entity;
  model.state = state;
  std::lock_guard<std::mutex> guard(lock_);
  entities_.push_back(std::move(model));
}

void ModelGroup::AppendAll(std::vector<VisibleModel>* models) {
  if (models == nullptr || models->empty()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (VisibleModel& model : *models) entities_.push_back(std::move(model));
  }
  // The moved-from entries still count as elements until this call. Clearing keeps the caller's
  // capacity, so the same vector can be filled again without allocating.
  models->clear();
}

// The index is checked under the same lock as the copy, so a list cleared after a call to Count
// gives false rather than a read past the end. On false, out is left as it was.
bool ModelGroup::At(size_t index, VisibleModel* out) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (index >= entities_.size()) return false;
  *out = entities_[index];
  return true;
}

void ModelGroup::Clear() {
  std::vector<VisibleModel> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    gone.swap(entities_);
  }
  // The references go outside the lock; the list's room comes back for
  // the next frame's appends.
  gone.clear();
  std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have appended between the two locked sections. Its entries must stay, so
  // the old storage is handed back only if the list is still empty; swapping regardless would
  // discard them.
  if (entities_.empty()) entities_.swap(gone);
}

size_t ModelGroup::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entities_.size();
}

std::vector<VisibleModel> ModelGroup::Snapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entities_;
}

// Entries already in out are overwritten, and so lose their references, while the lock is held.
void ModelGroup::CopyTo(std::vector<VisibleModel>* out) const {
  std::lock_guard<std::mutex> guard(lock_);
  out->assign(entities_.begin(), entities_.end());
}

// --- CustomModelRegistry --------------------------------------------------------------

CustomModelRegistry::CustomModelRegistry(CustomScene* scene) : scene_(scene) {}

// Entities still registered are released directly here, without a call to the removal hook.
CustomModelRegistry::~CustomModelRegistry() = default;

// An empty hook switches back to immediate release. The hook is replaced under the entity lock
// because the removal paths call it under that lock.
void CustomModelRegistry::SetRemovalHook(RemovalHook hook) {
  std::lock_guard<std::mutex> guard(entity_lock_);
  deferred_release_.store(static_cast<bool>(hook), std::memory_order_release);
  removal_hook_ = std::move(hook);
}

bool CustomModelRegistry::AddEntity(uint64_t id, renderer::ModelEntity* entity) {
  // The temporary smart pointer lives until the call returns, by which time the stored entry has
  // its own reference to the state.
  return AddEntity(id, entity, vitrel::MakeSmart<CustomEntityState>().Get());
}

bool CustomModelRegistry::AddEntity(uint64_t id, renderer::ModelEntity* entity, CustomEntityState* state) {
  if (entity == nullptr || state == nullptr) return false;
  EntityEntry entry{vitrel::SmartPtr<renderer::ModelEntity>(entity), vitrel::SmartPtr<CustomEntityState>(state)};
  std::lock_guard<std::mutex> guard(entity_lock_);
  // A taken id keeps its first entity and state, and the version stays put, so the frame copy is
  // not renewed for nothing.
  if (!entities_.emplace(id, std::move(entry)).second) return false;
  entity_version_.fetch_add(1, std::memory_order_release);
  return true;
}

// The reference is taken under the lock that expiry also holds while it tests, so an entity handed
// out here is no longer held by the registry alone and stays registered while the caller keeps it.
vitrel::SmartPtr<renderer::ModelEntity> CustomModelRegistry::FindEntity(uint64_t id) const {
  std::lock_guard<std::mutex> guard(entity_lock_);
  auto it = entities_.find(id);
  return it == entities_.end() ? vitrel::SmartPtr<renderer::ModelEntity>() : it->second.entity;
}

vitrel::SmartPtr<CustomEntityState> CustomModelRegistry::FindEntityState(uint64_t id) const {
  std::lock_guard<std::mutex> guard(entity_lock_);
  auto it = entities_.find(id);
  return it == entities_.end() ? vitrel::SmartPtr<CustomEntityState>() : it->second.state;
}

bool CustomModelRegistry::RemoveEntity(uint64_t id) {
  // Declared outside the locked block so that the registry's references, possibly the last ones,
  // are dropped after the lock is released. It also keeps the entity alive through the erase and
  // the hook call.
  EntityEntry gone;
  {
    std::lock_guard<std::mutex> guard(entity_lock_);
    auto it = entities_.find(id);
    if (it == entities_.end()) return false;
    gone = std::move(it->second);
    entities_.erase(it);
    // Counted before the reclaim list has the entity: a reclaim that ends it
    // comes after the change, and the next frame walk copies anew.
    entity_version_.fetch_add(1, std::memory_order_release);
    // The hook runs with the entity lock held, and the mutex is not recursive: a hook that calls
    // back into an entity method of this registry would deadlock.
    if (removal_hook_) removal_hook_(gone.entity.Get());
  }
  return true;
}

size_t CustomModelRegistry::EntityCount() const {
  std::lock_guard<std::mutex> guard(entity_lock_);
  return entities_.size();
}

void CustomModelRegistry::RefreshFrameEntities() {
  // The copied version starts at the largest 64-bit value, so the first call copies even an empty
  // map. Later calls with no change cost one atomic load and no lock.
  if (entity_version_.load(std::memory_order_acquire) == frame_entity_version_) return;
  std::lock_guard<std::mutex> guard(entity_lock_);
  // The list keeps its room: a change allocates only when the registry grew.
  frame_entities_.clear();
  frame_states_.clear();
  for (const auto& entry : entities_) {
    frame_entities_.push_back(CustomFrameEntity{entry.first, entry.second.entity.Get(), entry.second.state.Get()});
    // The states are held by reference while the entities are bare pointers: a counted entity here
    // would make the only-holder test fail for good.
    frame_states_.push_back(entry.second.state);
  }
  // Relaxed is enough, since the counter changes only under the lock held here.
  frame_entity_version_ = entity_version_.load(std::memory_order_relaxed);
}

void CustomModelRegistry::RefreshFrameNamed() {
  if (resource_version_.load(std::memory_order_acquire) != frame_resource_version_) {
    std::lock_guard<std::mutex> guard(resource_lock_);
    frame_resources_.clear();
    for (const auto& entry : resources_) frame_resources_.push_back(entry.second.object.Get());
    frame_resource_version_ = resource_version_.load(std::memory_order_relaxed);
  }
  if (ibl_version_.load(std::memory_order_acquire) != frame_ibl_version_) {
    std::lock_guard<std::mutex> guard(ibl_lock_);
    frame_ibl_sets_.clear();
    for (const auto& entry : ibl_sets_) frame_ibl_sets_.push_back(entry.second.object.Get());
    frame_ibl_version_ = ibl_version_.load(std::memory_order_relaxed);
  }
}

vitrel::SmartPtr<vitrel::GraphicsResource> CustomModelRegistry::FindResource(const std::string& name,
                                                                             int32_t* type_code) const {
  std::lock_guard<std::mutex> guard(resource_lock_);
  auto it = resources_.find(CustomDataKey(name));
  // With two names sharing a key, the first one added is found and the second misses. On a miss
  // type_code is not written.
  if (it == resources_.end() || it->second.name != name) return vitrel::SmartPtr<vitrel::GraphicsResource>();
  if (type_code != nullptr) *type_code = it->second.type_code;
  return it->second.object;
}

bool CustomModelRegistry::AddResource(const std::string& name, vitrel::GraphicsResource* resource, int32_t type_code) {
  if (resource == nullptr) return false;
  std::lock_guard<std::mutex> guard(resource_lock_);
  Named<vitrel::GraphicsResource> entry{name, vitrel::SmartPtr<vitrel::GraphicsResource>(resource), type_code};
  if (!resources_.emplace(CustomDataKey(name), std::move(entry)).second) return false;
  resource_version_.fetch_add(1, std::memory_order_release);
  return true;
}

size_t CustomModelRegistry::ResourceCount() const {
  std::lock_guard<std::mutex> guard(resource_lock_);
  return resources_.size();
}

vitrel::SmartPtr<vitrel::RefCounted> CustomModelRegistry::FindIblSet(const std::string& name) const {
  std::lock_guard<std::mutex> guard(ibl_lock_);
  auto it = ibl_sets_.find(CustomDataKey(name));
  if (it == ibl_sets_.end() || it->second.name != name) return vitrel::SmartPtr<vitrel::RefCounted>();
  return it->second.object;
}

bool CustomModelRegistry::AddIblSet(const std::string& name, vitrel::RefCounted* set) {
  if (set == nullptr) return false;
  std::lock_guard<std::mutex> guard(ibl_lock_);
  Named<vitrel::RefCounted> entry{name, vitrel::SmartPtr<vitrel::RefCounted>(set)};
  if (!ibl_sets_.emplace(CustomDataKey(name), std::move(entry)).second) return false;
  ibl_version_.fetch_add(1, std::memory_order_release);
  return true;
}

size_t CustomModelRegistry::IblSetCount() const {
  std::lock_guard<std::mutex> guard(ibl_lock_);
  return ibl_sets_.size();
}

namespace {

// An entity expires once the registry is its only holder and its resource
// is missing or expired.
bool EntityExpired(renderer::ModelEntity* entity, int64_t now_ms) {
  // The holder test comes first, so an entity in use elsewhere stays whatever the age of its
  // resource. With no other holder, a missing resource means expiry at once, without regard to the
  // time.
  if (!OnlyHolder(entity)) return false;
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = entity->GetResource();
  return !resource || resource->IsExpired(now_ms, kCustomExpiryFactor);
}

bool ResourceExpired(vitrel::GraphicsResource* resource, int64_t now_ms) {
  return resource->IsExpired(now_ms, kCustomExpiryFactor) && OnlyHolder(resource);
}

}  // namespace

void CustomModelRegistry::Update(int64_t now_ms) {
  // The frame's copies say whether anything has to go; only then the maps
  // are locked and walked. An entity removed by another thread since the
  // copy waits in the reclaim list, held there, and so is not taken for
  // expired; without a removal hook the map is walked under its lock.
  if (!deferred_release_.load(std::memory_order_acquire) || AnyEntityExpired(now_ms)) RemoveExpiredEntities(now_ms);
  // This must precede the two tests below, which read the copied bare pointers. Removals in the
  // previous run left pointers to erased objects in the copies, and the version bumps made then
  // force the renewal here.
  RefreshFrameNamed();
  // Resources follow entities, so a reference that goes away with an entity released above no
  // longer counts as another holder in this test.
  if (AnyResourceExpired(now_ms)) RemoveExpiredResources(now_ms);
  if (AnyIblSetUnheld()) RemoveUnheldIblSets();
}

bool CustomModelRegistry::AnyEntityExpired(int64_t now_ms) {
  RefreshFrameEntities();
  for (const CustomFrameEntity& frame : frame_entities_)
    if (EntityExpired(frame.entity, now_ms)) return true;
  return false;
}

bool CustomModelRegistry::AnyResourceExpired(int64_t now_ms) const {
  for (vitrel::GraphicsResource* resource : frame_resources_)
    if (ResourceExpired(resource, now_ms)) return true;
  return false;
}

bool CustomModelRegistry::AnyIblSetUnheld() const {
  for (vitrel::RefCounted* set : frame_ibl_sets_)
    if (OnlyHolder(set)) return true;
  return false;
}

void CustomModelRegistry::RemoveExpiredEntities(int64_t now_ms) {
  // References of removed entities go after the hook has queued them, but
  // still under the lock: nothing else reaches them any more.
  std::lock_guard<std::mutex> guard(entity_lock_);
  for (auto it = entities_.begin(); it != entities_.end();) {
    renderer::ModelEntity* entity = it->second.entity.Get();
    // Tested again under the lock, because a lookup on another thread may have taken a reference
    // since the copy was tested.
    if (!EntityExpired(entity, now_ms)) {
      ++it;
      continue;
    }
    entity_version_.fetch_add(1, std::memory_order_release);
    // The hook comes before the erase, while the map's reference still keeps the entity alive.
    if (removal_hook_) removal_hook_(entity);
    it = entities_.erase(it);
  }
}

void CustomModelRegistry::RemoveExpiredResources(int64_t now_ms) {
  std::lock_guard<std::mutex> guard(resource_lock_);
  for (auto it = resources_.begin(); it != resources_.end();) {
    if (ResourceExpired(it->second.object.Get(), now_ms)) {
      resource_version_.fetch_add(1, std::memory_order_release);
      it = resources_.erase(it);
    } else {
      ++it;
    }
  }
}

// IBL sets have no time limit: one that nobody else holds goes at the next Update. Whoever adds a
// set must therefore keep a reference to it, or it is dropped even if it was never used.
void CustomModelRegistry::RemoveUnheldIblSets() {
  std::lock_guard<std::mutex> guard(ibl_lock_);
  for (auto it = ibl_sets_.begin(); it != ibl_sets_.end();) {
    if (OnlyHolder(it->second.object.Get())) {
      ibl_version_.fetch_add(1, std::memory_order_release);
      it = ibl_sets_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace maco
