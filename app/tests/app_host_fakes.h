// Recording fakes of the host services for tests: a statistics service that
// keeps every event it was handed, a cloud-configuration service with
// settable sections that can fire its listeners, and a hand-driven clock.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app_clock.h"
#include "app/cloud_config_service.h"
#include "app/statistics_service.h"

namespace orvo_app {
namespace testing {

class RecordingStatisticsEvent : public IStatisticsEvent {
 public:
  void setMainType(int32_t type) override { mainType = type; }
  void setSubType(int32_t type) override { subType = type; }
  void setHeader(int64_t timeMillis) override { headerTime = timeMillis; }
  void addText(const char* key, const char* text) override {
    texts.emplace_back(key != nullptr ? key : "", text != nullptr ? text : "");
  }
  void addInt(const char* key, int64_t value) override { ints.emplace_back(key != nullptr ? key : "", value); }
  bool hasData() const override { return !texts.empty() || !ints.empty(); }

  int32_t mainType = -1;
  int32_t subType = -1;
  int64_t headerTime = 0;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, int64_t>> ints;
};

class RecordingStatisticsContext : public IStatisticsContext {
 public:
  void completeRecord(IStatisticsEvent* event) override {
    ++completions;
    if (fillOnComplete && event != nullptr) event->addText("completed", "1");
  }
  int completions = 0;
  bool fillOnComplete = false;
};

// Thread-safe; keeps the events it was given back until it is destroyed.
class RecordingStatisticsService : public IStatisticsService {
 public:
  bool isEnabled(int32_t mainType, int32_t subType) override {
    std::lock_guard<std::mutex> lock(mutex);
    enabledQueries.emplace_back(mainType, subType);
    return enabled;
  }
  IStatisticsEvent* createEvent() override {
    std::lock_guard<std::mutex> lock(mutex);
    if (!createsEvents) return nullptr;
    events.emplace_back(new RecordingStatisticsEvent);
    return events.back().get();
  }
  void submitEvent(IStatisticsEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex);
    submitted.push_back(static_cast<RecordingStatisticsEvent*>(event));
  }
  void dropEvent(IStatisticsEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex);
    dropped.push_back(static_cast<RecordingStatisticsEvent*>(event));
  }
  IStatisticsContext* acquireContext() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++contextsOut;
    return handsOutContext ? &context : nullptr;
  }
  void releaseContext(IStatisticsContext* released) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (released != nullptr) ++contextsBack;
  }

  std::mutex mutex;
  bool enabled = true;
  bool createsEvents = true;
  bool handsOutContext = true;
  RecordingStatisticsContext context;
  std::vector<std::pair<int32_t, int32_t>> enabledQueries;
  std::vector<std::unique_ptr<RecordingStatisticsEvent>> events;
  std::vector<RecordingStatisticsEvent*> submitted;
  std::vector<RecordingStatisticsEvent*> dropped;
  int contextsOut = 0;
  int contextsBack = 0;
};

// Installs a statistics service for the lifetime of a scope.
class ScopedStatisticsService {
 public:
  explicit ScopedStatisticsService(IStatisticsService* service) : previous_(SetStatisticsService(service)) {}
  ~ScopedStatisticsService() { SetStatisticsService(previous_); }

 private:
  IStatisticsService* previous_;
};

// Sections set by the test; fire() calls the listeners of a section on the
// calling thread, as a host would on its own thread.
class RecordingCloudConfigService : public ICloudConfigService {
 public:
  struct Subscription {
    std::string section;
    ICloudConfigListener* listener;
    int32_t extra;
  };

  bool getDefaultValue(const char* section, std::string* text) override {
    std::lock_guard<std::mutex> lock(mutex);
    gets.push_back(section != nullptr ? section : "");
    auto it = sections.find(section != nullptr ? section : "");
    if (it == sections.end() || text == nullptr) return false;
    *text = it->second;
    return true;
  }
  bool subscribe(const char* section, ICloudConfigListener* listener, int32_t extra) override {
    if (section == nullptr || listener == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex);
    subscriptions.push_back({section, listener, extra});
    return true;
  }
  bool unsubscribe(ICloudConfigListener* listener) override {
    std::lock_guard<std::mutex> lock(mutex);
    subscriptions.erase(std::remove_if(subscriptions.begin(), subscriptions.end(),
                                       [listener](const Subscription& s) { return s.listener == listener; }),
                        subscriptions.end());
    ++unsubscribes;
    return true;
  }

  void setSection(const std::string& section, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    sections[section] = text;
  }
  // Stores the text and tells the section's listeners (outside the lock).
  void fire(const std::string& section, const std::string& text) {
    std::vector<ICloudConfigListener*> listeners;
    {
      std::lock_guard<std::mutex> lock(mutex);
      sections[section] = text;
      for (const Subscription& s : subscriptions) {
        if (s.section == section) listeners.push_back(s.listener);
      }
    }
    for (ICloudConfigListener* l : listeners) l->onCloudConfigChanged(text);
  }

  std::mutex mutex;
  std::map<std::string, std::string> sections;
  std::vector<std::string> gets;
  std::vector<Subscription> subscriptions;
  int unsubscribes = 0;
};

// A host clock the test moves by hand.
class ManualClockProvider : public IClockProvider {
 public:
  int64_t monotonicMicros() override { return monotonic.load(); }
  int64_t wallClockMicros() override { return wall.load(); }
  std::atomic<int64_t> monotonic{0};
  std::atomic<int64_t> wall{0};
};

// Installs a host clock for the lifetime of a scope.
class ScopedClockProvider {
 public:
  ScopedClockProvider(IClockProvider* provider, uint32_t flags) { SetClockProvider(provider, flags); }
  ~ScopedClockProvider() { SetClockProvider(nullptr, 0); }
};

}  // namespace testing
}  // namespace orvo_app
