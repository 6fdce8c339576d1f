// The map view's selector: turns a tap at a window position into the POI
// the user meant, and is the view's side of its gesture object.
//
// selectMapPois asks the label side for the labels near the point, picks
// the nearest, fills a MapPoi record for the host, records the selection in
// the view's states and business data (63) and tells the observers which
// sub-POIs belong to it; a second pass over the labels' second collection
// runs only after a miss. selectSmartMapPois asks the view's smart-map
// service for its own picked objects.
//
// As IMapGestureHost it gives the view's CMapGesture its hit tests, states,
// messages and tracking records (map_view_selector_taps.cpp); as
// ITapMessageSink it delivers the tap messages to the view's observers.
//
// Threads: the view's logic thread (selectSmartMapPois refuses other
// threads).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/map_poi.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "map_modules/framework/view/smart/map_view_smart_touch.h"

namespace veld {

class IMapViewOwner;

// Boolean states the selector reads: the globe view, and picking on the
// globe allowed.
inline constexpr int32_t kSelectorBoolGlobe = 55;
inline constexpr int32_t kSelectorBoolGlobePicking = 313;
// Boolean state set when a picked label's sub-POIs are highlighted.
inline constexpr int32_t kSelectorBoolChildHighlight = 12;
// The source text a picked point label writes (kSelectorValueSource,
// map_view_smart_touch.h).
inline constexpr const char* kSelectorSourceText = "engine_render";
// The business data type of the selection record.
inline constexpr int32_t kSelectorBusinessData = 63;
// Kinds of the selection record: first and second pass.
inline constexpr int32_t kSelectorKindFirstPass = 1;
inline constexpr int32_t kSelectorKindSecondPass = 2;
// The kind of the sub-POI notice's record.
inline constexpr int32_t kSelectorSubPoiRecordKind = 3;
// The best distance the nearest-label search starts from (world units).
inline constexpr double kSelectorStartDistance = 100000.0;
// The globe's radius in metres.
inline constexpr double kSelectorGlobeRadius = 6378137.0;

// The record the selector writes to business data 63.
struct MapSelectionRecord {
  int32_t subPois = 0;
  int32_t kind = 0;
  int32_t found = 0;
};

class MapViewSelector : public IMapGestureHost, public ITapMessageSink {
 public:
  explicit MapViewSelector(IMapViewOwner* view);
  ~MapViewSelector() override;
  MapViewSelector(const MapViewSelector&) = delete;
  MapViewSelector& operator=(const MapViewSelector&) = delete;

  IMapViewOwner* getView() const { return m_view; }

  // --- POI selection
  // The first pass, then the second when the first found nothing. A new
  // record for the caller, or null; `*count` the candidates (1 once one was
  // picked).
  std::unique_ptr<MapPoi> selectMapPois(int32_t winx, int32_t winy, int32_t radius, int32_t* count);
  std::unique_ptr<MapPoi> selectMapPoisInner(int32_t winx, int32_t winy, int32_t radius, int32_t* count, bool second);
  // The labels hit at the point within `radius`, of the labels manager's
  // first collection or its second; false without a label side.
  bool findLabelsByRect(int32_t winx, int32_t winy, int32_t radius, bool second, std::vector<BaseLabelItemRef>* out);
  // The smart-map service's picked objects; null off the logic thread or
  // without a service with a selector.
  std::unique_ptr<MapPoi> selectSmartMapPois(int32_t winx, int32_t winy, int32_t radius, std::string& name,
                                             bool& isSmart, int32_t* count);
  // Has the smart-map service select a smart POI (types 5 to 7).
  bool selectSmartMapPoi(MapPoi* poi, const std::string& info);
  // Fill `poi` from a point label / a line label.
  void doMapPoiOperator(BaseLabelItem* label, MapPoi* poi, bool globe, bool record);
  void doNatureGISOperator(BaseLabelItem* label, MapPoi* poi);
  // The last record written to business data 63.
  const MapSelectionRecord& getLastSelectionRecord() const { return m_lastRecord; }

  // --- IMapGestureHost (map_view_selector_taps.cpp)
  std::unique_ptr<MapPoi> selectSmartPoi(int32_t x, int32_t y, int32_t radius, std::string* events,
                                         bool* block) override;
  std::unique_ptr<MapPoi> selectMapPoi(int32_t x, int32_t y, int32_t radius) override;
  std::unique_ptr<MapPoi> selectOverlayPoi(float x, float y) override;
  std::shared_ptr<MapClickInfo> selectOverlayClick(float x, float y, float tolerance) override;
  int32_t overlayMainPriority(const MapClickInfo& info) const override;
  std::unique_ptr<WiaSelectInfo> selectWia(float x, float y) override;
  std::unique_ptr<MapPoi> selectImmersivePoi(float x, float y, int32_t radius) override;
  int32_t engineId() const override;
  // The camera-mode value of the view (0 to 4): its user parameters' holder.
  int32_t cameraMode() const override;
  bool boolState(int32_t id) const override;
  int32_t mapState() const override;
  bool isPoiClickFiltered() override;
  bool screenToLonLat(float x, float y, double* lon, double* lat) override;
  void clearLabelSelectionRecords() override;
  void keepLabelSelectionRecords(int32_t kind) override;
  void setLabelClickState(int32_t selectedType, bool clicked) override;
  void resetLabelClickState(bool flag) override;
  bool takeSmartPoi(MapPoi* poi, const std::string& events) override;
  bool sendPoiMessage(float x, float y, MapPoi* poi, const std::string& events, int32_t userData, int32_t gestureType,
                      bool lastSendResult) override;
  void sendOverlayMessage(float x, float y, MapClickInfo* info, int32_t userData, int32_t gestureType) override;
  void sendWiaMessage(float x, float y, const WiaSelectInfo& wia, int32_t userData, int32_t gestureType) override;
  void sendBlankMessage(float x, float y, int32_t userData, int32_t gestureType) override;
  void notifyGestureEvent(int32_t engineId, int32_t code) override;
  void endGisFocus(bool clear) override;
  void restoreSavedCamera() override;
  void commitExposures() override;
  void trackBlank(int32_t gestureType, float x, float y) override;
  void trackPoi(const MapPoi& poi, int32_t gestureType) override;
  void trackSmartMap(const MapPoi& poi, int32_t gestureType, const std::string& events) override;
  void trackOverlay(MapClickInfo* info, int32_t gestureType) override;
  void trackRouteClick(const MapPoi& poi) override;
  void* makePoiResult(const SelectPoiInfo& query, const MapPoi& poi) override;
  void* makeOverlayResult(const SelectPoiInfo& query, const MapClickInfo* info, const WiaSelectInfo* wia) override;
  void* makeEmptyResult(const SelectPoiInfo& query) override;

  // --- ITapMessageSink (map_view_selector_taps.cpp)
  void deliverTap(TapNotice notice, int32_t kind, const qtk::shared_ptr<vitrel::Variants>& list, const MapPoi* poi,
                  float x, float y) override;
  SmartEventCamera smartEventCamera() const override;
  void addAnimation(const MapAnimationData& data) override;
  float heightScale() const override;
  std::string gisText() const override;
  void gisPosition(double out[3]) const override;
  void setGisState(int32_t type, bool focused, const std::string& id) override;
  void smartMapBlankTap() override;

 private:
  // The gesture's GIS record (null once the view let its gesture go).
  MapGisSelection* gis() const;
  // The tap point converted through the camera to level-20 pixels.
  bool screenToWorld(float x, float y, double* wx, double* wy) const;

  IMapViewOwner* m_view;
  MapSelectionRecord m_lastRecord;
  // Reused by the label search of every tap.
  std::vector<BaseLabelItemRef> m_candidates;
};

}  // namespace veld
