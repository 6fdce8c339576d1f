// The exposure record of MapBaseOverlayItem, run on the item that holds it;
// declared below the item, the body is built on it.
#include <atomic>

#include "overlay/core/item/item_exposure.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/overlay_exposure_record.h"
#include "qtk/clock.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

namespace {
std::atomic<bool> g_exposureEnabled{false};
std::atomic<int64_t> g_exposureThresholdMs{300};
// Null stands for the wall clock.
std::atomic<ItemExposureSettings::Clock> g_exposureClock{nullptr};
}  // namespace

void ItemExposureSettings::SetEnabled(bool enabled) { g_exposureEnabled.store(enabled); }
bool ItemExposureSettings::IsEnabled() { return g_exposureEnabled.load(); }
void ItemExposureSettings::SetThresholdMs(int64_t thresholdMs) { g_exposureThresholdMs.store(thresholdMs); }
int64_t ItemExposureSettings::GetThresholdMs() { return g_exposureThresholdMs.load(); }
void ItemExposureSettings::SetClock(Clock clock) { g_exposureClock.store(clock); }
int64_t ItemExposureSettings::NowMs() {
  // Loaded once, so the pointer tested is the pointer called even if SetClock runs in between.
  Clock clock = g_exposureClock.load();
  return clock ? clock() : qtk::WallClockMillis();
}

void ItemExposure::updateExposure(vitrel::LayoutParameter* layout) {
  if (layout == nullptr) return;
  MapBaseOverlay* owner = m_item.getOwnerUnlocked();
  // Without an owner the run is still tracked, with a null view.
  updateExposureAt(layout->GetFrameInt(), owner ? owner->getMapView() : nullptr);
}

void ItemExposure::updateExposureAt(int32_t frame, IMapView* view) {
  if (!m_state) m_state = std::make_shared<ItemExposureState>();
  ItemExposureState& state = *m_state;
  // After frame 11 only frame 12 continues the run; 14, or 11 again, starts a new one. A reported
  // run stops here, which keeps it to one record.
  if (frame == state.lastFrame + 1) {
    state.lastFrame = frame;
    if (state.reported) return;
  } else {
    state.reset();
    state.lastFrame = frame;
  }
  const int64_t now = ItemExposureSettings::NowMs();
  // The start is taken at the first frame of the run in which the item is displayed, and stays for
  // the rest of the run.
  if (m_item.isItemDisplay() && state.startTimeMs == -1) {
    state.startTimeMs = now;
    state.thresholdReached = false;
    state.reported = false;
  }
  // Checked after the start is stored, so time drawn while tracking is off counts once it is
  // turned on within the same run.
  if (!ItemExposureSettings::IsEnabled()) return;
  if (state.startTimeMs < 0) return;
  // Once reached it stays so for the run, even if the threshold is raised later. With a start of
  // 1000 and a threshold of 300, 1299 is too early and 1300 reaches it.
  if (!state.thresholdReached)
    state.thresholdReached = now - state.startTimeMs >= ItemExposureSettings::GetThresholdMs();
  if (!state.thresholdReached) return;
  OverlayExposureTracker* tracker = BehaviourTracker::FindOverlayChannel(view);
  // The run stays unreported, so the next consecutive frame looks for the channel again.
  if (tracker == nullptr) return;
  std::unique_ptr<OverlayExposureRecord> record = std::make_unique<OverlayExposureRecord>();
  fillExposureRecord(record.get(), &m_item, view, m_state);
  // A refused record is made again the next time the item is drawn.
  if (tracker->addRecord(std::move(record))) state.reported = true;
}

}  // namespace veld
