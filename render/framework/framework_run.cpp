// The framework's own bodies (making, starting, stopping and dropping its
// parts, the frame phases, the listener lists) and the lifecycle registry's.
// They live apart from framework.cpp (the registries every part may use)
// because they take the parts' headers, and the parts take framework.h.
#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/lut_cache.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/render_layer.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/framework/tasks/framework_task.h"
#include "render/framework/texture_cache.h"
#include "render/system/render_system.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// LifecycleRegistry

LifecycleRegistry::LifecycleRegistry() {
  qtk::RWLockInit(&lock_);
  objects_.max_load_factor(1.0f);
}

LifecycleRegistry::~LifecycleRegistry() {
  // Clear takes lock_, so it has to run before the lock is destroyed.
  Clear();
  qtk::RWLockDestroy(&lock_);
}

bool LifecycleRegistry::Add(int32_t id, LifecycleObject* object) {
  if (object == nullptr) return false;
  qtk::RWLockWriteGuard guard(&lock_);
  auto entry = objects_.try_emplace(id);
  if (entry.second) entry.first->second = object;
  return entry.second;
}

bool LifecycleRegistry::Remove(int32_t id) {
  // Declared outside the block so that the reference is dropped after the write lock is released;
  // a destructor that calls back into the registry then does not meet its own lock.
  SmartPtr<LifecycleObject> object;
  {
    qtk::RWLockWriteGuard guard(&lock_);
    auto it = objects_.find(id);
    if (it == objects_.end()) return false;
    object = std::move(it->second);
    objects_.erase(it);
  }
  return true;
}

void LifecycleRegistry::StopAll() {
  {
    // The block ends the read lock before Clear asks for the write lock on the same lock; holding
    // both would block this thread on itself.
    qtk::RWLockReadGuard guard(&lock_);
    for (auto& entry : objects_) entry.second->Stop();
  }
  Clear();
}

void LifecycleRegistry::Clear() {
  qtk::RWLockWriteGuard guard(&lock_);
  objects_.clear();
}

size_t LifecycleRegistry::Count() {
  qtk::RWLockReadGuard guard(&lock_);
  return objects_.size();
}

// ---------------------------------------------------------------------------
// Framework

Framework::Framework()
    : state_machine_(std::make_unique<StateMachine>()),
      render_layers_(std::make_unique<RenderLayerTable>()),
      delayed_release_(std::make_unique<DelayedReleaseCache>()),
      texture_cache_(std::make_unique<TextureCache>()) {}

Framework::~Framework() {
  // A running framework is stopped first, so that nothing it owns leaks.
  Stop();
  // Stop acts only in state 2 and Uninit only in state 1, so the two calls bring a framework in
  // any life state down to 0.
  Uninit();
  // Lists added to a framework that was never initialised (Uninit only
  // frees them after an Init).
  for (auto& slot : phase_lists_) delete slot.exchange(nullptr, std::memory_order_acq_rel);
  for (auto& slot : node_lists_) delete slot.exchange(nullptr, std::memory_order_acq_rel);
  // Uninit leaves these four members in place, since Init does not make them; they are released
  // here in a fixed order.
  shared_object_ = nullptr;
  texture_cache_.reset();
  state_machine_.reset();
  delayed_release_.reset();
}

bool Framework::Init() {
  int32_t state = GetLifeState();
  // A second Init succeeds without remaking anything, while Init on a running framework answers
  // false.
  if (state != kFrameworkConstructed) return state == kFrameworkInitialised;
  // The array form of make_unique zeroes the slots, so each user slot reads null until someone
  // fills it.
  user_slots_ = std::make_unique<void*[]>(kFrameworkUserSlots);
  reclaim_list_ = MakeSmart<ReclaimList>(this);
  resource_queue_ = std::make_unique<ResourceQueue>(this, true);
  layout_tree_ = MakeSmart<LayoutTree>(this);
  scene_manager_ = MakeSmart<SceneManager>(this, 1);
  lut_cache_ = std::make_unique<LutCache>(this);
  timing_registry_ = std::make_unique<TimingProfileRegistry>();
  task_proxies_ = std::make_unique<zrc::AsyncTaskProxyTable>();
  service_registry_ = std::make_unique<ServiceRegistry>();
  lifecycle_table_ = std::make_unique<LifecycleTable>();
  lifecycle_registry_ = std::make_unique<LifecycleRegistry>();
  object_registry_ = std::make_unique<ObjectRegistry>(true);
  render_view_ = std::make_unique<RenderView>(this);
  // Stored last with release order: a thread that reads state 1 through GetLifeState also sees the
  // parts made above.
  life_state_.store(kFrameworkInitialised, std::memory_order_release);
  return true;
}

void Framework::Start() {
  if (GetLifeState() != kFrameworkInitialised) return;
  // The scene manager starts while the state is still 1, so UpdateLogic and the render calls
  // return at once until it is ready.
  scene_manager_->Start();
  life_state_.store(kFrameworkRunning, std::memory_order_release);
}

void Framework::Stop() {
  if (GetLifeState() != kFrameworkRunning) return;
  service_registry_->StopAll();
  lifecycle_table_->StopAll();
  lifecycle_registry_->StopAll();
  scene_manager_->Stop();
  // Nothing reopens a closed registry. From here on its Find answers null and its UpdateAll does
  // nothing, until Uninit and a new Init replace it.
  object_registry_->Close();
  life_state_.store(kFrameworkInitialised, std::memory_order_release);
}

void Framework::SetLaneService(RefCounted* service) {
  SmartPtr<RefCounted> previous;
  {
    qtk::AutoLock hold(&lane_service_lock_);
    // This second reference keeps the assignment below from dropping the last one, and so running
    // the service's destructor, while the lock is held.
    previous = lane_service_;
    lane_service_ = service;
  }
  // The previous service goes outside the lock.
}

SmartPtr<RefCounted> Framework::GetLaneService() const {
  qtk::AutoLock hold(&lane_service_lock_);
  // The copy is made before the lock is released, so a concurrent SetLaneService cannot free the
  // service between the read and the caller's own reference.
  return lane_service_;
}

void Framework::Uninit() {
  if (GetLifeState() != kFrameworkInitialised) return;
  int32_t render_status = frame_.render_status.load(std::memory_order_acquire);
  if (render_status != kFrameStatusIdle) {
    VITREL_FATAL(kLogTagCore, "framework %p torn down while its render half runs (render status %d)",
                 static_cast<void*>(this), render_status);
  }
  // The state drops to 0 before any part goes. CommitFrame still works in state 1, so only 0 turns
  // every frame call away during the teardown.
  life_state_.store(kFrameworkConstructed, std::memory_order_release);
  for (auto& slot : phase_lists_) delete slot.exchange(nullptr, std::memory_order_acq_rel);
  for (auto& slot : node_lists_) delete slot.exchange(nullptr, std::memory_order_acq_rel);
  further_object_.Reset();
  SetLaneService(nullptr);
  // No background task runs or waits any more, and the loaders let their
  // providers go, before anything they use is torn down.
  task_proxies_->shutAll();
  task_proxies_.reset();
  // Torn down in this order (each pointer is null before its object goes).
  object_registry_.reset();
  render_view_.reset();
  // The render-layer nodes stop before their scenes go.
  render_layers_->Clear();
  scene_manager_.Reset();
  layout_tree_.Reset();
  lifecycle_registry_.reset();
  lifecycle_table_.reset();
  service_registry_.reset();
  timing_registry_.reset();
  lut_cache_.reset();
  // The cached textures go before the queue that creates them.
  texture_cache_->Clear();
  resource_queue_.reset();
  reclaim_list_->Close();
  reclaim_list_ = nullptr;
  user_slots_.reset();
  // The render system and the shared object keep their values and carry over to a later Init; the
  // map object and resource manager must be set again.
  map_object_ = nullptr;
  resource_manager_ = nullptr;
}

void Framework::SetRenderSystem(RenderSystem* render_system) {
  render_system_ = render_system;
  // The render view exists only between Init and Uninit; outside that span the pointer is just
  // remembered.
  if (render_view_) render_view_->SetRenderSystem(render_system);
}

void Framework::SetFurtherObject(RefCounted* object) { further_object_ = object; }

void Framework::NotifyPhase(int32_t phase) {
  // The index is not checked here, so callers pass one of the phase constants. A null list means
  // that no listener was ever added for the phase.
  ObserverList* list = phase_lists_[phase].load(std::memory_order_acquire);
  if (list) list->Notify(static_cast<void*>(this));
}

void Framework::RunNodeList(int32_t list) {
  ObserverList* observers = node_lists_[list].load(std::memory_order_acquire);
  if (observers == nullptr) return;
  // Observers receive the address of this local, so the pointer is valid only during the call and
  // must not be kept.
  int32_t index = list;
  observers->Notify(&index);
}

void Framework::PreLogic() {
  if (GetLifeState() != kFrameworkRunning) return;
  NotifyPhase(kPhasePreLogic);
}

void Framework::UpdateLogic(int32_t budget_ms) {
  if (GetLifeState() != kFrameworkRunning) return;
  // The order matters to the callbacks: list 0 sees updated scenes but the layout before this
  // frame's pass, list 1 sees the new layout. Pipelines are collected last, after both lists have
  // run.
  object_registry_->UpdateAll(budget_ms);
  scene_manager_->Update();
  RunNodeList(kNodeListAfterCull);
  task_proxies_->updateAll(zrc::kTaskUpdateFrameValue);
  // The services get this constant; budget_ms goes only to the object registry.
  service_registry_->UpdateAll(33);
  layout_tree_->Layout();
  RunNodeList(kNodeListAfterLayout);
  render_view_->CollectPipelines();
}

void Framework::CommitFrame(int32_t budget_ms) {
  // Read once, so the whole commit follows one path. In state 1 the queue, the frame and the
  // layout are still handed over and listeners run, but the scene commit and the cleanup steps are
  // skipped.
  int32_t state = GetLifeState();
  if (state != kFrameworkInitialised && state != kFrameworkRunning) return;
  // A wrapper committed after this line, for example by a commit-phase listener, waits for the
  // next CommitFrame unless it is immediate.
  resource_queue_->Flush();
  render_view_->PublishFrame();
  layout_tree_->EndFrame();
  NotifyPhase(kPhaseCommit);
  if (state != kFrameworkRunning) return;
  MemoryUsageParameter parameter;
  parameter.framework = this;
  parameter.render_system = render_system_;
  scene_manager_->Commit(&parameter);
  // What is left of the budget, counted from the start of the logic half: begin 1000, budget 16
  // and now 1010 leave 6, while now 1020 gives -4.
  int64_t remaining = frame_.logic_begin_ms + budget_ms - EngineTimeMillis();
  // The clamp guards the narrowing cast. If logic_begin_ms is still 0, the difference is about
  // minus the whole clock value, which can be far below the int32_t range and would otherwise
  // wrap, possibly to a positive budget.
  reclaim_list_->Reclaim(static_cast<int32_t>(remaining < INT32_MIN ? INT32_MIN : remaining));
  // The frame's start serves as the current time, so hold times are measured from one frame start
  // to another.
  delayed_release_->Sweep(frame_.logic_begin_ms);
  lut_cache_->Purge();
}

void Framework::BeginRender(int32_t budget_ms) {
  if (GetLifeState() != kFrameworkRunning) return;
  NotifyPhase(kPhaseBeginRender);
  // Creation is tried before the frame is acquired, so wrappers made here are ready when Render
  // draws.
  resource_queue_->Process(budget_ms);
  render_view_->AcquireFrame();
}

void Framework::Render() {
  if (GetLifeState() != kFrameworkRunning) return;
  render_view_->Render();
}

void Framework::EndRender(int32_t budget_ms) {
  if (GetLifeState() != kFrameworkRunning) return;
  NotifyPhase(kPhaseEndRender);
  if (render_system_ == nullptr) return;
  // Counted from the start of the render half, so time spent in Process and Render is already used
  // up: begin 5000, budget 12 and now 5009 leave 3.
  int64_t remaining = frame_.render_begin_ms + budget_ms - EngineTimeMillis();
  render_system_->ReclaimResources(static_cast<int32_t>(remaining < INT32_MIN ? INT32_MIN : remaining));
  // Sequentially consistent: the copy is ordered after everything the
  // reclaim step did.
  frame_.gpu_memory.used.store(render_system_->GetParameter().m_usedBytes.load(std::memory_order_seq_cst),
                               std::memory_order_seq_cst);
}

// Each of the three steps checks the life state itself, so outside state 2 the call does nothing.
void Framework::DrawFrame(int32_t budget_ms) {
  BeginRender(budget_ms);
  Render();
  EndRender(budget_ms);
}

int32_t Framework::NotifyChange(int32_t target, int32_t reason, void* argument) {
  if (GetLifeState() != kFrameworkRunning) return 0;
  return scene_manager_->Notify(target, reason, argument);
}

bool Framework::AddToList(std::atomic<ObserverList*>* slot, const StateObserver& entry) {
  ObserverList* list = slot->load(std::memory_order_acquire);
  if (list == nullptr) {
    // Installed by whichever thread gets there first; a losing candidate is
    // freed here. The installed list lives until Uninit.
    auto made = std::make_unique<ObserverList>(1);
    // The expected value is the null just read. When another thread has installed its list first,
    // the failed exchange writes that list into `list`, so the Add below reaches the installed one
    // on both paths.
    if (slot->compare_exchange_strong(list, made.get(), std::memory_order_acq_rel)) {
      list = made.release();
    } else {
      made.reset();
    }
  }
  return list->Add(entry);
}

// Works in any life state, so listeners may be added before Init. Uninit frees the lists, and
// listeners have to be added again for a later Init.
bool Framework::AddFrameListener(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase >= kFramePhaseCount) return false;
  return AddToList(&phase_lists_[phase], entry);
}

bool Framework::RemoveFrameListener(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase >= kFramePhaseCount) return false;
  // Removing never creates a list: without one the answer is simply false.
  ObserverList* list = phase_lists_[phase].load(std::memory_order_acquire);
  return list != nullptr && list->Remove(entry);
}

bool Framework::AddNodeList(int32_t list, const StateObserver& entry) {
  if (list < 0 || list >= kNodeListCount) return false;
  return AddToList(&node_lists_[list], entry);
}

bool Framework::RemoveNodeList(int32_t list, const StateObserver& entry) {
  if (list < 0 || list >= kNodeListCount) return false;
  ObserverList* observers = node_lists_[list].load(std::memory_order_acquire);
  return observers != nullptr && observers->Remove(entry);
}

// Null before Init and after Uninit, as for the two pipeline getters below.
Camera* Framework::GetCamera() const { return render_view_ ? render_view_->GetCamera() : nullptr; }

RenderPipelineBase* Framework::GetRenderQueueSet() const {
  return render_view_ ? render_view_->GetRenderQueueSet() : nullptr;
}

RenderPipelineBase* Framework::GetCurrentPipeline() const {
  return render_view_ ? render_view_->GetCurrentPipeline() : nullptr;
}

}  // namespace vitrel
