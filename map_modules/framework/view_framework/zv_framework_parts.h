// The application-layer parts a per-view framework makes and takes down
// with it: database, cache, label and style controllers, the business
// message consumer, the main-map frame-buffer control, the exception trace
// record, the interface tables, the map cache controller, the debug picture
// manager, the binders through which the map core calls back, the card
// callback holders, the render settings of a render view and the process
// engine properties.
//
// Each part logs "[this=%p]<name> release" (tag "maps") when the framework
// lets it go, so the teardown order shows in the log.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <unordered_map>

#include "map_base/core/param/view_services.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

class CZvOrvoFramework;
class CZvMapUserParameter;

namespace veld {
class IMapView;
}

// Tag of the per-view framework's log lines.
inline constexpr char kFrameworkLogTag[] = "maps";

// Process-wide integer engine properties (ids 0..63; others are ignored and
// read 0).
inline constexpr int32_t kEnginePropertyRenderSystemKind = 16;
void SetEngineProperty(int32_t id, int32_t value);
int32_t GetEngineProperty(int32_t id);

// Logs the release line of a framework part.
void LogFrameworkPartRelease(const void* part, const char* name);

// Render settings of a render view.
struct CZvRenderSettings {
  // Feature bits of the render view; render systems 7 and 8 lose 0x17120.
  uint32_t featureMask = 0xFFFFFFFFu;
  bool lighting = false;
  float floatLimit = 0.0f;
  bool enabled = false;
  bool companionEnabled = false;
};
inline constexpr uint32_t kRenderFeatureBitsOffForKind7And8 = 0x17120u;

// A render view of the framework with its settings; the second-screen view
// is marked.
struct CZvRenderViewSlot {
  vitrel::RenderView* view = nullptr;
  bool secondView = false;
  CZvRenderSettings settings;
};

// The database and cache controllers, the business message consumer and
// the map cache controller are declared in zv_db_controler.h,
// zv_cache_controler.h, zv_message_consumer.h and map_cache_controller.h.

// The frame-buffer control of the main map, CZvMainMapFBOControl, is
// declared in zv_main_map_fbo_control.h.

// The blank-map exception trace, veld::ExceptionTraceRecord, is declared in
// exception_trace_record.h.

// Two tables keyed by integer id, each behind its own read-write lock.
class CZvInterfaceTables : public vitrel::RefCounted {
 public:
  CZvInterfaceTables();
  ~CZvInterfaceTables() override;
  void Set(int32_t table, int32_t id, void* value);
  void* Get(int32_t table, int32_t id);

 private:
  qtk::RWLock m_locks[2];
  std::unordered_map<int32_t, void*> m_tables[2];
};

// The debug picture manager of a view, CDebugSavePictureManager, is declared
// in debug_save_picture_manager.h.

// An object the map core finds in the framework's object registry under a
// process-wide component id; it registers itself when made and leaves the
// registry at its release.
class CZvRegisteredComponent : public vitrel::RegistryObject {
 public:
  CZvRegisteredComponent(vitrel::Framework* framework, vitrel::ServiceKey<vitrel::RegistryObject> key,
                         const char* name);
  ~CZvRegisteredComponent() override {}
  // Leaves the object registry (once).
  void ReleaseRegistration();
  vitrel::ServiceKey<vitrel::RegistryObject> GetComponentKey() const { return m_key; }
  bool IsRegistered() const { return m_registered; }

 private:
  vitrel::Framework* m_framework;
  vitrel::ServiceKey<vitrel::RegistryObject> m_key;
  const char* m_name;
  bool m_registered = false;
};

// The binders' keys in the framework's service table.
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kTextureBinderService{vitrel::ServiceSlot::kTextureBinder};
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kLabelsBinderService{vitrel::ServiceSlot::kLabelsBinder};
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kObserverBinderService{
    vitrel::ServiceSlot::kObserverBinder};
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kProxyBinderService{vitrel::ServiceSlot::kProxyBinder};
// The three card callback holders: a family of the service table.
inline constexpr int32_t kCardCallbackHolders = vitrel::kCardCallbackFamilySize;
inline constexpr vitrel::ServiceFamily<vitrel::RegistryObject> kCardCallbackServices{
    vitrel::ServiceSlot::kCardCallbacksFirst, kCardCallbackHolders};

// The view's texture binder, OrvoTextureBinder, is declared in
// orvo_texture_binder.h.

// The application's label binder, OrvoLabelsBinder, is declared in
// zv_framework_binders.h.

// The observer and proxy binders, OrvoObserverBinder and OrvoProxyBinder,
// are declared in orvo_observer_binder.h and orvo_proxy_binder.h.

// A card callback holder of the card renderer: the callbacks of one card
// callback table by callback id, which the card code finds in the
// framework's object registry and calls with its argument; what a table's
// callbacks mean is the card code's. Any thread: the table has one lock,
// and a callback runs outside it (it may set or remove callbacks).
class CZvCardCallbackHolder : public vitrel::RegistryObject {
 public:
  using Callback = std::function<void(void* argument)>;

  // Replaces the callback of `id`; an empty callback removes it.
  void SetCallback(int32_t id, Callback callback);
  bool RemoveCallback(int32_t id);
  // Runs the callback of `id` with `argument`; false when there is none.
  bool Invoke(int32_t id, void* argument);
  size_t Count();
  // Every callback goes (the holder leaves the registry).
  void Clear();

 private:
  qtk::Mutex m_mutex;
  std::unordered_map<int32_t, std::shared_ptr<Callback>> m_callbacks;  // guarded by m_mutex
};
