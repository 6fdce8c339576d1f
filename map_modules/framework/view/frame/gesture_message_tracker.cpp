/*
 * Feeds gesture timing into the view's fluency statistics. The view-side object creates one
 * tracker per request, carrying the message's type, subtype and creation time; after() stamps the
 * end time and reports it, and release() ends the tracker's life. Both classes hold a counted
 * reference to the statistics and do nothing with a null one.
 */
#include "map_modules/framework/view/frame/gesture_message_tracker.h"

#include <memory>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "qtk/clock.h"

namespace veld {

namespace {

// Monotonic, so a change of the system's wall clock does not shift the processed time.
uint64_t GestureTrackerNow() { return static_cast<uint64_t>(qtk::MonotonicMicros()); }

}  // namespace

GestureMessageTracker::GestureMessageTracker(FluencyStatistics* statistics, uint32_t type, uint32_t subtype,
                                             uint64_t created, Clock clock)
    : m_statistics(statistics),
      m_clock(clock != nullptr ? clock : &GestureTrackerNow),
      m_created(created),
      m_type(type),
      m_subtype(subtype) {}

GestureMessageTracker::~GestureMessageTracker() {}

bool GestureMessageTracker::before(IMapMessage* /*message*/) { return true; }

void GestureMessageTracker::after(IMapMessage* /*message*/) {
  // Stamped even without statistics, so processed() holds the time either way.
  m_processed = m_clock();
  if (m_statistics != nullptr) m_statistics->OnGestureMessage(m_subtype, m_created, m_processed);
}

void GestureMessageTracker::release() {
  // The message hands its listener back here: the tracker owns itself.
  std::unique_ptr<GestureMessageTracker> self(this);
}

ViewGestureTracking::ViewGestureTracking(IMapView* view, FluencyStatistics* statistics)
    : m_view(view), m_statistics(statistics) {}

ViewGestureTracking::~ViewGestureTracking() {}

bool ViewGestureTracking::isGestureTrackingOn() { return m_statistics != nullptr && m_statistics->isGestureEnabled(); }

IMapMessageListener* ViewGestureTracking::createGestureTracker(uint32_t type, uint32_t subtype, uint64_t created) {
  if (m_statistics == nullptr) return nullptr;
  // The message takes the tracker and gives it back through release().
  return std::make_unique<GestureMessageTracker>(m_statistics.Get(), type, subtype, created).release();
}

void ViewGestureTracking::gestureStateChange(bool begin) {
  if (m_statistics == nullptr) return;
  // Without a view there is no thread to post to, so the change is applied on the caller's thread.
  if (m_view == nullptr || m_view->isOnLogicThread()) {
    m_statistics->OnGestureStateChange(begin);
    return;
  }
  // The task captures this counted copy rather than the object itself, so it can still run after
  // the tracking object is gone.
  vitrel::SmartPtr<FluencyStatistics> statistics = m_statistics;
  m_view->postTask(
      kExecutorLogical, [statistics, begin]() { statistics->OnGestureStateChange(begin); }, 0, nullptr);
}

}  // namespace veld
