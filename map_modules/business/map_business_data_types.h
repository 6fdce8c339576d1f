// Business-data types of a map view: the numeric command set of the
// business-data facet (map_business_data_operator_impl.h), the records the
// facet copies out of a caller's input, and how each type is dispatched:
// refused, handed to one of the message manager's business handlers on the
// calling thread, or turned into a business message (queued for the logic
// frame or applied at once).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "collision/mediator/overlay_collision_definition.h"
#include "map_base/core/param/building_hiding.h"
#include "map_modules/business/messages/map_message.h"

namespace veld {

class IMapView;
class CMapBusinessDataMessage;

// The business type of a request. Values outside the list are accepted and
// take the default path (a MapParameter copy).
enum MapBusinessDataType : int32_t {
  MAP_BUSINESSDATA_APPEND_OPENLAYER = 0,
  MAP_BUSINESSDATA_INSERT_OPENLAYER = 1,
  MAP_BUSINESSDATA_DELETE_OPENLAYER = 2,
  MAP_BUSINESSDATA_PARAM_OPENLAYER = 3,
  MAP_BUSINESSDATA_ADD_LABEL3RD = 4,
  MAP_BUSINESSDATA_CLEAR_LABEL3RD = 5,
  MAP_BUSINESSDATA_ACTIVATE_MAPHEAT = 6,
  MAP_BUSINESSDATA_HIGHLIGHT_SUBWAYS = 7,
  MAP_BUSINESSDATA_SET_STYLE_DATA = 8,
  MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE = 9,
  MAP_BUSINESSDATA_ADD_POIFILTER = 11,
  MAP_BUSINESSDATA_REMOVE_POIFILTER = 12,
  MAP_BUSINESSDATA_CLEAR_POIFILTER = 13,
  MAP_BUSINESSDATA_BACKGROUND_COLOR = 14,
  MAP_BUSINESSDATA_SET_SCENIC_FILTER = 15,
  MAP_BUSINESSDATA_CLEAN_SCENIC_SELECT = 16,
  MAP_BUSINESSDATA_MASK_COLOR = 17,
  MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING = 18,
  MAP_BUSINESSDATA_VIEW_PORT = 19,
  MAP_BUSINESSDATA_TEXTURE_EXIST = 20,
  MAP_BUSINESSDATA_ADD_CUSTOMSTYLE = 21,
  MAP_BUSINESSDATA_CLEAR_CUSTOMSTYLE = 22,
  MAP_BUSINESSDATA_SCREEN_SHOT = 23,
  MAP_BUSINESSDATA_QUERY_MAP_ITEMS = 24,
  MAP_BUSINESSDATA_MAP_CACHE_PATH = 26,
  MAP_BUSINESSDATA_MAPMODESTATE = 27,
  MAP_BUSINESSDATA_RESTORED_MAPMODESTATE = 28,
  MAP_BUSINESSDATA_HIGHLIGHT_BUILDING = 29,
  MAP_BUSINESSDATA_SET_SKYBOX = 30,
  MAP_BUSINESSDATA_SET_DYNAMIC_SKY = 40,
  MAP_BUSINESSDATA_CLEAR_LABEL3RD_POIDATA = 41,
  MAP_BUSINESSDATA_UPDATE_LABEL3RD_POIDATA = 44,
  MAP_BUSINESSDATA_TYPE_45 = 45,
  MAP_BUSINESSDATA_SET_POINT_LIGHT = 46,
  MAP_BUSINESSDATA_SET_NAKE_EYE_VIEW = 47,
  MAP_BUSINESSDATA_SET_3DFILTER = 48,
  MAP_BUSINESSDATA_OPENLAYER_ON = 60,
  MAP_BUSINESSDATA_MAPMODE_NIGHT = 61,
  MAP_BUSINESSDATA_MAPMODE_SATELLITE = 62,
  MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY = 63,
  MAP_BUSINESSDATA_SCENIC_WIDGET_ICON_MAX = 65,
  MAP_BUSINESSDATA_FORCE_NAVI_LABEL = 66,
  MAP_BUSINESSDATA_VIEW_DPI = 67,
  MAP_BUSINESSDATA_TEXTSCALE = 68,
  MAP_BUSINESSDATA_TEXT_GL_UNIT = 69,
  MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA = 70,
  MAP_BUSINESSDATA_ON_OFF_DBLITE = 72,
  MAP_BUSINESSDATA_CLEAN_INDOOR_DATA = 74,
  MAP_BUSINESSDATA_CLEAN_OL_FILE_CACHE = 75,
  MAP_BUSINESSDATA_NETWORK_TYPE = 76,
  MAP_BUSINESSDATA_REFRESH_BASEMAP = 77,
  MAP_BUSINESSDATA_SHOW_QUADTREE = 78,
  MAP_BUSINESSDATA_SHOW_CONTENT = 79,
  MAP_BUSINESSDATA_SHOW_OPTION = 80,
  MAP_BUSINESSDATA_VIEWPORT_CLIPFACTOR = 81,
  MAP_BUSINESSDATA_ENTERFBO_TICKCOUNT = 82,
  MAP_BUSINESSDATA_SET_CACHECOUNTFACTOR = 83,
  MAP_BUSINESSDATA_TEXTSCALEEXT = 85,
  MAP_BUSINESSDATA_AR_SETTING = 86,
  MAP_BUSINESSDATA_STYLE_ICON_UPDATE = 87,
  MAP_BUSINESSDATA_ON_OFF_FB_CAPTURE = 88,
  MAP_BUSINESSDATA_TYPE_89 = 89,
  MAP_BUSINESSDATA_LOWMEMORYMODE_ON = 91,
  MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT = 92,
  MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH = 93,
  MAP_BUSINESSDATA_DEBUG_LOG_MODE = 94,
  MAP_BUSINESSDATA_GESTURE_TYPE = 95,
  MAP_BUSINESSDATA_TYPE_96 = 96,
  MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE = 97,
  MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH = 98,
  MAP_BUSINESSDATA_SET_CURRENT_MAPPROFILE_SCENE = 99,
  MAP_BUSINESSDATA_SET_ROAD_FADE = 101,
  MAP_BUSINESSDATA_CAN_HIGHLIGHT_SUBWAYS = 102,
  MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD = 103,
  MAP_BUSINESSDATA_SET_INDOOR_PARKING_ACTIVE_PARAM = 104,
  MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE = 105,
  MAP_BUSINESSDATA_TYPE_106 = 106,
  MAP_BUSINESSDATA_SET_STANDARD_LAYER_ONOFF = 107,
  MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL = 108,
  MAP_BUSINESSDATA_BUILD_COLLISION_INSIGHTLINE = 109,
  MAP_BUSINESSDATA_TYPE_111 = 111,  // refused outright
  MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP = 112,
  MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP = 113,
  MAP_BUSINESSDATA_SET_SUN_DIRECTION = 120,
  MAP_BUSINESSDATA_BUILDINGS_HIDDEN = 122,
  MAP_BUSINESSDATA_STYLE_ICON_PART_UPDATE = 202,
  MAP_BUSINESSDATA_TYPE_204 = 204,
  MAP_BUSINESSDATA_SET_GIS_STATE = 206,
  MAP_BUSINESSDATA_UPDATE_SPM_PAGEID = 208,
  MAP_BUSINESSDATA_UPDATE_FILTER_RECT = 209,
  MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP = 1001,
  MAP_BUSINESSDATA_RENDER_OPTION = 1003,
  MAP_BUSINESSDATA_RENDER_OPTION_ONE = 1004,
  MAP_BUSINESSDATA_HDMAP_RESET_ACTIVE_DATA = 1005,
  MAP_BUSINESSDATA_GET_ENGINE_PARAM_DUMP = 1006,
  MAP_BUSINESSDATA_SET_ELEMENT_COLLECTOR_TRIGGER = 1008,
  MAP_BUSINESSDATA_SET_TEXMEM_LIMIT = 1009,
  MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION = 1010,
  MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION = 1011,
  MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE = 1012,
  MAP_BUSINESSDATA_PERFORMANCE_WARNING = 1013,
  MAP_BUSINESSDATA_SET_LANE_AVOID_INFO = 1014,
  MAP_BUSINESSDATA_TYPE_1015 = 1015,
  MAP_BUSINESSDATA_TYPE_1016 = 1016,
  MAP_BUSINESSDATA_TYPE_1018 = 1018,
  MAP_BUSINESSDATA_TYPE_1019 = 1019,
  MAP_BUSINESSDATA_SET_FOG_TYPE = 1021,
  MAP_BUSINESSDATA_SET_NAVI_VIEW_STATUS = 1022,
  MAP_BUSINESSDATA_SET_IMMERSIVE_STYLE = 1023,
  MAP_BUSINESSDATA_SET_IMMERSIVE_SWITCH = 1024,
  MAP_BUSINESSDATA_FINE_MODEL_EXIST = 1025,
  MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND = 1026,
  MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_ON = 1027,
  MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_PARAM = 1028,
  MAP_BUSINESSDATA_SELECT_ALL_POI = 1029,
  MAP_BUSINESSDATA_BMD_MAP_STYLE_TYPE = 1030,
  MAP_BUSINESSDATA_SET_FOCUS_SCENE_ON = 1031,
  MAP_BUSINESSDATA_SET_FOCUS_SCENE_PARAM = 1032,
  MAP_BUSINESSDATA_GET_RENDER_STATISTICS_INFO = 1033,
  MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER = 1034,
  MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER = 1035,
  MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER = 1036,
  MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND = 1037,
  MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG = 1038,
  MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET = 1039,
  MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM = 1040,
  MAP_BUSINESSDATA_SAVE_OVERLAY_TEXTURE = 1041,
  MAP_BUSINESSDATA_SET_TRACK_RECORD_SCENE = 1042,
  MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH = 1043,
  MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH = 1044,
  MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH = 1045,
  MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER = 1046,
  MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER = 1047,
  MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER = 1048,
  MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG = 1049,
  MAP_BUSINESSDATA_CHECKIN_SHOW_DYNAMIC_CONTENT = 1050,
  MAP_BUSINESSDATA_CHECKIN_PRELOAD_CHECKINDATA = 1051,
  MAP_BUSINESSDATA_CHECKIN_ENTER = 1052,
  MAP_BUSINESSDATA_CHECKIN_EXIT = 1053,
  MAP_BUSINESSDATA_GET_COMMON_PARAMS = 1054,
  MAP_BUSINESSDATA_CHECKIN_POI_ACTIVE_GROW = 1055,
  MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO = 1056,
  MAP_BUSINESSDATA_SET_PAGEID = 1057,
  MAP_BUSINESSDATA_MAX = 1058,
};

// The default payload: 24 bytes copied from the caller; value1 to value4 go
// to the framework's business handling.
struct MapParameter {
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  int32_t value5 = 0;
  int32_t value6 = 0;
};
static_assert(sizeof(MapParameter) == 24, "MapParameter is 24 bytes");

// Input of types 86 and 1001: a block of bytes the facet copies before set
// returns (the caller may free its block afterwards). A null block with a
// non-zero size is refused.
struct MapBusinessDataBlock {
  const void* data = nullptr;
  uint32_t size = 0;
};

// The payload of types 86 and 1001: the block header pointing at the
// facet's own copy of the bytes.
struct MapBusinessDataBlockCopy : MapBusinessDataBlock {
  std::vector<uint8_t> storage;
};

// Type 6: the map heat to activate.
struct MsgDataMapHeat {
  std::string name;
  int32_t value = 0;
  bool flag = true;
};

// Type 12, and each record of type 113: a POI filter to remove.
struct MsgDataPoiFilterRemove {
  std::string name;
  int32_t filterType = 0;
};

// Type 98: a custom resource path.
struct MsgDataCustomResPath {
  int32_t value = 0;
  std::string path;
};

// Types 204 and 206: a value, a flag and a name.
struct MsgDataSetGISState {
  int32_t value = 0;
  bool flag = false;
  std::string name;
};

// Type 1013: a performance warning event and its parameters.
struct MsgDataPerformanceWarning {
  int32_t event = 0;
  std::string params;
};

// Type 1026: an immersive command.
struct MsgDataImmersiveCommand {
  int32_t type = -1;
  std::string param;
};

// Type 92: positions and alphas of a POI colour gradient, each in [0, 1],
// the two lists of equal length.
struct MapPoiLinearGradient {
  std::vector<float> positions;
  std::vector<float> alphas;
  float value = 0.0f;
};

// Type 97: an entry of a custom map profile.
struct MapProfileEntry {
  int32_t landscape = 0;
  int32_t level = 0;
  float maxPitch = 0.0f;
  float fov = 0.0f;
  int32_t value1 = 0;
  int32_t value2 = 0;
  float horizonFar = 0.0f;
};

// Type 97: the input and the payload. The payload takes the kind when the
// input has entries, and the entries too when that kind is 0.
struct MsgDataCustomMapProfile {
  int32_t kind = -1;
  std::vector<MapProfileEntry> entries;
};

// Overlay collision records (types 1010, 1011, 1012 and their batches
// 1043, 1044, 1045). The definition keeps its parts by value, so a copy is
// a deep copy.
//
// The group info of a definition message.
struct MapOverlayCollisionGroupDef {
  int32_t groupId = -1;
  int32_t value = 0;
  uint8_t flag = 0;
  // The second value is the view area's margin in pixels.
  int32_t pair[2] = {0, 0};
  // Kept x 1000 as the view area's interval.
  float interval = 0.0f;
  uint8_t hook = 0;
  // A group with a key text is not the overlay mediator's.
  std::string text;
};
// A layer definition of a definition message: the overlay collision
// definition record itself.
using MapOverlayCollisionLayerDef = OverlayCollisionDefinition;
// An item definition of a batch message: completed from the definition
// template of (type, subtype).
struct MapOverlayCollisionItemDef {
  int32_t layerId = -1;
  int32_t mode = 0;
  // 0: no template.
  int32_t type = 0;
  int32_t subtype = 0;
  int32_t itemCategory = 0;
  int32_t markerIndex = -1;
  std::vector<ItemAnchor> anchors;
  // Word 38 of the definition's animation block.
  int32_t animationWord = 0;
  int32_t itemValue = 0;
};
struct MapOverlayCollisionDefinition {
  MapOverlayCollisionGroupDef group;
  std::vector<MapOverlayCollisionLayerDef> layers;
  std::vector<MapOverlayCollisionItemDef> items;
};
// Type 1011 and the records of batch 1044.
struct MapOverlayCollisionRemoveRecord {
  int32_t values[4] = {0, 0, 0, 0};
};
// Type 1012 and the records of batch 1045.
struct MapOverlayCollisionGroupActive {
  int32_t groupId = 0;
  uint8_t active = 0;
};

// Types 11 and 112: a POI filter. The points are longitude and latitude in
// degrees and z in centimetres as the host sends them; the POI filter
// functors turn them into level-20 pixels (z in world units).
struct PoiFilterPoint {
  double lon = 0.0;
  double lat = 0.0;
  double z = 0.0;
};
inline constexpr size_t kPoiFilterNameSize = 20;
inline constexpr size_t kPoiFilterPointCount = 4;
struct PoiFilterRecord {
  // NUL-terminated.
  char name[kPoiFilterNameSize] = {};
  float w = 0.0f;
  float h = 0.0f;
  float levelBound1 = 0.0f;
  float levelBound2 = 0.0f;
  int32_t group = 0;
  int32_t type = 0;
  int32_t poitype = 0;
  int32_t anchor = 0;
  float ratioX = 0.0f;
  float ratioY = 0.0f;
  PoiFilterPoint points[kPoiFilterPointCount];
  uint8_t isrect = 0;
};

// Type 209: a screen rectangle labels keep clear of.
struct MapFilterRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Overlay collision filters and settings (types 1034 to 1048).
//
// A view filter: a screen rectangle under an id.
struct MapOverlayViewFilterArea {
  std::string id;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
using MapOverlayViewFilterList = std::vector<MapOverlayViewFilterArea>;
using MapOverlayViewIdList = std::vector<std::string>;
using MapOverlayGroupIdSet = std::set<int32_t>;
// Type 1037.
struct MapOverlayScreenBound {
  MapOverlayGroupIdSet groupIds;
  int32_t bounds[4] = {0, 0, 0, 0};
};
// Type 1038: c0 to c6 and the flag c7.
struct MapOverlayDirectionConfigValues {
  int32_t values[7] = {0, 0, 0, 0, 0, 0, 0};
  uint8_t flag = 0;
};
struct MapOverlayDirectionConfig {
  MapOverlayGroupIdSet groupIds;
  MapOverlayDirectionConfigValues config;
};
// Type 1039.
struct MapOverlayViewOffset {
  MapOverlayGroupIdSet groupIds;
  float offset = 0.0f;
};
// A map area of type 1046: a geographic outline under an id.
struct MapCollisionMapArea {
  std::string id;
  std::vector<PoiFilterPoint> points;
};
struct MapCollisionMapAreaFilter {
  MapOverlayGroupIdSet groupIds;
  std::vector<MapCollisionMapArea> areas;
};
// Type 1047.
struct MapCollisionMapAreaRemove {
  MapOverlayGroupIdSet groupIds;
  MapOverlayViewIdList viewIds;
};

// Input of the batch types: the first `count` records of `list`.
template <class T>
struct MapBusinessBatch {
  const std::vector<T>* list = nullptr;
  int32_t count = 0;
};
// Payload of the batch types: the copied records and the count.
template <class T>
struct MapBusinessBatchPayload {
  std::vector<T> items;
  int32_t count = 0;
};

// --- custom POIs (types 4, 5, 41, 44) and custom styles (21) ----------------
//
// One custom POI of the host: its text and name, its position in degrees,
// its style key pairs by day and night, its level range, weight and
// business id. The view turns the position into level-20 pixels before the
// labels get it.
struct MapCustomPoi {
  std::string text;
  double longitude = 0.0;
  double latitude = 0.0;
  std::string name;
  int32_t labelCode = 0;
  int32_t dayStyleKey = 0;
  int32_t dayStyleSubKey = 0;
  int32_t nightStyleKey = 0;
  int32_t nightStyleSubKey = 0;
  int32_t minLevel = 0;
  int32_t maxLevel = 0;
  float weight = 0.0f;
  int32_t businessId = 0;
  int32_t nightFlag = 0;
  std::vector<std::string> extraParts;
  uint8_t visible = 1;
  // Icon bounds around the anchor: minimum x, minimum y, maximum x,
  // maximum y.
  double iconBounds[4] = {0.0, 0.0, 0.0, 0.0};
};
// Type 4: the first `count` records are added (or replace those of the
// same name and business id). The first byte of `word` is a flag.
struct MsgDataCustomPoiAdd {
  int32_t word = 0;
  int32_t count = 0;
  std::vector<MapCustomPoi> records;
};
// Type 5: the records of business id `id` (and the night flag's lowest
// bit) are removed.
struct MsgDataCustomPoiRemove {
  int32_t flag = 0;
  int32_t id = 0;
};
// Type 41: the first `count` (name, business id) entries are removed.
struct MapCustomPoiKey {
  std::string name;
  int32_t businessId = 0;
};
struct MsgDataCustomPoiKeys {
  int32_t count = 0;
  std::vector<MapCustomPoiKey> entries;
};
// Type 44: the first `count` entries set the visibility of the record of
// (name, business id).
struct MapCustomPoiVisibility {
  std::string name;
  int32_t businessId = 0;
  uint8_t visible = 0;
};
struct MsgDataCustomPoiVisibility {
  int32_t count = 0;
  std::vector<MapCustomPoiVisibility> entries;
};
// Type 21: label styles shown (or, with the flag, hidden) for a business.
struct MapCustomStyleParam {
  int32_t styleKey = 0;
  int32_t subKey = 0;
  int32_t levelBoundA = 0;
  int32_t levelBoundB = 0;
};
struct MsgDataCustomStyle {
  uint8_t flag = 0;
  int32_t businessId = 0;
  std::vector<MapCustomStyleParam> params;
};

// --- screenshots (type 23) ----------------------------------------------------
//
// The 48-byte request and result record. Built with every field zero but
// scale 1.0 and scaleByDensity 1.
struct ScreenShotRecord {
  int32_t first = 0;
  // Result: 1 unless the read-back's format has no alpha.
  int32_t hasAlpha = 0;
  // Request: the bytes of the caller's buffer; result: the bytes of the
  // pixels.
  int32_t bufferSize = 0;
  uint8_t readFlag = 0;
  int32_t width = 0;
  int32_t height = 0;
  float scale = 1.0f;
  // Request: the caller's buffer or null; result: the pixels (RGBA, rows
  // bottom first).
  uint8_t* pixels = nullptr;
  int32_t engineId = 0;
  // The pixels are freed with the record.
  uint8_t ownsPixels = 0;
  uint8_t async = 0;
  uint8_t scaleByDensity = 1;
};
static_assert(sizeof(ScreenShotRecord) == 48, "the screenshot record is 48 bytes");
// The region of a request: it replaces the view's viewport when it lies
// inside it and is not empty.
struct ScreenShotRegion {
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
};
// The message's payload: the request followed by the region (zeros
// without one).
struct MsgDataScreenShot {
  ScreenShotRecord request;
  ScreenShotRegion region;
};
static_assert(sizeof(MsgDataScreenShot) == 64, "the screenshot payload is 64 bytes");
// Region values beyond this are refused at the set: no surface is that
// large, and the rectangle arithmetic stays within 32 bits.
inline constexpr int32_t kScreenShotRegionLimit = 1 << 16;

// --- sun, texture memory, hidden buildings, POI selection ---------------------
//
// Type 120: the date and time of the sun's position in the zone of
// `longitude` (degrees); the view keeps the date moved to UTC.
struct MsgDataSunDirection {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  double longitude = 0.0;
  // Carried along unread.
  int64_t extra = 0;
};
static_assert(sizeof(MsgDataSunDirection) == 40, "the sun record is 40 bytes");
// Type 122, 48 bytes: the kind decides what the fields mean. Kind 1 adds
// the polygon (world units) as a hiding: its identifier goes to the
// message's valueOut, a std::vector<MapBuildingId>; `id` is the caller's
// tag and `value` is kept with the hiding. Kind 2 replaces the polygon of
// hiding `id`; kind 3 hides (value != 0) or shows (0) the buildings of
// hiding `id`.
struct MsgDataBuildingsHidden {
  int64_t head = 0;
  int32_t kind = 0;
  float value = 0.0f;
  int32_t id = 0;
  std::vector<MapHidePoint> polygon;
};
inline constexpr int32_t kBuildingsHiddenAddPolygon = 1;
inline constexpr int32_t kBuildingsHiddenApplyBody = 2;
inline constexpr int32_t kBuildingsHiddenById = 3;

// --- immersive mode (types 1023, 1026) ----------------------------------------
//
// Type 1023. The functor reads action, model id, style, weather, from, POI
// id and model type; the rest goes to the immersive interface unread.
struct MsgDataImmersiveStyle {
  int32_t action = 0;
  uint64_t modelId = 0;
  int32_t style = 0;
  int32_t weather = 0;
  int32_t from = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::string poiId;
  int32_t modelType = 0;
  bool flag = false;
  std::string param;
};
// Model types the immersive interface applies (compared unsigned).
inline constexpr uint32_t kImmersiveModelTypeMax = 1;

// --- profiles, style data, indoor buildings, lane avoid -----------------------
//
// Type 99: switch to a device-rating profile.
struct MsgDeviceRatingProfileParam {
  int32_t type = 0;
  std::string defaultProfileName;
  std::string profileName;
};
// Type 8: style bytes of a scene (0: the static base styles) and kind;
// from the parse cache under `cacheKey` when `cached` is set.
struct MsgDataStyleData {
  int32_t sceneId = 0;
  int32_t kind = 0;
  // The low 32 bits are the style's name hash.
  uint64_t nameHash = 0;
  uint64_t version = 0;
  std::vector<uint8_t> bytes;
  bool cached = false;
  uint64_t cacheKey = 0;
};
// Type 18: the indoor building to activate (an id beginning with "-1"
// deactivates), its floor index and name and its business type (0 detailed
// indoor, 1 car park).
struct MsgDataIndoorBuilding {
  std::string buildingId;
  int32_t floor = 0;
  std::string floorName;
  int32_t businessType = 0;
  bool flag = true;
};
// Type 1014: lane-level guidance lists, tile by tile, the POIs and
// buildings that keep out of the lane view's way.
struct LaneAvoidTile {
  int64_t tileId = 0;
  std::vector<int64_t> poiIds;
  std::vector<int64_t> buildingIds;
};
struct MsgDataLaneAvoidInfo {
  int32_t stage = 0;
  std::vector<LaneAvoidTile> tiles;
};

// --- records only carried (types 29, 106, 202, 1018, 1028, 1032, 1051) --------
//
// Type 29.
struct MsgDataHighlightBuilding {
  bool flag = false;
  std::vector<int64_t> buildingIds;
};
// Type 106.
struct MsgDataType106 {
  bool flag = false;
  int32_t value1 = 0;
  int32_t value2 = 0;
  uint8_t block[64] = {};
  int32_t value3 = 0;
  std::string text;
};
// Type 202: the caller's input, at most 64 bytes inline and a block of
// its own size; the payload keeps a copy of the block.
inline constexpr int32_t kStyleIconPartInlineMax = 64;
struct MsgDataStyleIconPartUpdate {
  uint8_t data[kStyleIconPartInlineMax] = {};
  int32_t length = 0;
  const uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
};
struct MsgDataStyleIconPartCopy {
  uint8_t data[kStyleIconPartInlineMax] = {};
  int32_t length = 0;
  std::vector<uint8_t> block;
  int32_t value1 = 0;
  int32_t value2 = 0;
};
// Types 1028 and 1032.
struct MsgDataSceneParam {
  int32_t value1 = 0;
  int32_t value2 = 0;
  double first = -1.0;
  double second = -1.0;
  std::string text1;
  std::string text2;
};
// Type 1051.
struct MsgDataCheckinPreload {
  std::string id;
  int32_t value = 0;
  std::string text1;
  std::string text2;
  uint8_t block[16] = {};
  std::string text3;
};

// The name of a type as logged and stored in the message record; a type
// without a name prints as its decimal number.
std::string GetBusinessDataTypeName(int32_t type);
// The name only (null for a type without one).
const char* FindBusinessDataTypeName(int32_t type);

// How a set of a type is carried out.
enum MapBusinessDispatchKind : int32_t {
  kBusinessDispatchMessage = 0,  // a business message (queued or now)
  kBusinessDispatchHandler = 1,  // a business handler on the calling thread
  kBusinessDispatchRefused = 2,  // false, nothing logged
  kBusinessDispatchFailed = 3,   // false with the failure log
};

// What the set of a type needs of the caller's input.
enum MapBusinessInputRule : int32_t {
  kBusinessInputRequired = 0,
  kBusinessInputOptional = 1,
  kBusinessInputIgnored = 2,
};

// Path override of a message type: the caller's choice, always queued or
// always applied at once.
enum MapBusinessPath : int32_t {
  kBusinessPathCallers = 0,
  kBusinessPathQueued = 1,
  kBusinessPathNow = 2,
};

// The outcome of preparing a set.
struct MapBusinessDispatch {
  MapBusinessDispatchKind kind = kBusinessDispatchMessage;
  // kBusinessDispatchHandler: the handler number.
  int32_t handler = -1;
  MapBusinessPath path = kBusinessPathCallers;
};

// The static rule of a type: input rule and path (the dispatch kind of a
// type without input checks).
struct MapBusinessTypeRule {
  MapBusinessInputRule input = kBusinessInputRequired;
  MapBusinessDispatchKind kind = kBusinessDispatchMessage;
  int32_t handler = -1;
  MapBusinessPath path = kBusinessPathCallers;
};
MapBusinessTypeRule GetBusinessTypeRule(int32_t type);

// The size of an input whose size the caller does not tell (an in-process
// caller hands the type's own record).
inline constexpr size_t kBusinessSizeUnknown = static_cast<size_t>(-1);

// The bytes the set of `type` reads from a non-null `valueIn` (its record's
// layout; for the hidden buildings the layout of the kind in it, read only
// when `size` holds the kind). 0 for a type that reads no input.
size_t BusinessRecordLayoutSize(int32_t type, const void* valueIn, size_t size);
// Whether the record of `type` is plain numbers (no pointers, no objects),
// so that a caller may hand it as bytes of a stated size (for the hidden
// buildings: kind 3, read as for BusinessRecordLayoutSize).
bool BusinessRecordIsPlain(int32_t type, const void* valueIn, size_t size);

// Fills the payload of `record` (valueIn, releaseValueIn, auxOut) for a set
// of `type` with the caller's `valueIn`, after the input checks of the
// type. `view` gives the engine states some checks read; `observer` and
// `isAsync` are the caller's. On any result other than a message the record
// holds no payload. With a known `valueInSize` the input is bytes: a type
// whose record is not plain numbers, or an input shorter than its type's
// layout, is refused (logged) before a byte of it is read.
// `facet` only names the caller in log lines.
MapBusinessDispatch PrepareBusinessRecord(const void* facet, IMapView* view, int32_t type, const void* valueIn,
                                          IMapBusinessDataObserver* observer, bool isAsync,
                                          MapBusinessDataPayload* record, size_t valueInSize = kBusinessSizeUnknown);

// Frees the payload of a record that never became a message.
void ReleaseBusinessRecord(MapBusinessDataPayload* record);

// Tells the observer in `observerSlot` (the message's observer field) the
// result of a record: its type, auxOut and valueOut.
void NotifyBusinessDataObserver(MapBusinessDataPayload* record, void* observerSlot);

// The functors of the types handled so far by the view itself (view
// rectangle, background colour, fog type, shock wave, point light, render
// statistics); added to the business-data functor table (the map mode state
// and the element-collector trigger are added beside them,
// RegisterAllBusinessDataFunctors). The shown content (type 79) has none: the
// default functor hands its four values to the view's message consumer,
// which keeps to the configuration's content mask.
void RegisterBusinessDataTypeFunctors(std::unordered_map<int32_t, MsgFunctor>* table);
bool BackGround_Color_Msg_Functor(void* data, void* context);
bool ViewPort_Msg_Functor(void* data, void* context);
bool SetFogType_Msg_Functor(void* data, void* context);

// Largest host byte buffer a business-data set copies (open layers, subway
// selections).
inline constexpr uint32_t kBusinessBufferMaxBytes = 64u << 20;

// Legacy name of the controller's map mode state request (the same id).
inline constexpr int32_t MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE = 27;
inline constexpr int32_t MAP_MAPCONTROLLER_BUSINESSDATA_GETMAPMODESTATE = 28;

}  // namespace veld
