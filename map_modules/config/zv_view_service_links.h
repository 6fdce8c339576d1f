// The services of the view that its user parameters reach and forward to:
// the style controller (style cache flag and country styles), the
// view-state registry, the view's cloud configuration (a counted
// reference), the vsync-thread switch, the POI scene lists of the cloud
// configuration and the liveness token handed out with forwarded events.
// Services that are not set answer as absent.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "style/framework/map_style_controler_impl.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

namespace veld {
class CStateMachineController;
class MapCloudConfigParam;
struct CloudPoiSceneRecord;
}  // namespace veld

class CZvViewServiceLinks {
 public:
  // `logOwner` is the address the log lines show.
  explicit CZvViewServiceLinks(const void* logOwner);
  ~CZvViewServiceLinks();
  CZvViewServiceLinks(const CZvViewServiceLinks&) = delete;
  CZvViewServiceLinks& operator=(const CZvViewServiceLinks&) = delete;

  // The token reads false from here on.
  void MarkGone() { *m_alive = false; }
  // Shared with forwarded events: false once the user parameters are gone.
  const std::shared_ptr<bool>& GetLivenessToken() const { return m_alive; }

  void SetStyleController(CMapStyleControlerImpl* controller) { m_styleController = controller; }
  CMapStyleControlerImpl* GetStyleController() const { return m_styleController; }
  // Hands the flag to the style controller on the main map only (bool 258).
  void SetStyleCacheFlag(const vitrel::StateMachine* states, bool flag);
  void SetStyleCountryCode(const StyleCountryConfig& config);

  // The view-state registry (not owned). Without one: -1, false, false.
  void SetStateRegistry(veld::CStateMachineController* registry) { m_stateRegistry = registry; }
  int32_t GetStateMapping(int32_t id, int32_t table) const;
  bool SetStateSwitch(int32_t id, bool on);
  bool GetStateSwitch(int32_t id, int32_t* out) const;

  // Keeps a counted reference to the view's cloud configuration.
  void SetCloudConfig(veld::MapCloudConfigParam* config);
  veld::MapCloudConfigParam* GetCloudConfig() const { return m_cloudConfig.Get(); }

  void SetVsyncThreadEnabled(bool on) { m_vsyncThread = on; }
  bool IsVsyncThreadEnabled() const { return m_vsyncThread; }
  void SetPoiSceneLists(const std::vector<veld::CloudPoiSceneRecord>& fly,
                        const std::vector<veld::CloudPoiSceneRecord>& collide,
                        const std::vector<veld::CloudPoiSceneRecord>& special);
  size_t GetPoiFlyCount() const;

 private:
  struct PoiSceneLists;

  const void* m_logOwner;
  std::shared_ptr<bool> m_alive;
  CMapStyleControlerImpl* m_styleController = nullptr;       // not owned
  veld::CStateMachineController* m_stateRegistry = nullptr;  // not owned
  vitrel::SmartPtr<veld::MapCloudConfigParam> m_cloudConfig;
  bool m_vsyncThread = false;
  std::unique_ptr<PoiSceneLists> m_poiLists;
};
