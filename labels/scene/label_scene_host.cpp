#include "labels/scene/label_scene_host.h"

#include <float.h>
#include <math.h>

#include <algorithm>

#include "glyph/text/string_hash_key.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/manager/labels_manager_constants.h"
#include "labels/manager/sources/smart_map_label_component.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/point/point_card_screen.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_view_states.h"
#include "labels/scene/label_scene.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/effect/label_batch.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/layout_task.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_component.h"
#include "map_base/poi/poi_grid.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_layout_items.h"
#include "map_base/roads/road/road_scene.h"
#include "map_modules/business/map_label_io_task.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "qtk/strings.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/framework/tasks/framework_task.h"

namespace veld {

namespace {

// The grid container of a base-map scene's tile source, in its order. The
// labels of a grid are those of its data: a POI tile's point labels, a
// road tile's road names (made on the logic thread when the grid took the
// tile's expansion), the labels of the label batches a tile's build laid
// out along its paths (the lane tiles' road names); other data kinds carry
// no labels here. The road scene's traffic tiles follow its road tiles:
// theirs are the depth labels of congested stretches.
class TileGroupLabelGrids : public veld::LabelSceneGrids {
 public:
  explicit TileGroupLabelGrids(vitrel::SmartPtr<maco::TileGroup> grids,
                               vitrel::SmartPtr<maco::TileGroup> traffic = nullptr)
      : m_grids(std::move(grids)), m_traffic(std::move(traffic)) {}

  size_t GridCount() const override { return m_grids->Count() + (m_traffic != nullptr ? m_traffic->Count() : 0); }

  bool GetGrid(size_t index, veld::LabelGridInfo* out) const override {
    vitrel::SmartPtr<maco::GridBase> grid = GridAt(index);
    if (grid == nullptr || out == nullptr) return false;
    *out = veld::LabelGridInfo();
    vitrel::SmartPtr<vitrel::GraphicsResource> data = grid->GetResource();
    out->key = grid->GetGuid();
    out->hasData = data != nullptr;
    out->state = data != nullptr ? data->GetState() : 0;
    out->poiFlag = dynamic_cast<maco::PoiGridResource*>(data.Get()) != nullptr;
    // The collector skips a single-level grid whose level is not the
    // standard data's level at the camera's zoom. POI and road tiles follow
    // levels of their own (POI tiles 15 from zoom 15 on, where the standard
    // data stays at 14): checked that way, their labels would be dropped
    // at some zooms.
    const bool roads = dynamic_cast<::RoadGridResource*>(data.Get()) != nullptr ||
                       dynamic_cast<maco::RoadTileLabels*>(grid.Get()) != nullptr;
    out->singleLevel = !out->poiFlag && !roads && BatchesOf(data.Get()) == nullptr;
    return true;
  }

  void QueryLabels(size_t index, const vitrel::Rectd& rect, std::vector<veld::BaseLabelItemRef>* out) override {
    AppendLabelsOf(index, out, [&rect](maco::PoiGridResource& poi) {
      return poi.QueryLabels(rect.minX, rect.minY, rect.maxX, rect.maxY);
    });
  }

  void GetLabelList(size_t index, std::vector<veld::BaseLabelItemRef>* out) override {
    AppendLabelsOf(index, out, [](maco::PoiGridResource& poi) { return poi.GetLabelList(); });
  }

 private:
  // The labels of grid `index`: a POI grid's from poiLabels, a road grid's
  // road names, else the tile's or its batches' labels.
  template <class PoiLabels>
  void AppendLabelsOf(size_t index, std::vector<veld::BaseLabelItemRef>* out, PoiLabels poiLabels) {
    vitrel::SmartPtr<vitrel::GraphicsResource> data;
    if (out == nullptr || !ReadyData(index, &data)) return;
    if (auto* poi = dynamic_cast<maco::PoiGridResource*>(data.Get())) {
      Append(poiLabels(*poi), out);
      return;
    }
    // A road name spans its road: every one of the tile is offered, the
    // collector's rectangle test decides.
    if (auto* roads = dynamic_cast<::RoadGridResource*>(data.Get())) {
      AppendRoadNames(*roads, out);
      return;
    }
    if (AppendTileLabels(index, out)) return;
    AppendBatchLabels(BatchesOf(data.Get()), out);
  }

  vitrel::SmartPtr<maco::GridBase> GridAt(size_t index) const {
    const size_t roads = m_grids->Count();
    if (index < roads) return m_grids->GetAt(index);
    return m_traffic != nullptr ? m_traffic->GetAt(index - roads) : nullptr;
  }
  // The labels of a grid that carries its own (a traffic tile's depth
  // labels); false for other grids.
  bool AppendTileLabels(size_t index, std::vector<veld::BaseLabelItemRef>* out) const {
    vitrel::SmartPtr<maco::GridBase> grid = GridAt(index);
    const auto* labels = dynamic_cast<const maco::RoadTileLabels*>(grid.Get());
    if (labels == nullptr) return false;
    std::vector<vitrel::SmartPtr<vitrel::RefCounted>> items;
    labels->AppendTileLabels(&items);
    for (const vitrel::SmartPtr<vitrel::RefCounted>& held : items) {
      if (auto* label = dynamic_cast<veld::BaseLabelItem*>(held.Get())) out->push_back(veld::BaseLabelItemRef(label));
    }
    return true;
  }
  static const std::vector<vitrel::SmartPtr<maco::LabelBatch>>* BatchesOf(vitrel::GraphicsResource* data) {
    auto* grid = dynamic_cast<CZvCommonGridResource*>(data);
    return grid != nullptr ? grid->GetLabelBatchList() : nullptr;
  }
  // Like a road name, a label along a path is offered whole.
  static void AppendBatchLabels(const std::vector<vitrel::SmartPtr<maco::LabelBatch>>* batches,
                                std::vector<veld::BaseLabelItemRef>* out) {
    if (batches == nullptr) return;
    for (const vitrel::SmartPtr<maco::LabelBatch>& batch : *batches) {
      if (!batch) continue;
      for (const maco::LabelRequestItem& item : batch->Items()) {
        if (auto* label = dynamic_cast<veld::BaseLabelItem*>(item.label.Get())) {
          out->push_back(veld::BaseLabelItemRef(label));
        }
      }
    }
  }
  // The data of grid `index` in `data`, held while its labels are read;
  // false unless it is loaded.
  bool ReadyData(size_t index, vitrel::SmartPtr<vitrel::GraphicsResource>* data) {
    vitrel::SmartPtr<maco::GridBase> grid = GridAt(index);
    if (grid == nullptr) return false;
    *data = grid->GetResource();
    // The expand task fills a resource on its worker until the resource is
    // loaded: only loaded (or expired) data is read here.
    const int32_t state = *data != nullptr ? (*data)->GetState() : 0;
    return state >= RefreshLabelController::kGridStateReadyFirst &&
           state <= RefreshLabelController::kGridStateReadyLast;
  }
  static void AppendRoadNames(const ::RoadGridResource& roads, std::vector<veld::BaseLabelItemRef>* out) {
    for (const vitrel::SmartPtr<vitrel::RefCounted>& held : roads.GetRoadNameLabels()) {
      if (auto* label = dynamic_cast<veld::BaseLabelItem*>(held.Get())) out->push_back(veld::BaseLabelItemRef(label));
    }
  }
  static void Append(const maco::PointLabelList* list, std::vector<veld::BaseLabelItemRef>* out) {
    if (list == nullptr) return;
    for (const auto& item : list->items) {
      if (item != nullptr) out->push_back(veld::BaseLabelItemRef(item.Get()));
    }
  }

  vitrel::SmartPtr<maco::TileGroup> m_grids;
  vitrel::SmartPtr<maco::TileGroup> m_traffic;
};

void OnFrameStart(void* target, void*) {
  static_cast<ILabelRenderEventListener*>(target)->OnRenderEvent(veld::kRenderEventFrameStart);
}
void OnFrameEnd(void* target, void*) {
  static_cast<ILabelRenderEventListener*>(target)->OnRenderEvent(veld::kRenderEventFrameEnd);
}

}  // namespace

bool LabelSceneHost::AddRenderEventListener(ILabelRenderEventListener* listener) {
  vitrel::Framework* framework = GetFramework();
  if (framework == nullptr || listener == nullptr || m_eventListener != nullptr) return false;
  const bool start =
      framework->AddFrameListener(vitrel::kPhasePreLogic, vitrel::StateObserver::BindFunction(&OnFrameStart, listener));
  const bool end =
      framework->AddNodeList(vitrel::kNodeListAfterLayout, vitrel::StateObserver::BindFunction(&OnFrameEnd, listener));
  if (!start || !end) {
    framework->RemoveFrameListener(vitrel::kPhasePreLogic,
                                   vitrel::StateObserver::BindFunction(&OnFrameStart, listener));
    framework->RemoveNodeList(vitrel::kNodeListAfterLayout, vitrel::StateObserver::BindFunction(&OnFrameEnd, listener));
    return false;
  }
  m_eventFramework = framework;
  m_eventListener = listener;
  return true;
}

void LabelSceneHost::RemoveRenderEventListener(ILabelRenderEventListener* listener) {
  if (listener != nullptr && listener != m_eventListener) return;
  if (m_eventFramework == nullptr || m_eventListener == nullptr) return;
  m_eventFramework->RemoveFrameListener(vitrel::kPhasePreLogic,
                                        vitrel::StateObserver::BindFunction(&OnFrameStart, m_eventListener));
  m_eventFramework->RemoveNodeList(vitrel::kNodeListAfterLayout,
                                   vitrel::StateObserver::BindFunction(&OnFrameEnd, m_eventListener));
  m_eventFramework = nullptr;
  m_eventListener = nullptr;
}

namespace {

vitrel::StateMachine* StatesOf(const LabelScene* scene) { return scene != nullptr ? scene->GetStates() : nullptr; }

}  // namespace

namespace {

// The view's current camera control (null without user parameters).
CZvMapCameraControl* SceneCamera(const LabelScene* scene) {
  CZvMapUserParameter* params = scene != nullptr ? scene->GetUserParameters() : nullptr;
  return params != nullptr ? params->getCameraControlSet()->current() : nullptr;
}

}  // namespace

bool LabelSceneHost::HasCamera() const { return SceneCamera(m_scene) != nullptr; }

vitrel::Framework* LabelSceneHost::GetFramework() const {
  return m_scene != nullptr ? m_scene->GetFramework() : nullptr;
}

bool LabelSceneHost::GetBoolParam(int32_t id) const { return maco::ReadBoolState(StatesOf(m_scene), id); }

int32_t LabelSceneHost::GetIntParam(int32_t id) const { return maco::ReadIntState(StatesOf(m_scene), id); }

void LabelSceneHost::SetBoolParam(int32_t id, bool value) {
  vitrel::StateMachine* states = StatesOf(m_scene);
  if (states != nullptr) states->SetBool(id, value);
}

maco::FrameCameraPose ReadFrameCameraPose(const CZvMapCameraControl& control) {
  maco::FrameCameraPose pose;
  pose.known = true;
  pose.zoom = control.param().zoomLevel;
  pose.pitchDegrees = control.param().pitch;
  pose.rollDegrees = control.param().rollAngle;
  const CamWorldRect rect = control.GetViewportRect();
  pose.viewport[0] = static_cast<int32_t>(rect.left);
  pose.viewport[1] = static_cast<int32_t>(rect.top);
  pose.viewport[2] = static_cast<int32_t>(rect.right);
  pose.viewport[3] = static_cast<int32_t>(rect.bottom);
  return pose;
}

const maco::FrameContext& LabelSceneHost::Frame(const vitrel::VisitorParameter* param) const {
  const auto* carried = dynamic_cast<const maco::FrameVisitorParameter*>(param);
  if (carried != nullptr && carried->HasFrameContext()) return carried->GetFrameContext();
  const maco::FrameContext* published = maco::GetFrameContext(GetFramework());
  if (published != nullptr && published->pose.known) return *published;
  m_handFrame = maco::FrameContext();
  if (CZvMapCameraControl* camera = SceneCamera(m_scene)) {
    m_handFrame.pose = ReadFrameCameraPose(*camera);
    m_handFrame.area.styleZoom = m_handFrame.pose.zoom;
    m_handFrame.area.integerZoom = static_cast<int32_t>(floorf(m_handFrame.pose.zoom));
    m_handFrame.camera = camera->getRenderCamera();
  }
  m_handFrame.mapState.mapState = GetIntParam(vitrel::kIntStateMapState);
  return m_handFrame;
}

float LabelSceneHost::GetCameraZoom() const { return Frame().pose.zoom; }

bool LabelSceneHost::IsFirstFrameMode() const { return GetBoolParam(label_scene::kBoolFirstFrame); }

int32_t LabelSceneHost::GetMapStateValue() const { return Frame().mapState.mapState; }

int32_t LabelSceneHost::GetMapModeValue() const { return GetIntParam(vitrel::kIntStateMapMode); }

// The map core's data level of the data type at the zoom level (-1: the type
// has none there, and so has a negative type or zoom).
int32_t LabelSceneHost::GetDataLevel(int32_t dataType, int32_t level) const {
  if (dataType < 0 || level < 0) return -1;
  return maco::GetDataLevel(static_cast<uint32_t>(dataType), static_cast<uint32_t>(level));
}

// The current camera control's 3D state (its naked-eye state: 0 off, 1 the
// left eye, above 1 the right eye).
bool LabelSceneHost::GetCamera3DState(int32_t* state) const {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  if (camera == nullptr) return false;
  if (state != nullptr) *state = camera->param().nakeEyeState;
  return true;
}

vitrel::Camera* LabelSceneHost::GetCamera() const {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  return camera != nullptr ? camera->getRenderCamera() : nullptr;
}

// The user parameters' special-mode test: bool 195 and the current mode and
// state in the special POI list, its limit not passed.
bool LabelSceneHost::IsSpecialMode() const {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr && params->MatchesModeRule();
}

bool LabelSceneHost::GetCameraPose(LabelCameraPose* pose) const {
  const maco::FrameCameraPose& frame = Frame().pose;
  if (!frame.known || pose == nullptr) return false;
  pose->zoom = frame.zoom;
  pose->tilt = frame.pitchDegrees;
  pose->rotation = frame.rollDegrees;
  return true;
}

bool LabelSceneHost::ScreenToWorld(float x, float y, double* worldX, double* worldY) const {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  vitrel::Vector3d world;
  if (camera == nullptr || !camera->screenToWorld(x, y, world)) return false;
  if (worldX != nullptr) *worldX = world.x;
  if (worldY != nullptr) *worldY = world.y;
  return true;
}

bool LabelSceneHost::WorldToScreen(double worldX, double worldY, float* x, float* y) const {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  vitrel::Vector3f screen;
  if (camera == nullptr || !camera->worldToScreen(vitrel::Vector3d(worldX, worldY, 0.0), screen)) return false;
  if (x != nullptr) *x = screen.x;
  if (y != nullptr) *y = screen.y;
  return true;
}

// The manager's camera copy: a clone of the view's camera control made on
// first use, then copied into at each snapshot, its matrices recomputed for
// the current viewport. False without a camera control.
bool LabelSceneHost::SnapshotCamera() {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  if (camera == nullptr) return false;
  if (!m_cameraCopy) {
    m_cameraCopy = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(camera->cloneControl());
    if (!m_cameraCopy) return false;
  } else {
    m_cameraCopy->copyFrom(*camera);
  }
  m_cameraCopy->refresh();
  return true;
}

vitrel::Rectd LabelSceneHost::GetCollectRect() const {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr ? params->GetLabelState().GetRefreshController()->GetCollectRect() : vitrel::Rectd{};
}

bool LabelSceneHost::RefreshCausedBy(int32_t id) const {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  return params != nullptr && id == vitrel::kBoolStateCameraAtRest &&
         params->GetLabelState().GetRefreshController()->WasRefreshedForParameter();
}

bool LabelSceneHost::GetCameraOriginX(double* x) const {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  if (camera == nullptr) return false;
  if (x != nullptr) *x = camera->getTarget().x;
  return true;
}

bool LabelSceneHost::HasOcclusionComponent() const { return FrameOcclusionTester(GetFramework()) != nullptr; }

bool LabelSceneHost::QueryOcclusionInUse() {
  maco::SceneComponent* tester = FrameOcclusionTester(GetFramework());
  return tester != nullptr && tester->IsCapturing();
}

int32_t LabelSceneHost::QueryAnchorOcclusion(double x, double y, double z, int32_t mode, float tolerance) {
  maco::SceneComponent* tester = FrameOcclusionTester(GetFramework());
  if (tester == nullptr) return maco::kPointNoCapture;
  return tester->IsPointVisible(vitrel::Vector3d(x, y, z), mode != 0, tolerance);
}

void LabelSceneHost::RefreshOcclusionState() {
  if (maco::SceneComponent* tester = FrameOcclusionTester(GetFramework())) tester->RequestCapture();
}

bool LabelSceneHost::SetOcclusionRegistration(uint32_t managerId, bool registered) {
  maco::SceneComponent* tester = FrameOcclusionTester(GetFramework());
  if (tester == nullptr) return false;
  const int32_t user = static_cast<int32_t>(managerId);
  if (registered) {
    tester->AddUser(user);
  } else {
    tester->RemoveUser(user);
  }
  // The cards keep the tester capturing only while the view is tilted for
  // their test (the manager asks this once per frame).
  if (!PointCardOcclusionWanted(GetFramework())) tester->RemoveUser(kPointCardOcclusionUser);
  return true;
}

LabelFilter* LabelSceneHost::GetProviderLabelFilter(int32_t index) const {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  CZvLabelFilterProvider* provider =
      params != nullptr ? params->GetLabelState().GetLabelFilterProvider(index) : nullptr;
  return provider != nullptr ? provider->GetLabelFilter() : nullptr;
}

void LabelSceneHost::QueryProviderLabels(int32_t index, std::vector<veld::BaseLabelItemRef>* out) {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  CZvLabelFilterProvider* provider =
      params != nullptr ? params->GetLabelState().GetLabelFilterProvider(index) : nullptr;
  if (provider != nullptr && out != nullptr) provider->AppendLabels(out);
}

void LabelSceneHost::RecordFrameStatistic(int32_t id, int64_t value) {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  if (params != nullptr) params->GetLabelState().AddFrameStatistic(id, value);
}

bool LabelSceneHost::LaunchLabelIoTask(const char* /*name*/, uint64_t nowMicros) {
  // The task names itself from the same clock reading ("poi-io-<now>").
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  vitrel::Framework* framework = GetFramework();
  zrc::AsyncTaskProxyTable* tasks = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  if (params == nullptr || tasks == nullptr) return false;
  vitrel::SmartPtr<vitrel::Task> pool = tasks->getProxy(zrc::kTaskProxyPool);
  return MapLabelIoTask::AddIfWork(pool.Get(), framework, params->GetLabelState().GetLabelIoTargets(), nowMicros);
}

bool LabelSceneHost::HasCurrentStyle() const { return maco::GetStyleRecordComponent(GetFramework()) != nullptr; }

bool LabelSceneHost::GetStyleEntryVisibility(uint64_t styleKey, int32_t level, int32_t dataLevel, bool* visible) const {
  (void)level;
  const int32_t styleId = static_cast<int32_t>(static_cast<uint32_t>(styleKey >> 32));
  const int32_t subId = static_cast<int32_t>(static_cast<uint32_t>(styleKey));
  vitrel::SmartPtr<maco::StyleRecord> record = maco::GetStyleRecordRef(GetFramework(), styleId, subId, 0, false, 0);
  auto* levels = dynamic_cast<maco::StyleRecordTable*>(record.Get());
  if (levels == nullptr) return false;
  if (visible != nullptr) *visible = dataLevel >= 0 && levels->GetRecord(dataLevel) != nullptr;
  return true;
}

bool LabelSceneHost::IsShow3DRoad() const { return CoreStateQueries(GetFramework()).IsLowDeviceMode(); }

std::shared_ptr<veld::LabelSceneGrids> LabelSceneHost::FindSceneGrids(int32_t sceneType) {
  vitrel::Framework* framework = GetFramework();
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  vitrel::SmartPtr<vitrel::Scene> scene = scenes != nullptr ? scenes->FindScene(sceneType) : nullptr;
  auto* mapScene = dynamic_cast<maco::MapCoreScene*>(scene.Get());
  vitrel::SmartPtr<maco::TileGroup> grids = mapScene != nullptr ? mapScene->GetVisibleGrids() : nullptr;
  if (grids == nullptr) return nullptr;
  auto* roadScene = dynamic_cast<maco::RoadScene*>(mapScene);
  vitrel::SmartPtr<maco::TileGroup> traffic = roadScene != nullptr ? roadScene->GetTrafficTiles() : nullptr;
  // The scene's groups stay while the scene shows them: the grids made for
  // them serve every later look-up (the kept grids hold the groups, so
  // their addresses name them).
  for (KeptSceneGrids& kept : m_keptGrids) {
    if (kept.sceneType != sceneType) continue;
    if (kept.group != grids.Get() || kept.trafficGroup != traffic.Get()) {
      kept.group = grids.Get();
      kept.trafficGroup = traffic.Get();
      kept.grids = std::make_shared<TileGroupLabelGrids>(std::move(grids), std::move(traffic));
    }
    return kept.grids;
  }
  KeptSceneGrids kept;
  kept.sceneType = sceneType;
  kept.group = grids.Get();
  kept.trafficGroup = traffic.Get();
  kept.grids = std::make_shared<TileGroupLabelGrids>(std::move(grids), std::move(traffic));
  m_keptGrids.push_back(kept);
  return kept.grids;
}

std::shared_ptr<veld::LabelSceneGrids> LabelSceneHost::AcquireExtraLabelGrids() {
  return FindSceneGrids(veld::labelcollect::kSceneExtraLabels);
}

veld::PoiShowCollection* LabelSceneHost::GetShowCollection() {
  return m_scene != nullptr ? m_scene->GetShowCollection() : nullptr;
}

bool LabelSceneHost::GetStyleChangeFlag(int32_t which) const {
  return m_scene != nullptr && m_scene->GetStyleChangeFlag(which);
}

bool LabelSceneHost::GetOverrideStyleGroup(int32_t sceneType, int32_t* group) const {
  return m_scene != nullptr && m_scene->GetOverrideStyleGroup(sceneType, group);
}

void LabelSceneHost::CollectExternalLabels(veld::BaseLabelHashMap& out) {
  TypeLabel3rdSet* external = m_scene != nullptr ? m_scene->GetLabel3rdSet() : nullptr;
  if (external == nullptr) return;
  std::vector<veld::BaseLabelItemRef> collected;
  collected.reserve(out.size());
  for (const auto& entry : out) collected.push_back(entry.second);
  external->CollectLabels(out, &collected);
  // Items made since the last pass take their styles, as the grids' labels
  // do when they are collected.
  LabelStyleContext context;
  context.framework = GetFramework();
  context.style = GetSceneStyle();
  context.level = static_cast<int32_t>(GetCameraZoom());
  for (const veld::BaseLabelItemRef& item : external->GetItems()) {
    if (!item || item->prepared) continue;
    item->UpdateStyle(context);
    item->prepared = 1;
  }
}

void LabelSceneHost::RestyleExternalLabels(const LabelStyleContext& context) {
  TypeLabel3rdSet* external = m_scene != nullptr ? m_scene->GetLabel3rdSet() : nullptr;
  if (external == nullptr) return;
  for (const veld::BaseLabelItemRef& item : external->GetItems()) {
    if (!item) continue;
    item->UpdateStyle(context);
    item->prepared = 1;
  }
}

std::shared_ptr<veld::LabelBusinessSource> LabelSceneHost::LockBusinessSource() {
  return m_scene != nullptr ? m_scene->GetBusinessSource() : nullptr;
}

void LabelSceneHost::CollectHighlightLabels(veld::BaseLabelHashMap& out) {
  CZvHighLightLabelMgr* highlight = m_scene != nullptr ? m_scene->GetHighLightLabelMgr() : nullptr;
  if (highlight != nullptr) highlight->CollectNaviRouteNames(out);
}

void LabelSceneHost::AddSmartMapLabels(veld::BaseLabelHashMap& out, veld::BaseLabelHashMap& standardCache,
                                       veld::BaseLabelHashMap& poiCache) {
  SmartMapLabelSet* set = m_scene != nullptr ? m_scene->GetSmartMapLabelSet() : nullptr;
  if (set != nullptr) set->collectLabels(out, standardCache, poiCache);
}

void LabelSceneHost::GetSmartMapLabelList(std::vector<veld::BaseLabelItemRef>* out) {
  SmartMapLabelSet* set = m_scene != nullptr ? m_scene->GetSmartMapLabelSet() : nullptr;
  if (out == nullptr) return;
  out->clear();
  if (set != nullptr) *out = set->labels();
}

std::shared_ptr<veld::LabelSmartMapComponent> LabelSceneHost::GetSmartMapComponent() {
  std::shared_ptr<veld::SmartMapLabelSource> source =
      m_scene != nullptr ? m_scene->GetSmartMapLabelSource() : std::shared_ptr<veld::SmartMapLabelSource>();
  if (!source) {
    if (m_smartComponent) m_smartComponent->SetSource(nullptr);
    return nullptr;
  }
  if (!m_smartComponent) m_smartComponent = std::make_shared<veld::SmartMapLabelComponent>();
  // The component holds the source while the collector uses it.
  m_smartComponent->SetSource(std::move(source));
  return m_smartComponent;
}

double LabelSceneHost::GetWorldUnitsPerPixel() const {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  if (camera == nullptr) return 0.0;
  const float pixels = camera->getPixelsPerUnit();
  return pixels > 0.0f ? 1.0 / pixels : 0.0;
}

bool LabelSceneHost::GetLocalViewRect(float rect[4]) const {
  CZvMapCameraControl* camera = SceneCamera(m_scene);
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) return false;
  // The second of the view bounds the camera control publishes.
  const CamWorldRect& world = camera->viewBounds().getBoundVariant(1);
  const vitrel::Vector3f a = render->WorldToLocal(world.left, world.top, 0.0);
  const vitrel::Vector3f b = render->WorldToLocal(world.right, world.bottom, 0.0);
  rect[0] = std::min(a.x, b.x);
  rect[1] = std::min(a.y, b.y);
  rect[2] = std::max(a.x, b.x);
  rect[3] = std::max(a.y, b.y);
  return true;
}

void LabelSceneHost::GetCollisionLevelValues(int32_t* a, int32_t* b) const {
  CZvMapUserParameter* params = m_scene != nullptr ? m_scene->GetUserParameters() : nullptr;
  *a = params != nullptr ? params->GetLevelCollisionValueA() : 0;
  *b = params != nullptr ? params->GetLevelCollisionValueB() : 0;
}

namespace {

// The view's point label services that make and fill labels; null
// without one of them.
maco::PointLabelServices* ExternalLabelServices(vitrel::Framework* framework) {
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  return services != nullptr && services->styles != nullptr && services->labels != nullptr ? services : nullptr;
}

// The show group external labels are drawn in (that of the 3rd label
// sets' labels).
constexpr uint16_t kExternalLabelShowGroup = 50;

// A key pair of the label style table (16-bit, both positive).
bool ExternalStyleKeys(int32_t key, int32_t subKey) {
  return key > 0 && key <= UINT16_MAX && subKey > 0 && subKey <= UINT16_MAX;
}

// The largest icon width or height of an external record (pixels): the
// label keeps its icon size in whole pixels, and larger boxes are no icon.
constexpr double kMaxExternalIconExtent = 16777216.0;

// Minimum x, minimum y, maximum x, maximum y: a non-empty box of finite
// float values whose width and height fit the label's icon size.
bool ExternalIconBoundsUsable(const double bounds[4]) {
  for (int32_t i = 0; i < 4; ++i) {
    if (!isfinite(bounds[i]) || fabs(bounds[i]) > static_cast<double>(FLT_MAX)) return false;
  }
  const double width = bounds[2] - bounds[0];
  const double height = bounds[3] - bounds[1];
  return width > 0.0 && height > 0.0 && width <= kMaxExternalIconExtent && height <= kMaxExternalIconExtent;
}

}  // namespace

bool LabelSceneHost::HasStyleManager() const { return ExternalLabelServices(GetFramework()) != nullptr; }

veld::BaseLabelItemRef LabelSceneHost::MakeLabel(const Label3rdItemRequest& request) {
  maco::PointLabelServices* services = ExternalLabelServices(GetFramework());
  if (services == nullptr || request.record == nullptr) return veld::BaseLabelItemRef();
  // The record's style, else the set's fallback pair.
  vitrel::SmartPtr<maco::PointLabelStyle> style;
  if (ExternalStyleKeys(request.styleKey, request.styleSubKey)) {
    style =
        services->styles->GetLabelStyle(static_cast<uint16_t>(request.styleKey),
                                        static_cast<uint16_t>(request.styleSubKey), false, request.dataLevel, false);
  }
  if (!style && ExternalStyleKeys(request.fallbackKey, request.fallbackSubKey)) {
    style =
        services->styles->GetLabelStyle(static_cast<uint16_t>(request.fallbackKey),
                                        static_cast<uint16_t>(request.fallbackSubKey), false, request.dataLevel, false);
  }
  if (!style || style->suppressed) return veld::BaseLabelItemRef();
  maco::PointLabelRequest made;
  made.style = style;
  made.level = request.dataLevel;
  made.kind = static_cast<int32_t>(kLabel3rdType);
  made.visibility = request.record->visible;
  veld::BaseLabelItemRef label = services->labels->CreateLabelItem(made);
  auto* point = dynamic_cast<PointLabelItem*>(label.Get());
  if (point == nullptr) return veld::BaseLabelItemRef();
  std::string text;
  // A lone surrogate becomes U+FFFD.
  qtk::Utf16ToUtf8String(request.text.data(), request.text.size(), &text);
  if (!text.empty()) services->labels->SetNames(point, {maco::LabelName{std::string(), text}}, 0, false);
  services->labels->SetPosition(point, request.record->x, request.record->y);
  point->SetFeatureId(static_cast<int64_t>(StringToHashKey(request.record->name)));
  // The show group of the 3rd label sets' labels.
  point->SetBoundEntryValue(kExternalLabelShowGroup);
  // Icon bounds that are empty, inverted or not finite floats keep the
  // label's own.
  const double* bounds = request.record->iconBounds;
  if (ExternalIconBoundsUsable(bounds)) {
    point->placement().SetIconBounds(static_cast<float>(bounds[0]), static_cast<float>(bounds[1]),
                                     static_cast<float>(bounds[2]), static_cast<float>(bounds[3]));
  }
  return label;
}

uint64_t LabelSceneHost::MakeLabelKey(veld::BaseLabelItem* label, const Label3rdItemRequest& /*request*/,
                                      int32_t /*suffix*/) {
  // The key of a point label follows from its text and position, which the
  // set has given it by now.
  return label != nullptr ? label->GetLabelKey() : 0;
}

void LabelSceneHost::ApplyTextScale(BaseLabelItem* label) {
  // The card is built again at its next layout, at the view's text scale.
  if (auto* point = dynamic_cast<PointLabelItem*>(label)) point->SetDirty(kCardChanged);
}

namespace {

// A grid's label as a layout task of the map core's walk: the update
// re-applies the view's text scale (a point label's card is built again at
// its next layout, a line label takes the scaled size), the flag is the
// label's layout mark and the busy word its kind.
class GridLabelTask : public maco::LayoutTask {
 public:
  explicit GridLabelTask(BaseLabelItem* label) : label_(label) {}
  void UpdateLayout(bool flag, float textScale) override {
    if (auto* line = dynamic_cast<LineLabelItem*>(label_)) {
      ApplyLineLabelTextScale(*line, flag, textScale);
    } else if (auto* point = dynamic_cast<PointLabelItem*>(label_)) {
      point->SetDirty(kCardChanged);
    }
  }
  bool GetFlag() const override { return label_->layout_mark != 0; }
  void SetFlag(bool flag) override { label_->layout_mark = flag ? 1 : 0; }
  int32_t GetBusy() const override { return label_->kind; }

 private:
  BaseLabelItem* label_;
};

}  // namespace

bool UpdateGridLayoutTasks(LabelSceneGrids& grids, vitrel::Framework* framework) {
  std::vector<veld::BaseLabelItemRef> labels;
  for (size_t i = 0; i < grids.GridCount(); ++i) grids.GetLabelList(i, &labels);
  std::vector<GridLabelTask> held;
  held.reserve(labels.size());
  for (const veld::BaseLabelItemRef& label : labels) {
    if (dynamic_cast<LineLabelItem*>(label.Get()) != nullptr || dynamic_cast<PointLabelItem*>(label.Get()) != nullptr) {
      held.emplace_back(label.Get());
    }
  }
  if (held.empty()) return false;
  std::vector<maco::LayoutTask*> tasks;
  tasks.reserve(held.size());
  for (GridLabelTask& task : held) tasks.push_back(&task);
  maco::UpdateLayoutTasks(tasks, framework);
  return true;
}

}  // namespace veld
