/*
 * Copies the state of a map view into a flat record and formats such a record as text. Filling
 * first sets the record's marker to the filling value, then reads the facets, state machine,
 * posture, mode env, overlays and render framework, and sets the filled value last. Absent sources
 * are skipped or read as zero, so a view that is only partly built can still be recorded. The text
 * step is independent of the view: it works on the record alone and does not look at the marker,
 * so a caller that needs a complete snapshot checks the marker first.
 */
#include "map_modules/framework/view/frame/map_view_state_dumper.h"

#include <stdio.h>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_facet_set.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

// Sources of the record: view states of the view-states facet, business
// data of the business-data facet and states of the view's state machine.
constexpr int32_t kDbgViewTrafficDepth = 19, kDbgViewBigIcon = 41, kDbgViewTraffic = 1001, kDbgViewTrafficRefresh = 39,
                  kDbgViewIndoor = 27, kDbgViewGuide = 36, kDbgViewHdMap = 52, kDbgViewHeat = 37, kDbgViewDiff = 53,
                  kDbgViewFboControl = 40, kDbgViewBuilding = 23, kDbgViewLabel = 28, kDbgViewTrafficHighlight = 1002,
                  kDbgView3D = 1, kDbgViewMask = 9, kDbgViewClearFocus = 6, kDbgViewLockRotate = 5,
                  kDbgViewLockHover = 7, kDbgViewHeadChange = 2, kDbgViewRoad = 20, kDbgViewRegion = 22,
                  kDbgViewBackGrid = 57, kDbgViewCollideBuilding = 25, kDbgViewBuildingSideLine = 56,
                  kDbgViewPoiBound = 1005;
constexpr int32_t kDbgBusinessOpenLayer = 60, kDbgBusinessNightStyle = 61;
// These ids belong to the state machine and overlap in number with the view states: 37 is
// kDbgViewHeat for the facet and kDbgBool37 here. An id must therefore go through the lambda of
// its own source, state, businessValue or boolState.
constexpr int32_t kDbgBoolFrameCapture = 268, kDbgBoolClearIndoor = 264, kDbgBoolVisible = 245, kDbgBool37 = 37;
// The position matters: entry i lands in m_extraStates[i], so state 143 is slot 0 and state 48 is
// slot 7. The length must stay equal to that array and to the bound of the copy loop.
constexpr int32_t kDbgBoolExtras[8] = {143, 145, 138, 139, 134, 45, 47, 48};
constexpr int32_t kDbgIntCaptureDelay = 77, kDbgIntNetworkType = 17;
// Size of the stack buffer in DbgAppend and thus the upper limit of one append, terminator
// included. A block that grows past 1023 characters loses its end.
constexpr size_t kDbgLineChars = 1024;
constexpr size_t kDbgRenderLineChars = 128;
constexpr char kDbgOpen[] = "\n=============================================================================+\n";
constexpr char kDbgClose[] = "=============================================================================-\n";
constexpr char kDbgSeparator[] = "------------------------------------------------------------------------------\n";

// Formats one piece and appends it to out. The arguments reach snprintf through a template, where
// the compiler may not check them against the format, so each type must match its specifier by
// hand. Small integers such as uint8_t are promoted to int and fit %d.
template <typename... Args>
void DbgAppend(std::string* out, size_t chars, const char* format, Args... args) {
  char line[kDbgLineChars] = {0};
  // The limit is clamped to the buffer and counts the terminating zero: 128 keeps at most 127
  // characters, and 4096 would be treated as 1024. Longer text is cut, including its trailing
  // newline.
  snprintf(line, chars < sizeof line ? chars : sizeof line, format, args...);
  *out += line;
}

}  // namespace

// Both exits return true, so the result does not tell a full record from a skipped one; the marker
// does. When a record is reused, fields that this call does not write keep their earlier values.
bool MapViewStateDumper::fillDebugInfo(MapViewDebugInfo& info) {
  int32_t expected = info.m_marker.load(std::memory_order_acquire);
  // A failed exchange reloads expected, so the loop replaces whatever marker was there. Refilling
  // a finished record thus moves it from 3647853 back to 3647852 before any field changes, and a
  // reader can tell that the contents are in flux.
  while (!info.m_marker.compare_exchange_weak(expected, kDebugInfoFilling, std::memory_order_acq_rel)) {
  }
  IMapViewOwner* view = m_view;
  // The checks run left to right, and the null test must stay first because the others call
  // through view. On this exit the marker stays at the filling value and no other field has been
  // touched.
  if (view == nullptr || !view->deviceSide().isValid() || view->getFramework() == nullptr || !view->isResourcesReady())
    return true;
  // The cast is unchecked, so the facet id and the concrete class must stay paired. A null facet
  // is allowed here, since the lambda below tests for it.
  auto* states = static_cast<CMapViewStatesOperatorImpl*>(view->parts().facets.peek(kFacetViewStates));
  auto state = [states](int32_t type) -> uint8_t {
    int32_t value = 0;
    // Gives 1 only if the facet exists, knows the type and holds a non-zero value: a stored 5
    // becomes 1, while a failed lookup becomes 0. Off and unavailable therefore look the same in
    // the record.
    return states != nullptr && states->getState(type, &value) && value != 0 ? 1 : 0;
  };
  auto* business = static_cast<CMapBusinessDataOperatorImpl*>(view->parts().facets.peek(kFacetBusinessData));
  // The framework-kept business values are read as whole MapParameter
  // records; their first value is the switch.
  auto businessValue = [business](int32_t type) -> uint8_t {
    MapParameter value;
    // Same reduction to 0 or 1 as for view states, but on value1 alone; the other values of the
    // record do not affect the switch.
    return business != nullptr && business->get(type, nullptr, &value) && value.value1 != 0 ? 1 : 0;
  };
  vitrel::StateMachine* machine = view->getStateMachine();
  // The state machine may be null, in which case each switch read through this lambda is 0.
  auto boolState = [machine](int32_t id) -> uint8_t { return machine != nullptr && machine->GetBool(id) ? 1 : 0; };
  info.m_bOnTrafficDepthInfo = state(kDbgViewTrafficDepth);
  info.m_bShowBigIcon = state(kDbgViewBigIcon);
  info.m_bOnTraffic = state(kDbgViewTraffic);
  info.m_bEnableTrafficForceRefresh = state(kDbgViewTrafficRefresh);
  info.m_bProcessIndoor = state(kDbgViewIndoor);
  info.m_bEnableGuide = state(kDbgViewGuide);
  info.m_bEnableHdMap = state(kDbgViewHdMap);
  info.m_bEnableHeat = state(kDbgViewHeat);
  info.m_bEnableOpenLayer = businessValue(kDbgBusinessOpenLayer);
  info.m_bUseDiff = state(kDbgViewDiff);
  info.m_bFramebufferCapture = boolState(kDbgBoolFrameCapture);
  // This one is a number rather than a switch, so it bypasses boolState and needs its own null
  // test.
  info.m_nFramebufferCaptureDelayTime = machine != nullptr ? machine->GetInt(kDbgIntCaptureDelay) : 0;
  info.m_bOpenFBOControl = state(kDbgViewFboControl);
  info.m_bProcessBuilding = state(kDbgViewBuilding);
  info.m_bProcessLabel = state(kDbgViewLabel);
  info.m_bIsTrafficHighLightOn = state(kDbgViewTrafficHighlight);
  info.m_bIs3DMapMode = state(kDbgView3D);
  info.m_bIsShowMask = state(kDbgViewMask);
  info.m_bEnableClearFocus = state(kDbgViewClearFocus);
  info.m_bIsLockRotate = state(kDbgViewLockRotate);
  info.m_bIsLockHover = state(kDbgViewLockHover);
  info.m_bAllowCameraHeadChange = state(kDbgViewHeadChange);
  info.m_bNightStyleType = businessValue(kDbgBusinessNightStyle);
  info.m_bClearWidgetReferencedIndoorData = boolState(kDbgBoolClearIndoor);
  info.m_bProcessRoad = state(kDbgViewRoad);
  info.m_bProcessRegion = state(kDbgViewRegion);
  info.m_bShowSkyBox = 0;
  info.m_bDrawBackGrid = state(kDbgViewBackGrid);
  info.m_bCollideBuilding = state(kDbgViewCollideBuilding);
  info.m_bCollideBuildingInSightLine = state(kDbgViewCollideBuilding);
  info.m_bShowBuildingSideLine = state(kDbgViewBuildingSideLine);
  info.m_bDrawPoiBound = state(kDbgViewPoiBound);

  // Without a posture the whole camera block is left as it was, not reset to zero.
  if (CMapPostureImpl* posture = view->getMapPosture()) {
    MapViewDebugPosture& p = info.m_posture;
    p.maxLevel = posture->getMaxZoomLevel();
    p.minLevel = posture->getMinZoomLevel();
    p.level = posture->getZoomLevel();
    p.rollAngle = posture->getRollAngle();
    p.pitchAngle = posture->getPitchAngle();
    posture->getProjectionCenter(p.projectionCenter[0], p.projectionCenter[1]);
    const MapPostureRect& area = posture->getMovableArea();
    // The order left, top, right, bottom is the order in which the text form prints the four
    // numbers.
    p.m_movableArea[0] = area.left;
    p.m_movableArea[1] = area.top;
    p.m_movableArea[2] = area.right;
    p.m_movableArea[3] = area.bottom;
    posture->getMapBound(p.m_mapBound[0], p.m_mapBound[1], p.m_mapBound[2], p.m_mapBound[3], true);
    posture->getMapCenter(p.m_mapCenter[0], p.m_mapCenter[1]);
  }
  if (CZvInnerMapEnv* env = view->getInnerMapEnv()) {
    const MapModeState& current = env->getCurrentModeState();
    // The values are copied out of the env, so the record does not depend on its lifetime. The
    // resign flag is reduced to 0 or 1 to fit the byte; it is kept in the record but the text form
    // does not print it.
    info.m_mapModeState = {current.mapMode, current.mapTime, current.mapState,
                           static_cast<uint8_t>(current.bResignActive != 0)};
    const MapModeState& restored = env->getRestoredModeState();
    info.m_restoredMapModeState = {restored.mapMode, restored.mapTime, restored.mapState,
                                   static_cast<uint8_t>(restored.bResignActive != 0)};
  }
  // The map is emptied first, or overlays removed since an earlier fill would still be listed.
  // With no overlays facet it stays empty.
  info.m_overlayMap.clear();
  if (auto* overlays = static_cast<CMapOverlaysOperatorImpl*>(view->parts().facets.peek(kFacetOverlays))) {
    const int32_t count = overlays->getOverlayCount();
    for (int32_t i = 0; i < count; ++i) {
      MapOverlayWrap overlay = overlays->getOverlayAt(i);
      // Null entries are skipped. The Guid is the key, so if two overlays shared one, the later in
      // the list would decide the visibility recorded.
      if (overlay != nullptr) info.m_overlayMap[overlay->getGuid()] = overlay->isVisible();
    }
  }
  MapViewDebugRenderInfo& r = info.m_renderInfo;
  // This pointer is tested again because the check at the top was made on getFramework(), not on
  // GetMapEnv().
  vitrel::Framework* framework = view->GetMapEnv();
  vitrel::RenderSystem* system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  if (system != nullptr) {
    const vitrel::RenderSystemParameter& parameter = system->GetParameter();
    r.m_rsInit = system->IsInitialized() ? 1 : 0;
    r.m_frame = parameter.m_frameNumber;
    // Relaxed loads make each counter whole on its own but do not tie them together, so the batch,
    // primitive and memory figures may come from slightly different moments.
    r.m_numBatch = parameter.m_drawCount.load(std::memory_order_relaxed);
    r.m_numPrimitive = parameter.m_vertexCount.load(std::memory_order_relaxed);
    r.m_usedVedioMemory = parameter.m_usedBytes.load(std::memory_order_relaxed);
    r.m_errorCode = system->GetLastErrorCode();
  }
  // Written outside the null tests so that a missing framework is recorded as 0 instead of leaving
  // an older 1 in place.
  r.m_fwValid = framework != nullptr ? 1 : 0;
  r.m_hasResCreated = view->isResourcesReady() ? 1 : 0;
  if (framework != nullptr) {
    const vitrel::FrameRecord& frame = framework->GetFrameRecord();
    r.m_renderBeginTime = static_cast<uint64_t>(frame.render_begin_ms);
    r.m_renderFrame = static_cast<uint64_t>(frame.render_frame_count);
    r.m_renderTime = static_cast<uint64_t>(frame.render_duration_ms);
    // Of the frame figures copied here, this one is loaded explicitly as an atomic; the relaxed
    // order gives no ordering for the logic figures beside it.
    r.m_cullBeginTime = static_cast<uint64_t>(frame.logic_begin_ms.load(std::memory_order_relaxed));
    r.m_cullFrame = static_cast<uint64_t>(frame.logic_frame_count);
    r.m_cullTime = static_cast<uint64_t>(frame.logic_duration_ms);
  }
  for (int i = 0; i < 8; ++i) info.m_extraStates[i] = boolState(kDbgBoolExtras[i]);
  info.m_extraState37 = boolState(kDbgBool37);
  info.m_networkType = machine != nullptr ? machine->GetInt(kDbgIntNetworkType) : 0;
  info.m_visible = boolState(kDbgBoolVisible);
  expected = kDebugInfoFilling;
  // This must remain the last write: its release half makes the fields written above visible to a
  // thread that reads the filled value with acquire. The exchange succeeds only if the marker is
  // still at the filling value, and the strong form is used because a spurious failure outside a
  // loop would leave the record marked as unfinished.
  info.m_marker.compare_exchange_strong(expected, kDebugInfoFilled, std::memory_order_acq_rel);
  return true;
}

// Builds the text section by section, with a separator after each one. It needs no live view, and
// a default record simply prints its zeros.
std::string MapViewStateDumper::dumpDebugInfo(const MapViewDebugInfo& info) {
  std::string out;
  out += kDbgOpen;
  DbgAppend(&out, kDbgLineChars, "m_mapModeState: [%d-%d-%d] \n", info.m_mapModeState.mode, info.m_mapModeState.time,
            info.m_mapModeState.state);
  out += kDbgSeparator;
  DbgAppend(&out, kDbgLineChars, "m_restoredMapModeState: [%d-%d-%d] \n", info.m_restoredMapModeState.mode,
            info.m_restoredMapModeState.time, info.m_restoredMapModeState.state);
  out += kDbgSeparator;
  const MapViewDebugPosture& p = info.m_posture;
  // The arguments are matched to the labels by position only. The first bracket prints maximum,
  // minimum and then current level, so limits 21 and 4 at level 15 start with
  // 21.000000-4.000000-15.000000.
  DbgAppend(&out, kDbgLineChars,
            "m_posture: \n [Max-Min-Level][%f-%f-%f]\n [RollAngle-YawAngle-PitchAngle][%f-%f-%f]\n "
            "projectionCenter[%f-%f]\n m_movableArea[%f-%f-%f-%f]\n m_mapBound[%f-%f-%f-%f]\n m_mapCenter[%f-%f] \n",
            static_cast<double>(p.maxLevel), static_cast<double>(p.minLevel), static_cast<double>(p.level),
            static_cast<double>(p.rollAngle), static_cast<double>(p.yawAngle), static_cast<double>(p.pitchAngle),
            static_cast<double>(p.projectionCenter[0]), static_cast<double>(p.projectionCenter[1]), p.m_movableArea[0],
            p.m_movableArea[1], p.m_movableArea[2], p.m_movableArea[3], p.m_mapBound[0], p.m_mapBound[1],
            p.m_mapBound[2], p.m_mapBound[3], p.m_mapCenter[0], p.m_mapCenter[1]);
  out += kDbgSeparator;
  // The colour is cast to int to match %d, so a value with the top bit set prints as negative:
  // 0xFF000000 appears as -16777216. A switch added to the format needs its argument at the same
  // position, or the values after it shift to wrong labels.
  DbgAppend(&out, kDbgLineChars,
            "m_switch forAdpater: \n m_bOnTrafficDepthInfo:%d\n m_bShowBigIcon:%d\n m_bOnTraffic:%d\n "
            "m_bEnableTrafficForceRefresh:%d\n m_bProcessIndoor:%d\n m_bEnableGuide:%d\n m_bEnableHdMap:%d\n "
            "m_bEnableHeat:%d\n m_bEnableOpenLayer:%d\n m_bUseDiff:%d\n m_bFramebufferCapture:%d\n "
            "m_nFramebufferCaptureDelayTime:%d\n m_bOpenFBOControl:%d\n m_bProcessBuilding:%d\n m_bProcessLabel:%d\n "
            "m_bIsTrafficHighLightOn:%d\n m_bIs3DMapMode:%d\n m_bIsShowMask:%d\n m_uMaskColor:%d\n "
            "m_bEnableClearFocus:%d\n m_bIsLockRotate:%d\n m_bIsLockHover:%d\n m_bAllowCameraHeadChange:%d \n",
            info.m_bOnTrafficDepthInfo, info.m_bShowBigIcon, info.m_bOnTraffic, info.m_bEnableTrafficForceRefresh,
            info.m_bProcessIndoor, info.m_bEnableGuide, info.m_bEnableHdMap, info.m_bEnableHeat,
            info.m_bEnableOpenLayer, info.m_bUseDiff, info.m_bFramebufferCapture, info.m_nFramebufferCaptureDelayTime,
            info.m_bOpenFBOControl, info.m_bProcessBuilding, info.m_bProcessLabel, info.m_bIsTrafficHighLightOn,
            info.m_bIs3DMapMode, info.m_bIsShowMask, static_cast<int>(info.m_uMaskColor), info.m_bEnableClearFocus,
            info.m_bIsLockRotate, info.m_bIsLockHover, info.m_bAllowCameraHeadChange);
  out += kDbgSeparator;
  DbgAppend(&out, kDbgLineChars,
            "m_switch forC++: \n m_bNightStyleType:%d\n m_bClearWidgetReferencedIndoorData:%d\n m_bProcessRoad:%d\n "
            "m_bProcessRegion:%d\n m_bShowSkyBox:%d\n m_bShowSkyScroll:%d\n m_bDrawBackGrid:%d\n "
            "m_bCollideBuilding:%d\n m_bCollideBuildingInSightLine:%d\n m_bShowBuildingSideLine:%d\n "
            "m_bDrawPoiBound:%d \n",
            info.m_bNightStyleType, info.m_bClearWidgetReferencedIndoorData, info.m_bProcessRoad, info.m_bProcessRegion,
            info.m_bShowSkyBox, info.m_bShowSkyScroll, info.m_bDrawBackGrid, info.m_bCollideBuilding,
            info.m_bCollideBuildingInSightLine, info.m_bShowBuildingSideLine, info.m_bDrawPoiBound);
  out += kDbgSeparator;
  out += "m_overlayMap: [Guid-Show] \n";
  // The map is ordered, so lines come out by ascending Guid whatever order the overlays were
  // listed in. A visible overlay with Guid 42 prints as [42-1], a hidden one as [42-0]. Each has
  // its own append, so the line limit applies per overlay and not to the list.
  for (const auto& overlay : info.m_overlayMap) {
    DbgAppend(&out, kDbgLineChars, " [%ld-%d] \n", static_cast<long>(overlay.first), overlay.second ? 1 : 0);
  }
  out += kDbgSeparator;
  out += "m_renderInfo:\n";
  const MapViewDebugRenderInfo& r = info.m_renderInfo;
  DbgAppend(&out, kDbgRenderLineChars, " [m_makeCurrent:%d]\n", r.m_makeCurrent);
  DbgAppend(&out, kDbgRenderLineChars, " [m_swapBuffer:%d]\n", r.m_swapBuffer);
  DbgAppend(&out, kDbgRenderLineChars, " [m_rsInit:%d]\n", r.m_rsInit);
  DbgAppend(&out, kDbgRenderLineChars, " [m_fwValid:%d]\n", r.m_fwValid);
  DbgAppend(&out, kDbgRenderLineChars, " [m_hasResCreated:%d]\n", r.m_hasResCreated);
  DbgAppend(&out, kDbgRenderLineChars, " [m_mcFailCount:%d]\n", r.m_mcFailCount);
  // The 64-bit counters are cast to unsigned long so that the argument has exactly the type %lu
  // expects.
  DbgAppend(&out, kDbgRenderLineChars, " [m_frame:%lu]\n", static_cast<unsigned long>(r.m_frame));
  DbgAppend(&out, kDbgRenderLineChars, " [m_renderBeginTime:%lu]\n", static_cast<unsigned long>(r.m_renderBeginTime));
  DbgAppend(&out, kDbgRenderLineChars, " [m_renderFrame:%lu]\n", static_cast<unsigned long>(r.m_renderFrame));
  DbgAppend(&out, kDbgRenderLineChars, " [m_renderTime:%lu]\n", static_cast<unsigned long>(r.m_renderTime));
  DbgAppend(&out, kDbgRenderLineChars, " [m_cullBeginTime:%lu]\n", static_cast<unsigned long>(r.m_cullBeginTime));
  DbgAppend(&out, kDbgRenderLineChars, " [m_cullFrame:%lu]\n", static_cast<unsigned long>(r.m_cullFrame));
  DbgAppend(&out, kDbgRenderLineChars, " [m_cullTime:%lu]\n", static_cast<unsigned long>(r.m_cullTime));
  DbgAppend(&out, kDbgRenderLineChars, " [m_numBatch:%d]\n", r.m_numBatch);
  DbgAppend(&out, kDbgRenderLineChars, " [m_numPrimitive:%d]\n", r.m_numPrimitive);
  DbgAppend(&out, kDbgRenderLineChars, " [m_usedVedioMemory:%d]\n", r.m_usedVedioMemory);
  DbgAppend(&out, kDbgRenderLineChars, " [m_errorCode:%d]\n", r.m_errorCode);
  out += kDbgSeparator;
  // The network type and the visibility below are printed although they sit among the further
  // values of the record; m_extraStates and m_extraState37 are the ones left out of the text.
  DbgAppend(&out, kDbgLineChars, "m_networkType: [%d] \n", info.m_networkType);
  out += kDbgSeparator;
  DbgAppend(&out, kDbgLineChars, "m_visible: [%d] \n", info.m_visible);
  out += kDbgSeparator;
  out += kDbgClose;
  return out;
}

}  // namespace veld
