// The viewport of a map view: its changes handed to the posture, the
// framework and the base view, the naked-eye switch and eye viewports, and
// the render-system viewports derived from it.
#include "map_modules/framework/view/map_view_viewport_state.h"

#include <stdint.h>

#include <cmath>

#include "map_modules/business/messages/map_message.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace veld {

namespace {

constexpr char kViewportTagMaps[] = "maps";
constexpr char kViewportTagPosture[] = "MapPosture";
constexpr char kViewportTagNakeEye[] = "NakeEye";

}  // namespace

// Only stores the values; posture, framework and base view are not told. A later
// setMapViewportInner with the same viewport and scale therefore returns early and does not tell
// them either.
void MapViewViewportState::setInitial(const MapViewportParam& viewport, float scale) {
  qtk::AutoLock lock(&m_viewportMutex);
  m_viewport = viewport;
  m_viewportScale = scale;
}

// Compares with the stored viewport, validates, updates the engine state and base view, stores the
// new values and then notifies posture and framework. The mutex is held only for the comparison
// and the store, so the calls into the view run without it.
void MapViewViewportState::setMapViewportInner(const MapViewportParam* param, float scale) {
  if (param == nullptr) return;
  MapViewportParam old;
  {
    qtk::AutoLock lock(&m_viewportMutex);
    if (SameViewport(*param, m_viewport) &&
        std::fabs(static_cast<double>(scale) - static_cast<double>(m_viewportScale)) <= kViewportScaleEpsilon) {
      return;
    }
    old = m_viewport;
  }
  // A rectangle whose right or bottom edge leaves the 32-bit range is refused
  // like an empty one.
  const int64_t right = int64_t{param->x} + param->width;
  const int64_t bottom = int64_t{param->y} + param->height;
  // The refusal comes before anything is written, so the previous viewport stays in force
  // everywhere. The edges are summed in 64 bits because x 2147483000 plus width 1000 would
  // overflow an int32_t.
  if (param->width == 0 || param->height == 0 || scale < 0.0f || right > INT32_MAX || right < INT32_MIN ||
      bottom > INT32_MAX || bottom < INT32_MIN) {
    MapLogReport(kViewportTagPosture, __func__, __LINE__,
                 "[this=%p][viewport]:engid=%d, wh=[%d,%d,%d,%d],screenwh=[%d,%d] return", static_cast<void*>(&m_view),
                 m_view.getEngineId(), param->x, param->y, param->width, param->height, param->screenWidth,
                 param->screenHeight);
    return;
  }
  if (vitrel::StateMachine* states = m_view.getStateMachine()) states->SetFloat(vitrel::kFloatStateDensity, scale);
  if (vitrel::BaseView* base = m_view.deviceSide().getBaseView()) {
    // The base view keeps edges, not sizes: x 100 with width 400 is stored as left 100, right 500.
    // `rect` is a reference, so the assignments change the description in place.
    vitrel::ViewRect& rect = base->GetDescription().view_rect;
    rect.left = param->x;
    rect.top = param->y;
    rect.right = static_cast<int32_t>(right);
    rect.bottom = static_cast<int32_t>(bottom);
  }
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kViewportTagPosture,
              "[this=%p][engineid=%d][viewport]:engid = %d, x = %d, y = %d, w = %d, h = %d, sw = %d, sh = %d",
              static_cast<void*>(&m_view), m_view.getEngineId(), m_view.getEngineId(), param->x, param->y, param->width,
              param->height, param->screenWidth, param->screenHeight);
  }
  // The posture of an irregular-shape view gets a viewport at (0, 0) whose screen is the view
  // itself, matching the origin GraphicViewportOf uses for such views.
  MapViewportParam posture = *param;
  if (m_view.getInitParam().supportIrregularShape) {
    posture.x = 0;
    posture.y = 0;
    posture.screenWidth = param->width;
    posture.screenHeight = param->height;
    vitrel::StateMachine* states = m_view.getStateMachine();
    // `old` was copied before the change, so a mere move does not rescale. The new size is passed
    // to applyMapScale as arguments because getViewport still returns the old one at this point.
    const bool resized = param->width != old.width || param->height != old.height;
    if (resized && states != nullptr && states->GetInt(vitrel::kIntStateRescaleOnResize) != 0) {
      m_view.applyMapScale(true, true, param->width, param->height);
    }
  }
  {
    qtk::AutoLock lock(&m_viewportMutex);
    // Stores the caller's viewport, not the shifted `posture`, since ReferMapLB needs the real x
    // and y. This precedes the posture and framework calls so that a getViewport made during them
    // sees the new value.
    m_viewport = *param;
    m_viewportScale = scale;
  }
  if (CMapPostureOperator* op = m_view.getPostureOperator()) op->frameSync().setViewportAndSync(posture, scale);
  if (CZvOrvoFramework* framework = m_view.getFramework()) framework->GetMapOperations()->OnViewportChanged();
  // Set last, and only when a change was applied: the release store lets a thread that acquires
  // the flag also see the viewport written above.
  m_renderTargetOutdated.store(true, std::memory_order_release);
}

MapViewportParam MapViewViewportState::getViewport() const {
  qtk::AutoLock lock(&m_viewportMutex);
  return m_viewport;
}

float MapViewViewportState::getViewportScale() const {
  qtk::AutoLock lock(&m_viewportMutex);
  return m_viewportScale;
}

NakeEyeMapViewParam MapViewViewportState::getNakeEyeParam() const {
  qtk::AutoLock lock(&m_viewportMutex);
  return m_nakeEye;
}

GraphicViewport MapViewViewportState::getGraphicViewport() const {
  return GraphicViewportOf(getViewport(), m_view.getInitParam().supportIrregularShape);
}

GraphicViewport MapViewViewportState::getViewportGraphicReferMapLB(const ViewportRect& rect) const {
  const GraphicViewport graphic = getGraphicViewport();
  bool clipped = false;
  GraphicViewport out = ReferMapLB(rect, getViewport(), getViewportScale(), m_view.getInitParam().supportIrregularShape,
                                   graphic, &clipped);
  if (clipped) {
    VELD_LOGI(kViewportTagMaps,
              "[this=%p]engid=%d resultViewport[%d,%d,%d,%d] rect[%d,%d,%d,%d] graphicViewport[%d,%d,%d,%d]",
              static_cast<const void*>(&m_view), m_view.getEngineId(), out.x, out.y, out.width, out.height, rect.left,
              rect.top, rect.right, rect.bottom, graphic.x, graphic.y, graphic.width, graphic.height);
  }
  return out;
}

// Acts at once only when the low byte of `on` changes. A new mode or new viewports with the same
// switch value are just stored, and take effect at the next SetNakeEyeViewPort.
void MapViewViewportState::SetNakeEyeViewParam(const NakeEyeMapViewParam* param) {
  if (param == nullptr) return;
  NakeEyeMapViewParam old;
  {
    qtk::AutoLock lock(&m_viewportMutex);
    if (SameNakeEyeParam(*param, m_nakeEye)) return;
    old = m_nakeEye;
  }
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kViewportTagNakeEye,
              "[this=%p][engineid=%d]NakeEyeOn %d nakeEyeViewPort (%d %d %d %d),normalViewPort(%d %d %d %d)",
              static_cast<void*>(&m_view), m_view.getEngineId(), param->on, param->nakeEyeViewport.x,
              param->nakeEyeViewport.y, param->nakeEyeViewport.width, param->nakeEyeViewport.height,
              param->normalViewport.x, param->normalViewport.y, param->normalViewport.width,
              param->normalViewport.height);
  }
  // Reduced to the low byte before comparing, so 256 counts as off.
  const uint8_t on = static_cast<uint8_t>(param->on & 0xFF);
  if (on != static_cast<uint8_t>(old.on & 0xFF)) {
    vitrel::StateMachine* states = m_view.getStateMachine();
    if (states != nullptr) states->SetBool(kViewBoolStateNakeEye, on != 0);
    m_view.deviceSide().setCameraNakeEye(on != 0);
    if (on == 0) {
      // Switching off puts the normal viewport back and clears the eye state; switching on sets no
      // viewport here, as that is left to SetNakeEyeViewPort. The call takes m_viewportMutex
      // itself, so it has to come before the lock at the end of this method.
      setMapViewportInner(&param->normalViewport);
      if (states != nullptr) states->SetInt(kViewIntStateNakeEyeEye, 0);
    }
  }
  qtk::AutoLock lock(&m_viewportMutex);
  m_nakeEye = *param;
}

// Meant to be called for the eye about to be drawn, after SetNakeEyeViewParam has stored the mode.
// Side by side on a 1920 x 1080 viewport at (0, 0), the right eye gets x 960 and width 960. In the
// split modes the two eyes' rectangles differ, so changing eyes runs the whole viewport update; in
// shared mode the second eye's rectangle equals the first's, and with an unchanged scale the
// update stops at its comparison.
void MapViewViewportState::SetNakeEyeViewPort(int32_t eye) {
  const MapViewportParam viewport = NakeEyeEyeViewport(getNakeEyeParam(), eye, getViewport());
  VELD_LOGI(kViewportTagNakeEye, "[this=%p]Mode %d x %d y %d width %d height %d, screenwidth %d screenHeight %d",
            static_cast<void*>(&m_view), getNakeEyeParam().mode, viewport.x, viewport.y, viewport.width,
            viewport.height, viewport.screenWidth, viewport.screenHeight);
  setMapViewportInner(&viewport);
}

}  // namespace veld
