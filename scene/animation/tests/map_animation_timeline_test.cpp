#include "scene/animation/map_animation_timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"

namespace {

// Records what the timeline tells its controller; the animations facet has
// no view, so requests are queued at once.
class RecordingHost : public veld::MapAnimationTimelineHost {
 public:
  RecordingHost() : m_animations(vitrel::MakeSmart<veld::CMapAnimationsOperatorImpl>(nullptr)) {}
  veld::IMapView* timelineView() const override { return nullptr; }
  vitrel::SmartPtr<veld::CMapAnimationsOperatorImpl> timelineAnimations() const override { return m_animations; }
  void notifyTimelineListeners(const std::string& name, int32_t state) override { events.emplace_back(name, state); }
  bool StartAnimations() override {
    ++starts;
    return true;
  }
  veld::CMapAnimationsOperatorImpl* animations() const { return m_animations.Get(); }

  std::vector<std::pair<std::string, int32_t>> events;
  int starts = 0;

 private:
  vitrel::SmartPtr<veld::CMapAnimationsOperatorImpl> m_animations;
};

using Events = std::vector<std::pair<std::string, int32_t>>;

TEST(MapAnimationTimelineTest, AnEmptyStepStartsAndFinishesAtOnce) {
  RecordingHost host;
  veld::CMapAnimationTimeline timeline(&host);
  timeline.setName("empty");
  ASSERT_TRUE(timeline.parse(R"({"name":"empty"})"));
  timeline.startAnimtaion();
  EXPECT_EQ((Events{{"empty", 0}, {"empty", 1}}), host.events);
  EXPECT_EQ(1, host.starts);
  EXPECT_FALSE(timeline.isRunning());
}

TEST(MapAnimationTimelineTest, ThePostureMoveFinishesTheStepOnItsOwnEndEventOnly) {
  RecordingHost host;
  veld::CMapAnimationTimeline timeline(&host);
  timeline.setName("move");
  ASSERT_TRUE(timeline.parse(R"({"posture":{"zoomto":14,"duration":800,"heading":20,"pitch":10,)"
                             R"("moveto":"116.4,39.9"}})"));
  ASSERT_TRUE(timeline.posture().hasPosture);
  timeline.startAnimtaion();
  ASSERT_EQ(1u, host.animations()->getPendingCount());
  ASSERT_EQ(1u, timeline.runningCount());
  EXPECT_EQ((Events{{"move", 0}}), host.events);
  // A second start while it runs reports nothing more.
  timeline.startAnimtaion();
  EXPECT_EQ(1u, host.events.size());

  const uint32_t id = timeline.postureAnimationId();
  ASSERT_TRUE(host.animations()->isPending(id));
  // Another kind, the "added" state, a state out of range and an unknown id
  // change nothing.
  timeline.onMapAnimationEvent(3, id, 0);
  timeline.onMapAnimationEvent(1, id, veld::kTimelineSourceKind);
  timeline.onMapAnimationEvent(7, id, veld::kTimelineSourceKind);
  timeline.onMapAnimationEvent(3, id + 1, veld::kTimelineSourceKind);
  EXPECT_EQ(1u, host.events.size());
  EXPECT_EQ(0, host.starts);

  timeline.onMapAnimationEvent(3, id, veld::kTimelineSourceKind);
  EXPECT_EQ((Events{{"move", 0}, {"move", 1}}), host.events);
  EXPECT_EQ(1, host.starts);
  // A repeated end is not a second finish.
  timeline.onMapAnimationEvent(3, id, veld::kTimelineSourceKind);
  EXPECT_EQ(1, host.starts);
}

TEST(MapAnimationTimelineTest, AReplayMovesTheCameraToTheParsedPostureAgain) {
  RecordingHost host;
  veld::CMapAnimationTimeline timeline(&host);
  ASSERT_TRUE(timeline.parse(R"({"posture":{"zoomto":14,"duration":800}})"));
  timeline.startAnimtaion();
  timeline.resetAnimation();
  // The reset drops the pending move without a finished notification.
  EXPECT_EQ(0u, host.animations()->getPendingCount());
  EXPECT_EQ(0u, timeline.runningCount());
  EXPECT_EQ(1u, host.events.size());
  EXPECT_EQ(14, timeline.posture().zoom);
  EXPECT_EQ(800, timeline.posture().duration);
  timeline.startAnimtaion();
  EXPECT_EQ(1u, host.animations()->getPendingCount());
  EXPECT_EQ(2u, host.events.size());
}

TEST(MapAnimationTimelineTest, OverlayEntriesAreKeptInDocumentOrder) {
  RecordingHost host;
  veld::CMapAnimationTimeline timeline(&host);
  ASSERT_TRUE(timeline.parse(R"({"overlays":[{"overlayGuid":5,"itemGuid":1,"animationType":4},)"
                             R"({"value":{}},{"overlayGuid":6,"duration":300}]})"));
  ASSERT_EQ(2u, timeline.entries().size());
  EXPECT_EQ(5, timeline.entries()[0].overlayGuid);
  EXPECT_EQ(6, timeline.entries()[1].overlayGuid);
  // The members of an object are read like the elements of an array.
  veld::CMapAnimationTimeline members(&host);
  ASSERT_TRUE(members.parse(R"({"overlays":{"a":{"overlayGuid":8},"b":{"itemGuid":2}}})"));
  ASSERT_EQ(2u, members.entries().size());
  EXPECT_EQ(2u, members.entries()[1].itemGuid);
}

}  // namespace
