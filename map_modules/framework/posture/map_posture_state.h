// The state the parts of a map posture share: the posture's address for its
// log lines, the owning view and its engine id, the camera set in use (the
// view's, or a private one the posture owns), and the values the posture
// stores itself (movable area, screen adapter record, map zoom scale, option
// word, scene type). Also the ways every part reaches the current camera,
// the engine parameters, the posture-log switch and the posture notes, and
// the small numeric rules the parts have in common.
#pragma once

#include <math.h>
#include <stdint.h>

#include <memory>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/framework/posture/map_posture_types.h"

namespace vitrel {
class Framework;
}

class CZvCameraControlSet;
class CZvMapCameraControl;

namespace veld {

class IMapView;

// Log tag of the posture's own lines.
inline constexpr char kPostureTag[] = "MapPosture";
// Tolerance of the posture's "is zero" and "did not change" tests.
inline constexpr double kPostureEpsilon = 1e-8;
// World coordinates span 2^28 units.
inline constexpr double kPostureWorldSize = 268435456.0;
inline constexpr double kPostureMaxLatitude = 85.0511287798;

inline bool PostureFinite(double v) { return isfinite(v) != 0; }
inline float PostureClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// All four values within the tolerance of 0: no movable area.
inline bool PostureAreaEmpty(const MapPostureRect& r) {
  return fabs(r.left) < kPostureEpsilon && fabs(r.top) < kPostureEpsilon && fabs(r.right) < kPostureEpsilon &&
         fabs(r.bottom) < kPostureEpsilon;
}

struct MapPostureState {
  // `postureAddress` is the posture, for its log lines.
  explicit MapPostureState(const void* postureAddress);
  ~MapPostureState();
  MapPostureState(const MapPostureState&) = delete;
  MapPostureState& operator=(const MapPostureState&) = delete;

  // The current control of the camera set, or null.
  CZvMapCameraControl* camera() const;
  // True when information logs of the posture are on.
  bool logOn() const;
  bool readBool(int32_t id) const;
  float readFloat(int32_t id) const;
  void writeFloat(int32_t id, float value);
  // The map mode state of the view's user parameters (zeros without).
  MapModeState modeState() const;
  // Logs `text` as a rejected-input note of operation `name` (error level;
  // also to the host's log sink).
  void takePostureNote(const char* name, int32_t line, const char* text) const;

  // Binds the view and, when no camera set is in use yet, the view's set
  // (a private clone of it with kPostureFlagDetached).
  void bindView(IMapView* owningView, int32_t flags);
  // The posture works on its own set `set` (may be null).
  void useOwnCameraSet(IMapView* owningView, std::unique_ptr<CZvCameraControlSet> set);
  // Drops the camera set (an owned one is deleted).
  void releaseCameraSet();
  // The view's framework (the camera set's without a view).
  vitrel::Framework* getFramework() const;
  int32_t getCurrentCameraType() const;
  std::unique_ptr<CZvCameraControlSet> cloneCameraSet() const;
  void setRequestedZoom(float zoom);
  float getRequestedZoom() const;
  // Scene type 0, 1 or 3: switches the camera set; other types do nothing.
  void switchCameraScene(uint32_t type);

  // The screen adapter record with the fields of `adapter` (the others
  // kept).
  MapScreenAdapterParam screenAdapterWith(const MapScreenAdapter& adapter) const;

  // The camera set copies `other`'s; the current control's forced centred
  // projection := `detached`; movable area, screen adapter and scene type
  // are copied. Nothing for null or this state.
  void copyFrom(const MapPostureState* other, bool detached);
  // The state of a fresh clone of `source`'s posture: the framework, the
  // forced centred projection cleared, movable area, zoom scale, adapter.
  void takeCloneOf(const MapPostureState& source);
  // copyFrom keeping this posture's forced centred projection, plus the
  // zoom scale and the option word.
  void takeSnapshot(const MapPostureState& snapshot);

  const void* const owner;  // the posture: the [this=%p] of its log lines
  IMapView* view = nullptr;
  int32_t engineId = 0;
  vitrel::Framework* framework = nullptr;
  // The camera set in use: ownedCameraSet when the posture has its own (a
  // detached or cloned posture), else the view's set, only observed.
  CZvCameraControlSet* cameraSet = nullptr;
  std::unique_ptr<CZvCameraControlSet> ownedCameraSet;
  MapPostureRect movableArea;
  MapScreenAdapterParam screenAdapter;
  float mapZoomScale = 1.0f;
  int32_t postureFlags = 0;
  uint32_t sceneType = kPostureSceneNormal;
};

}  // namespace veld
