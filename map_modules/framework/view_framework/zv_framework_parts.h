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
#include <unordered_map>

#include "map_base/core/param/view_services.h"
#include "map_modules/framework/view_framework/map_cache_controller.h"
#include "map_modules/framework/view_framework/zv_cache_controler.h"
#include "map_modules/framework/view_framework/zv_db_controler.h"
#include "map_modules/framework/view_framework/zv_message_consumer.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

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

// Frame-buffer control of the main map, held by the framework's services:
// its count of unchanged frames and the threshold from which the main map is
// drawn from its frame buffer.
// Placeholder: keeps the view, the count and the threshold and logs its
// release; nothing counts frames or switches the frame buffer yet.
class CZvMainMapFBOControl : public maco::MainMapFrameControl {
 public:
  static constexpr int32_t kDefaultThreshold = 3;

  explicit CZvMainMapFBOControl(vitrel::Framework* framework) : m_framework(framework) {}
  // count := min(count, value).
  void LowerFrameCount(int32_t value) override { m_frameCount = value < m_frameCount ? value : m_frameCount; }
  void SetFrameThreshold(int32_t value) override { m_threshold = value; }
  int32_t GetFrameCount() const { return m_frameCount; }
  int32_t GetFrameThreshold() const { return m_threshold; }
  void SetView(veld::IMapView* view) { m_view = view; }
  veld::IMapView* GetView() const { return m_view; }
  void Release() {
    if (m_released) return;
    m_released = true;
    LogFrameworkPartRelease(this, "CZvMainMapFBOControl");
  }

 private:
  vitrel::Framework* m_framework;
  veld::IMapView* m_view = nullptr;
  int32_t m_frameCount = 1;
  int32_t m_threshold = kDefaultThreshold;
  bool m_released = false;
};

namespace veld {

// The blank-map exception trace of one view.
// Placeholder: keeps the engine id and the trace setting and logs its
// release; records nothing yet.
class ExceptionTraceRecord {
 public:
  ExceptionTraceRecord(vitrel::Framework* framework, int32_t engineId, bool traceSetting)
      : m_framework(framework), m_engineId(engineId), m_traceSetting(traceSetting) {}
  ~ExceptionTraceRecord() { LogFrameworkPartRelease(this, "ExceptionTraceRecord"); }
  int32_t GetEngineId() const { return m_engineId; }

 private:
  vitrel::Framework* m_framework;
  int32_t m_engineId;
  bool m_traceSetting;
};

}  // namespace veld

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

// Captures debug pictures of a view (made when kIntStateCaptureEngine > 0).
// Placeholder: keeps the render framework; captures no pictures yet.
class CDebugSavePictureManager {
 public:
  explicit CDebugSavePictureManager(vitrel::Framework* framework) : m_framework(framework) {}

 private:
  vitrel::Framework* m_framework;
};

// An object the map core finds in the framework's object registry under a
// process-wide component id; it registers itself when made and leaves the
// registry at its release.
class CZvRegisteredComponent : public vitrel::RegistryObject {
 public:
  CZvRegisteredComponent(vitrel::Framework* framework, int32_t componentId, const char* name);
  ~CZvRegisteredComponent() override {}
  // Leaves the object registry (once).
  void ReleaseRegistration();
  int32_t GetComponentId() const { return m_componentId; }
  bool IsRegistered() const { return m_registered; }

 private:
  vitrel::Framework* m_framework;
  int32_t m_componentId;
  const char* m_name;
  bool m_registered = false;
};

// Process-wide component ids, handed out once at start-up.
int32_t GetTextureBinderComponentId();
int32_t GetLabelsBinderComponentId();
int32_t GetObserverBinderComponentId();
int32_t GetProxyBinderComponentId();
// Static ids of the three card callback holders.
int32_t GetCardCallbackComponentId(int32_t index);
inline constexpr int32_t kCardCallbackHolders = 3;

// The view's texture binder, OrvoTextureBinder, is declared in
// orvo_texture_binder.h.

// The application's label binder, OrvoLabelsBinder, is declared in
// zv_framework_binders.h.

// The observer and proxy binders, OrvoObserverBinder and OrvoProxyBinder,
// are declared in orvo_observer_binder.h and orvo_proxy_binder.h.

// A card callback holder of the card renderer.
// Placeholder: an empty registry object; holds no callbacks yet.
class CZvCardCallbackHolder : public vitrel::RegistryObject {};
