// Gesture fluency from the gesture messages of a map view: the message
// manager attaches a GestureMessageTracker to every queued gesture message
// while gesture statistics are on; once the message has been processed the
// tracker hands its type, creation and processed times to the view's
// fluency statistics. ViewGestureTracking is what the view installs in its
// message manager.
#pragma once

#include <stdint.h>

#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
class FluencyStatistics;

class GestureMessageTracker : public IMapMessageListener {
 public:
  using Clock = uint64_t (*)();
  // Holds a reference to `statistics`, so that a message still queued when
  // the view drops its statistics reports to nothing harmful.
  GestureMessageTracker(FluencyStatistics* statistics, uint32_t type, uint32_t subtype, uint64_t created,
                        Clock clock = nullptr);
  ~GestureMessageTracker() override;

  bool before(IMapMessage* message) override;
  // Logic thread: notes the processed time and reports the message.
  void after(IMapMessage* message) override;
  void release() override;

  uint32_t type() const { return m_type; }
  uint32_t subtype() const { return m_subtype; }
  uint64_t created() const { return m_created; }
  uint64_t processed() const { return m_processed; }

 private:
  vitrel::SmartPtr<FluencyStatistics> m_statistics;
  Clock m_clock;
  uint64_t m_created;
  uint64_t m_processed = 0;
  uint32_t m_type;
  uint32_t m_subtype;
};

class ViewGestureTracking : public IMapGestureTracking {
 public:
  ViewGestureTracking(IMapView* view, FluencyStatistics* statistics);
  ~ViewGestureTracking() override;

  bool isGestureTrackingOn() override;
  IMapMessageListener* createGestureTracker(uint32_t type, uint32_t subtype, uint64_t created) override;
  // Directly on the view's logic thread, else posted to it.
  void gestureStateChange(bool begin) override;

 private:
  IMapView* m_view;
  vitrel::SmartPtr<FluencyStatistics> m_statistics;
};

}  // namespace veld
