// A usage-statistics record built on the stack: begun for the host's
// statistics service, filled with text and integer fields, and handed over
// when the scope ends (submitted when it holds data, dropped otherwise).
//
// Callers ask the service whether the (main type, sub type) pair is enabled
// before they build an event. The object belongs to the thread that made it.
#pragma once

#include <stdint.h>

#include "app/statistics_service.h"

namespace orvo_app {

// Category of the map's events (the controller's, the watchdog's and the
// cloud resources').
inline constexpr int32_t kStatisticsMainTypeMap = 12;
inline constexpr int32_t kStatisticsSubTypeMap = 13;

class ScopedStatisticsEvent {
 public:
  // An empty event: nothing is recorded and ending it does nothing.
  ScopedStatisticsEvent() {}
  // begin() at once.
  ScopedStatisticsEvent(orvo_app::IStatisticsService* service, int32_t mainType, int32_t subType) {
    begin(service, mainType, subType);
  }
  // end().
  ~ScopedStatisticsEvent() { end(); }
  ScopedStatisticsEvent(const ScopedStatisticsEvent&) = delete;
  ScopedStatisticsEvent& operator=(const ScopedStatisticsEvent&) = delete;

  // Takes a context of `service`, creates its event and writes the header.
  // With a null service, or when the service creates no event, the object
  // stays empty. An event already begun is ended first.
  void begin(orvo_app::IStatisticsService* service, int32_t mainType, int32_t subType);
  // Fields of the record; nothing on an empty object.
  void addText(const char* key, const char* text);
  void addInt(const char* key, int64_t value);
  // Hands the event over (a record without data is completed by the context
  // first, when there is one; still without data it is dropped) and gives
  // the context back. The object is empty afterwards.
  void end();

  bool isEmpty() const { return m_event == nullptr; }

 private:
  orvo_app::IStatisticsService* m_service = nullptr;
  orvo_app::IStatisticsContext* m_context = nullptr;
  orvo_app::IStatisticsEvent* m_event = nullptr;
  orvo_app::IStatisticsService* m_owner = nullptr;
};

}  // namespace orvo_app
