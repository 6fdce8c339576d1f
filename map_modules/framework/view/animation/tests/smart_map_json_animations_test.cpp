#include "map_modules/framework/view/animation/smart_map_json_animations.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace smartmap {
namespace {

using Events = std::vector<std::pair<std::string, int32_t>>;

class RecordingListener : public veld::MapAnimationsListener {
 public:
  void onMapAnimationsState(const std::string& name, int32_t state, void*) override {
    events.emplace_back(name, state);
  }
  Events events;
};

// A scene that applies one animation per call and records what it is told.
class RecordingScene : public SmartAnimationScene {
 public:
  int32_t applyTemplateAnimations(const std::string& id, const CZvSmartMapDataCache& data, int32_t count) override {
    applied.push_back(id);
    lastData = &data;
    (void)count;
    return 1;
  }
  void notifyAnimationTimelineType(bool start, int32_t, const std::string& name) override {
    reports.emplace_back(name, start ? 1 : 0);
  }
  void showComponents(bool show, const std::vector<std::string>& ids) override { shown.emplace_back(show, ids); }
  std::vector<std::string> applied;
  const CZvSmartMapDataCache* lastData = nullptr;
  Events reports;
  std::vector<std::pair<bool, std::vector<std::string>>> shown;
};

// Step "a": placemark P with two tweens (move, fade); step "b": no tweens.
constexpr char kDocument[] =
    R"({"animations":[{"name":"a","tweenanimation":[)"
    R"({"placemarkID":"P","name":"move","set":[{"duration":300,"translate":{"toXDelta":5}}]},)"
    R"({"placemarkID":"P","name":"fade","set":[{"duration":300,"alpha":{"fromAlpha":1,"toAlpha":0}}]}]},)"
    R"({"name":"b"}]})";

SmartAnimationEvent End(const std::string& placemark, const std::string& name, int32_t state = 3,
                        int32_t kind = SmartAnimationEvent::kKindTemplateAnimation) {
  SmartAnimationEvent event;
  event.kind = kind;
  event.placemarkId = placemark;
  event.animationName = name;
  event.state = state;
  return event;
}

class SmartMapJsonAnimationsTest : public ::testing::Test {
 protected:
  SmartMapJsonAnimationsTest() : controller(&scene, veld::MapAnimationsThreadId()) {}
  bool Add(const char* text) {
    return controller.AddMapAnimations(text, static_cast<uint32_t>(strlen(text)), &listener);
  }
  RecordingScene scene;
  RecordingListener listener;
  CZvSmartMapJSONCreateAnimations controller;
};

TEST_F(SmartMapJsonAnimationsTest, AStepFinishesOnlyWhenBothTweenNamesEnded) {
  ASSERT_TRUE(Add(kDocument));
  ASSERT_EQ(2u, controller.timelineCount());
  auto* a = dynamic_cast<CZvSmartMapAnimationTimeline*>(controller.timeline(0));
  ASSERT_NE(nullptr, a);
  EXPECT_EQ((std::vector<std::string>{"P"}), a->placemarkIds());
  EXPECT_EQ(2u, a->tweens().size());
  EXPECT_EQ((std::vector<std::string>{"P"}), scene.applied);
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}}), listener.events);

  // Ends of another kind, of the non-end states 1 and 2, of an unknown name:
  // nothing.
  controller.onTemplateAnimationEvent(End("P", "move", 3, 20));
  controller.onTemplateAnimationEvent(End("P", "move", 1));
  controller.onTemplateAnimationEvent(End("P", "move", 2));
  controller.onTemplateAnimationEvent(End("Q", "move"));
  EXPECT_EQ(2u, listener.events.size());
  controller.onTemplateAnimationEvent(End("P", "move"));
  // A second end of a finished tween finds no other: still waiting.
  controller.onTemplateAnimationEvent(End("P", "move", 0));
  EXPECT_EQ(2u, listener.events.size());
  controller.onTemplateAnimationEvent(End("P", "fade", 5));
  // Step "b" has no tweens: it starts and finishes at once; each step is
  // reported started once.
  EXPECT_EQ((Events{{"animations", 0}, {"a", 0}, {"a", 1}, {"b", 0}, {"b", 1}, {"animations", 1}}), listener.events);
  EXPECT_EQ((Events{{"a", 1}, {"a", 0}, {"b", 1}, {"b", 0}}), scene.reports);
}

TEST_F(SmartMapJsonAnimationsTest, TheTweenListBecomesTemplateAnimationsAndHidingHidesItsPlacemarks) {
  ASSERT_TRUE(Add(kDocument));
  auto* a = dynamic_cast<CZvSmartMapAnimationTimeline*>(controller.timeline(0));
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, a->templateData());
  EXPECT_EQ(a->templateData(), scene.lastData);
  ASSERT_EQ(2u, a->templateData()->m_animations.size());
  const auto* move = static_cast<const CZvSmartMapAnimationData*>(a->templateData()->m_animations[0].Get());
  EXPECT_EQ(kTemplateAnimationTranslate, move->m_nAnimKind);
  EXPECT_DOUBLE_EQ(5.0, move->m_mapParams.at("toPosX"));

  controller.Stop();
  ASSERT_FALSE(scene.shown.empty());
  EXPECT_FALSE(scene.shown.back().first);
  EXPECT_EQ((std::vector<std::string>{"P"}), scene.shown.back().second);
  // After a stop the done flags are clear and a replay waits again.
  EXPECT_FALSE(a->tweens()[0].done);
}

TEST_F(SmartMapJsonAnimationsTest, CallsFromAnotherThreadRunNothing) {
  bool added = true;
  std::thread other([&] { added = Add(kDocument); });
  other.join();
  EXPECT_FALSE(added);
  EXPECT_EQ(0u, controller.timelineCount());
  EXPECT_TRUE(scene.applied.empty());
}

}  // namespace
}  // namespace smartmap
