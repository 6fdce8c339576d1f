// Click and gesture resolution of a map view.
//
// Every map view owns one CMapGesture. A single tap or a long press at a
// screen point becomes at most one message to the host: a POI message, an
// overlay message or a blank message. Each tap runs the candidate hit tests,
// the priority decision that picks one selected type, the selection gate
// (GIS focus and selected-POI rules) and the dispatch that tracks the tap
// and has the message built and delivered.
//
// The gesture object holds the resolution itself; what lies above this
// layer (the view's selector and label side, the overlays facet, the tap
// messages, the tracking records, the view's states) it reaches through
// IMapGestureHost, which the view's selector implements. The GIS selection
// record of the view lives here: the gate, the messages and the smart-map
// events are its only readers and writers.
//
// Threads: the view's logic thread only (the message functors call it); the
// object has no lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "map_modules/base_api/map_poi.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

struct MapClickInfo;

// The gesture being resolved.
enum MapGestureType : int32_t {
  MapGestureTypeLongPress = 7,
  MapGestureTypeClick = 8,
};
// The gesture types whose data masks exist from construction.
inline constexpr int32_t kMapGestureTypeFirst = 1;
inline constexpr int32_t kMapGestureTypeLast = 10;

// Bits of a gesture type's data mask.
enum MapGestureDataType : int32_t {
  MapGestureDataTypeSmartPoi = 1,
  MapGestureDataTypeMapPoi = 2,
  MapGestureDataTypeOverlay = 4,
  MapGestureDataTypeWia = 8,
  MapGestureDataTypeBlank = 16,
};
inline constexpr int32_t kMapGestureDataAll = 0xffff;

// The result of the priority decision (7 is never produced).
enum MapGestureSelectedType : int32_t {
  MapGestureSelectedTypeNone = 0,
  MapGestureSelectedTypeMapPoi = 1,
  MapGestureSelectedTypeSmartPoi = 2,
  MapGestureSelectedTypeOverlay = 3,
  MapGestureSelectedTypeWia = 4,
  MapGestureSelectedTypeImmersivePoi = 5,
  MapGestureSelectedTypeInterestingPoi = 6,
  MapGestureSelectedTypeOverlayPoi = 8,
};

// Gesture event codes of the observer notice.
inline constexpr int32_t kMapGestureEventMove = 0;
inline constexpr int32_t kMapGestureEventScale = 1;
inline constexpr int32_t kMapGestureEventRotate = 2;
inline constexpr int32_t kMapGestureEventTilt = 3;
inline constexpr int32_t kMapGestureEventClick = 5;
inline constexpr int32_t kMapGestureEventLongPress = 6;

// Radius in pixels of the POI hit tests.
inline constexpr int32_t kMapGestureTapRadius = 25;
// Boolean states of the view's state machine that the resolution reads:
// taps in a special camera mode, and the two states that let every message
// through the gate.
inline constexpr int32_t kMapGestureBoolCameraModeTaps = 95;
inline constexpr int32_t kMapGestureBoolPassAll = 241;
inline constexpr int32_t kMapGestureBoolPassAllSecond = 281;
// The camera mode in which taps resolve normally whatever state 95 says.
inline constexpr int32_t kMapGestureCameraModeFree = 4;
// Kinds of the label selection records kept after a sent message.
inline constexpr int32_t kLabelSelectionMapPoi = 1;
inline constexpr int32_t kLabelSelectionSmartPoi = 2;
inline constexpr int32_t kLabelSelectionWia = 3;

// The weight of an overlay's main priority in the decision: 0 -> 40;
// 50 -> 250; 55 -> 283; 60 -> 295; 80, 100 -> 390; 120, 140, 1000 -> 410;
// 65535 -> 899; any other -> 1000.
int32_t OverlayPriorityWeight(int32_t mainPriority);

// What the view's WIA facet reports of a hit (first field -1, the others 0
// when nothing was filled).
struct WiaSelectInfo {
  int32_t kind = -1;  // 1 marks a GIS-capable hit
  int64_t guid = 0;
  int32_t priority = 0;
  int32_t subPriority = 0;
  std::string extendInfo;
  std::string functionCode;
  std::string gisId;
  std::string gisName;
  int32_t gisType = 0;
};

// A selection query: the window point (pixels) and radius to look at, or,
// with the window point (0, 0), the map point (world coordinates) whose
// window point the selection of all POIs looks at.
struct SelectPoiInfo {
  int64_t requestId = 0;
  uint32_t engineId = 0;
  int32_t winx = 0;
  int32_t winy = 0;
  int32_t radius = 0;
  double mapX = 0.0;
  double mapY = 0.0;
  double mapZ = 0.0;
};

// The camera to return to when a GIS focus ends.
struct MapSavedCamera {
  bool valid = false;
  int32_t duration = 0;
  double restore[2] = {0.0, 0.0};
  double expected[2] = {0.0, 0.0};
};

// The view's GIS selection record.
struct MapGisSelection {
  std::string selectedPoiId;
  std::string gisPoiId;
  int32_t gisPoiType = 0;
  int32_t dataState = 0;
  uint8_t isSendMessage = 0;  // messages of intercepting POIs go out while a focus is active
  uint8_t clickEnable = 0;    // intercepting POIs may be tapped
  uint8_t secondFlag = 0;
  bool hasEventHandler = false;
  std::string gisName;
  std::string gisText;
  int32_t gisMode = 0;
  std::unordered_set<std::string> gisHighlightIds;
  std::unordered_set<std::string> gisHighlightTable;
  uint8_t gisCameraMoved = 0;
  MapSavedCamera savedCamera;
  double gisClickPosition[3] = {0.0, 0.0, 0.0};

  // Empties everything a focus holds (the selected POI and the saved camera
  // stay).
  void clearFocus() {
    gisHighlightIds.clear();
    gisHighlightTable.clear();
    gisName.clear();
    gisText.clear();
    gisPoiId.clear();
    gisMode = 0;
    gisClickPosition[0] = gisClickPosition[1] = gisClickPosition[2] = 0.0;
    gisPoiType = 0;
    isSendMessage = 0;
    gisCameraMoved = 0;
  }
};
// gisMode of a focused GIS POI.
inline constexpr int32_t kMapGisModeFocused = 5;

// The candidates of one resolution; each is owned by it and goes at its end.
struct MapGestureCandidates {
  std::unique_ptr<MapPoi> smartPoi;
  std::string smartEvents;
  bool smartBlock = false;
  std::unique_ptr<MapPoi> mapPoi;
  std::unique_ptr<MapPoi> overlayPoi;
  std::shared_ptr<MapClickInfo> overlayClick;
  std::unique_ptr<WiaSelectInfo> wia;
  std::unique_ptr<MapPoi> immersivePoi;
};

// What the gesture object needs of its view.
class IMapGestureHost {
 public:
  virtual ~IMapGestureHost() {}

  // --- hit tests (null: nothing hit)
  virtual std::unique_ptr<MapPoi> selectSmartPoi(int32_t x, int32_t y, int32_t radius, std::string* events,
                                                 bool* block) = 0;
  virtual std::unique_ptr<MapPoi> selectMapPoi(int32_t x, int32_t y, int32_t radius) = 0;
  virtual std::unique_ptr<MapPoi> selectOverlayPoi(float x, float y) = 0;
  virtual std::shared_ptr<MapClickInfo> selectOverlayClick(float x, float y, float tolerance) = 0;
  virtual int32_t overlayMainPriority(const MapClickInfo& info) const = 0;
  virtual std::unique_ptr<WiaSelectInfo> selectWia(float x, float y) = 0;
  virtual std::unique_ptr<MapPoi> selectImmersivePoi(float x, float y, int32_t radius) = 0;

  // --- the view's states
  virtual int32_t engineId() const = 0;
  // The camera-mode value (0 to 4).
  virtual int32_t cameraMode() const = 0;
  virtual bool boolState(int32_t id) const = 0;
  // The view's map state.
  virtual int32_t mapState() const = 0;
  virtual bool isPoiClickFiltered() = 0;
  // The screen point in degrees; false when it is not on the map.
  virtual bool screenToLonLat(float x, float y, double* lon, double* lat) = 0;

  // --- the label side
  virtual void clearLabelSelectionRecords() = 0;
  // Keeps only the label selection records of `kind`.
  virtual void keepLabelSelectionRecords(int32_t kind) = 0;
  // The label controller's click state: the selected type, clicked.
  virtual void setLabelClickState(int32_t selectedType, bool clicked) = 0;
  virtual void resetLabelClickState(bool flag) = 0;
  // The selector takes a smart POI (true: it did, and nothing is sent).
  virtual bool takeSmartPoi(MapPoi* poi, const std::string& events) = 0;

  // --- tap messages; `gestureType` chooses the notice
  virtual bool sendPoiMessage(float x, float y, MapPoi* poi, const std::string& events, int32_t userData,
                              int32_t gestureType, bool lastSendResult) = 0;
  virtual void sendOverlayMessage(float x, float y, MapClickInfo* info, int32_t userData, int32_t gestureType) = 0;
  // The WIA hit as an overlay click (with the tap tracked for taps).
  virtual void sendWiaMessage(float x, float y, const WiaSelectInfo& wia, int32_t userData, int32_t gestureType) = 0;
  virtual void sendBlankMessage(float x, float y, int32_t userData, int32_t gestureType) = 0;
  virtual void notifyGestureEvent(int32_t engineId, int32_t code) = 0;
  virtual void endGisFocus(bool clear) = 0;
  virtual void restoreSavedCamera() = 0;
  // Commits the view's pending exposure notes.
  virtual void commitExposures() = 0;

  // --- tracking records
  virtual void trackBlank(int32_t gestureType, float x, float y) = 0;
  virtual void trackPoi(const MapPoi& poi, int32_t gestureType) = 0;
  virtual void trackSmartMap(const MapPoi& poi, int32_t gestureType, const std::string& events) = 0;
  virtual void trackOverlay(MapClickInfo* info, int32_t gestureType) = 0;
  virtual void trackRouteClick(const MapPoi& poi) = 0;

  // --- selection query results (the record for getSelectMapPoi's caller)
  virtual void* makePoiResult(const SelectPoiInfo& query, const MapPoi& poi) = 0;
  virtual void* makeOverlayResult(const SelectPoiInfo& query, const MapClickInfo* info, const WiaSelectInfo* wia) = 0;
  virtual void* makeEmptyResult(const SelectPoiInfo& query) = 0;
};

class CMapGesture {
 public:
  explicit CMapGesture(IMapGestureHost* host);
  CMapGesture(const CMapGesture&) = delete;
  CMapGesture& operator=(const CMapGesture&) = delete;

  // The mask of `type` (everything when absent) gets `dataType` set or
  // cleared.
  virtual void enableDataType(MapGestureType type, MapGestureDataType dataType, bool enable);
  virtual ~CMapGesture();

  // A single tap at (x, y) pixels; `tolerance` goes to the overlay click
  // test. Whether a message was sent.
  bool isClicked(float x, float y, float tolerance, int32_t userData);
  bool isLongPress(float x, float y, int32_t userData);
  // The selection query: what lies at the query's point, as a new record
  // for the caller (never null once a host is bound).
  MapGestureSelectedType getSelectMapPoi(const SelectPoiInfo* info, void** result);
  // Tells the observers the gesture event `code` and keeps it.
  void notifyGestureEvent(int32_t code);
  int32_t getLastGestureEvent() const { return m_lastGestureEvent; }
  // The selection gate: true to send.
  bool isSendMessage(MapPoi* mapPoi, MapPoi* smartPoi, MapGestureSelectedType type);

  // The priority decision over `c` (camera-mode value `cameraMode`, state 95
  // `cameraModeTaps`; `overlayPriority` the main priority of the overlay
  // click).
  static MapGestureSelectedType Decide(const MapGestureCandidates& c, int32_t cameraMode, bool cameraModeTaps,
                                       int32_t overlayPriority);

  bool isDataTypeEnabled(MapGestureDataType dataType) const;
  int32_t getDataTypeMask(int32_t type) const;
  int32_t getGestureType() const { return m_gestureType; }
  bool getLastSendResult() const { return m_lastSendResult; }
  MapGisSelection& gisSelection() { return m_gis; }
  // Drops the host before the view deletes it; afterwards every tap
  // resolves to nothing and sends nothing.
  void destroy() { m_host = nullptr; }
  IMapGestureHost* getHost() const { return m_host; }

 private:
  // The hit tests of the current gesture type; `all` runs the six of a tap,
  // else the three of a long press.
  void runHitTests(float x, float y, float tolerance, int32_t radius, bool all, MapGestureCandidates* c);
  MapGestureSelectedType decide(const MapGestureCandidates& c) const;
  bool dispatch(MapGestureSelectedType type, float x, float y, int32_t userData, MapGestureCandidates* c);
  // The tap point in degrees into the POI's click position.
  void setClickPosition(MapPoi* poi, float x, float y);

  IMapGestureHost* m_host;
  int32_t m_gestureType = MapGestureTypeClick;
  std::unordered_map<int32_t, int32_t> m_dataTypeMasks;
  bool m_lastSendResult = false;
  int32_t m_lastGestureEvent = -1;
  MapGisSelection m_gis;
};

}  // namespace veld
