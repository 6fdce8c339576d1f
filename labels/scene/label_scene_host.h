// What the label scene's labels manager and label collector read of the
// view, answered through the scene's user parameters and framework: the
// engine parameters, the camera, the refresh controller's collect
// rectangle, the label grids of the base-map scenes and the scene's own
// style state. Components that the view does not reach from here yet give
// the answer of an absent component.
//
// The camera's zoom and pose and the map state come from the frame
// context the view published for the logic frame (Frame), so that the
// label frame and the labels manager read one value per frame.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "labels/collector/label_collector.h"
#include "labels/collector/label_collector_owner.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager_host.h"
#include "labels/manager/sources/label_collector_api.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "map_base/core/keys/frame_context.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/ref_counted.h"

namespace veld {

class LabelScene;

}  // namespace veld

namespace vitrel {
class StateMachine;
class VisitorParameter;
}  // namespace vitrel

namespace veld {

// The pose of `control` as the frame context carries it.
maco::FrameCameraPose ReadFrameCameraPose(const CZvMapCameraControl& control);

class LabelSceneHost : public ILabelsManagerHost,
                       public veld::LabelCollectorOwner,
                       public veld::PoiFilterView,
                       public Label3rdView {
 public:
  explicit LabelSceneHost(LabelScene* scene) : m_scene(scene) {}

  // The frame context the label frame reads: the one `param` carries,
  // else the one the view published for this logic frame, else (a view
  // driven by hand, which publishes none) one made now from the current
  // camera control and the state table.
  const maco::FrameContext& Frame(const vitrel::VisitorParameter* param = nullptr) const;

  // --- both
  vitrel::Framework* GetFramework() const override;
  bool GetBool(int32_t id) const override { return GetBoolParam(id); }
  bool GetBoolParam(int32_t id) const override;
  float GetCameraZoom() const override;
  bool IsFirstFrameMode() const override;
  int32_t GetMapStateValue() const override;
  bool HasActiveViews() const override { return false; }
  int32_t GetDataLevel(int32_t dataType, int32_t level) const override;

  // --- filter view
  bool HasCamera() const override;
  bool GetCamera3DState(int32_t* state) const override;
  // The view's occlusion tester (the common component host's depth
  // read-back), looked up at each call: present, capturing, the answer for
  // a world anchor (the tester's: 2 hidden), and a capture asked for.
  bool HasOcclusionComponent() const override;
  bool QueryOcclusionInUse() override;
  int32_t QueryAnchorOcclusion(double x, double y, double z, int32_t mode, float tolerance) override;
  void RefreshOcclusionState() override;
  // The style entries of the view's style records: whether the view has
  // them, and whether the entry of a style key (style id in the high half,
  // sub-id in the low half) has a style item at a data level (false when
  // the key has no entry).
  bool HasCurrentStyle() const override;
  bool GetStyleEntryVisibility(uint64_t styleKey, int32_t level, int32_t dataLevel, bool* visible) const override;

  // --- manager host
  vitrel::Camera* GetCamera() const override;
  int32_t GetIntParam(int32_t id) const override;
  void SetBoolParam(int32_t id, bool value) override;
  bool IsSpecialMode() const override;
  bool GetCameraPose(LabelCameraPose* pose) const override;
  float GetLabelHorizonCutoff() const override { return 0.0f; }
  bool ScreenToWorld(float x, float y, double* worldX, double* worldY) const override;
  bool WorldToScreen(double worldX, double worldY, float* x, float* y) const override;
  bool SnapshotCamera() override;
  // The camera copy of the last snapshot; null before the first.
  CZvMapCameraControl* GetCameraCopy() const { return m_cameraCopy.Get(); }
  // The render events on the view's logic thread: frame start (0) before
  // the frame's logic update, frame end (1) after its layout.
  bool AddRenderEventListener(ILabelRenderEventListener* listener) override;
  // Null takes off whichever listener is registered (the scene's Unbind,
  // while the framework is sure to be there).
  void RemoveRenderEventListener(ILabelRenderEventListener* listener) override;
  // The manager's id as a user of the view's occlusion tester (capturing
  // while it has users); false without a tester.
  bool SetOcclusionRegistration(uint32_t managerId, bool registered) override;
  // The label filter of the user parameters' provider component `index`
  // (null without one), the user parameters' label frame statistics, and
  // the label input/output task over the user parameters' targets, handed
  // to the framework's task pool when it has work (false otherwise).
  LabelFilter* GetProviderLabelFilter(int32_t index) const override;
  void RecordFrameStatistic(int32_t id, int64_t value) override;
  bool LaunchLabelIoTask(const char* name, uint64_t nowMicros) override;

  // --- collector owner
  int32_t GetMapModeValue() const override;
  vitrel::Rectd GetCollectRect() const override;
  bool RefreshCausedBy(int32_t id) const override;
  bool GetCameraOriginX(double* x) const override;
  bool IsShow3DRoad() const override;
  std::shared_ptr<veld::LabelSceneGrids> FindSceneGrids(int32_t sceneType) override;
  // The visible grids of the extra label scene (scene type 31, the lane
  // tiles of the low-level navigation mode); null without the scene.
  std::shared_ptr<veld::LabelSceneGrids> AcquireExtraLabelGrids() override;
  veld::PoiShowCollection* GetShowCollection() override;
  bool GetStyleChangeFlag(int32_t which) const override;
  bool GetOverrideStyleGroup(int32_t sceneType, int32_t* group) const override;
  // The external label sets of the scene, with the labels collected so far;
  // items made since the last pass are prepared (styled) there.
  void CollectExternalLabels(veld::BaseLabelHashMap& out) override;
  void RestyleExternalLabels(const LabelStyleContext& context) override;
  // The business labels the scene was given (LabelScene::SetBusinessSource).
  std::shared_ptr<veld::LabelBusinessSource> LockBusinessSource() override;
  // The highlighted route names of the scene's navigation routes.
  void CollectHighlightLabels(veld::BaseLabelHashMap& out) override;
  // The scene's smart-map label set adds its labels, then lists them.
  void AddSmartMapLabels(veld::BaseLabelHashMap& out, veld::BaseLabelHashMap& standardCache,
                         veld::BaseLabelHashMap& poiCache) override;
  void GetSmartMapLabelList(std::vector<veld::BaseLabelItemRef>* out) override;
  // The smart-map label component over the view's dynamic scene; null when
  // the view has none.
  std::shared_ptr<veld::LabelSmartMapComponent> GetSmartMapComponent() override;
  // The labels of the user parameters' provider component `index`.
  void QueryProviderLabels(int32_t index, std::vector<veld::BaseLabelItemRef>* out) override;

  // --- POI filter view
  float GetZoomLevel() const override { return GetCameraZoom(); }
  double GetWorldUnitsPerPixel() const override;
  bool GetLocalViewRect(float rect[4]) const override;
  void GetCollisionLevelValues(int32_t* a, int32_t* b) const override;

  // --- external label view
  // Point labels of external records are made through the view's point
  // label services (the label style table of the record's key pair, else
  // the fallback pair, and the map-core label component), as the map
  // core's POI labels are.
  bool HasStyleManager() const override;
  veld::BaseLabelItemRef MakeLabel(const Label3rdItemRequest& request) override;
  uint64_t MakeLabelKey(veld::BaseLabelItem* label, const Label3rdItemRequest& request, int32_t suffix) override;
  void ApplyTextScale(veld::BaseLabelItem* label) override;

 private:
  LabelScene* m_scene;
  // The framework the render-event listener is registered with, and it.
  vitrel::Framework* m_eventFramework = nullptr;
  ILabelRenderEventListener* m_eventListener = nullptr;
  // The context of a view that publishes none (Frame).
  mutable maco::FrameContext m_handFrame;
  // The manager's camera copy (SnapshotCamera).
  vitrel::SmartPtr<CZvMapCameraControl> m_cameraCopy;
  // The grids handed out per scene type, kept while the scene shows the
  // same tile group (they hold nothing but the group).
  struct KeptSceneGrids {
    int32_t sceneType = 0;
    const void* group = nullptr;
    // The road scene's traffic tiles beside its road tiles (null: none).
    const void* trafficGroup = nullptr;
    std::shared_ptr<veld::LabelSceneGrids> grids;
  };
  std::vector<KeptSceneGrids> m_keptGrids;
  std::shared_ptr<veld::SmartMapLabelComponent> m_smartComponent;
};

// The label items of every grid in `grids` as layout tasks, walked once by
// maco::UpdateLayoutTasks (each re-applies the view's text scale); false
// when no grid holds a text label.
bool UpdateGridLayoutTasks(LabelSceneGrids& grids, vitrel::Framework* framework);

// The manager's collector: the label collector of the view.
class LabelSceneCollector : public ILabelCollector {
 public:
  explicit LabelSceneCollector(std::unique_ptr<veld::CZvLabelCollector> collector)
      : m_collector(std::move(collector)) {}
  void CollectLabels(veld::BaseLabelHashMap& labels) override { m_collector->CollectLabels(labels); }
  bool IsAllReady() const override { return m_collector->IsAllReady(); }
  void Clear() override { m_collector->Clear(); }
  void UpdateLevelStyle(int32_t level) override { m_collector->UpdateLevelStyle(level); }
  veld::CZvLabelCollector* Get() const { return m_collector.get(); }

 private:
  std::unique_ptr<veld::CZvLabelCollector> m_collector;
};

}  // namespace veld
