// The switches map messages and facets apply to a map view: the immersion
// switch, the GIS focus state with its record, big icons, the map mode
// state and its restored copy, the dynamic light and the car display light,
// the cloud-resource request of the view's style, and the engine states and
// values they use. MapViewSwitches is the view's part that keeps them.
//
// Threads: the view's logic thread; the mode-changed flag is read from any
// thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "map_base/core/param/map_mode_state.h"

namespace veld {

// The immersion switch message: its type and value.
struct MsgDataImmersiveSwitch {
  int32_t type = 0;
  int32_t value = 0;
};

// GIS feature types of a focus message: a POI, and the two kinds of line
// and area features.
inline constexpr int32_t kGisTypePoi = 6;
inline constexpr int32_t kGisTypeLine = 7;
inline constexpr int32_t kGisTypeArea = 8;
// GIS record status: focused and not focused, for lines and areas and for
// POIs.
inline constexpr int32_t kGisStatusFeatureFocused = 2;
inline constexpr int32_t kGisStatusFeatureUnfocused = 4;
inline constexpr int32_t kGisStatusPoiFocused = 6;
inline constexpr int32_t kGisStatusPoiUnfocused = 8;
// The interval a focused POI message from the message path resets the
// record's counters to.
inline constexpr int32_t kGisFocusInterval = 200;

// The GIS focus state of a view: the current and previous focused ids, the
// current type, the focused and pending flags, the status and the
// counters.
struct MapViewGisRecord {
  std::string currentId;
  std::string previousId;
  int32_t gisType = 0;
  bool focused = false;
  bool pending = false;
  int32_t status = 0;
  int32_t interval = 0;
  int32_t counter = 0;
};

// Boolean engine states: the dynamic light switch (275) and the light of
// the car display (288, reported for views of render mode 2 only).
inline constexpr int32_t kViewBoolStateDynamicLight = 275;
inline constexpr int32_t kViewBoolStateCarDisplayLight = 288;
inline constexpr int32_t kViewRenderModeCarDisplay = 2;
// Render request reason of an unfocused GIS message, and of the fade of a
// forced map mode change.
inline constexpr int32_t kViewRenderReasonGis = 34;
inline constexpr int32_t kViewRenderReasonModeFade = 35;

class IMapViewOwner;
struct MsgDataSetGISState;

class MapViewSwitches {
 public:
  explicit MapViewSwitches(IMapViewOwner& view) : m_view(view) {}
  MapViewSwitches(const MapViewSwitches&) = delete;
  MapViewSwitches& operator=(const MapViewSwitches&) = delete;

  // Stores the immersion switch's type and value; the "set" flag tells
  // whether the inner environment's immersion interface took it.
  void setImmersiveSwitch(const MsgDataImmersiveSwitch* msg);
  // The stored type and value; returns the "set" flag.
  bool getImmersiveSwitch(int32_t* type, int32_t* value) const;
  // The GIS focus message (value: the GIS type, flag: focused, name: the
  // POI id); `isMsg` when it came through the message path. A repeat of
  // the record's id, type and focus changes nothing.
  void setGisState(MsgDataSetGISState* msg, bool isMsg);
  const MapViewGisRecord& getGisRecord() const { return m_gisRecord; }
  // State-7 observer: the label controller refreshes the big icons.
  void notifyBigIconStatus(const bool& flag);
  // A new map mode state for the framework; sets the mode-changed flag.
  void setMapModeState(const SetMapModeState& record);
  bool getMapModeChangedFlag() const { return m_modeChanged.load(std::memory_order_acquire); }
  void clearMapModeChangedFlag() { m_modeChanged.store(false, std::memory_order_release); }
  // The state kept for while the app is inactive.
  void setRestoredMapModeState(const MapModeState& state);
  // Boolean state 275 (dynamic light): a new value is stored and handed to
  // the style service; the same value again does nothing. True when it
  // changed.
  bool SetBoolState275(bool on);
  // Boolean state 288 for a view of render mode 2; false for other views.
  bool getCarDisplayLightState();
  // Asks the style's cloud-resource operator for an update of all bundles
  // of the current theme in request mode `reqMode`.
  void requestCloudResUpdate(int32_t reqMode);

 private:
  IMapViewOwner& m_view;
  int32_t m_immersiveType = 0;
  int32_t m_immersiveValue = 0;
  bool m_immersiveSet = false;
  MapViewGisRecord m_gisRecord;
  std::atomic<bool> m_modeChanged{false};
};

}  // namespace veld
