// What the culls of a view read of its camera each logic frame.
#include <utility>

#include "labels/line/line_label_respace.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "labels/scene/label_scene_host.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// The camera's view rectangles of the ground viewport (no border, no sky
// factor): variant 0 of its view bounds.
constexpr int32_t kFwCullViewScreen = 0;
// The camera's row scale pair (value 34, two floats): the second is the
// share of the viewport height over which the perspective spacing of
// glyphs ramps from 1 at the top row to 1 / cos(elevation) at the bottom
// row. The camera control and the label camera of a view share one
// viewport, so the ramp spans all of it; the first float is not read.
constexpr float kFwRowScalePair[2] = {0.0f, 1.0f};
// A camera scale at or above this (world units) is no length: the far-fade
// scale keeps its last value.
constexpr double kFwMaxFarFadeScale = 1e12;

}  // namespace

void CZvOrvoFramework::PublishCullView() {
  vitrel::StateMachine* states = m_pFramework != nullptr ? m_pFramework->GetStateMachine() : nullptr;
  CZvMapCameraControl* camera = m_userParam.getCameraControlSet()->mapCamera();
  // The map core does no work before its controller starts it.
  if (states == nullptr || camera == nullptr || !IsMapCoreStarted()) return;

  // The ground points of the screen corners, clockwise from the top left:
  // the far edge first, the edge from the third to the fourth corner
  // nearest to the camera. World units, y to the south.
  const CamCorners& corners = camera->viewBounds().getViewCorners(kFwCullViewScreen);
  maco::ViewQuad quad{};
  for (int32_t i = 0; i < 4; ++i) quad.p[i] = maco::ViewPoint{corners.x[i], corners.y[i]};
  const CamWorldRect& bound = camera->viewBounds().getViewBound(kFwCullViewScreen);
  const maco::RectD world{bound.left, bound.top, bound.right, bound.bottom};
  // {west, south, east, north}; the camera keeps the north edge as top.
  const CamWorldRect& degrees = camera->viewBounds().getBoundVariantLonLat(kFwCullViewScreen);
  const maco::RectD lonLat{degrees.left, degrees.bottom, degrees.right, degrees.top};

  // The frame's context: the visible area, a snapshot of the render camera
  // and the map state. The culls, grids and sources of the scenes read it
  // from the frame's visitor parameter; each collision pass posted in this
  // frame takes a copy of it.
  maco::FrameContext frame;
  frame.area = maco::MakeVisibleArea(quad, world, lonLat, camera->param().zoomLevel);
  if (const maco::MapCoreCamera* render = camera->getRenderCamera()) {
    vitrel::SmartPtr<maco::MapCoreCamera> snapshot = m_cullCameras.CopyOf(*render);
    // Brought up to date here, so that no reader of the snapshot has to.
    snapshot->UpdateMatrices();
    frame.camera = snapshot;
  }
  frame.mapState.mapState = states->GetInt(vitrel::kIntStateMapState);
  frame.mapState.integerZoom = frame.area.integerZoom;
  frame.mapState.mapCoreFlag = states->GetInt(maco::kIntStateMapCoreFlag);
  frame.mapState.featureSpotIcons = states->GetBool(vitrel::kBoolStateFeatureSpotIcon);
  if (CZvMapCameraControl* current = m_userParam.getCameraControlSet()->current()) {
    frame.pose = veld::ReadFrameCameraPose(*current);
  }
  const int32_t integerZoom = frame.area.integerZoom;
  const float styleZoom = frame.area.styleZoom;
  m_userParam.PublishFrameContext(std::move(frame));
  // The area labels are collected from, before the cull pass reaches the
  // label scene.
  m_userParam.GetLabelState().GetRefreshController()->updateCollectRect(camera, states);

  // Without it the re-spacing of route names laid out by their own glyph
  // advances (international names) fails and they stay hidden.
  vitrel::Value rowScale;
  if (rowScale.SetBytes(kFwRowScalePair, sizeof(kFwRowScalePair), veld::kRespaceRowScaleKind)) {
    states->SetValue(veld::kRespaceRowScaleState, rowScale);
  }
  if (states->IsValidId(vitrel::kStateTableInt, maco::kIntStateCurrentZoom)) {
    states->SetInt(maco::kIntStateCurrentZoom, integerZoom);
  }
  // The camera's scale at its zoom: the ground length its viewport's
  // height covers there (world units). The far fades of a tilted view give
  // their distances in shares of it, counted from the ground under the
  // frame's bottom edge; without it every fade distance is 0.
  if (const maco::MapCoreCamera* render = camera->getRenderCamera()) {
    const double scale = camera->unitsPerPixelAt(render->GetZoomLevel(), camera->param().logicalZoomScale) *
                         static_cast<double>(camera->param().viewport.height);
    if (scale > 0.0 && scale < kFwMaxFarFadeScale) {
      states->SetFloat(vitrel::kFloatStateFarFadeScale, static_cast<float>(scale));
    }
  }
  if (states->IsValidId(vitrel::kStateTableFloat, maco::kFloatStateStyleZoom)) {
    states->SetFloat(maco::kFloatStateStyleZoom, styleZoom);
  }
}

void CZvOrvoFramework::UpdateRuntimeState() {
  if (m_pFramework == nullptr || m_pFramework->GetLifeState() != vitrel::kFrameworkRunning || !IsMapCoreStarted()) {
    return;
  }
  // The sky follows a new map mode state (night mode, say) in this frame.
  m_envSceneView.SyncMapModeState(m_pFramework);
  if (!m_runtimeState) {
    m_runtimeState = std::make_unique<CZvRuntimeState>(m_pFramework, &m_userParam, &m_controlers, m_engineId);
  }
  // The building style of the runtime state is the view's runtime theme
  // (the lego buildings are a theme of their own).
  m_hostSettings.CopyRuntimeThemeId(&m_runtimeState->GetTables().buildingStyleName,
                                    m_runtimeState->GetBuildingStyleRevision());
  m_runtimeState->Update();
}

void CZvOrvoFramework::ServePoiLayoutCache() {
  if (m_poiLayoutCache == nullptr) return;
  // The cache is the controller's, shared by its views: the first view's
  // call names the store file, later calls do nothing. The view's data
  // identity is not offered to the cache yet, so the store file carries
  // the format version alone.
  if (!m_poiLayoutCache->IsInitialised()) m_poiLayoutCache->Init(nullptr, nullptr);
  if (m_poiLayoutCache->NeedsFlush()) m_poiLayoutCache->Flush();
}
