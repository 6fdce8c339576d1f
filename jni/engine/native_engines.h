// The maps and map states Java holds. Java keeps a long for each: an id of
// the engine registry or of the map-state registry (jni/values/handle_registry.h),
// never an address. An id that was destroyed, or one Java made up, finds
// nothing and the native answers its neutral result.
//
// A NativeEngine owns the map's engine handle (listed in the engine's
// handle list) and its callback adaptor. Destroying the map takes its id
// out of the registry; the teardown runs when the last native that found
// the map returns: the map states made over it go, the engine stops calling
// Java, the handle is destroyed with its engine, then the adaptor drops its
// Java object and is deleted.
//
// A NativeMapState is either a detached camera the engine made for Java
// (newMapState; destroyed through the engine when Java destroys the id, or
// with the map) or the view's own map state (getCurrentMapState; owned by
// the view, one id per state while Java keeps it). A native uses a state
// only while it also holds the state's map (MapStateUse), so neither the
// state nor the view behind it can go during the call.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "jni/values/handle_registry.h"

class OrvoEngineHandle;

namespace orvo_app {
class MapStateAccessor;
}  // namespace orvo_app

namespace orvo_jni {

class EngineAdaptor;

namespace native_detail {
// What a map and its map states share: the handle while the map lives, the
// detached states not destroyed yet, the ids of the view's own states.
struct MapStateBook {
  std::mutex mutex;
  OrvoEngineHandle* handle = nullptr;  // null once the map is torn down
  std::set<orvo_app::MapStateAccessor*> detached;
  std::unordered_map<const orvo_app::MapStateAccessor*, int64_t> viewStateIds;
  std::vector<int64_t> ids;  // every map-state id made over the map
};
}  // namespace native_detail

// What keeps a map for a Java object of its own (an overlay layer's peer).
// When the host destroys the map, every holder lets go of it, and of all
// it filed with it, on the destroying thread: a Java object the host drops
// later never holds the map, so its finalizer never tears the map down.
class MapHolder {
 public:
  virtual ~MapHolder() = default;
  virtual void ReleaseMap() = 0;
};

class NativeEngine {
 public:
  // Takes over `handle` (from CreateEngineHandle; destroyed with
  // DestroyEngineHandle) and `adaptor` (may be null).
  NativeEngine(OrvoEngineHandle* handle, std::unique_ptr<EngineAdaptor> adaptor);
  ~NativeEngine();
  NativeEngine(const NativeEngine&) = delete;
  NativeEngine& operator=(const NativeEngine&) = delete;

  OrvoEngineHandle* handle() const { return handle_; }
  EngineAdaptor* adaptor() const { return adaptor_.get(); }
  const std::shared_ptr<native_detail::MapStateBook>& book() const { return book_; }

  // Registers a holder of the map (kept weakly).
  void addHolder(std::weak_ptr<MapHolder> holder);
  // Takes `object` over for its release on the map's GL thread, the thread
  // that renders and destroys the map: the next render releases it, or the
  // map's destruction does. False (and `object` untouched) once the map was
  // destroyed.
  bool retireToGlThread(std::shared_ptr<void>& object);
  // Releases what was retired (on the GL thread, after a render).
  void releaseRetired();
  // The host destroyed the map: its holders let go of it and what was
  // retired is released, on this thread. Nothing is retired afterwards.
  void close();

 private:
  OrvoEngineHandle* handle_;
  std::unique_ptr<EngineAdaptor> adaptor_;
  std::shared_ptr<native_detail::MapStateBook> book_;
  std::mutex retireMutex_;
  std::vector<std::weak_ptr<MapHolder>> holders_;  // guarded by retireMutex_
  std::vector<std::shared_ptr<void>> retired_;     // guarded by retireMutex_
  bool closed_ = false;                            // guarded by retireMutex_
};

class NativeMapState {
 public:
  NativeMapState(const std::shared_ptr<NativeEngine>& engine, orvo_app::MapStateAccessor* state, bool detached);
  // A detached state is destroyed through its map's handle, unless the map
  // was torn down (which destroyed it).
  ~NativeMapState();
  NativeMapState(const NativeMapState&) = delete;
  NativeMapState& operator=(const NativeMapState&) = delete;

  std::shared_ptr<NativeEngine> engine() const { return engine_.lock(); }
  orvo_app::MapStateAccessor* state() const { return state_; }
  bool detached() const { return detached_; }
  void setId(int64_t id) { id_ = id; }

 private:
  std::weak_ptr<NativeEngine> engine_;
  std::shared_ptr<native_detail::MapStateBook> book_;
  orvo_app::MapStateAccessor* state_;
  bool detached_;
  int64_t id_ = 0;
};

HandleRegistry<NativeEngine>& nativeEngines();
HandleRegistry<NativeMapState>& nativeMapStates();

// Registers a map over `handle`; its id (never 0).
int64_t addNativeEngine(OrvoEngineHandle* handle, std::unique_ptr<EngineAdaptor> adaptor);
// The map of `id`, or null.
std::shared_ptr<NativeEngine> findNativeEngine(int64_t id);
// The handle of the map of `id`, held for the life of this object.
struct EngineUse {
  std::shared_ptr<NativeEngine> engine;
  OrvoEngineHandle* handle = nullptr;
  explicit operator bool() const { return handle != nullptr; }
  OrvoEngineHandle* operator->() const { return handle; }
};
EngineUse useNativeEngine(int64_t id);

// An id for a state the map's engine made: `detached` for newMapState (the
// id owns it), otherwise the view's own state (the same id while it is
// registered). 0 for a null state or a map being torn down.
int64_t addNativeMapState(const std::shared_ptr<NativeEngine>& engine, orvo_app::MapStateAccessor* state,
                          bool detached);

// A state and its map, both held for the life of this object.
struct MapStateUse {
  std::shared_ptr<NativeMapState> entry;
  std::shared_ptr<NativeEngine> engine;
  orvo_app::MapStateAccessor* state = nullptr;
  explicit operator bool() const { return state != nullptr; }
  orvo_app::MapStateAccessor* operator->() const { return state; }
};
// The state of `id` while its map lives; empty otherwise.
MapStateUse useNativeMapState(int64_t id);

}  // namespace orvo_jni
