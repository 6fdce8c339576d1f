// View-state types of a map view: the display switches that the host and the
// engine write through the view-states facet (map_view_states_operator_impl.h)
// and that the view-state registry (state_machine_controller.h) maps to
// boolean engine states. Types the host names carry its MAP_STATE_ names; the
// other types the engine itself uses are named after what they switch.
#pragma once

#include <stdint.h>

namespace veld {

// View-state types with a name.
enum MapStateType : int32_t {
  MAP_STATE_LOCK_ROTATE = 5,
  MAP_STATE_LOCK_HOVER = 7,
  MAP_STATE_VIEW_VISIBLE = 8,
  MAP_STATE_SHOW_MASK = 9,
  MAP_STATE_IS_SELF_SIZE_ADAPTIVE = 10,
  MAP_STATE_IS_ONLY_RESPONSE_CLICK_GESTURE = 11,
  MAP_STATE_IS_ROAD_ON = 20,
  MAP_STATE_IS_ROAD_ARROW_ON = 21,
  MAP_STATE_IS_REGION_ON = 22,
  MAP_STATE_IS_BUILD_MODEL_ON = 23,
  MAP_STATE_IS_INDOOR_ON = 27,
  MAP_STATE_IS_POI_ON = 28,
  MAP_STATE_IS_GUIDE_ON = 36,
  MAP_STATE_IS_MAPHEAT_ON = 37,
  MAP_STATE_IS_POLYGON_FILL_CONTROL = 38,
  MAP_STATE_IS_TRAFFIC_REFRESH = 39,
  MAP_STATE_IS_FBO_CONTROL = 40,
  MAP_STATE_FEATURESPOTICON_SHOW = 41,
  MAP_STATE_IS_RENDER_COMPLETE = 42,
  MAP_STATE_MAP_ANIMATION_STATE = 44,
  MAP_STATE_PROCESS_MAP = 46,
  MAP_STATE_IS_VECTORCROSS_SHOW = 47,
  MAP_STATE_IS_SCENIC_HDMAP_ON = 52,
  MAP_STATE_BUILD_SIDELINE_ON = 56,
  MAP_STATE_IS_LABEL_FADEOUT_ON = 59,
  MAP_STATE_IS_WATERWAVE_ON = 61,
  MAP_STATE_IS_TMC_DEEP_GREEN_ON = 67,
  MAP_STATE_IS_SHOW_POI_FILTE = 100,
  MAP_STATE_IS_SHOW_GRIDLINE = 103,
  MAP_STATE_IS_LABLE_POI_ON = 105,
  MAP_STATE_IS_LABLE_ROADNAME_ON = 106,
  MAP_STATE_IS_LABEL_FADEIN_ON = 108,
  MAP_STATE_IS_HD_MODE_SHOW_ON = 109,
  MAP_STATE_IS_TRAFFIC_ON = 1001,
  MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON = 1002,
  MAP_STATE_IS_TRAFFIC_COLORBLIND_ON = 1003,
  MAP_STATE_IS_DRAWPOIBOUND = 1005,
  MAP_STATE_IS_LANDMARK_FORCE_ON = 1012,
  MAP_STATE_IS_LANE_ROAD_ON = 1018,
  MAP_STATE_IS_DYNAMIC_TRAFFIC_ON = 1019,
  MAP_STATE_IS_INDOOR_PARKING_ON = 1021,
  MAP_STATE_IS_WATERWAVE_PERTURB_ON = 1022,
  MAP_STATE_MAX = 1025,
};

// Types without a host name.
inline constexpr int32_t kMapStateTypeTraffic = 1;           // stored switch of setTrafficEnable
inline constexpr int32_t kMapStateTypeBuildingTexture = 24;  // stored switch of setBuildingTextureEnable
inline constexpr int32_t kMapStateTypeBuilding = 26;         // stored switch of setBuildingEnable
inline constexpr int32_t kMapStateTypeNoDispatch = 51;       // readable only: kBoolStateNoDispatch
// Switched off when an engine creates its view; no engine code reads the
// state behind it.
inline constexpr int32_t kMapStateTypeEngineFrameOff = 66;
inline constexpr int32_t kMapStateTypeRoadLabelAlwaysLayout = 70;
inline constexpr int32_t kMapStateTypeImmersive = 81;  // reads true when the immersive entrance is allowed
inline constexpr int32_t kMapStateTypeDynamicScale = 107;
inline constexpr int32_t kMapStateTypeArrowBloom = 1010;
inline constexpr int32_t kMapStateTypeSkyMix = 1011;
inline constexpr int32_t kMapStateTypeViewTable = 1017;  // reads the view's table, not the facet's copy
inline constexpr int32_t kMapStateTypeCentredGlobe = 1023;
inline constexpr int32_t kMapStateTypeCloudStyleReady = 1024;  // the main resource bundle is usable

}  // namespace veld
