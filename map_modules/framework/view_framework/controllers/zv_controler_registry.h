// The controllers of a per-view framework addressed by numeric id, and the
// map-core controllers the framework makes: fade transition (5), the
// map-core controller 6, performance (10, zv_performance_controler.h),
// feature profile (12), level of detail (17, zv_lod_controler.h), click and
// highlight (23, maco::ClickManager) and colour picking (24,
// maco::PickControler). Controllers 0 and 2 are the view's map
// and globe camera controls.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>

#include "map_modules/framework/view_framework/controllers/zv_fade_transition_controler.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

// Controller ids of the registry.
inline constexpr int32_t kControlerMapCamera = 0;
inline constexpr int32_t kControlerEarthCamera = 2;
inline constexpr int32_t kControlerFadeTransition = 5;
inline constexpr int32_t kControlerMapCoreInit = 6;
inline constexpr int32_t kControlerPerformance = 10;
inline constexpr int32_t kControlerFeatureProfile = 12;
inline constexpr int32_t kControlerLod = 17;
inline constexpr int32_t kControlerClick = 23;
inline constexpr int32_t kControlerPick = 24;

// A controller made by the framework; its id stays -1 unless set before
// registration.
class CZvControler : public vitrel::RefCounted {
 public:
  CZvControler() = default;
  ~CZvControler() override {}
  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }

 private:
  int32_t m_id = -1;
};

// Controllers by id, one reference each. Any thread.
class CZvControlerRegistry {
 public:
  CZvControlerRegistry() = default;
  ~CZvControlerRegistry() { Clear(); }
  CZvControlerRegistry(const CZvControlerRegistry&) = delete;
  CZvControlerRegistry& operator=(const CZvControlerRegistry&) = delete;

  // Retains `controler` under `id`; false for null or an id already taken
  // (the registry is then unchanged).
  bool Register(int32_t id, vitrel::RefCounted* controler);
  // The controller of `id` (no new reference), or null.
  vitrel::RefCounted* Find(int32_t id);
  template <typename T>
  T* FindAs(int32_t id) {
    return dynamic_cast<T*>(Find(id));
  }
  size_t Count();
  // Releases every controller.
  void Clear();

 private:
  qtk::Mutex m_mutex;
  std::map<int32_t, vitrel::SmartPtr<vitrel::RefCounted>> m_controlers;
};

namespace maco {

// The map core's controller kControlerMapCoreInit: initialised with the
// view's render framework once registered, started by the map-core start
// once the render framework runs. Until it is started the map core does no
// work: no view is published for the culls, so no scene asks for, loads or
// draws a tile. Init and Start on the view's logic thread; the started
// flag is read by the frames.
class MapCoreControler : public CZvControler {
 public:
  // False for a null framework or a second Init.
  bool Init(vitrel::Framework* framework);
  // False before Init, without a running render framework, or when started
  // already.
  bool Start();
  // The render framework goes (Destroy): the map core stops working.
  void Stop() { m_started.store(false, std::memory_order_release); }
  bool IsInitialised() const { return m_framework != nullptr; }
  bool IsStarted() const { return m_started.load(std::memory_order_acquire); }

 private:
  vitrel::Framework* m_framework = nullptr;  // not owned
  std::atomic<bool> m_started{false};
};

}  // namespace maco
