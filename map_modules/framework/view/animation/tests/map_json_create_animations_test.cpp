#include "map_modules/framework/view/animation/map_json_create_animations.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"

namespace {

using Events = std::vector<std::pair<std::string, int32_t>>;

class RecordingListener : public veld::MapAnimationsListener {
 public:
  void onMapAnimationsState(const std::string& name, int32_t state, void* userData) override {
    events.emplace_back(name, state);
    lastUserData = userData;
  }
  Events events;
  void* lastUserData = nullptr;
};

// A controller without a view that runs its calls on the test's thread,
// with an animations facet of its own (requests are queued at once).
class LocalController : public veld::CMapJSONCreateAnimations {
 public:
  LocalController() : veld::CMapJSONCreateAnimations(nullptr) {
    setLogicThreadId(veld::MapAnimationsThreadId());
    setAnimations(vitrel::MakeSmart<veld::CMapAnimationsOperatorImpl>(nullptr));
  }
  // Ends the camera move of step `index` as the facet would (the
  // controller may be gone afterwards).
  void finishMove(size_t index) {
    veld::CMapAnimationTimeline* step = timeline(index);
    ASSERT_NE(nullptr, step);
    const uint32_t id = step->postureAnimationId();
    ASSERT_NE(0u, id) << "step " << index << " has no running move";
    step->onMapAnimationEvent(3, id, veld::kTimelineSourceKind);
  }
};

constexpr char kEmptySteps[] = R"({"animations":[{"name":"a"},{"name":"b"},{"name":"c"}]})";
constexpr char kMoveSteps[] =
    R"({"animations":[{"name":"a","posture":{"zoomto":10,"duration":500}},)"
    R"({"name":"b","posture":{"zoomto":11,"duration":500}},{"name":"c","posture":{"zoomto":12,"duration":500}}]})";

bool Add(veld::CMapJSONCreateAnimations& controller, const char* text, veld::MapAnimationsListener* listener) {
  return controller.AddMapAnimations(text, static_cast<uint32_t>(strlen(text)), listener);
}

TEST(MapJsonCreateAnimationsTest, StepsPlayInOrderBetweenTheGroupNotifications) {
  LocalController controller;
  RecordingListener listener;
  int data = 0;
  controller.SetUserData(&data);
  ASSERT_TRUE(Add(controller, kEmptySteps, &listener));
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}, {"a", 1}, {"b", 0}, {"b", 1}, {"c", 0}, {"c", 1}, {"animations", 1}}),
            listener.events);
  EXPECT_EQ(&data, listener.lastUserData);

  // Camera moves hold each step until their end event.
  RecordingListener moves;
  ASSERT_TRUE(Add(controller, kMoveSteps, &moves));
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}}), moves.events);
  controller.finishMove(0);
  controller.finishMove(1);
  controller.finishMove(2);
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}, {"a", 1}, {"b", 0}, {"b", 1}, {"c", 0}, {"c", 1}, {"animations", 1}}),
            moves.events);
  // The first listener was replaced by the second document's.
  EXPECT_EQ(8u, listener.events.size());
}

TEST(MapJsonCreateAnimationsTest, EmptyOrInvalidDocumentsLeaveNothingRunning) {
  LocalController controller;
  RecordingListener listener;
  ASSERT_TRUE(Add(controller, kMoveSteps, &listener));
  ASSERT_EQ(3u, controller.timelineCount());
  // Length 0 or no bytes: refused, the old document and listener stay.
  RecordingListener other;
  EXPECT_FALSE(controller.AddMapAnimations(kEmptySteps, 0, &other));
  EXPECT_FALSE(controller.AddMapAnimations(nullptr, 10, &other));
  EXPECT_EQ(3u, controller.timelineCount());
  controller.finishMove(0);
  EXPECT_EQ(4u, listener.events.size());

  // A document without steps empties the controller and starts nothing.
  RecordingListener invalid;
  EXPECT_TRUE(Add(controller, R"({"animations":[]})", &invalid));
  EXPECT_EQ(0u, controller.timelineCount());
  EXPECT_EQ(-1, controller.stepIndex());
  EXPECT_TRUE(controller.StartAnimations());
  EXPECT_TRUE(invalid.events.empty());
}

TEST(MapJsonCreateAnimationsTest, ReplayAndStopStartAgainFromTheFirstStep) {
  LocalController controller;
  RecordingListener listener;
  ASSERT_TRUE(Add(controller, kMoveSteps, &listener));
  controller.finishMove(0);
  controller.finishMove(1);
  ASSERT_EQ(2, controller.stepIndex());
  const uint32_t lastMove = controller.timeline(2)->postureAnimationId();
  listener.events.clear();
  // Replay in the third step: steps 0-2 reset, a fresh group start, step a
  // again; the first step's move goes to the parsed posture, not to zero.
  ASSERT_TRUE(controller.Replay());
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}}), listener.events);
  EXPECT_EQ(0, controller.stepIndex());
  EXPECT_EQ(10, controller.timeline(0)->posture().zoom);
  EXPECT_EQ(0u, controller.timeline(2)->runningCount());
  // The reset move's late end event changes nothing.
  controller.timeline(2)->onMapAnimationEvent(3, lastMove, veld::kTimelineSourceKind);
  EXPECT_EQ(0, controller.stepIndex());
  EXPECT_EQ(2u, listener.events.size());

  // Stop leaves the document loaded; a start plays the first step.
  listener.events.clear();
  ASSERT_TRUE(controller.Stop());
  EXPECT_EQ(-1, controller.stepIndex());
  EXPECT_TRUE(listener.events.empty());
  ASSERT_TRUE(controller.StartAnimations());
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}}), listener.events);
  // A pause keeps the step where it is, and so does its resume.
  ASSERT_TRUE(controller.Pause(true));
  EXPECT_EQ(0, controller.stepIndex());
  EXPECT_TRUE(controller.timeline(0)->isPaused());
  ASSERT_TRUE(controller.Pause(false));
  EXPECT_FALSE(controller.timeline(0)->isPaused());
  EXPECT_EQ(2u, listener.events.size());
  // The new move's end advances the restarted group.
  controller.finishMove(0);
  EXPECT_EQ(1, controller.stepIndex());
}

// Deletes its controller from its callback when it hears `name`.
class DeletingListener : public veld::MapAnimationsListener {
 public:
  DeletingListener(veld::CMapJSONCreateAnimations* controller, const char* name)
      : m_controller(controller), m_name(name) {}
  void onMapAnimationsState(const std::string& name, int32_t state, void* /*userData*/) override {
    events.emplace_back(name, state);
    if (name == m_name && m_controller != nullptr) {
      veld::CMapJSONCreateAnimations::Delete(m_controller);
      m_controller = nullptr;
    }
  }
  Events events;

 private:
  veld::CMapJSONCreateAnimations* m_controller;
  std::string m_name;
};

TEST(MapJsonCreateAnimationsTest, AListenerDeletesItsControllerFromItsCallback) {
  // In the group start, in a step's start inside a posted call, and in a
  // step's end reported by a completion event: the controller goes once the
  // call returns, and no later notification reaches the listener. The
  // sanitizers catch a use after the deletion.
  struct Case {
    const char* name;
    int32_t finishedMoves;
    size_t events;
  };
  const Case cases[] = {{"animations", 0, 1}, {"b", 1, 4}, {"a", 0, 2}};
  for (const Case& c : cases) {
    auto* controller = new LocalController();
    DeletingListener listener(controller, c.name);
    ASSERT_TRUE(Add(*controller, kMoveSteps, &listener));
    for (int32_t i = 0; i < c.finishedMoves; ++i) controller->finishMove(static_cast<size_t>(i));
    EXPECT_EQ(c.events, listener.events.size()) << c.name;
  }
  // A step's end: the listener deletes in ("a", 1), the StartAnimations
  // that follows it deletes the controller.
  auto* controller = new LocalController();
  struct EndListener : veld::MapAnimationsListener {
    veld::CMapJSONCreateAnimations* controller = nullptr;
    Events events;
    void onMapAnimationsState(const std::string& name, int32_t state, void* /*userData*/) override {
      events.emplace_back(name, state);
      if (name == "a" && state == 1) veld::CMapJSONCreateAnimations::Delete(controller);
    }
  } ender;
  ender.controller = controller;
  ASSERT_TRUE(Add(*controller, kMoveSteps, &ender));
  controller->finishMove(0);
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}, {"a", 1}}), ender.events);
}

TEST(MapJsonCreateAnimationsTest, CallsFromAnotherThreadFailWithoutAView) {
  LocalController controller;
  RecordingListener listener;
  ASSERT_TRUE(Add(controller, kMoveSteps, &listener));
  bool stop = true;
  bool start = true;
  bool add = true;
  std::thread other([&]() {
    stop = controller.Stop();
    start = controller.StartAnimations();
    add = Add(controller, kEmptySteps, &listener);
  });
  other.join();
  EXPECT_FALSE(stop);
  EXPECT_FALSE(start);
  EXPECT_FALSE(add);
  EXPECT_EQ(0, controller.stepIndex());
  // A controller that never had a logic thread refuses every call.
  veld::CMapJSONCreateAnimations alone(nullptr);
  EXPECT_FALSE(alone.Stop());
  veld::CMapJSONCreateAnimations::Delete(nullptr);
}

}  // namespace
