/*
 * Runs collision passes over the layers of a map and tells mediators what ended up shown. Callers
 * get a MapCollisionSystem from a process-wide registry; its implementation turns passes, removals
 * and scene changes into tasks on its CollisionThread. A pass prepares the active runtimes, runs
 * the stage 0 proxies, collides the runtimes in priority order, runs the stage 1 proxies, then
 * delivers results and commits shape state for the next pass. The mediator list is also used from
 * callers' threads and has a recursive mutex, while the proxy lists and pass scratch have no lock
 * and rely on tasks running one at a time. Triggers fan refresh requests out to attached systems.
 */
#include "collision/core/collision_system.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>

#include "collision/core/collision_log.h"
#include "collision/core/collision_mediator.h"
#include "map_base/core/keys/frame_context.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"

namespace veld {
namespace collision {

namespace {

constexpr char kCpuTimeTag[] = "map.cputime";

// Wall-clock microseconds; the differences taken from it feed only the cost log lines, not any
// placement decision.
int64_t wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---------------------------------------------------------------------------
// Visibility guard

void CollisionVisibilityGuard::update(const CollisionGuardState& state) {
  m_lastUpdate = collisionNowMs();
  // The old level must be saved before m_state is overwritten. Calling update twice in one pass
  // would make both levels equal, and apply would no longer see a zoom-out.
  m_previousLevel = m_state.level;
  m_state = state;
}

// Can only turn a shape's visibility off, never on, and leaves every item alone while the map is
// stable.
void CollisionVisibilityGuard::apply(MapCollisionItem& item) const {
  if (m_state.isMapStable) return;
  MapCollisionTemplateData* data = item.getTemplateData();
  if (data == nullptr || data->activeShape == nullptr) return;
  CollisionShape& s = *data->activeShape;
  // On a zoom-out, for example from level 15.0 to 14.5, a shape that was not visible before and
  // has a hide time stays hidden however long ago that was. This applies to all template types,
  // unlike the steps below.
  if (m_previousLevel > m_state.level && !s.wasVisible && s.hideTime != 0) s.visible = false;
  if ((data->templateType() & 3) == 0) return;
  if (auto* box = dynamic_cast<CollisionBoxShape*>(&s)) {
    // Carries the earlier choice of the alternative box into this pass, so a moving map does not
    // flip the item back to its main box.
    if (box->alternativeUsedBefore) box->alternativeUsed = true;
  }
  // With a hold of 2000 ms, a shape hidden at 10000 stays hidden for an update at 11500 (1500 <
  // 2000) but is free again at 12000, where the difference equals the hold.
  if (!s.wasVisible && m_lastUpdate - s.hideTime < m_holdTime) s.visible = false;
}

// ---------------------------------------------------------------------------
// System

MapCollisionSystemImpl::MapCollisionSystemImpl(int32_t ownerId, bool typeFlag)
    : m_guid(nextCollisionGuid()), m_ownerId(ownerId), m_typeFlag(typeFlag), m_thread(new CollisionThread()) {
  m_owner.fullSizeGlyphBoxes = true;
  m_guards.push_back(std::make_shared<CollisionVisibilityGuard>(kCollisionGuardHoldMs));
  COLLISION_LOGI("[this=%p]this[%p], guid = %d", static_cast<void*>(this), static_cast<void*>(this),
                 static_cast<int>(m_guid));
}

MapCollisionSystemImpl::~MapCollisionSystemImpl() {
  COLLISION_LOGI("[this=%p]guid = %d", static_cast<void*>(this), static_cast<int>(m_guid));
  // Nothing new is taken; what the system and its mediators posted goes and
  // the running task ends before anything it reads does.
  m_thread->stop();
  m_thread->drain();
  {
    // Detached, they post nothing more here and leave the system alone
    // when they go.
    std::lock_guard<std::recursive_mutex> lock(m_mediatorMutex);
    for (MapCollisionMediator* m : m_mediators) {
      // Slots can be null here, because onMediatorDestroyed blanks an entry and leaves its removal
      // to the next delivery.
      if (m != nullptr) m->setCollisionSystem(nullptr);
    }
    m_mediators.clear();
  }
  m_thread.reset();
  m_viewFilters.clear();
  m_passContext.reset();
  m_guards.clear();
  m_before.clear();
  m_after.clear();
}

// Stamps the task with the system's guid, not a mediator's. Deleting a mediator's tasks by its own
// guid therefore leaves these in the queue.
void MapCollisionSystemImpl::post(int32_t kind, int32_t category, std::function<void()> body) {
  m_thread->addTask(makeCollisionTask(kind, category, m_guid, std::move(body)));
}

void MapCollisionSystemImpl::execute(const MapCollisionExecuteParam& param) {
  MapCollisionExecuteParam copy = param;
  // The pass reads the view through a copy of its frame context taken now,
  // on the posting thread, never the view itself.
  if (!copy.frame) copy.frame = maco::CopyFrameContext(m_framework);
  // With entries given, the caller's view rectangle is used as it is; the fixed rectangle below
  // applies only to the single-entry form.
  if (!copy.entries.empty()) {
    post(kCollisionTaskPass, kCollisionTaskItems, [this, copy] { runPass(copy); });
    return;
  }
  MapCollisionGroupEntry entry;
  entry.area = param.area;
  entry.groupId = param.groupId;
  entry.flag = false;
  copy.entries.push_back(entry);
  copy.viewLeft = 0.0f;
  copy.viewTop = 0.0f;
  // These two values become the world size in collideRuntime, so passes of this form keep reusing
  // 10000 by 10000 worlds whatever view size the caller sent.
  copy.viewRight = 10000.0f;
  copy.viewBottom = 10000.0f;
  post(kCollisionTaskPass, kCollisionTaskItems, [this, copy] { runPass(copy); });
}

// Works on its own MapCollisionParam, because executeCollision writes the previous level and pitch
// into it.
void MapCollisionSystemImpl::runPass(const MapCollisionExecuteParam& sent) {
  COLLISION_LOGI("[this=%p]guid = %d", static_cast<void*>(this), static_cast<int>(m_guid));
  MapCollisionParam param(sent);
  // The context is a clone made for this pass. param.context only borrows it, so the reset has to
  // come after executeCollision has returned.
  if (!m_passContext && m_systemProxy != nullptr) m_passContext = m_systemProxy->clone();
  param.context = m_passContext.get();
  executeCollision(param, false);
  m_passContext.reset();
}

// Takes effect at once on the calling thread, while removeMediator is posted. The list does not
// own its mediators.
void MapCollisionSystemImpl::addMediator(MapCollisionMediator* mediator) {
  if (mediator == nullptr) return;
  mediator->setCollisionSystem(this);
  std::lock_guard<std::recursive_mutex> lock(m_mediatorMutex);
  // A second entry for the same mediator would deliver its results twice per pass.
  if (std::find(m_mediators.begin(), m_mediators.end(), mediator) == m_mediators.end()) {
    m_mediators.push_back(mediator);
  }
}

void MapCollisionSystemImpl::removeMediator(MapCollisionMediator* mediator) {
  post(kCollisionTaskRemoveMediator, kCollisionTaskChanges, [this, mediator] {
    COLLISION_LOGI("[this=%p]medaitor:%p", static_cast<void*>(this), static_cast<void*>(mediator));
    std::lock_guard<std::recursive_mutex> lock(m_mediatorMutex);
    // The mediator may already be destroyed when this task runs. Its slot was then set to null,
    // the search misses, and the stale pointer is compared but not dereferenced.
    auto it = std::find(m_mediators.begin(), m_mediators.end(), mediator);
    if (it == m_mediators.end()) return;
    // A null mediator can match a blanked slot, hence the check; the erase then removes all
    // blanked slots.
    if (mediator != nullptr) mediator->setCollisionSystem(nullptr);
    m_mediators.erase(std::remove(m_mediators.begin(), m_mediators.end(), mediator), m_mediators.end());
  });
}

void MapCollisionSystemImpl::onMediatorDestroyed(MapCollisionMediator* mediator) {
  if (m_thread) m_thread->deleteTasksOf(mediator->getMediatorGuid());
  // Taken only between deliveries; a delivery on this thread (a listener
  // that destroys its mediator) holds it already.
  std::lock_guard<std::recursive_mutex> lock(m_mediatorMutex);
  for (MapCollisionMediator*& m : m_mediators) {
    // The slot is blanked instead of erased because deliverResults may be walking the list by
    // index further up this same call stack; erasing would shift the entries it has yet to visit.
    // It drops the blanks once its loop is done.
    if (m == mediator) m = nullptr;
  }
}

// Returns a snapshot without the blanked slots. The lock is released on return, so it does not
// keep the mediators alive.
std::vector<MapCollisionMediator*> MapCollisionSystemImpl::mediators() const {
  std::lock_guard<std::recursive_mutex> lock(m_mediatorMutex);
  std::vector<MapCollisionMediator*> out;
  for (MapCollisionMediator* m : m_mediators) {
    if (m != nullptr) out.push_back(m);
  }
  return out;
}

// The lists hold plain pointers. A proxy has to outlive its posted removal, since passes queued
// ahead of that task still call it.
void MapCollisionSystemImpl::addCollisionProxy(MapCollisionProxy* proxy, int32_t stage) {
  post(kCollisionTaskAddProxy, kCollisionTaskChanges, [this, proxy, stage] {
    std::vector<MapCollisionProxy*>* list = stage == 0 ? &m_before : stage == 1 ? &m_after : nullptr;
    // Duplicates are refused per list, so one proxy may still be registered for both stages.
    if (list == nullptr || std::find(list->begin(), list->end(), proxy) != list->end()) return;
    list->push_back(proxy);
  });
}

void MapCollisionSystemImpl::removeCollisionProxy(MapCollisionProxy* proxy, int32_t stage) {
  post(kCollisionTaskRemoveProxy, kCollisionTaskChanges, [this, proxy, stage] {
    std::vector<MapCollisionProxy*>* list = stage == 0 ? &m_before : stage == 1 ? &m_after : nullptr;
    if (list == nullptr) return;
    auto it = std::find(list->begin(), list->end(), proxy);
    if (it != list->end()) list->erase(it);
  });
}

void MapCollisionSystemImpl::postEmptyTask(int32_t value) {
  post(kCollisionTaskEmpty, kCollisionTaskItems, [value] { (void)value; });
}

void MapCollisionSystemImpl::setGroupActive(uint32_t groupId, bool active) {
  post(kCollisionTaskGroupActive, kCollisionTaskChanges,
       [this, groupId, active] { m_scene.setGroupActive(groupId, active); });
}

void MapCollisionSystemImpl::postRefreshAll() {
  post(kCollisionTaskRefreshAll, kCollisionTaskChanges, [this] { m_scene.markAllRefresh(); });
}

void MapCollisionSystemImpl::postRefreshGroup(uint32_t groupId) {
  post(kCollisionTaskRefreshGroup, kCollisionTaskChanges, [this, groupId] { m_scene.refreshGroupState(groupId); });
}

void MapCollisionSystemImpl::setThreadEnabled(bool enabled) {
  if (m_thread) m_thread->setThreadEnabled(enabled);
}

void MapCollisionSystemImpl::stopThread() {
  if (m_thread) m_thread->stop();
}

void MapCollisionSystemImpl::drainThread() {
  if (!m_thread) return;
  m_thread->stop();
  m_thread->drain();
}

void MapCollisionSystemImpl::setFramework(vitrel::Framework* framework) {
  // Kept here as well as in the thread, because execute copies the frame context from this pointer
  // at posting time.
  m_framework = framework;
  if (m_thread) m_thread->setFramework(framework);
}

void MapCollisionSystemImpl::setFullSizeGlyphBoxes(bool full) { m_owner.fullSizeGlyphBoxes = full; }

// ---------------------------------------------------------------------------
// The pass

void MapCollisionSystemImpl::executeCollision(MapCollisionParam& param, bool skipResults) {
  const int64_t start = wallMicros();
  CollisionLogPrint(8, kCpuTimeTag, __func__, __LINE__, "[this=%p]collisionTrace begin", static_cast<void*>(this));
  // Level and pitch of the pass before this one; the members are overwritten only at the end, so
  // the whole pass sees the old values.
  param.previousLevel = m_previousLevel;
  param.previousPitch = m_previousPitch;
  // Has to precede the prepare and collide steps, so that they start without the old placements.
  if (param.fromScratch) m_scene.forgetPlacements();
  CollisionGuardState state;
  state.centerX = param.centerX;
  state.centerY = param.centerY;
  state.level = param.level;
  state.pitch = param.pitch;
  state.isMapStable = param.isMapStable;
  // Guards are updated once per pass, before any apply, which compares against the state set here.
  for (const auto& guard : m_guards) guard->update(state);

  const auto& activeKeys = m_scene.activeKeys();
  std::vector<CollisionLayerRuntime*> active;
  ICollisionItemPtrVector& allItems = m_allItems;
  allItems.clear();
  for (CollisionLayerRuntime* rt : m_scene.priorityList()) {
    // Inactive runtimes take no part at all: they are not prepared, their items are not shown to
    // the proxies and their worlds block nothing.
    if (rt == nullptr || activeKeys.count(rt->key) == 0) continue;
    // The dispatcher is handed the runtime's item list, so the copy into allItems comes after it
    // to match what prepare leaves there.
    if (rt->dispatcher) rt->dispatcher->prepare(param, rt->items);
    allItems.insert(allItems.end(), rt->items.begin(), rt->items.end());
    // A result of the route-aware offset holds for its own pass only.
    for (const ICollisionItemPtr& item : rt->items) {
      if (MapCollisionTemplateData* d = item ? item->getTemplateData() : nullptr) d->offsetResultSet = false;
    }
    active.push_back(rt);
  }

  // Stage 0 proxies run when all active items are prepared but none has been collided in this
  // pass.
  for (MapCollisionProxy* proxy : m_before) {
    if (proxy != nullptr) proxy->executeCollision(param, m_scene.layerDefinitions(), allItems);
  }

  CollisionViewFilters filters;
  filters.reserve(m_viewFilters.size());
  for (const auto& f : m_viewFilters) filters.push_back(f.second);
  // Worlds already filled in this pass, in priority order. They are collected afresh each time
  // because collideRuntime may replace a runtime's world, which would leave an old pointer
  // dangling.
  std::vector<CollisionWorld*> worlds;
  worlds.reserve(m_scene.priorityList().size());
  for (CollisionLayerRuntime* rt : active) {
    // Only the global group goes through the guards, and before its collision, so that what they
    // hide is already marked when placement starts.
    if (rt->key == kCollisionGlobalGroupId) {
      for (const auto& guard : m_guards) {
        for (const ICollisionItemPtr& item : rt->items) guard->apply(*item);
      }
    }
    collideRuntime(param, *rt, worlds, filters);
  }

  for (MapCollisionProxy* proxy : m_after) {
    if (proxy != nullptr) proxy->executeCollision(param, m_scene.layerDefinitions(), allItems);
  }

  // Shapes are committed inside deliverResults, so skipping the results also skips the commit for
  // this pass.
  if (!skipResults) deliverResults();
  // Counted after delivery with release order. A thread that reads the new count through the
  // acquire load in scratchPassesRun also sees what the delivery wrote.
  if (param.fromScratch) m_scratchPasses.fetch_add(1, std::memory_order_release);
  // Drops the item pointers so they are not held between passes, while the vector keeps its
  // capacity.
  allItems.clear();
  CollisionLogPrint(8, kCpuTimeTag, __func__, __LINE__, "[this=%p]collisionTrace collision end cost:%ld",
                    static_cast<void*>(this), static_cast<long>(wallMicros() - start));
  m_previousLevel = param.level;
  m_previousPitch = param.pitch;
  CollisionLogPrint(8, kCpuTimeTag, __func__, __LINE__, "[this=%p]collisionTrace end cost:%ld",
                    static_cast<void*>(this), static_cast<long>(wallMicros() - start));
}

void MapCollisionSystemImpl::collideRuntime(const MapCollisionParam& param, CollisionLayerRuntime& rt,
                                            std::vector<CollisionWorld*>& worlds, const CollisionViewFilters& filters) {
  // Returning before the push at the end keeps this runtime out of the worlds list, so shapes left
  // in its grid by an earlier pass cannot block later runtimes.
  if (rt.items.empty()) return;
  CollisionContext ctx;
  for (CollisionWorld* w : worlds) {
    // Only worlds of earlier runtimes are available. With the order A, B, C, a B that collides
    // with A and C tests against A alone; a clash between B and C is settled when C runs, if C
    // lists B.
    if (rt.collidesWith.count(w->key) != 0) ctx.others.push_back(w);
  }
  const int32_t width = static_cast<int32_t>(param.viewRight);
  const int32_t height = static_cast<int32_t>(param.viewBottom);
  // Sizes are compared as whole numbers: a right edge moving from 1080.2 to 1080.7 truncates to
  // 1080 both times and keeps the world.
  if (!rt.world || rt.world->viewWidth != width || rt.world->viewHeight != height) {
    // The limit rectangle a mediator gave stays with the runtime.
    const CollisionRectI limit = rt.world ? rt.world->limit : CollisionRectI();
    rt.world =
        std::make_unique<CollisionWorld>(width, height, static_cast<float>(static_cast<int32_t>(param.extraWidth)),
                                         static_cast<float>(static_cast<int32_t>(param.extraHeight)), rt.key);
    rt.world->limit = limit;
    ++m_worldsBuilt;
  }
  rt.world->scale = param.scale;
  // A reused world still holds the shapes of the last pass, which would otherwise collide with the
  // new ones.
  rt.world->grid.clear();
  ctx.world = rt.world.get();
  // Null stands for no filters. Otherwise the pointer refers to a local of executeCollision and is
  // valid only during the pass.
  ctx.viewFilters = filters.empty() ? nullptr : &filters;

  std::vector<MapCollisionItem*>& items = m_runtimeItems;
  items.clear();
  // Borrowed pointers; rt.items keeps the items alive while they are used here.
  for (const ICollisionItemPtr& item : rt.items) items.push_back(item.Get());
  if (rt.key == kCollisionGlobalGroupId && param.flat) {
    for (MapCollisionItem* item : items) {
      MapCollisionTemplateData* d = item->getTemplateData();
      // A forced shape passes the check before the secondary search below even when it is not
      // visible.
      if (d != nullptr && d->activeShape != nullptr && d->activeShape->forceMark) d->activeShape->forced = true;
    }
  }
  placeRuntimeItems(items, ctx);
  // Placed shapes search their secondary placements. A shape the loop hid
  // after placing it (a name its line shows already, or one a higher
  // priority took the place of) stays hidden: others were placed over it.
  for (MapCollisionItem* item : items) {
    MapCollisionTemplateData* d = item->getTemplateData();
    CollisionShape* s = d != nullptr ? d->activeShape : nullptr;
    // This second loop needs every item of the runtime to have been through placement first, so
    // that secondary placements are searched around the final main ones.
    if (s != nullptr && s->state == 1 && (s->visible || s->forced)) s->collide(ctx);
  }
  // Added only now, so a runtime never finds its own world in ctx.others, even if its key is in
  // its own collidesWith set.
  worlds.push_back(rt.world.get());
}

namespace {

// Items of these types get their shape committed but produce no result for the mediator. The type
// is compared whole, not as a mask: 72, which is 8 and 64 combined, does not match.
bool onlyCommitted(uint32_t itemType) {
  return itemType == 8 || itemType == 64 || itemType == 256 || itemType == 512 || itemType == 4096;
}

void commitShape(MapCollisionTemplateData& d, bool shown) {
  if (d.activeShape == nullptr) return;
  // The shown flag matters for road names only, where it is passed inverted: a shown road name
  // commits with false and a hidden one with true. All other templates commit with true.
  d.activeShape->commit(d.templateType() == kTemplateRoadName ? !shown : true);
}

}  // namespace

void MapCollisionSystemImpl::deliverResults() {
  // Held for the whole delivery, so another thread that destroys or adds a mediator waits until it
  // ends. The mutex is recursive because a listener may do the same from inside the dispatch.
  std::lock_guard<std::recursive_mutex> lock(m_mediatorMutex);
  // An index with the size read again each round, since a listener that adds a mediator can make
  // the vector reallocate and would invalidate iterators.
  for (size_t i = 0; i < m_mediators.size(); ++i) {
    MapCollisionMediator* m = m_mediators[i];
    if (m == nullptr) continue;
    const CollisionItemRegistry& registry = m->getCollisionItems();
    const std::unordered_set<uint64_t>& proxyOnly = m->getProxyOnlyIds();
    if (registry.empty() && proxyOnly.empty()) continue;
    // Kept between passes: only the elements go, not the room.
    std::vector<MapCollisionResult>& results = m_results;
    results.clear();
    for (const auto& group : registry) {
      for (const auto& layer : group.second) {
        for (const auto& entry : layer.second) {
          MapCollisionTemplateData* d = entry.second ? entry.second->getTemplateData() : nullptr;
          if (d == nullptr) continue;
          // A duplicate is left out only if it has no active shape or one that was not processed;
          // a processed duplicate is reported like any other item. suppressResult always leaves
          // the item out. Items skipped here are not committed either.
          if ((d->duplicate && (d->activeShape == nullptr || !d->activeShape->processed)) || d->suppressResult) {
            continue;
          }
          if (onlyCommitted(d->itemType)) {
            commitShape(*d, d->activeShape != nullptr && d->activeShape->visible);
            continue;
          }
          MapCollisionResult result;
          // Filling comes before the commit, which takes its shown flag from the result.
          d->fillResult(result);
          commitShape(*d, result.shown);
          results.push_back(std::move(result));
        }
      }
    }
    // These ids have no item behind them here, so their result carries just the id and state 1.
    for (uint64_t id : proxyOnly) {
      MapCollisionResult result;
      result.identity.itemId = id;
      result.state = 1;
      results.push_back(std::move(result));
    }
    // The listener may destroy the mediator during this call, so neither m nor the references
    // taken from it may be used afterwards. The results vector belongs to the system and can still
    // be cleared.
    m->dispatchCollisionResult(results);
    results.clear();
  }
  // Entries of mediators that went during the delivery.
  m_mediators.erase(std::remove(m_mediators.begin(), m_mediators.end(), nullptr), m_mediators.end());
}

// ---------------------------------------------------------------------------
// Trigger

MapCollisionTrigger::MapCollisionTrigger() : m_guid(nextCollisionGuid()) {}

MapCollisionTrigger::~MapCollisionTrigger() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Runs with the trigger's mutex held and takes the system's trigger mutex inside it.
  // forgetTrigger must not call back into detach, which would lock this non-recursive mutex again.
  for (MapCollisionSystem* s : m_systems) s->forgetTrigger(this);
  m_systems.clear();
}

void MapCollisionTrigger::refreshAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Posting under the lock keeps each system alive for the loop: a system's destructor has to get
  // through detach, which needs this mutex, before it releases its implementation.
  for (MapCollisionSystem* s : m_systems) s->impl()->postRefreshAll();
}

void MapCollisionTrigger::refreshGroup(uint32_t groupId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (MapCollisionSystem* s : m_systems) s->impl()->postRefreshGroup(groupId);
}

size_t MapCollisionTrigger::systemCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_systems.size();
}

void MapCollisionTrigger::attach(MapCollisionSystem* system) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Attachments are not made unique. A system attached twice is refreshed twice, and each detach
  // takes back one entry.
  m_systems.push_back(system);
}

void MapCollisionTrigger::detach(MapCollisionSystem* system) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = std::find(m_systems.begin(), m_systems.end(), system);
  if (it != m_systems.end()) m_systems.erase(it);
}

// ---------------------------------------------------------------------------
// Facade and registry

namespace {

// Owns the systems. Private ones are keyed by their own address, so a caller's pointer can be
// looked up without being dereferenced.
struct CollisionRegistry {
  std::mutex mutex;
  // The private systems.
  std::unordered_map<MapCollisionSystem*, std::unique_ptr<MapCollisionSystem>> systems;
  std::unique_ptr<MapCollisionSystem> shared;
};

CollisionRegistry& registry() {
  // A function-local static is built on first use, and the language makes that safe when several
  // threads arrive at once.
  static CollisionRegistry r;
  return r;
}

}  // namespace

MapCollisionSystem::MapCollisionSystem(int32_t ownerId, bool typeFlag)
    : m_impl(new MapCollisionSystemImpl(ownerId, typeFlag)) {}

MapCollisionSystem::~MapCollisionSystem() {
  std::vector<MapCollisionTrigger*> triggers;
  {
    std::lock_guard<std::mutex> lock(m_triggersMutex);
    // The list is swapped out so that detach runs without m_triggersMutex held. A trigger's
    // destructor locks its own mutex first and this one second; nesting them the other way round
    // here could deadlock.
    triggers.swap(m_triggers);
  }
  // Every attachment is taken back, so no trigger posts to a dead system.
  for (MapCollisionTrigger* t : triggers) t->detach(this);
  m_impl.reset();
}

void MapCollisionSystem::attachTrigger(MapCollisionTrigger* trigger) {
  if (trigger == nullptr) return;
  trigger->attach(this);
  std::lock_guard<std::mutex> lock(m_triggersMutex);
  m_triggers.push_back(trigger);
}

void MapCollisionSystem::detachTrigger(MapCollisionTrigger* trigger) {
  if (trigger == nullptr) return;
  trigger->detach(this);
  // Both sides keep a list, so the entry has to go from each; the two locks are taken one after
  // the other, not nested.
  forgetTrigger(trigger);
}

void MapCollisionSystem::forgetTrigger(MapCollisionTrigger* trigger) {
  std::lock_guard<std::mutex> lock(m_triggersMutex);
  auto it = std::find(m_triggers.begin(), m_triggers.end(), trigger);
  if (it != m_triggers.end()) m_triggers.erase(it);
}

// Type 0 or 2 returns the shared system, 1 or 3 a new private one, and 2 and 3 set the type flag.
// For the shared system, ownerId and the flag count only in the call that creates it; later
// callers get it as it was made.
MapCollisionSystem* MapCollisionSystem::getCollisionSystem(int32_t type, int32_t ownerId) {
  CollisionRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const bool typeFlag = (type & 2) != 0;
  if ((type & 1) == 0) {
    if (!r.shared) {
      r.shared = std::make_unique<MapCollisionSystem>(ownerId, typeFlag);
      COLLISION_LOGI("this = %p, type = %d", static_cast<void*>(r.shared.get()), type);
    }
    return r.shared.get();
  }
  auto system = std::make_unique<MapCollisionSystem>(ownerId, typeFlag);
  // The raw pointer is taken first because system is empty once it has been moved into the map.
  MapCollisionSystem* raw = system.get();
  COLLISION_LOGI("this = %p, type = %d", static_cast<void*>(raw), type);
  r.systems.emplace(raw, std::move(system));
  return raw;
}

void MapCollisionSystem::destroyCollisionSystem(MapCollisionSystem* system) {
  CollisionRegistry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  COLLISION_LOGI("this = %p", static_cast<void*>(system));
  auto it = r.systems.find(system);
  // Covers the shared system, which is not in this map, and a repeated call, whose entry is
  // already gone.
  if (it == r.systems.end()) return;
  if (inCollisionTask()) {
    // Its own tasks may be the caller; it stays in the registry.
    COLLISION_LOGW("this = %p not destroyed from a collision task", static_cast<void*>(system));
    return;
  }
  COLLISION_LOGI("this = %p", static_cast<void*>(system));
  // Ownership is moved out before the erase; otherwise the erase would run the destructor, and its
  // wait for tasks, with the registry locked.
  std::unique_ptr<MapCollisionSystem> gone = std::move(it->second);
  r.systems.erase(it);
  // Its tasks are waited for without the registry held.
  lock.unlock();
  gone.reset();
}

bool MapCollisionSystem::isRegistered(const MapCollisionSystem* system) {
  CollisionRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The pointer serves only as a key, so a system that is already destroyed may be asked about.
  // The shared system gives false.
  return r.systems.count(const_cast<MapCollisionSystem*>(system)) != 0;
}

}  // namespace collision
}  // namespace veld
