// The switches map messages and facets apply to a map view: the immersion
// switch, the GIS focus state with its record, and the engine states and
// values they use.
#pragma once

#include <stdint.h>

#include <string>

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
// Render request reason of an unfocused GIS message.
inline constexpr int32_t kViewRenderReasonGis = 34;

}  // namespace veld
