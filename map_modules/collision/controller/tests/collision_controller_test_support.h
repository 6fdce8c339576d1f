// Fixtures of the collision controller tests: a view host with a scripted
// camera, the label refresh flags and a label mediator whose label count
// and refresh the test sets, and a hand-moved wall clock.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/app_clock.h"
#include "app/tests/app_host_fakes.h"
#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "render/base/state_machine.h"

namespace veld {
namespace controllertest {

// A label mediator that marks itself dirty on every refresh (as a label
// refresh that found labels does) and reports the label count it is given.
class FakeLabelMediator : public CollisionBaseMediator {
 public:
  explicit FakeLabelMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
    setKind(kCollisionMediatorKindLabel);
    setName("labelMediator");
  }
  ~FakeLabelMediator() override { leaveCollisionSystem(); }
  void doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource*) override {
    // Only batch sizes are kept: batches of 2 and then 0 results leave {2, 0}, so empty calls show
    // as well.
    processed.push_back(results.size());
  }
  // Counts the call and adds no layer definition.
  void onDefinitionHook() override { ++definitionHooks; }

  size_t entries = 0;
  int refreshes = 0;
  int definitionHooks = 0;
  std::vector<float> levelChanges;
  std::vector<size_t> processed;
};

// An inert view: no level range, no collision system proxy and camera level 0; it only counts
// render requests.
class FakeViewHost : public CollisionViewHost {
 public:
  MapModeState getMapModeTimeState() override { return MapModeState(); }
  void requireMapRender(int32_t) override { ++renders; }
  bool getCollisionLevelRange(CollisionLevelRange*) override { return false; }
  float getCameraLevel() override { return 0.0f; }
  std::unique_ptr<ViewCollisionSystemProxy> createSystemProxy() override { return nullptr; }
  int renders = 0;
};

// Stands in for the controller's host. A test writes the public fields to script the answers and
// reads the counters afterwards.
class FakeControllerHost : public MapCollisionControllerHost {
 public:
  FakeControllerHost() {
    states.SetupEntries();
    states.SetFloat(kCollisionStateScale, 1.0f);
    camera.level = 12.0f;
    camera.screenWidth = 512;
    camera.screenHeight = 512;
  }

  CollisionViewHost* collisionViewHost() override { return &view; }
  vitrel::Framework* collisionMapEnv() override { return framework; }
  vitrel::StateMachine* collisionStates() override { return &states; }
  int32_t collisionSystemId() override { return 77; }
  bool readCollisionCamera(CollisionCameraSample* out) override {
    *out = camera;
    // The sample is written even when hasCamera is false; the caller has to go by the return
    // value.
    return hasCamera;
  }
  void readVisibleGridKeys(std::vector<uint64_t>* keys) override { *keys = gridKeys; }
  bool isCollisionEnabledAtLevel(int32_t) override { return levelGate; }
  int32_t currentMapStateValue() override { return mapState; }
  bool isRouteNameOverride() override { return routeNameOverride; }
  bool isLabelRefreshed() override { return refreshed; }
  // Resets the flag the test raised, so one raise stands for one label refresh.
  void clearLabelRefreshed() override { refreshed = false; }
  bool isCollectWindowClosed() override { return windowClosed; }
  bool isLabelCollectionComplete() override { return collectionComplete; }
  void requestRestLabelRefresh() override { ++restRefreshes; }
  void syncProxyCamera(ViewCollisionSystemProxy*) override {}
  void publishRouteSnapshot() override {
    // The callback is optional; calling an empty std::function would throw.
    if (onRoutePublish) onRoutePublish();
  }
  std::unique_ptr<CollisionBaseMediator> createLabelMediator() override {
    if (!withLabelMediator) return nullptr;
    auto made = std::make_unique<FakeLabelMediator>(&view);
    // The caller owns the mediator. The host keeps a borrowed pointer for the test, valid only
    // while the owner keeps the mediator, and the next creation overwrites it.
    label = made.get();
    return made;
  }
  void labelLevelChanged(CollisionBaseMediator* mediator, float level) override {
    // This cast and the ones below hold only for mediators made by createLabelMediator.
    static_cast<FakeLabelMediator*>(mediator)->levelChanges.push_back(level);
  }
  void refreshLabelMediator(CollisionBaseMediator* mediator, MapPreframeDataSource*) override {
    auto* fake = static_cast<FakeLabelMediator*>(mediator);
    ++fake->refreshes;
    // Switched off, it gives a refresh that ran but did not mark the mediator dirty.
    if (labelRefreshMarksDirty) fake->setDirty(true);
  }
  size_t labelEntryCount(CollisionBaseMediator* mediator) override {
    return static_cast<FakeLabelMediator*>(mediator)->entries;
  }
  bool addFrameNodeCallback(MapCollisionController*) override {
    ++callbacksAdded;
    // Registration succeeds each time, so callbacksAdded minus callbacksRemoved is the number
    // still open.
    return true;
  }
  void removeFrameNodeCallback(MapCollisionController*) override { ++callbacksRemoved; }

  // The label mediator is given this view's address, so the host has to outlive the mediator.
  FakeViewHost view;
  std::function<void()> onRoutePublish;
  vitrel::StateMachine states;
  vitrel::Framework* framework = nullptr;
  CollisionCameraSample camera;
  bool hasCamera = true;
  std::vector<uint64_t> gridKeys;
  bool levelGate = true;
  int32_t mapState = 0;
  bool routeNameOverride = false;
  bool refreshed = false;
  bool windowClosed = true;
  // Off unless a test follows the rest settling (it adds passes).
  bool collectionComplete = false;
  int restRefreshes = 0;
  bool withLabelMediator = true;
  bool labelRefreshMarksDirty = true;
  FakeLabelMediator* label = nullptr;
  int callbacksAdded = 0;
  int callbacksRemoved = 0;
};

// The wall clock of the label frame and collision, moved by the test.
class ClockFixture {
 public:
  // The scope takes the clock's address, so m_clock is declared before m_scope: it is built first
  // and destroyed last. The start time is set once both exist.
  ClockFixture() : m_scope(&m_clock, orvo_app::kClockProvidesWallClock) { m_clock.wall = kStart; }
  // The clock counts microseconds: advanceMs(16) moves it by 16000.
  void advanceMs(int64_t ms) { m_clock.wall += ms * 1000; }
  int64_t nowMicros() const { return m_clock.wall.load(); }
  // Far above zero, so an unset time of 0 cannot pass for now.
  static constexpr int64_t kStart = 1700000000000000LL;

 private:
  orvo_app::testing::ManualClockProvider m_clock;
  orvo_app::testing::ScopedClockProvider m_scope;
};

}  // namespace controllertest
}  // namespace veld
