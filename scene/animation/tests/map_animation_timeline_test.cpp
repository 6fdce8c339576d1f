#include "scene/animation/map_animation_timeline.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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
  veld::MapTimelineOverlays* timelineOverlays() const override { return overlays; }

  std::vector<std::pair<std::string, int32_t>> events;
  int starts = 0;
  veld::MapTimelineOverlays* overlays = nullptr;

 private:
  vitrel::SmartPtr<veld::CMapAnimationsOperatorImpl> m_animations;
};

using Events = std::vector<std::pair<std::string, int32_t>>;

// An item animator that changes nothing; the tests send its events.
class StubAnimator : public veld::AnimationBase {
 public:
  StubAnimator() : veld::AnimationBase(100, veld::InterpolatorDesc()) {}

 protected:
  void onDoAnimation(void* /*userData*/, double /*t*/) override {}
};

// Sends `code` to the listener the animator holds, as its step would.
void SendAnimatorEvent(veld::AnimationBase* animator, int32_t code) {
  veld::AnimationEvent event;
  event.animation = animator;
  event.code = code;
  if (veld::IAnimationListener* listener = animator->getListener()) listener->onAnimationEvent(&event);
}
using ItemKey = std::pair<int64_t, uint32_t>;

// The view's overlays: overlay types by guid and their items; every started
// animation gets the next id and is recorded with its source kind.
class FakeOverlays : public veld::MapTimelineOverlays {
 public:
  bool overlayType(int64_t overlayGuid, int32_t* type) const override {
    const auto it = types.find(overlayGuid);
    if (it == types.end()) return false;
    *type = it->second;
    return true;
  }
  bool hasItem(int64_t overlayGuid, uint32_t itemGuid) const override {
    return items.count({overlayGuid, itemGuid}) != 0;
  }
  void setEntryVisible(const veld::OverlayOptions& entry, bool visible) override {
    visibleItems[{entry.overlayGuid, entry.itemGuid}] = visible;
  }
  bool startEntryAnimation(const veld::OverlayOptions& entry, int32_t sourceKind, veld::IAnimationListener* listener,
                           std::vector<uint32_t>* ids,
                           std::vector<vitrel::SmartPtr<veld::AnimationBase>>* animators) override {
    if (refusedType == entry.animationType) return false;
    started.emplace_back(entry.animationType, sourceKind);
    if (animatorType == entry.animationType) {
      // Two animators per entry, like a chain and a fade of its own.
      for (int i = 0; i < 2; ++i) {
        vitrel::SmartPtr<veld::AnimationBase> animator = vitrel::MakeSmart<StubAnimator>();
        animator->setListener(listener);
        madeAnimators.push_back(animator);
        animators->push_back(animator);
      }
      return true;
    }
    ids->push_back(nextId++);
    return true;
  }
  void cancelEntryAnimations(const veld::OverlayOptions& entry) override { cancelled.push_back(entry.itemGuid); }
  bool isItemVisible(const veld::OverlayOptions& entry) const override {
    const auto it = visibleItems.find({entry.overlayGuid, entry.itemGuid});
    return it != visibleItems.end() && it->second;
  }
  bool itemState(const veld::OverlayOptions& entry, veld::TimelineItemState* state) const override {
    const auto it = states.find({entry.overlayGuid, entry.itemGuid});
    if (it == states.end()) return false;
    *state = it->second;
    return true;
  }
  void restoreItemState(const veld::OverlayOptions& entry, const veld::TimelineItemState& state) override {
    visibleItems[{entry.overlayGuid, entry.itemGuid}] = true;
    states[{entry.overlayGuid, entry.itemGuid}] = state;
  }
  void setItemScale(const veld::OverlayOptions& entry, float scale) override {
    states[{entry.overlayGuid, entry.itemGuid}].scale = scale;
  }
  void resetItemOffset(const veld::OverlayOptions& entry) override { offsetsReset.push_back(entry.itemGuid); }
  void resetItemEmission(const veld::OverlayOptions& entry) override { emissionsReset.push_back(entry.itemGuid); }
  void hideOverlay(int64_t overlayGuid) override { hiddenOverlays.push_back(overlayGuid); }
  bool firstLinePoints(int64_t overlayGuid, std::vector<veld::TimelinePoint>* points) const override {
    const auto it = lines.find(overlayGuid);
    if (it == lines.end()) return false;
    *points = it->second;
    return true;
  }
  void showFirstLine(int64_t overlayGuid) override { shownLines.push_back(overlayGuid); }

  std::map<int64_t, std::vector<veld::TimelinePoint>> lines;
  std::vector<int64_t> shownLines;

  std::map<ItemKey, veld::TimelineItemState> states;
  std::vector<uint32_t> offsetsReset;
  std::vector<uint32_t> emissionsReset;
  std::vector<int64_t> hiddenOverlays;
  std::map<int64_t, int32_t> types;
  std::set<ItemKey> items;
  std::map<ItemKey, bool> visibleItems;
  std::vector<std::pair<int32_t, int32_t>> started;  // (animation type, source kind)
  std::vector<uint32_t> cancelled;
  int32_t refusedType = -1000;
  int32_t animatorType = -1000;
  std::vector<vitrel::SmartPtr<veld::AnimationBase>> madeAnimators;
  uint32_t nextId = 500;
};

// Overlay 5 (point) holds items 1 and 2; overlay 7 is a group; entries for
// a missing overlay, a missing item, type 0 and a type the item refuses
// start nothing.
constexpr const char* kEntryStep =
    R"({"posture":{"zoomto":12,"duration":500},"overlays":[)"
    R"({"overlayGuid":5,"itemGuid":1,"animationType":4,"duration":300},)"
    R"({"overlayGuid":5,"itemGuid":2,"animationType":6,"duration":300,"value":{"from":0,"to":1}},)"
    R"({"overlayGuid":9,"itemGuid":1,"animationType":4},)"
    R"({"overlayGuid":5,"itemGuid":3,"animationType":4},)"
    R"({"overlayGuid":7,"itemGuid":4,"animationType":0},)"
    R"({"overlayGuid":5,"itemGuid":1,"animationType":17}]})";

void SetUpEntryOverlays(FakeOverlays* overlays) {
  overlays->types = {{5, veld::kTimelineOverlayPoint}, {7, veld::kTimelineOverlayGroup}};
  overlays->items = {{5, 1}, {5, 2}};
  overlays->refusedType = 17;
}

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

TEST(MapAnimationTimelineTest, AStepWithItemAnimationsFinishesWithTheLastOfItsEndsInAnyOrder) {
  // Indices into (posture, item 1, item 2): the order of their end events.
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(order[0] * 100 + order[1] * 10 + order[2]);
    RecordingHost host;
    FakeOverlays overlays;
    SetUpEntryOverlays(&overlays);
    host.overlays = &overlays;
    veld::CMapAnimationTimeline timeline(&host);
    timeline.setName("items");
    ASSERT_TRUE(timeline.parse(kEntryStep));
    timeline.startAnimtaion();
    // The value animation (type 6) carries the timeline's kind like every
    // other, so its end is seen.
    EXPECT_EQ(
        (std::vector<std::pair<int32_t, int32_t>>{{4, veld::kTimelineSourceKind}, {6, veld::kTimelineSourceKind}}),
        overlays.started);
    ASSERT_EQ(3u, timeline.runningCount());
    // Present overlays and items are shown, the group without an item too;
    // the missing ones are left alone.
    EXPECT_TRUE(overlays.visibleItems.at({5, 1}));
    EXPECT_TRUE(overlays.visibleItems.at({5, 2}));
    EXPECT_TRUE(overlays.visibleItems.at({7, 4}));
    EXPECT_EQ(0u, overlays.visibleItems.count({9, 1}));
    EXPECT_EQ(0u, overlays.visibleItems.count({5, 3}));
    EXPECT_EQ((std::vector<uint32_t>{500}), timeline.entries()[0].animationIds);

    const uint32_t ids[] = {timeline.postureAnimationId(), 500, 501};
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ((Events{{"items", 0}}), host.events) << i;
      timeline.onMapAnimationEvent(3, ids[order[i]], veld::kTimelineSourceKind);
    }
    EXPECT_EQ((Events{{"items", 0}, {"items", 1}}), host.events);
    EXPECT_EQ(1, host.starts);
  }
}

TEST(MapAnimationTimelineTest, AResetCancelsTheItemAnimationsAndHidingHidesTheItems) {
  RecordingHost host;
  FakeOverlays overlays;
  SetUpEntryOverlays(&overlays);
  host.overlays = &overlays;
  veld::CMapAnimationTimeline timeline(&host);
  ASSERT_TRUE(timeline.parse(kEntryStep));
  timeline.startAnimtaion();
  timeline.resetAnimation();
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), overlays.cancelled);
  EXPECT_EQ(0u, timeline.runningCount());
  EXPECT_TRUE(timeline.entries()[0].animationIds.empty());
  // A late end of a cancelled animation finishes nothing.
  timeline.onMapAnimationEvent(3, 500, veld::kTimelineSourceKind);
  EXPECT_EQ(1u, host.events.size());

  timeline.hideElement();
  EXPECT_FALSE(overlays.visibleItems.at({5, 1}));
  // A group overlay is hidden as a whole; its entries are not visited.
  EXPECT_EQ((std::vector<int64_t>{7}), overlays.hiddenOverlays);
  EXPECT_TRUE(overlays.visibleItems.at({7, 4}));
  EXPECT_EQ(0u, overlays.visibleItems.count({9, 1}));
  // A replay starts the item animations again.
  timeline.startAnimtaion();
  EXPECT_EQ(4u, overlays.started.size());
  EXPECT_EQ(3u, timeline.runningCount());
}

// Item animators end the step with their end codes (invalid, ended,
// cancelled, removed); started and updated change nothing; a reset or the
// timeline's end takes its listener away from them.
TEST(MapAnimationTimelineTest, ItemAnimatorsFinishTheStepWithTheirEndEvents) {
  struct Case {
    int32_t code;
    bool ends;
  };
  const Case cases[] = {{veld::kAnimationEventInvalid, true},   {veld::kAnimationEventStarted, false},
                        {veld::kAnimationEventUpdated, false},  {veld::kAnimationEventEnded, true},
                        {veld::kAnimationEventCancelled, true}, {veld::kAnimationEventRemoved, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RecordingHost host;
    FakeOverlays overlays;
    SetUpEntryOverlays(&overlays);
    overlays.animatorType = 4;
    host.overlays = &overlays;
    veld::CMapAnimationTimeline timeline(&host);
    timeline.setName("chain");
    ASSERT_TRUE(timeline.parse(R"({"overlays":[{"overlayGuid":5,"itemGuid":1,"animationType":4}]})"));
    timeline.startAnimtaion();
    ASSERT_EQ(2u, overlays.madeAnimators.size());
    EXPECT_EQ(2u, timeline.runningAnimatorCount());
    EXPECT_EQ(2u, timeline.entries()[0].animatorKeys.size());
    SendAnimatorEvent(overlays.madeAnimators[0].Get(), c.code);
    EXPECT_EQ(c.ends ? 1u : 2u, timeline.runningAnimatorCount());
    // The same end again, and an animator of nobody's, change nothing.
    SendAnimatorEvent(overlays.madeAnimators[0].Get(), c.code);
    StubAnimator stranger;
    veld::AnimationEvent event;
    event.animation = &stranger;
    event.code = veld::kAnimationEventEnded;
    timeline.animatorListener()->onAnimationEvent(&event);
    EXPECT_EQ((Events{{"chain", 0}}), host.events);
    SendAnimatorEvent(overlays.madeAnimators[1].Get(), veld::kAnimationEventEnded);
    if (c.ends) {
      EXPECT_EQ((Events{{"chain", 0}, {"chain", 1}}), host.events);
      EXPECT_EQ(1, host.starts);
    } else {
      EXPECT_EQ(1u, timeline.runningAnimatorCount());
    }
  }

  RecordingHost host;
  FakeOverlays overlays;
  SetUpEntryOverlays(&overlays);
  overlays.animatorType = 4;
  host.overlays = &overlays;
  {
    veld::CMapAnimationTimeline timeline(&host);
    ASSERT_TRUE(timeline.parse(R"({"overlays":[{"overlayGuid":5,"itemGuid":1,"animationType":4}]})"));
    timeline.startAnimtaion();
    timeline.resetAnimation();
    EXPECT_EQ((std::vector<uint32_t>{1}), overlays.cancelled) << "an entry with animators only is cancelled too";
    for (const auto& animator : overlays.madeAnimators) EXPECT_EQ(nullptr, animator->getListener());
    EXPECT_EQ(0u, timeline.runningCount());
    timeline.startAnimtaion();
    ASSERT_EQ(4u, overlays.madeAnimators.size());
  }
  // The animators outlive the timeline without a listener to call.
  for (const auto& animator : overlays.madeAnimators) EXPECT_EQ(nullptr, animator->getListener());
  EXPECT_EQ((Events{{"", 0}, {"", 0}}), host.events) << "no finished notification after the reset";
}

// Overlay 5 is a point overlay, 13 a particle overlay, 1 a polyline.
// Items 1-3 of overlay 5 carry after-end rules (restore, hide, another
// value); the others fall back to their animation type's rule.
constexpr const char* kHideStep = R"({"overlays":[)"
                                  R"({"overlayGuid":5,"itemGuid":1,"animationType":4,"afterend":2},)"
                                  R"({"overlayGuid":5,"itemGuid":2,"animationType":7,"afterend":1},)"
                                  R"({"overlayGuid":5,"itemGuid":3,"animationType":7,"afterend":5},)"
                                  R"({"overlayGuid":5,"itemGuid":4,"animationType":7},)"
                                  R"({"overlayGuid":5,"itemGuid":5,"animationType":6},)"
                                  R"({"overlayGuid":5,"itemGuid":6,"animationType":16},)"
                                  R"({"overlayGuid":5,"itemGuid":7,"animationType":16},)"
                                  R"({"overlayGuid":5,"itemGuid":8,"animationType":4},)"
                                  R"({"overlayGuid":13,"itemGuid":9,"animationType":4,"afterend":2},)"
                                  R"({"overlayGuid":13,"itemGuid":10,"animationType":4},)"
                                  R"({"overlayGuid":1,"itemGuid":11,"animationType":1}]})";

TEST(MapAnimationTimelineTest, HidingAppliesTheAfterEndRuleElseTheAnimationTypesRule) {
  RecordingHost host;
  FakeOverlays overlays;
  overlays.types = {
      {5, veld::kTimelineOverlayPoint}, {13, veld::kTimelineOverlayParticle}, {1, veld::kTimelineOverlayPolyline}};
  veld::TimelineItemState read;
  read.scale = 2.5f;
  read.position[0] = 100;
  read.position[1] = 200;
  overlays.states[{5, 1}] = read;
  overlays.states[{13, 9}] = read;
  host.overlays = &overlays;
  veld::CMapAnimationTimeline timeline(&host);
  ASSERT_TRUE(timeline.parse(kHideStep));
  // The state of item 1 is kept when the document is read; only point
  // overlays keep theirs.
  EXPECT_FLOAT_EQ(2.5f, timeline.entries()[0].savedScale);
  EXPECT_FLOAT_EQ(1.0f, timeline.entries()[8].savedScale);

  // The items move and change while the step plays; 7 was hidden before.
  veld::TimelineItemState moved;
  moved.scale = 0.5f;
  overlays.states[{5, 1}] = moved;
  for (uint32_t item = 1; item <= 10; ++item) overlays.visibleItems[{item <= 8 ? 5 : 13, item}] = item != 7;
  timeline.hideElement();

  struct Case {
    int64_t overlay;
    uint32_t item;
    bool visible;
  };
  const Case cases[] = {
      {5, 1, true},   // restored
      {5, 2, false},  // after-end 1 hides
      {5, 3, true},   // another after-end value leaves it
      {5, 4, true},   // a moved item comes back at its place
      {5, 5, true},   // the value animation's item comes back at scale 0
      {5, 6, true},   // the flagged item keeps its visibility
      {5, 7, false},  //
      {5, 8, false},  // other types stay hidden
      {13, 9, true},  // after-end rules act only on point overlays
      {13, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.visible, overlays.visibleItems.at({c.overlay, c.item})) << c.overlay << "/" << c.item;
  }
  EXPECT_FLOAT_EQ(2.5f, overlays.states.at({5, 1}).scale);
  EXPECT_EQ(200, overlays.states.at({5, 1}).position[1]);
  EXPECT_FLOAT_EQ(0.0f, overlays.states.at({5, 5}).scale);
  EXPECT_EQ((std::vector<uint32_t>{4}), overlays.offsetsReset);
  EXPECT_EQ((std::vector<uint32_t>{10}), overlays.emissionsReset);
  EXPECT_EQ((std::vector<int64_t>{1}), overlays.hiddenOverlays);
}

// Line entries on line overlays show the line without waiting for it (the
// ride needs a posture, which this host has none of); on other overlays
// type 2 puts the item's offset back and plays the item's animation.
TEST(MapAnimationTimelineTest, LineEntriesShowTheirLineAndOtherOverlaysPlayTheItem) {
  RecordingHost host;
  FakeOverlays overlays;
  overlays.types = {{1, veld::kTimelineOverlayPolyline}, {5, veld::kTimelineOverlayPoint}};
  overlays.items = {{1, 1}, {5, 1}};
  overlays.lines[1] = {{0, 0, 0}, {1000, -1000, 0}};
  host.overlays = &overlays;
  veld::CMapAnimationTimeline timeline(&host);
  timeline.setName("lines");
  ASSERT_TRUE(timeline.parse(R"({"overlays":[{"overlayGuid":1,"itemGuid":1,"animationType":2,"duration":800},)"
                             R"({"overlayGuid":1,"itemGuid":1,"animationType":1,"duration":800},)"
                             R"({"overlayGuid":5,"itemGuid":1,"animationType":2,"duration":800}]})"));
  timeline.startAnimtaion();
  EXPECT_EQ((std::vector<int64_t>{1, 1}), overlays.shownLines);
  EXPECT_EQ((std::vector<uint32_t>{1}), overlays.offsetsReset);
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, veld::kTimelineSourceKind}}), overlays.started);
  EXPECT_FALSE(timeline.addLineMapAnimation(overlays.lines[1], 800, 2, veld::kTimelineLineTolerancePixels));
  ASSERT_EQ(1u, timeline.runningCount()) << "only the point item's animation runs";
  timeline.onMapAnimationEvent(3, *timeline.runningIds().begin(), veld::kTimelineSourceKind);
  EXPECT_EQ((Events{{"lines", 0}, {"lines", 1}}), host.events);
}

TEST(MapTimelineLineAnimationTest, SegmentDirectionsAndTheirHeadingCorrections) {
  // Segments from the origin (y grows southward).
  struct Direction {
    double dx, dy, degrees;
  };
  const Direction directions[] = {{0, -10, 0},  {10, -10, -45}, {10, 0, -90}, {10, 10, -135},
                                  {0, 10, 180}, {-10, 10, 135}, {-10, 0, 90}, {-10, -10, 45}};
  for (const Direction& d : directions) {
    EXPECT_NEAR(d.degrees, veld::TimelineSegmentDirection(0, 0, d.dx, d.dy), 1e-5) << d.dx << "," << d.dy;
  }
  EXPECT_TRUE(std::isnan(veld::TimelineSegmentDirection(3, 4, 3, 4)));

  struct Correction {
    double direction, correction;
  };
  const Correction corrections[] = {{-40, 10}, {-50, -10}, {-45, -15},  {-60, 0},  {-30, 0},  {30, 0},  {60, 0},
                                    {120, 0},  {150, 0},   {-120, 0},   {-150, 0}, {40, -10}, {50, 10}, {130, -10},
                                    {140, 10}, {-130, 10}, {-140, -10}, {0, 0},    {90, 0},   {180, 0}, {NAN, 0}};
  for (const Correction& c : corrections) {
    EXPECT_DOUBLE_EQ(c.correction, veld::TimelineHeadingCorrection(c.direction)) << c.direction;
  }
}

// The ride's record: the simplified line (z 0, the collinear middle point
// dropped) and the headings of type 2, each new one once; type 3 keeps the
// map angle.
TEST(MapTimelineLineAnimationTest, TheRideRecordHoldsTheSimplifiedLineAndItsHeadings) {
  const std::vector<veld::TimelinePoint> line = {
      {0, 0, 5}, {1000, -1000, 5}, {1500, -1500, 5}, {2500, -1500, 5}, {3500, -2500, 5}};
  veld::MapAnimationData data;
  ASSERT_TRUE(veld::BuildLineMapAnimation(line, 800.9, veld::kTimelineLineDrawAndTurn, 1.0, 10.0, &data));
  EXPECT_EQ(veld::kMapAnimationTokenPath, data.token);
  EXPECT_EQ(800, data.duration);
  EXPECT_EQ(veld::kTimelineSourceKind, data.trace);
  EXPECT_DOUBLE_EQ(1.0, data.params.at(veld::kMapAnimationKeyPathFlag));
  EXPECT_EQ((std::vector<double>{0, 1500, 2500, 3500}), data.arrayParams.at(veld::kMapAnimationKeyPathX));
  EXPECT_EQ((std::vector<double>{0, -1500, -1500, -2500}), data.arrayParams.at(veld::kMapAnimationKeyPathY));
  EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), data.arrayParams.at(veld::kMapAnimationKeyPathZ));
  // North-east (-45) turns by -15, east (-90) not at all.
  EXPECT_EQ((std::vector<double>{10, -5, 10, -5}), data.arrayParams.at(veld::kMapAnimationKeyPathExtra));

  ASSERT_TRUE(veld::BuildLineMapAnimation(line, 800, veld::kTimelineLineDrawAndRide, 1.0, 10.0, &data));
  EXPECT_EQ((std::vector<double>{10}), data.arrayParams.at(veld::kMapAnimationKeyPathExtra));
  // Two segments of one heading give it once.
  EXPECT_EQ((std::vector<double>{10, -5}),
            veld::TimelineLineHeadings({{0, 0, 0}, {1000, -1000, 0}, {1500, -1500, 0}}, 10.0, 2));
  EXPECT_FALSE(veld::BuildLineMapAnimation({{0, 0, 0}}, 800, 2, 1.0, 10.0, &data));
}

}  // namespace
