// Exposure of an item: for each run of consecutive layout frames it is
// drawn in, when the run started, and a record for the view's overlay
// exposure channel once the run reaches the threshold (one per run).
// The body reads the item that holds it: map_base_overlay_item_exposure.cpp.
#pragma once

#include <stdint.h>

#include <memory>

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class IMapView;
class MapBaseOverlayItem;

// Exposure bookkeeping of an item: when its current run of drawn frames
// started, the last frame it was laid out in, and whether the run reached
// the threshold and was reported.
struct ItemExposureState {
  int64_t startTimeMs = -1;
  int32_t lastFrame = 0;
  bool thresholdReached = false;
  bool reported = false;

  void reset() {
    startTimeMs = -1;
    thresholdReached = false;
    reported = false;
  }
};

// Process-wide exposure settings: tracking is off by default; the clock is
// the wall clock in milliseconds unless a test installs its own.
struct ItemExposureSettings {
  static void SetEnabled(bool enabled);
  static bool IsEnabled();
  static void SetThresholdMs(int64_t thresholdMs);
  static int64_t GetThresholdMs();
  using Clock = int64_t (*)();
  // Null restores the wall clock.
  static void SetClock(Clock clock);
  static int64_t NowMs();
};

class ItemExposure {
 public:
  explicit ItemExposure(const MapBaseOverlayItem& item) : m_item(item) {}
  ItemExposure(const ItemExposure&) = delete;
  ItemExposure& operator=(const ItemExposure&) = delete;

  // Exposure of one layout frame (`frame`, for `view`); creates a record
  // for the view's overlay exposure channel once per run of frames.
  void updateExposure(vitrel::LayoutParameter* layout);
  void updateExposureAt(int32_t frame, IMapView* view);
  // Null before the first frame.
  std::shared_ptr<ItemExposureState> getExposureState() const { return m_state; }

 private:
  const MapBaseOverlayItem& m_item;
  std::shared_ptr<ItemExposureState> m_state;
};

}  // namespace veld
