// The services of the view that its user parameters reach and forward to:
// the style controller (style cache flag and country styles), the
// view-state registry, the view's cloud configuration (a counted
// reference), the vsync-thread switch, the POI scene lists of the cloud
// configuration, the business observer with the liveness token handed out
// with forwarded events, and the values the host and the view's services
// set for the view's readers: the camera-mode holder, the log switch, the
// traffic style name and the child POIs of the last tap, and the smart-map
// label fields with the view's card, smart-map event and record services.
// Services that are not set answer as absent.
//
// Threads: the view's logic thread; the business observer, the camera
// mode, the log switch and the traffic style name any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/config/zv_view_render_links.h"
#include "render/base/ref_counted.h"
#include "smartmap/service/smart_label_records.h"
#include "style/framework/map_style_controler_impl.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

namespace veld {
class CStateMachineController;
class LaneGuideProvider;
class MapCloudConfigParam;
class TripCorridorService;
struct CloudPoiSceneRecord;
}  // namespace veld

// The view's business observer: runs the events posted to the user
// parameters on the view's logic thread. A counted registration; the event
// comes with the user parameters' liveness token, so that an event that
// runs after they are gone is dropped.
class IZvBusinessObserver : public vitrel::RefCounted {
 public:
  // False when the event was not taken (it is dropped).
  virtual bool OnBusinessEvent(uint32_t eventCode, std::function<void()> event, const std::shared_ptr<bool>& alive) = 0;
};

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

  // --- business observer: the view registers its observer once it can run
  // events (null takes it away). Any thread.
  void SetBusinessObserver(IZvBusinessObserver* observer);
  // Hands the event to the observer with the liveness token; false (the
  // event is dropped) without an observer or an event.
  bool PostToBusinessObserver(uint32_t eventCode, std::function<void()> event);

  // --- the camera-mode holder: the view's camera-mode value (0 to 4) that
  // tap resolution reads. The engine itself never changes it: the modes
  // 1 to 3 belong to whoever installs a camera of that kind through
  // SetCameraMode; a plain view keeps mode 0, under which taps resolve
  // normally.
  int32_t GetCameraMode() const { return m_cameraMode.load(std::memory_order_relaxed); }
  void SetCameraMode(int32_t mode) { m_cameraMode.store(mode, std::memory_order_relaxed); }
  // --- the view's log switch: lines that print the engine id are written
  // only while it is on (the view's log flag, on by default).
  bool IsViewLogOn() const { return m_viewLogOn.load(std::memory_order_relaxed); }
  void SetViewLogOn(bool on) { m_viewLogOn.store(on, std::memory_order_relaxed); }
  // --- the traffic style resource name the style service chose.
  void SetTrafficStyleName(const std::string& name);
  std::string GetTrafficStyleName() const;
  // --- the child POIs of the last tapped POI, highlighted by the view.
  // Allowed by default, and the engine keeps it so: the switch is there for
  // an embedder that wants taps without child highlighting.
  bool IsChildHighlightAllowed() const { return m_childHighlight; }
  void SetChildHighlightAllowed(bool on) { m_childHighlight = on; }
  void SetHighlightedChildPois(std::vector<int64_t> ids) { m_childPois = std::move(ids); }
  const std::vector<int64_t>& GetHighlightedChildPois() const { return m_childPois; }
  // --- the render status listener, camera-mode switch flag and enabled
  // keys of the render controller (logic thread).
  CZvViewRenderLinks& GetRenderLinks() { return m_renderLinks; }
  // --- typed object 15, the lane guide, and service 15, the route
  // corridor: installed by the host or its navigation (not owned; taken
  // away with null before they go), null while none is. Logic thread.
  void SetLaneGuideProvider(veld::LaneGuideProvider* provider) { m_laneGuide = provider; }
  veld::LaneGuideProvider* GetLaneGuideProvider() const { return m_laneGuide; }
  void SetCorridorService(veld::TripCorridorService* service) { m_corridor = service; }
  veld::TripCorridorService* GetCorridorService() const { return m_corridor; }
  // --- the smart-map label fields: the highlight style, card and click
  // settings the smart map's service writes for the view's labels, with
  // the card, smart-map event and record services of the view's
  // registries. Any thread (the store locks).
  smartmap::SmartLabelFieldStore& GetSmartLabelFields() { return m_smartLabels; }

 private:
  struct PoiSceneLists;

  const void* m_logOwner;
  std::shared_ptr<bool> m_alive;
  CMapStyleControlerImpl* m_styleController = nullptr;       // not owned
  veld::CStateMachineController* m_stateRegistry = nullptr;  // not owned
  vitrel::SmartPtr<veld::MapCloudConfigParam> m_cloudConfig;
  bool m_vsyncThread = false;
  std::unique_ptr<PoiSceneLists> m_poiLists;
  // Guards the observer slot (events are posted from worker threads too)
  // and the traffic style name (read by the texture loads).
  mutable std::mutex m_mutex;
  vitrel::SmartPtr<IZvBusinessObserver> m_businessObserver;
  std::atomic<int32_t> m_cameraMode{0};
  std::atomic<bool> m_viewLogOn{true};
  std::string m_trafficStyleName;
  bool m_childHighlight = true;
  std::vector<int64_t> m_childPois;
  CZvViewRenderLinks m_renderLinks;
  veld::LaneGuideProvider* m_laneGuide = nullptr;   // not owned
  veld::TripCorridorService* m_corridor = nullptr;  // not owned
  smartmap::SmartLabelFieldStore m_smartLabels;
};
