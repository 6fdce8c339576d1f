// A view's map mode, map time and map state: one record for the view, its
// user parameters and inner environment, its business data, its style
// service and style framework.
//
// The view framework's start writes it to the view's engine parameters:
// integer parameters 19 (mode), 20 (state), 23 (time), 45
// (MapModeTimeStateKey) and 46 (MapModeStateKey).
#pragma once

#include <stdint.h>

namespace veld {

// 16 bytes, passed by value. bResignActive is a flag word, the view's force
// flag: the view's start copies a pending request's force into it and
// CMapView::getMapModeTimeState sets it in the states it hands out.
struct MapModeState {
  int32_t mapMode = 0;
  int32_t mapTime = 0;  // 0 day, 1 night
  int32_t mapState = 0;
  int32_t bResignActive = 0;
};

// Two mode states differ when their mode, time or state differ; the flag
// word is not compared.
inline bool operator==(const MapModeState& a, const MapModeState& b) {
  return a.mapMode == b.mapMode && a.mapTime == b.mapTime && a.mapState == b.mapState;
}
inline bool operator!=(const MapModeState& a, const MapModeState& b) { return !(a == b); }

// A request to switch to a map mode state (20 bytes): the state, whether the
// switch fades out, and whether it applies even when the triple did not
// change.
struct SetMapModeState {
  MapModeState state;
  uint8_t fadeOut = 0;
  uint8_t force = 0;
};

static_assert(sizeof(MapModeState) == 16, "the host and the business data copy 16 bytes");
static_assert(sizeof(SetMapModeState) == 20, "the business data copies 20 bytes");

// (mode & 0xFF) << 16 | (time & 0xFF) << 8 | (state & 0xFF): engine
// parameter 45, and the key of the records kept per map state (cloud
// configuration, skin configuration, style caches).
constexpr int32_t MapModeTimeStateKey(int32_t mode, int32_t time, int32_t state) {
  return static_cast<int32_t>(((static_cast<uint32_t>(mode) & 0xFFu) << 16) |
                              ((static_cast<uint32_t>(time) & 0xFFu) << 8) | (static_cast<uint32_t>(state) & 0xFFu));
}
constexpr int32_t MapModeTimeStateKey(const MapModeState& s) {
  return MapModeTimeStateKey(s.mapMode, s.mapTime, s.mapState);
}

// (mode & 0xFF) << 16 | (state & 0xFF): engine parameter 46.
constexpr int32_t MapModeStateKey(int32_t mode, int32_t state) { return MapModeTimeStateKey(mode, 0, state); }
constexpr int32_t MapModeStateKey(const MapModeState& s) { return MapModeStateKey(s.mapMode, s.mapState); }

}  // namespace veld
