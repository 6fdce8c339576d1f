// The host's usage-statistics service. The host installs it; without one the
// engine records no statistics (the getter answers null).
#pragma once

#include <stdint.h>

namespace orvo_app {

// One statistics record being built.
class IStatisticsEvent {
 public:
  virtual ~IStatisticsEvent() {}
  virtual void setMainType(int32_t type) = 0;
  virtual void setSubType(int32_t type) = 0;
  // Header values of the record: the time it was made (wall clock, ms).
  virtual void setHeader(int64_t timeMillis) = 0;
  virtual void addText(const char* key, const char* text) = 0;
  virtual void addInt(const char* key, int64_t value) = 0;
  // True when the record holds data worth submitting.
  virtual bool hasData() const = 0;
};

// Context handed out while an event is built; it can complete a record that
// holds no data yet.
class IStatisticsContext {
 public:
  virtual ~IStatisticsContext() {}
  virtual void completeRecord(IStatisticsEvent* event) = 0;
};

// Must accept calls from the logic, render and watchdog threads.
class IStatisticsService {
 public:
  virtual ~IStatisticsService() {}
  virtual bool isEnabled(int32_t mainType, int32_t subType) = 0;
  // A new event owned by the service, or null.
  virtual IStatisticsEvent* createEvent() = 0;
  // Hands the event back: submitted or dropped, it is the service's again.
  virtual void submitEvent(IStatisticsEvent* event) = 0;
  virtual void dropEvent(IStatisticsEvent* event) = 0;
  // A context for one event (may be null); given back with releaseContext.
  virtual IStatisticsContext* acquireContext() = 0;
  virtual void releaseContext(IStatisticsContext* context) = 0;
};

// The installed service, or null.
IStatisticsService* GetStatisticsService();
// Installs `service` (null uninstalls; not owned) and returns the previous one.
IStatisticsService* SetStatisticsService(IStatisticsService* service);

}  // namespace orvo_app
