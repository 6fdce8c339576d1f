// The debug snapshot of a map view: a fixed record of its mode, camera,
// switches, overlays and render statistics, with a completion marker a
// reader on another thread (a crash reporter reading memory) can check, and
// its text form.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

class IMapViewOwner;

// Markers of the record: filling started, filling completed.
inline constexpr int32_t kDebugInfoFilling = 3647852;
inline constexpr int32_t kDebugInfoFilled = 3647853;

struct MapViewDebugPosture {
  float maxLevel = 0.0f;
  float minLevel = 0.0f;
  float level = 0.0f;
  float rollAngle = 0.0f;
  float yawAngle = 0.0f;
  float pitchAngle = 0.0f;
  float labelArea[2] = {0.0f, 0.0f};
  float projectionCenter[2] = {0.0f, 0.0f};
  double m_movableArea[4] = {0, 0, 0, 0};
  double m_mapBound[4] = {0, 0, 0, 0};
  double m_mapCenter[2] = {0, 0};
};

struct MapViewDebugModeState {
  int32_t mode = 0;
  int32_t time = 0;
  int32_t state = 0;
  uint8_t flag = 0;
};

struct MapViewDebugRenderInfo {
  uint8_t m_makeCurrent = 0;
  uint8_t m_swapBuffer = 0;
  uint8_t m_rsInit = 0;
  uint8_t m_fwValid = 0;
  uint8_t m_hasResCreated = 0;
  int32_t m_mcFailCount = 0;
  uint64_t m_frame = 0;
  uint64_t m_renderBeginTime = 0;
  uint64_t m_renderFrame = 0;
  uint64_t m_renderTime = 0;
  uint64_t m_cullBeginTime = 0;
  uint64_t m_cullFrame = 0;
  uint64_t m_cullTime = 0;
  int32_t m_numBatch = 0;
  int32_t m_numPrimitive = 0;
  int32_t m_usedVedioMemory = 0;
  int32_t m_errorCode = 0;
};

struct MapViewDebugInfo {
  // Switches for the adapter.
  uint8_t m_bOnTrafficDepthInfo = 0;
  uint8_t m_bShowBigIcon = 0;
  uint8_t m_bOnTraffic = 0;
  uint8_t m_bEnableTrafficForceRefresh = 0;
  uint8_t spare0 = 0;
  uint8_t m_bProcessIndoor = 0;
  uint8_t m_bEnableGuide = 0;
  uint8_t m_bEnableHdMap = 0;
  uint8_t m_bEnableHeat = 0;
  uint8_t spare1 = 0;
  uint8_t m_bEnableOpenLayer = 0;
  uint8_t spare2 = 0;
  uint8_t m_bUseDiff = 0;
  uint8_t m_bFramebufferCapture = 0;
  int32_t m_nFramebufferCaptureDelayTime = 0;
  uint8_t spare3 = 0;
  uint8_t m_bOpenFBOControl = 0;
  uint8_t m_bProcessBuilding = 0;
  uint8_t m_bProcessLabel = 0;
  uint8_t m_bIsTrafficHighLightOn = 0;
  uint8_t m_bIs3DMapMode = 0;
  uint8_t m_bIsShowMask = 0;
  uint32_t m_uMaskColor = 0;
  uint8_t m_bEnableClearFocus = 0;
  uint8_t m_bIsLockRotate = 0;
  uint8_t m_bIsLockHover = 0;
  uint8_t m_bAllowCameraHeadChange = 0;
  // Switches of the engine.
  uint8_t m_bNightStyleType = 0;
  uint8_t m_bClearWidgetReferencedIndoorData = 0;
  uint8_t m_bProcessRoad = 0;
  uint8_t m_bProcessRegion = 0;
  uint8_t m_bShowSkyBox = 0;
  uint8_t m_bShowSkyScroll = 0;
  uint8_t m_bDrawBackGrid = 0;
  uint8_t m_bCollideBuilding = 0;
  uint8_t m_bCollideBuildingInSightLine = 0;
  uint8_t m_bShowBuildingSideLine = 0;
  uint8_t m_bDrawPoiBound = 0;
  MapViewDebugPosture m_posture;
  MapViewDebugModeState m_mapModeState;
  MapViewDebugModeState m_restoredMapModeState;
  std::map<int64_t, bool> m_overlayMap;
  MapViewDebugRenderInfo m_renderInfo;
  // Further values, not printed.
  uint8_t m_extraStates[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t m_extraState37 = 0;
  int32_t m_networkType = 0;
  uint8_t m_visible = 0;
  std::atomic<int32_t> m_marker{0};
};

// Fills and prints a view's snapshot; holds only the view.
class MapViewStateDumper {
 public:
  explicit MapViewStateDumper(IMapViewOwner* view) : m_view(view) {}
  ~MapViewStateDumper() { VELD_LOGI("lifecycle", "[this=%p]~MapViewStateDumper", this); }
  MapViewStateDumper(const MapViewStateDumper&) = delete;
  MapViewStateDumper& operator=(const MapViewStateDumper&) = delete;

  IMapViewOwner* getView() const { return m_view; }
  // Marker 3647852, then, for a valid and initialised view, every source
  // and marker 3647853. True.
  bool fillDebugInfo(MapViewDebugInfo& info);
  static std::string dumpDebugInfo(const MapViewDebugInfo& info);

 private:
  IMapViewOwner* m_view;
};

}  // namespace veld
