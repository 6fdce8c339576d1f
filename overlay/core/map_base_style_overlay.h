// The base of the style-driven overlays (point style, code 24; polyline
// style, code 25): the overlay scene pushes style changes through it to
// the items, and the kinds that synchronise with the frame answer the
// scene's per-frame question. Also the option record pieces the style
// kinds share: every property carries its own changed flag.
#pragma once

#include <stdint.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_style_overlay_item.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class IMapView;

// Frame-sync phases the scene hands over: 0 a steady pass, 1 the first
// pass an overlay is synchronised in; a pass of phase 2 is skipped.
inline constexpr int32_t kStyleFrameSyncPhaseSteady = 0;
inline constexpr int32_t kStyleFrameSyncPhaseFirst = 1;
inline constexpr int32_t kStyleFrameSyncPhaseSkip = 2;

// What the overlay scene drives in the style overlays: re-styling when the
// whole-number zoom or the style changes, the engine parameter the
// overlays that ask for it listen to, and the per-frame synchronisation:
// once a culling pass the scene collects the overlays that want it and
// hands each the pass counter and a phase.
class PointStyleOverlayOperations {
 public:
  virtual ~PointStyleOverlayOperations() = default;
  virtual bool wantsParameterUpdates() const = 0;
  virtual void onParameterChanged(vitrel::Framework* framework, int32_t value) = 0;
  virtual void UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) = 0;
  virtual bool wantsFrameSync() const { return false; }
  virtual void syncFrame(IMapView* view, uint32_t frameCounter, const int32_t* phase) {
    (void)view;
    (void)frameCounter;
    (void)phase;
  }
};

// The style operations of an overlay; null for an overlay of another kind.
inline PointStyleOverlayOperations* PointStyleOperationsOf(MapBaseOverlay* overlay) {
  return dynamic_cast<PointStyleOverlayOperations*>(overlay);
}

// Tolerance of the floating-point properties of the style option records.
inline constexpr double kStyleOptionTolerance = 1e-8;

// One property of a style option record: the caller sets a value together
// with its flag; applying copies flagged values that differ.
template <class T>
struct StyleOption {
  T value{};
  bool changed = false;
  void set(const T& v) {
    value = v;
    changed = true;
  }
};

template <class T>
inline bool StyleOptionEqual(const T& a, const T& b) {
  return a == b;
}
inline bool StyleOptionEqual(double a, double b) { return std::fabs(a - b) <= kStyleOptionTolerance; }
inline bool StyleOptionEqual(float a, float b) { return std::fabs(a - b) <= kStyleOptionTolerance; }

// Consumes `from`'s flag; copies a differing value into `to` and marks it.
// Returns whether `to` changed.
template <class T>
inline bool ApplyStyleOption(StyleOption<T>& from, StyleOption<T>& to) {
  if (!from.changed) return false;
  from.changed = false;
  if (StyleOptionEqual(from.value, to.value)) return false;
  to.value = from.value;
  to.changed = true;
  return true;
}

// The engine's process-wide frame-sync setting that the point style
// overlays read. It is off by default and nothing in the engine turns it
// on: no configuration item and no host call carries it, and the engine
// has no process-wide settings owner above the overlays to hold it, so it
// lives here, below its readers, and only tests set it.
struct StyleFrameSync {
  static void SetEnabled(bool enabled);
  static bool IsEnabled();
};

class MapBaseStyleOverlay : public MapBaseOverlay, public PointStyleOverlayOperations {
 public:
  MapBaseStyleOverlay(int32_t type, bool lock) : MapBaseOverlay(type, lock) {}

  // The kind takes every parameter change (it keeps them).
  bool wantsParameterUpdates() const override { return true; }
  void onParameterChanged(vitrel::Framework* framework, int32_t value) override;
  // Hands both arguments to every style item of the overlay.
  void UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) override;

  // Whether the scene should call syncFrame in this culling pass.
  bool wantsFrameSync() const override { return false; }
  // One synchronised frame: `frameCounter` is the view's frame-sync
  // counter, `phase` the scene's phase (null is ignored).
  void syncFrame(IMapView* view, uint32_t frameCounter, const int32_t* phase) override;

  // What the scene has handed the overlay so far.
  struct StyleRecord {
    int32_t updates = 0;
    OverlayStyleParam lastParam;
    bool lastZoomChanged = false;
    int32_t parameterChanges = 0;
    int32_t lastParameter = 0;
  };
  StyleRecord getStyleRecord() const;

 private:
  mutable std::mutex m_styleMutex;
  StyleRecord m_record;
};

}  // namespace veld
