/*
 * Connects the ids Java holds to the native maps and map states behind them. A look-up returns
 * shared pointers, so an object found in a registry stays alive for the call even when its id is
 * removed meanwhile. A map and its states share one book, whose mutex settles who destroys a
 * detached state: the state's own destructor or the map's teardown. A second mutex guards the
 * holders and the objects retired for release on the GL thread; no foreign code runs under it.
 */
#include "jni/engine/native_engines.h"

#include <algorithm>
#include <utility>

#include "engine/orvo_engine_handle.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

namespace {

void EraseId(std::vector<int64_t>* ids, int64_t id) {
  auto it = std::find(ids->begin(), ids->end(), id);
  if (it != ids->end()) ids->erase(it);
}

}  // namespace

// Both registries live as long as the process: natives may run while it
// exits.
HandleRegistry<NativeEngine>& nativeEngines() {
  // Allocated on first use and never deleted, so no destructor of the registry runs at process
  // exit.
  static HandleRegistry<NativeEngine>* registry = new HandleRegistry<NativeEngine>();
  return *registry;
}

HandleRegistry<NativeMapState>& nativeMapStates() {
  static HandleRegistry<NativeMapState>* registry = new HandleRegistry<NativeMapState>();
  return *registry;
}

// ---------------------------------------------------------------------------
// NativeEngine

NativeEngine::NativeEngine(OrvoEngineHandle* handle, std::unique_ptr<EngineAdaptor> adaptor)
    : handle_(handle), adaptor_(std::move(adaptor)), book_(std::make_shared<native_detail::MapStateBook>()) {
  // A non-null handle in the book means that the map is alive; addNativeMapState and the
  // destructor of NativeMapState both go by it.
  book_->handle = handle;
}

NativeEngine::~NativeEngine() {
  // The map states first, while the views behind them exist.
  std::vector<int64_t> ids;
  {
    std::lock_guard<std::mutex> lock(book_->mutex);
    for (orvo_app::MapStateAccessor* state : book_->detached) handle_->destroyMapState(state);
    book_->detached.clear();
    book_->viewStateIds.clear();
    // The ids are moved out so that the removal runs unlocked: removing the last reference runs
    // ~NativeMapState, which locks this same non-recursive mutex.
    ids.swap(book_->ids);
    book_->handle = nullptr;
  }
  // Their ids go; an entry still in use elsewhere finds its map gone.
  for (int64_t id : ids) nativeMapStates().remove(id);

  if (handle_ == nullptr) return;
  // The engine stops calling Java before it goes; the adaptor drops its Java
  // object after it.
  handle_->setEngineCallback(nullptr);
  DestroyEngineHandle(handle_);
  handle_ = nullptr;
  if (adaptor_ != nullptr) {
    adaptor_->clearJavaCallback(getJniEnv());
    adaptor_.reset();
  }
}

void NativeEngine::addHolder(std::weak_ptr<MapHolder> holder) {
  std::lock_guard<std::mutex> lock(retireMutex_);
  // Expired holders are dropped at each registration, which keeps the list from growing with peers
  // long gone.
  holders_.erase(std::remove_if(holders_.begin(), holders_.end(),
                                [](const std::weak_ptr<MapHolder>& held) { return held.expired(); }),
                 holders_.end());
  holders_.push_back(std::move(holder));
}

bool NativeEngine::retireToGlThread(std::shared_ptr<void>& object) {
  std::lock_guard<std::mutex> lock(retireMutex_);
  // The object is moved only after this check, so on false the caller still owns it and has to
  // release it.
  if (closed_) return false;
  retired_.push_back(std::move(object));
  return true;
}

void NativeEngine::releaseRetired() {
  std::vector<std::shared_ptr<void>> retired;
  {
    std::lock_guard<std::mutex> lock(retireMutex_);
    retired.swap(retired_);
  }
  // Released outside the lock: a peer's teardown may retire nothing, but it
  // takes locks of its own.
  retired.clear();
}

void NativeEngine::close() {
  std::vector<std::weak_ptr<MapHolder>> holders;
  {
    std::lock_guard<std::mutex> lock(retireMutex_);
    // Set in the same locked step that takes the holders: a retire during ReleaseMap is already
    // refused, and the final releaseRetired gets everything accepted before.
    closed_ = true;
    holders.swap(holders_);
  }
  for (const std::weak_ptr<MapHolder>& held : holders) {
    if (std::shared_ptr<MapHolder> holder = held.lock()) holder->ReleaseMap();
  }
  releaseRetired();
}

// ---------------------------------------------------------------------------
// NativeMapState

NativeMapState::NativeMapState(const std::shared_ptr<NativeEngine>& engine, orvo_app::MapStateAccessor* state,
                               bool detached)
    : engine_(engine), book_(engine->book()), state_(state), detached_(detached) {}

NativeMapState::~NativeMapState() {
  // The entry shares ownership of the book, so the mutex is valid even after the map is gone.
  std::lock_guard<std::mutex> lock(book_->mutex);
  EraseId(&book_->ids, id_);
  if (detached_) {
    // Destroyed here unless the map's teardown destroyed it.
    if (book_->handle != nullptr && book_->detached.erase(state_) != 0) book_->handle->destroyMapState(state_);
    return;
  }
  auto it = book_->viewStateIds.find(state_);
  // The id is compared because the state may have been registered anew: if id 5 left the registry
  // and the state now has id 8, the late end of entry 5 must leave 8 in place.
  if (it != book_->viewStateIds.end() && it->second == id_) book_->viewStateIds.erase(it);
}

// ---------------------------------------------------------------------------
// Look-ups

int64_t addNativeEngine(OrvoEngineHandle* handle, std::unique_ptr<EngineAdaptor> adaptor) {
  if (handle == nullptr) return 0;
  return nativeEngines().add(std::make_shared<NativeEngine>(handle, std::move(adaptor)));
}

std::shared_ptr<NativeEngine> findNativeEngine(int64_t id) { return id != 0 ? nativeEngines().find(id) : nullptr; }

EngineUse useNativeEngine(int64_t id) {
  EngineUse use;
  use.engine = findNativeEngine(id);
  if (use.engine != nullptr) use.handle = use.engine->handle();
  return use;
}

int64_t addNativeMapState(const std::shared_ptr<NativeEngine>& engine, orvo_app::MapStateAccessor* state,
                          bool detached) {
  if (engine == nullptr || state == nullptr) return 0;
  const std::shared_ptr<native_detail::MapStateBook>& book = engine->book();
  // Lock order: the book, then the registry (entries die outside both).
  std::shared_ptr<NativeMapState> stale;
  // Taken after `stale` is declared, so the lock is released first; were `stale` the last
  // reference, its destructor would need this mutex.
  std::lock_guard<std::mutex> lock(book->mutex);
  if (book->handle == nullptr) return 0;
  if (!detached) {
    auto it = book->viewStateIds.find(state);
    if (it != book->viewStateIds.end()) {
      stale = nativeMapStates().find(it->second);
      if (stale != nullptr) return it->second;
    }
  }
  auto entry = std::make_shared<NativeMapState>(engine, state, detached);
  const int64_t id = nativeMapStates().add(entry);
  entry->setId(id);
  book->ids.push_back(id);
  if (detached) {
    book->detached.insert(state);
  } else {
    // Also overwrites the id of an entry that has left the registry but is not destroyed yet.
    book->viewStateIds[state] = id;
  }
  return id;
}

MapStateUse useNativeMapState(int64_t id) {
  MapStateUse use;
  if (id == 0) return use;
  std::shared_ptr<NativeMapState> entry = nativeMapStates().find(id);
  if (entry == nullptr) return use;
  std::shared_ptr<NativeEngine> engine = entry->engine();
  // The weak pointer expires before the map's teardown begins, so a state of a dying map is not
  // handed out.
  if (engine == nullptr) return use;
  use.state = entry->state();
  use.entry = std::move(entry);
  use.engine = std::move(engine);
  return use;
}

}  // namespace orvo_jni
