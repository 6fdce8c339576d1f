// The links of a view framework's render controller and state machine
// controller: what the two controllers reach outside the view's state
// machine, taken from the framework's render framework (scenes, layout
// nodes, camera, the current render pipeline), its user parameters (frame
// requests, labels, camera controls, the render links: the render status
// listener, the camera-mode switch flag and the enabled keys), its label
// controller (the labels manager as label component and collector), its
// binders, the event track records and the engine's services in the global
// service registry.
//
// Threads: the view's logic thread.
// The body reads the framework that holds it: zv_orvo_framework_controler_links.cpp.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_links.h"

class CZvOrvoFramework;
class CZvMapUserParameter;

namespace maco {
class SeniorIndoorScene;
}  // namespace maco

namespace vitrel {
class Framework;
class Scene;
}  // namespace vitrel

namespace veld {
class LabelScene;
class LabelsManager;
}  // namespace veld

class CZvViewControlerLinks : public CZvRenderLinks, public veld::IStateMachineHost {
 public:
  // All three must outlive the links (any may be null: its parts are
  // missing).
  CZvViewControlerLinks(CZvOrvoFramework* owner, vitrel::Framework* framework, CZvMapUserParameter* userParam);
  ~CZvViewControlerLinks() override;
  CZvViewControlerLinks(const CZvViewControlerLinks&) = delete;
  CZvViewControlerLinks& operator=(const CZvViewControlerLinks&) = delete;

  // --- shared ---
  int32_t GetEngineId() const override;
  bool NotifyScene(int32_t scene, int32_t code, void* argument) override;
  void RequestFrames(int32_t count) override;

  // --- veld::IStateMachineHost ---
  void EnableLayoutNode(int32_t node, bool enabled) override;
  void RefreshLabelImmediately(int32_t source) override;
  void ClearLabelScene() override;
  void RefreshLabelSource(int32_t kind) override;
  void RefreshBinderLabels() override;
  void SetPoiFilterFlag(bool on) override;
  void ForceTrafficRefresh() override;
  void ClearIndoorWidgetData() override;
  void SetDynamicScale(bool on) override;
  void SetHighlightSubway(bool on) override;
  void UpdateBmdMapStyleType(int32_t type) override;
  void UpdateDpiConfig(int32_t type) override;
  void PurgeBuildingTasks() override;
  void PublishCameraValues() override;
  void UpdateStateControler() override;

  // --- CZvRenderLinks ---
  bool IsLogOn() const override;
  bool HasScene(int32_t scene) override;
  vitrel::SmartPtr<maco::TileGroup> GetSceneTiles(int32_t scene) override;
  bool SetMaskLayer(bool show) override;
  bool SetMaskLayerColor(const float color[4]) override;
  int32_t GetCameraMode() override;
  void SetCameraModeSwitch(bool switched) override;
  // The six raindrop parameters of the current render pipeline's post
  // effects; nothing without a pipeline.
  void SetLightStyle(const float values[6]) override;
  bool IsLayerOn(int32_t layer) override;
  bool IsKeyEnabled(int32_t key) override;
  void NotifyRenderStatus(int64_t status) override;
  // The event track manager's first-frame duration and ES 3 records.
  void SendFirstFrameRecords(const char* duration, const char* gles) override;
  void UpdateLod() override;
  // The label component is the view's label scene with its labels manager
  // (the label controller's); the collector is the manager's collector.
  bool HasLabelComponent() override;
  // Empty while the labels manager neither shows nor holds a collection
  // and no source beside the map's own offers labels: route-name groups in
  // use (queued ones come into use at the view frame's start), external
  // label records, smart-map labels or their source, label-filter
  // providers. Those keep the label scene running (and collecting) with
  // POIs off.
  bool LabelItemsEmpty() override;
  // kRenderLabelStateReady once the last collection found every walked
  // grid ready, kRenderLabelStateCollecting before.
  int32_t LabelComponentState() override;
  // That collection has gone to the layout (merged into the shown labels).
  bool LabelComponentComplete() override;
  // The labels of the last collection: the pending collection, else the
  // shown labels it became; -1 without the labels manager.
  int32_t LabelCollectorItems() override;
  bool AllLabelsProcessed() override;
  // The indoor component is the senior indoor scene: its display, its
  // active floor grid and its floor grids.
  bool HasIndoorComponent() override;
  bool IndoorShown() override;
  bool IndoorHasBuilding() override;
  vitrel::SmartPtr<maco::TileGroup> GetIndoorTiles() override;
  bool RaiseMapEvent(int32_t event) override;
  // Data-load tasks (categories -17) waiting in task proxy 0: 1 when there
  // is one, else 0.
  int32_t QueuedDataLoadTasks() override;
  // The render device: valid once its render system is initialised; the
  // GL context type is the view's render-system kind (the one the
  // performance controller's light rules read); the minor version is the
  // render system's.
  bool GetDeviceInfo(int32_t* contextType, int32_t* minorVersion) override;
  int32_t GetGlContextType() override;
  // The wall-clock time the framework made its controllers.
  int64_t GetStartTimeMs() override;

 private:
  maco::SeniorIndoorScene* FindSeniorIndoor(vitrel::SmartPtr<vitrel::Scene>* hold);
  veld::LabelScene* LabelSceneOfView() const;
  veld::LabelsManager* LabelsManagerOfView() const;

  CZvOrvoFramework* m_owner;         // not owned
  vitrel::Framework* m_framework;    // not owned
  CZvMapUserParameter* m_userParam;  // not owned
  int64_t m_startMs;
};
