// The render engine instance of one map view. The framework owns everything
// the engine keeps per view (state tables, scene manager, layout tree,
// render view, resource queue, registries, caches) and produces each frame
// in two halves: the logic half on the view's logic thread (PreLogic,
// UpdateLogic, CommitFrame) and the render half on the view's GL thread
// (BeginRender, Render, EndRender). The halves meet only through the render
// view's frame buffers and the resource queue.
//
// Life state: 0 constructed -> Init -> 1 initialised -> Start -> 2 running
// -> Stop -> 1 -> Uninit -> 0. Frame calls in the wrong state return at once.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"

namespace zrc {
class AsyncTaskProxyTable;
}  // namespace zrc

namespace vitrel {

class Camera;
class LayoutTree;
class LifecycleObject;
class LifecycleTable;
class LutCache;
class ReclaimList;
class RenderLayerTable;
class RenderPipelineBase;
class RenderSystem;
class RenderView;
class ResourceQueue;
class TextureCache;
class SceneManager;
class ServiceRegistry;
class StateMachine;
class TimingProfileRegistry;

// Life states.
inline constexpr int32_t kFrameworkConstructed = 0;
inline constexpr int32_t kFrameworkInitialised = 1;
inline constexpr int32_t kFrameworkRunning = 2;
// Logic, layout and render status values.
inline constexpr int32_t kFrameStatusBusy = 2;
inline constexpr int32_t kFrameStatusIdle = 8;
// Frame phases of the frame-phase listeners.
inline constexpr int32_t kPhasePreLogic = 0;
inline constexpr int32_t kPhaseCommit = 1;
inline constexpr int32_t kPhaseBeginRender = 2;
inline constexpr int32_t kPhaseEndRender = 3;
inline constexpr int32_t kFramePhaseCount = 4;
// Node lists of the logic update: list 0 runs after the scenes' update (the
// culling visit), list 1 after the layout.
inline constexpr int32_t kNodeListAfterCull = 0;
inline constexpr int32_t kNodeListAfterLayout = 1;
inline constexpr int32_t kNodeListCount = 2;
// Number of user slots.
inline constexpr int32_t kFrameworkUserSlots = 8;
// Default CPU and GPU memory limits.
inline constexpr int32_t kDefaultMemoryLimit = 838860800;
// Threading modes of a framework (its frame record's threading mode). With
// one thread the render pipelines hand frames from the logic half to the
// render half without locks; a framework whose halves run on two threads
// (a map view's: logic thread and GL thread) must be set to two threads
// before it creates its pipelines. Values above 1 mean two threads where the
// logic half waits for the render half to take each camera.
inline constexpr int32_t kThreadingOneThread = 0;
inline constexpr int32_t kThreadingTwoThreads = 1;

// The engine's wall clock in milliseconds.
int64_t EngineTimeMillis();

struct CpuMemoryBudget {
  int32_t limit = kDefaultMemoryLimit;
  std::atomic<int32_t> count{0};  // CPU bytes reported by resource creation
  float ratio = 0.6f;
  std::atomic<int32_t> stop{0};
};

struct GpuMemoryBudget {
  int32_t limit = kDefaultMemoryLimit;
  std::atomic<int32_t> used{0};  // copied from the render system after each render half
  float pressure_threshold = 0.6f;
  std::atomic<int32_t> stop{0};
};

// Per-frame values of a framework. Times are engine wall-clock ms. The view
// object that drives the framework writes the status markers and stamps.
struct FrameRecord {
  // settings[0]: set by the map framework from the view's initial
  // parameters (1..20); the rest are the map framework's.
  int32_t settings[8] = {4, 1048576, 1, 100, 1048576, 1048576, 1, 100};
  CpuMemoryBudget cpu_memory;
  GpuMemoryBudget gpu_memory;
  // Read by pool threads (load tasks' clocks) while the logic thread starts
  // a frame.
  std::atomic<int64_t> logic_begin_ms{0};
  int64_t logic_end_ms = 0;
  int64_t logic_duration_ms = 0;
  int64_t logic_frame_count = 0;
  int64_t render_begin_ms = 0;
  int64_t render_end_ms = 0;
  int64_t render_duration_ms = 0;
  int64_t render_frame_count = 0;
  int64_t limits[2] = {4294967295LL, 4294967295LL};
  // 2 while a logic half / layout pass / render half runs, 8 when idle.
  std::atomic<int32_t> logic_status{kFrameStatusIdle};
  std::atomic<int32_t> layout_status{kFrameStatusIdle};
  std::atomic<int32_t> render_status{kFrameStatusIdle};
  // kThreadingOneThread or kThreadingTwoThreads; read by the render view
  // for every render pipeline it creates.
  int32_t threading_mode = kThreadingOneThread;
  int64_t reserved = 0;
  // Time of the last GPU resource creation (ms + 1), written by the resource
  // queue on the render thread.
  std::atomic<int64_t> last_creation_ms{0};
  // Time of the last commit of a tile resource to the resource queue (ms + 1),
  // written by the grids on the logic thread.
  std::atomic<int64_t> last_commit_ms{0};
};

// An object of the framework's object registry: its Update runs once per
// logic frame with the frame budget.
class RegistryObject : public RefCounted {
 public:
  RegistryObject() = default;
  ~RegistryObject() override {}
  virtual void Update(int32_t budget_ms) { (void)budget_ms; }
};

class ObjectRegistry {
 public:
  static constexpr int32_t kStateOpen = 1;
  static constexpr int32_t kStateClosed = 8;

  explicit ObjectRegistry(bool locked = true);
  // Releases every object.
  ~ObjectRegistry();
  ObjectRegistry(const ObjectRegistry&) = delete;
  ObjectRegistry& operator=(const ObjectRegistry&) = delete;

  // Inserts with a reference unless the id exists; false for null.
  bool Add(int32_t id, RegistryObject* object);
  // Releases and erases; true when found.
  bool Remove(int32_t id);
  // A new reference, or null (always null once closed).
  SmartPtr<RegistryObject> Find(int32_t id);
  // The object of `id` as a T; when the id has none, one made by `make`
  // (returning SmartPtr<T>) is added first. Another thread may add one
  // meanwhile: whichever the registry holds is returned. Null once closed
  // or when the id holds an object of another kind.
  template <typename T, typename Make>
  SmartPtr<T> FindOrAdd(int32_t id, Make&& make) {
    SmartPtr<RegistryObject> found = Find(id);
    if (!found) {
      SmartPtr<T> made = make();
      Add(id, made.Get());
      found = Find(id);
    }
    return SmartPtr<T>(dynamic_cast<T*>(found.Get()));
  }
  // Update (budget) on every object; nothing once closed.
  void UpdateAll(int32_t budget_ms);

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  void Close() {
    state_.store(kStateClosed, std::memory_order_release);
    changes_.fetch_add(1, std::memory_order_acq_rel);
  }
  size_t Count();
  // Counts the changes of what Find answers (an object added or removed,
  // the registry closed), without a lock: a Find that missed while the
  // count read before it still holds would miss again.
  uint64_t Changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> state_{kStateOpen};
  std::atomic<uint64_t> changes_{0};
  std::unique_ptr<qtk::Mutex> lock_;
  qtk::RWLock map_lock_;
  std::unordered_map<int32_t, SmartPtr<RegistryObject>> objects_;
};

// The framework's lifecycle objects by id (one reference each).
class LifecycleRegistry {
 public:
  LifecycleRegistry();
  ~LifecycleRegistry();
  LifecycleRegistry(const LifecycleRegistry&) = delete;
  LifecycleRegistry& operator=(const LifecycleRegistry&) = delete;

  bool Add(int32_t id, LifecycleObject* object);
  bool Remove(int32_t id);
  // Stop on every object, then Clear.
  void StopAll();
  // Releases every object and empties the map.
  void Clear();
  size_t Count();

 private:
  qtk::RWLock lock_;
  std::unordered_map<int32_t, SmartPtr<LifecycleObject>> objects_;
};

// An entry of a delayed-release cache: kept at least its hold time after the
// first sweep that saw it, and released by a later sweep once the cache holds
// its only reference.
class DelayedReleaseEntry : public RefCounted {
 public:
  DelayedReleaseEntry(int32_t size_bytes, int32_t hold_ms) : size_bytes_(size_bytes), hold_ms_(hold_ms) {}
  ~DelayedReleaseEntry() override {}

  int32_t GetSize() const { return size_bytes_; }
  int32_t GetHoldTime() const { return hold_ms_; }
  bool IsSeen() const { return seen_; }
  int64_t GetFirstSeen() const { return first_seen_ms_; }

 private:
  friend class DelayedReleaseCache;
  int32_t size_bytes_;
  int32_t hold_ms_;
  int64_t first_seen_ms_ = 0;
  bool seen_ = false;
};

class DelayedReleaseCache {
 public:
  DelayedReleaseCache();
  // Releases every entry.
  ~DelayedReleaseCache();
  DelayedReleaseCache(const DelayedReleaseCache&) = delete;
  DelayedReleaseCache& operator=(const DelayedReleaseCache&) = delete;

  // Inserts with a reference unless the id exists; false for null.
  bool Add(uint64_t id, DelayedReleaseEntry* entry);
  // A new reference, or null.
  SmartPtr<DelayedReleaseEntry> Find(uint64_t id);
  // Under the write lock: notes the first-seen time of new entries, releases
  // entries held longer than their hold time that nobody else references,
  // and recomputes the retained-bytes total of the entries kept.
  void Sweep(int64_t now_ms);

  int32_t GetTotalBytes() const { return total_bytes_.load(std::memory_order_acquire); }
  size_t Count();

 private:
  qtk::RWLock lock_;
  std::unordered_map<uint64_t, SmartPtr<DelayedReleaseEntry>> entries_;
  std::atomic<int32_t> total_bytes_{0};
};

// The process-wide engine registry, made once and never destroyed.
struct EngineRegistry {
  DelayedReleaseCache delayed_release;
  int64_t memory_limits[2] = {kDefaultMemoryLimit, kDefaultMemoryLimit};
  int64_t reserved = 0;
};
EngineRegistry* GetEngineRegistry();

// The bodies of the object registry, the delayed-release cache and the engine
// registry are in framework.cpp; the framework's own and the lifecycle
// registry's, which take its parts' headers, in framework_run.cpp.
class Framework {
 public:
  Framework();
  virtual ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  // Life cycle (logic thread).
  bool Init();
  void Start();
  void Stop();
  void Uninit();

  // Setters (logic thread, before Start).
  void SetRenderSystem(RenderSystem* render_system);
  void SetMapObject(void* object) { map_object_ = object; }
  void SetSharedObject(RefCounted* object) { shared_object_ = object; }
  void SetResourceManager(void* manager) { resource_manager_ = manager; }
  // Owned object released at Uninit (the previous one is released).
  void SetFurtherObject(RefCounted* object);
  // The view's lane service (null: none), which hands out the view's lane
  // tile data. Set on the logic thread, read from any thread: a reader
  // holds its own reference for as long as it uses the service.
  void SetLaneService(RefCounted* service);
  SmartPtr<RefCounted> GetLaneService() const;

  // Frame API (budget_ms: the frame budget).
  void PreLogic();
  void UpdateLogic(int32_t budget_ms);
  void CommitFrame(int32_t budget_ms);
  void BeginRender(int32_t budget_ms);
  void Render();
  void EndRender(int32_t budget_ms);
  void DrawFrame(int32_t budget_ms);
  int32_t NotifyChange(int32_t target, int32_t reason, void* argument);

  // Frame-phase listeners, phases 0..3 (others: false). The entry is
  // invoked with the framework.
  bool AddFrameListener(int32_t phase, const StateObserver& entry);
  bool RemoveFrameListener(int32_t phase, const StateObserver& entry);
  // Node-list callbacks of the logic update, lists 0 and 1 (others: false).
  // The entry is invoked with a pointer to the list index (int32_t).
  bool AddNodeList(int32_t list, const StateObserver& entry);
  bool RemoveNodeList(int32_t list, const StateObserver& entry);

  // Accessors.
  Camera* GetCamera() const;
  RenderPipelineBase* GetRenderQueueSet() const;
  RenderPipelineBase* GetCurrentPipeline() const;
  int32_t GetLifeState() const { return life_state_.load(std::memory_order_acquire); }
  FrameRecord& GetFrameRecord() { return frame_; }
  StateMachine* GetStateMachine() const { return state_machine_.get(); }
  RenderView* GetRenderView() const { return render_view_.get(); }
  ObjectRegistry* GetObjectRegistry() const { return object_registry_.get(); }
  ServiceRegistry* GetServiceRegistry() const { return service_registry_.get(); }
  LifecycleTable* GetLifecycleTable() const { return lifecycle_table_.get(); }
  LifecycleRegistry* GetLifecycleRegistry() const { return lifecycle_registry_.get(); }
  SceneManager* GetSceneManager() const { return scene_manager_.Get(); }
  LayoutTree* GetLayoutTree() const { return layout_tree_.Get(); }
  RenderSystem* GetRenderSystem() const { return render_system_; }
  ResourceQueue* GetResourceQueue() const { return resource_queue_.get(); }
  ReclaimList* GetReclaimList() const { return reclaim_list_.Get(); }
  // The view's render-layer table (one per framework, for its whole life;
  // emptied by Uninit).
  RenderLayerTable* GetRenderLayerTable() const { return render_layers_.get(); }
  DelayedReleaseCache* GetDelayedReleaseCache() const { return delayed_release_.get(); }
  void* GetMapObject() const { return map_object_; }
  RefCounted* GetSharedObject() const { return shared_object_.Get(); }
  void* GetResourceManager() const { return resource_manager_; }
  LutCache* GetLutCache() const { return lut_cache_.get(); }
  // The view's textures by key (texture_cache.h); emptied by Uninit.
  TextureCache* GetTextureCache() const { return texture_cache_.get(); }
  // The eight user slots (null before Init).
  void** GetUserSlots() const { return user_slots_.get(); }
  TimingProfileRegistry* GetTimingProfileRegistry() const { return timing_registry_.get(); }
  // The framework tasks by key (null before Init). UpdateLogic gives each
  // started one its frame update; Uninit shuts them all down.
  zrc::AsyncTaskProxyTable* GetTaskProxyTable() const { return task_proxies_.get(); }

 private:
  void NotifyPhase(int32_t phase);
  void RunNodeList(int32_t list);
  static bool AddToList(std::atomic<ObserverList*>* slot, const StateObserver& entry);

  std::atomic<int32_t> life_state_{kFrameworkConstructed};
  FrameRecord frame_;
  std::unique_ptr<StateMachine> state_machine_;
  std::unique_ptr<RenderView> render_view_;
  std::unique_ptr<ObjectRegistry> object_registry_;
  std::unique_ptr<ServiceRegistry> service_registry_;
  std::unique_ptr<LifecycleTable> lifecycle_table_;
  std::unique_ptr<LifecycleRegistry> lifecycle_registry_;
  SmartPtr<SceneManager> scene_manager_;
  SmartPtr<LayoutTree> layout_tree_;
  RenderSystem* render_system_ = nullptr;
  std::unique_ptr<ResourceQueue> resource_queue_;
  SmartPtr<ReclaimList> reclaim_list_;  // closed by Uninit; grid tables may hold it longer
  std::unique_ptr<RenderLayerTable> render_layers_;
  std::unique_ptr<DelayedReleaseCache> delayed_release_;
  void* map_object_ = nullptr;
  SmartPtr<RefCounted> shared_object_;
  void* resource_manager_ = nullptr;
  std::unique_ptr<LutCache> lut_cache_;
  std::unique_ptr<TextureCache> texture_cache_;
  std::unique_ptr<void*[]> user_slots_;
  std::unique_ptr<TimingProfileRegistry> timing_registry_;
  std::unique_ptr<zrc::AsyncTaskProxyTable> task_proxies_;
  std::atomic<ObserverList*> phase_lists_[kFramePhaseCount] = {};
  std::atomic<ObserverList*> node_lists_[kNodeListCount] = {};
  SmartPtr<RefCounted> further_object_;
  mutable qtk::Mutex lane_service_lock_;
  SmartPtr<RefCounted> lane_service_;
};

}  // namespace vitrel
