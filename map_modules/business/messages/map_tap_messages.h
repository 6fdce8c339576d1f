// What a map view hands to the host once a tap or long press is resolved:
// the POI message (24 values), the blank message (4 values), the GIS focus a
// tap on a GIS POI starts, and the result records of the selection query.
// The overlay message and its result record are the overlays' own
// (overlay/core/map_tap_overlay_message.h).
//
// The messages are value lists behind a shared pointer. Texts from outside
// (POI names, ids, info and feature texts) are copied into bounded fields
// with a terminator: a name into 255 16-bit units, its UTF-8 form into 256
// bytes, an id into the 20-byte field of a result.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/map_poi.h"
#include "map_modules/business/map_smart_events.h"
#include "qtk/refcount.h"

namespace vitrel {
class Variants;
}  // namespace vitrel

namespace veld {

// Number of values of each message.
inline constexpr int32_t kTapPoiMessageCount = 24;
inline constexpr int32_t kTapBlankMessageCount = 4;
// Bytes of the UTF-8 name buffer of the POI message (the terminator
// included).
inline constexpr int32_t kTapNameUtf8Bytes = 256;
// Bytes of the id field of a POI result (the terminator included).
inline constexpr int32_t kTapResultIdBytes = 20;
// Engine parameters the messages read: the height scale of mapz, the GIS
// tap position and the GIS text.
inline constexpr int32_t kTapParamHeightScale = 98;
inline constexpr int32_t kTapParamGisPosition = 38;
inline constexpr int32_t kTapParamGisText = 39;
// The text of a missing or unreadable member of an events document.
inline constexpr const char* kTapNullText = "null";

// The member `name` of the JSON document `events` as text: a text
// unchanged, a signed integer "%ld", an unsigned one "%lu", a double "%lf",
// a boolean "true"/"false", a missing member (and any member of an
// unparsable document) "null", an object or an array the empty text.
std::string TapEventMemberText(const std::string& events, const char* name);
// `extendInfo` (a JSON object) with its members "gis_type" (integer) and
// "gis_id" (text) set; a text that is not a JSON object becomes an object
// of the two members only.
std::string TapExtendInfoWithGis(const std::string& extendInfo, int32_t gisType, const std::string& gisId);
// The first `units` units of `text` (stopping at a terminator) in UTF-8,
// cut at a character boundary to leave room for the terminator within
// kTapNameUtf8Bytes bytes.
std::string TapNameUtf8(const char16_t* text, size_t units);

// The 24 values of a POI message, in order: user data, x, y, id, name,
// label code, POI type, sub type, mapx, mapy, mapz times `heightScale`,
// info, winx, winy, icon x min, icon y min, icon x max, icon y max, focus,
// engine id, main key, sub key, GIS id, GIS type. With a non-empty
// `events` the id and the name are its members "poiid" and "name".
qtk::shared_ptr<vitrel::Variants> BuildTapPoiMessage(float x, float y, const MapPoi& poi, const std::string& events,
                                                     int32_t userData, int32_t engineId, float heightScale);
// The 4 values of a blank message: user data, x, y, engine id.
qtk::shared_ptr<vitrel::Variants> BuildTapBlankMessage(float x, float y, int32_t userData, int32_t engineId);

// Which notice a finished list goes to.
enum TapNotice : int32_t {
  kTapNoticeNone = 0,
  kTapNoticeClick = 12,
  kTapNoticeLongPress = 13,
};
// The notice of a list for `gestureType` (click, long press or none).
TapNotice TapNoticeFor(int32_t gestureType);

// What the messages need of their view.
class ITapMessageSink {
 public:
  virtual ~ITapMessageSink() {}
  virtual int32_t engineId() const = 0;
  virtual void deliverTap(TapNotice notice, int32_t kind, const qtk::shared_ptr<vitrel::Variants>& list,
                          const MapPoi* poi, float x, float y) = 0;
  virtual void commitExposures() = 0;
  // The camera the smart events start from, and a camera animation for
  // the view's animations facet.
  virtual SmartEventCamera smartEventCamera() const = 0;
  virtual void addAnimation(const MapAnimationData& data) = 0;
  virtual float heightScale() const = 0;
  virtual int32_t mapState() const = 0;
  // Engine parameters 39 (text) and 38 (three doubles).
  virtual std::string gisText() const = 0;
  virtual void gisPosition(double out[3]) const = 0;
  // CMapView::setGisState.
  virtual void setGisState(int32_t type, bool focused, const std::string& id) = 0;
  // The smart-map controller's blank-tap operation.
  virtual void smartMapBlankTap() = 0;
};

// The message half of the view's gesture object (sendPoiMessage,
// sendBlankMessage, endGisFocus).
class MapTapMessenger {
 public:
  MapTapMessenger(ITapMessageSink* sink, MapGisSelection* gis) : m_sink(sink), m_gis(gis) {}

  bool sendPoiMessage(float x, float y, MapPoi* poi, const std::string& events, int32_t userData, int32_t gestureType,
                      bool lastSendResult);
  void sendBlankMessage(float x, float y, int32_t userData, int32_t gestureType);
  void endGisFocus(bool clear);
  // Runs the smart events of `poi`'s info text: the camera requests go to
  // the view's animations, a "jump" on a GIS POI ends the current focus and
  // focuses this POI.
  void runSmartEvents(MapPoi* poi, bool* cameraMoved, bool* isBlock);

 private:
  ITapMessageSink* m_sink;
  MapGisSelection* m_gis;
};

// The result records of a selection query; the caller deletes them
// through the base.
struct MapSelectResult {
  virtual ~MapSelectResult() {}
  int64_t requestId = 0;
  int32_t engineId = 0;
  int32_t winx = 0;
  int32_t winy = 0;
};
struct MapSelectPoiResult : MapSelectResult {
  int32_t poiIdLength = 0;
  char poiId[kTapResultIdBytes] = {};
  uint8_t nameLength = 0;
  char16_t name[kMapPoiNameMaxUnits + 1] = {};
  int32_t labelCode = 0;
  double mapx = 0.0;
  double mapy = 0.0;
  int32_t mapz = 0;
  int32_t iconXMin = 0;
  int32_t iconXMax = 0;
  int32_t iconYMin = 0;
  int32_t iconYMax = 0;
  int32_t poiType = 0;
  int32_t subType = 0;
  uint8_t isFocus = 0;
  std::string extendInfo;
  int32_t extendInfoLength = 0;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  int32_t renderPriority = 0;
  std::string featureCode;
  int32_t featureCodeLength = 0;
};
// The empty result of `query` for view `engineId`.
MapSelectResult* NewEmptySelectResult(const SelectPoiInfo& query, int32_t engineId);
// The POI result of `poi`; a POI without window position takes the query's.
MapSelectPoiResult* NewPoiSelectResult(const SelectPoiInfo& query, const MapPoi& poi, int32_t engineId);

}  // namespace veld
