// The controller-level operators that address a map view by engine id: the
// states operator switches the three traffic states, the business-data
// operator carries the controller's business commands and the map status
// query. Each request becomes a map message for the view, run at once when
// the caller is on the view's logic thread and queued otherwise.
//
// Threads: any; the operators keep no state of their own but the back
// pointer set by the controller's initialisation.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "map_modules/business/messages/map_message.h"
#include "render/base/ref_counted.h"

namespace veld {

class CMapView;
class CZvOrvoController;
class IMapView;

enum MapControllerStatesType : int32_t {
  MAP_CONTROLLER_STATE_TRAFFIC = 1,
  MAP_CONTROLLER_STATE_TRAFFIC_HIGHLIGHT = 2,
  MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND = 3,
};

enum MapControllerBusinessDataType : int32_t {
  kControllerBusinessSetMapModeState = 0,
  kControllerBusinessServerAddress = 1,
  kControllerBusinessCacheCountFactor = 4,
  kControllerBusinessMapStatus = 5,
  kControllerBusinessScreenshotNotice = 6,
  kControllerBusinessCloudResource = 8,
};

// The render-request reason of the controller operators.
inline constexpr int32_t kControllerRenderReason = 2004;
// Byte sizes of the value blocks the business types copy.
inline constexpr size_t kControllerModeStateBytes = 20;
inline constexpr size_t kControllerCacheFactorBytes = 24;

// The cloud-resource record the host hands with business type 8: request
// id, host flag and a NUL-terminated text (null for none).
struct MapControllerCloudResourceInput {
  int32_t requestId = 0;
  int32_t hostFlag = 0;
  const char* text = nullptr;
};

// The first view of `engineId` whose resources are not destroyed, over
// device slots 0 to 8; null without a controller or view.
vitrel::SmartPtr<CMapView> FindControllerView(CZvOrvoController* controller, uint32_t engineId);

// What the messages of the operators reach of the controller: views by
// engine id and the render operator.
class ControllerMessageLink : public IMapMessageController {
 public:
  void bind(CZvOrvoController* controller) { m_controller.store(controller, std::memory_order_release); }
  IMapView* getMapView(int32_t engineId) override;
  IRenderOperator* getRenderOperator() override;
  // A traffic highlight (kind 1) or colour-blind (kind 2) change goes to the
  // view's style through the controller's styles facet (switch types 1 and
  // 2); other kinds are only logged.
  void notify(int32_t engineId, int32_t kind, const int32_t* record) override;

 private:
  std::atomic<CZvOrvoController*> m_controller{nullptr};
};

class CMapControllerStatesOperator {
 public:
  CMapControllerStatesOperator() {}
  virtual ~CMapControllerStatesOperator() {}
  CMapControllerStatesOperator(const CMapControllerStatesOperator&) = delete;
  CMapControllerStatesOperator& operator=(const CMapControllerStatesOperator&) = delete;

  // Set by the controller's initialisation (null before: every operation
  // answers false).
  void bind(CZvOrvoController* controller);

  // Immediate on the view's logic thread, else queued. False for an engine
  // id without a live view, or when the value equals the current one.
  virtual bool set(uint32_t engineId, MapControllerStatesType type, int32_t value);
  // The same, always queued.
  virtual bool setAsync(uint32_t engineId, MapControllerStatesType type, int32_t value);
  // States 1001 to 1003 of the view; false for other types.
  virtual bool get(uint32_t engineId, MapControllerStatesType type, int32_t& out) const;

 private:
  bool setInner(CMapView* view, MapControllerStatesType type, int32_t value, bool queue);

  std::atomic<CZvOrvoController*> m_controller{nullptr};
  ControllerMessageLink m_link;
};

class CMapControllerBusinessDataOperator {
 public:
  CMapControllerBusinessDataOperator() {}
  virtual ~CMapControllerBusinessDataOperator() {}
  CMapControllerBusinessDataOperator(const CMapControllerBusinessDataOperator&) = delete;
  CMapControllerBusinessDataOperator& operator=(const CMapControllerBusinessDataOperator&) = delete;

  void bind(CZvOrvoController* controller);

  virtual bool set(uint32_t engineId, MapControllerBusinessDataType type, const void* valueIn, void* valueOut,
                   IMapBusinessDataObserver* observer);
  virtual bool setAsync(uint32_t engineId, MapControllerBusinessDataType type, const void* valueIn, void* valueOut,
                        IMapBusinessDataObserver* observer);
  // Type 5 writes the map status text into the std::string at valueOut.
  virtual bool get(uint32_t engineId, MapControllerBusinessDataType type, const void* valueIn, void* valueOut) const;

 private:
  bool setInner(uint32_t engineId, MapControllerBusinessDataType type, const void* valueIn, void* valueOut,
                IMapBusinessDataObserver* observer, bool queue);

  std::atomic<CZvOrvoController*> m_controller{nullptr};
  ControllerMessageLink m_link;
};

}  // namespace veld
