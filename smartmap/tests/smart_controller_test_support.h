// A view stand-in for the smart-map controller: one thread id it calls its
// logic thread (changeable to play another thread), a queue of posted
// tasks run when the test says, real KML scenes over a loader host that
// sends nothing, mode lists, a fake clock and the host's immersive sinks.
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "smartmap/service/smart_interface.h"
#include "smartmap/service/smart_map_controller.h"

namespace smartmap {
namespace controllertest {

// Plays the view's side for a controller under test, with each answer and refusal set through
// plain fields. SetUpController passes the host to the controller by address and takes it through
// its set-up calls, so the host has to outlive the controller. Calls from the controller are
// either answered from those fields or recorded in vectors that the test reads afterwards. Work
// posted to the logic thread waits in a queue until RunPosted runs it on the calling thread.
inline constexpr uint32_t kEngine = 4;
inline constexpr uint64_t kLogic = 77;

// Loads go nowhere: no framework, no listener list.
class SilentLoaderHost : public SmartLoaderHost {
 public:
  std::string serviceBaseUrl() override { return std::string(); }
  // Hands out 0 for every request and never touches the listener, so no answer can come back
  // through it.
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam&,
                          veld::mapdata::MapDataRequestListener&) override {
    return 0;
  }
  void postLoadFailure(int32_t, const std::string&) override {}
  SmartResponseListenerList* responseListeners() override { return nullptr; }
};

class FakeCard : public ImmersiveCard {
 public:
  explicit FakeCard(int32_t durationMs) : duration(durationMs) {}
  void setAnimationState(int32_t state, int32_t changeType, int32_t triggerValue) override {
    // Keeps the three arguments in call order, so a test can compare the whole sequence of state
    // changes.
    calls.emplace_back(state, changeType, triggerValue);
  }
  int32_t animationDuration(int32_t) override { return duration; }
  int32_t duration;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> calls;
};

class FakeControllerHost : public SmartControllerHost {
 public:
  uint32_t engineId() override { return kEngine; }
  uint64_t logicThreadId() override { return kLogic; }
  // Reads the settable id, not the real thread's: storing any value other than 77 in thread makes
  // the same code look as if it runs off the logic thread.
  uint64_t currentThreadId() override { return thread.load(); }
  fsdata::MapDataLoader* recordStore() override { return store; }
  std::unique_ptr<CZvSmartKMLScene> createScene(const SceneConfig& config) override {
    // Counts the attempt before makeScenes is looked at, so created also includes the calls that
    // return null.
    ++created;
    if (!makeScenes) return nullptr;
    // The scene gets the address of this host's loader member, so it must not be used after the
    // host is gone.
    return std::make_unique<CZvSmartKMLScene>(config, &loader, nullptr);
  }
  bool addOpenLayer(SmartSceneNode*, const uint8_t*, uint32_t size) override {
    // Records the size even when acceptLayers makes the call fail; the bytes themselves are not
    // kept.
    layerBytes.push_back(size);
    return acceptLayers;
  }
  SmartModeState currentModeState() override { return mode; }
  SmartModeLists modeLists() override { return lists; }
  bool smartMapFlag() override { return flag; }
  void updateCloudBundle(int32_t requestMode, const std::string& theme) override {
    bundles.emplace_back(requestMode, theme);
  }
  bool postToLogic(std::function<void()> task) override {
    // With poster false the task is dropped without being queued, which plays a view that can't
    // post.
    if (!poster) return false;
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    return true;
  }
  void refreshLabelsImmediately(int32_t source) override { refreshes.push_back(source); }
  std::shared_ptr<ImmersiveCard> findImmersiveCard(const std::string& poiId) override {
    auto it = cards.find(poiId);
    return it != cards.end() ? it->second : nullptr;
  }
  bool hasHostEventSink() override { return sink; }
  void reportCardAnimation(uint32_t engine, int32_t code, int32_t state, const std::string& poiId) override {
    reports.emplace_back(static_cast<int32_t>(engine), code, state, poiId);
  }
  int64_t nowMillis() override { return nowMs; }
  bool findStyleRules(uint64_t table, uint32_t group, std::vector<SmartStyleRule>& out) override {
    auto it = styleRules.find({table, group});
    // A missing pair of table and group leaves out as the caller passed it; a stored but empty
    // rule list still returns true.
    if (it == styleRules.end()) return false;
    out = it->second;
    return true;
  }

  // Runs the posted tasks in order on the "logic thread"; how many ran.
  size_t RunPosted() {
    size_t ran = 0;
    for (;;) {
      // The task is moved out under the lock and called after it is released, because a task may
      // itself call postToLogic, which takes the same mutex. Tasks posted that way run in this
      // same call and are counted: one task that posts one more gives 2. A task that reposts
      // itself without end would keep the loop from returning.
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (tasks.empty()) return ran;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
      ++ran;
    }
  }

  std::atomic<uint64_t> thread{kLogic};
  fsdata::MapDataLoader* store = nullptr;
  bool makeScenes = true;
  bool acceptLayers = false;
  bool poster = true;
  bool sink = true;
  bool flag = true;
  int32_t created = 0;
  // The clock stands still at 1000 until a test changes it.
  int64_t nowMs = 1000;
  std::map<std::pair<uint64_t, uint32_t>, std::vector<SmartStyleRule>> styleRules;
  SmartModeState mode;
  SmartModeLists lists;
  SilentLoaderHost loader;
  std::vector<uint32_t> layerBytes;
  std::vector<std::pair<int32_t, std::string>> bundles;
  std::vector<int32_t> refreshes;
  std::map<std::string, std::shared_ptr<ImmersiveCard>> cards;
  std::vector<std::tuple<int32_t, int32_t, int32_t, std::string>> reports;
  // Guards only tasks; the recording vectors and the switches are used without it.
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

// A controller set up as the view does it.
inline std::unique_ptr<CZvSmartMapController> SetUpController(FakeControllerHost& host, int32_t needSmartMap = 0) {
  auto controller = std::make_unique<CZvSmartMapController>(&host);
  controller->init(needSmartMap);
  controller->addUsrKeyWithDepsView(kEngine, kSmartOwnUserKey);
  controller->start();
  return controller;
}

inline SceneConfig Named(const std::string& key) {
  SceneConfig config;
  config.sceneKey = key;
  config.engineId = kEngine;
  return config;
}

}  // namespace controllertest
}  // namespace smartmap
