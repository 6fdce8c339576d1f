#include "labels/card/map_label_animation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using veld::CardAnimationRequest;
using veld::MapLabelAnimation;
using veld::PointStateDetail;

class FakePlayer : public veld::CardAnimationPlayer {
 public:
  bool isRunning() const override { return running; }
  void stop() override { running = false; }
  void clear() override {
    running = false;
    ++clears;
  }
  bool play(const std::string&, const veld::CardAnimationDescriptors*, void*, bool* outFlag) override {
    running = true;
    if (outFlag != nullptr) *outFlag = true;
    return true;
  }
  bool running = false;
  int clears = 0;
};

struct Harness {
  int64_t now = 1000000;
  int32_t kindAsked = -1;
  FakePlayer* player = nullptr;
  std::unique_ptr<MapLabelAnimation> animation;

  Harness() {
    animation = std::make_unique<MapLabelAnimation>(
        [this] { return now; },
        [this](vitrel::Framework*, int32_t kind) -> std::unique_ptr<veld::CardAnimationPlayer> {
          kindAsked = kind;
          auto made = std::make_unique<FakePlayer>();
          player = made.get();
          return made;
        });
  }
};

PointStateDetail State(int32_t s) {
  PointStateDetail d;
  d.state = s;
  return d;
}

std::vector<int32_t> Drain(MapLabelAnimation& animation) {
  std::vector<int32_t> states;
  CardAnimationRequest r;
  while (animation.Dequeue(r)) states.push_back(r.detail.state * 10 + r.kind);
  return states;
}

TEST(MapLabelAnimationTest, PlayerLifecycle) {
  Harness h;
  MapLabelAnimation& a = *h.animation;
  bool flag = false;
  EXPECT_FALSE(a.play("fade", nullptr, nullptr, &flag));
  EXPECT_FALSE(flag);
  a.post(State(1), 1);
  a.collectQueued();
  EXPECT_FALSE(a.canPlayNext());

  a.ensurePlayer(nullptr);
  EXPECT_EQ(7, h.kindAsked);
  FakePlayer* player = h.player;
  a.ensurePlayer(nullptr);
  EXPECT_EQ(player, h.player);
  EXPECT_TRUE(a.canPlayNext());
  EXPECT_TRUE(a.play("fade", nullptr, nullptr, &flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(a.canPlayNext());
  a.stopPlayer();
  EXPECT_TRUE(a.canPlayNext());
  a.clearPlayer();
  EXPECT_EQ(1, player->clears);
  a.destroy();
  EXPECT_EQ(nullptr, a.player());
  EXPECT_TRUE(a.pending().empty());
}

TEST(MapLabelAnimationTest, DefaultPlayerFinishesAtOnce) {
  MapLabelAnimation plain([] { return int64_t{0}; });
  plain.ensurePlayer(nullptr);
  ASSERT_NE(nullptr, plain.player());
  veld::CardAnimationDescriptors fade;
  fade.items.emplace_back();
  bool finished = false;
  EXPECT_TRUE(plain.play("default_fadein", &fade, nullptr, &finished));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(plain.player()->isRunning());
  // A request stays playable next: the player is never left running.
  plain.post(State(1), 1);
  plain.collectQueued();
  EXPECT_TRUE(plain.canPlayNext());

  // Nothing to play, or no name, is refused and reports nothing.
  const veld::CardAnimationDescriptors none;
  finished = false;
  EXPECT_FALSE(plain.play("default_fadein", &none, nullptr, &finished));
  EXPECT_FALSE(plain.play("default_fadein", nullptr, nullptr, &finished));
  EXPECT_FALSE(plain.play("", &fade, nullptr, &finished));
  EXPECT_FALSE(finished);
}

TEST(MapLabelAnimationTest, RemoveQueuedKeepsTheOthersInOrder) {
  Harness h;
  MapLabelAnimation& a = *h.animation;
  a.post(State(1), 1);
  a.post(State(2), 4);
  a.collectQueued();
  a.post(State(3), 1);
  a.post(State(4), 4);
  a.post(State(5), 1);
  EXPECT_EQ(2u, a.pending().size());
  a.removeQueued(4);
  ASSERT_EQ(1u, a.pending().size());
  EXPECT_EQ(1, a.pending().front().detail.state);
  EXPECT_EQ((std::vector<int32_t>{31, 51}), Drain(a));
  EXPECT_TRUE(a.queueIsEmpty());
  a.discardQueue();
  EXPECT_TRUE(a.queueIsEmpty());
}

TEST(MapLabelAnimationTest, TriggeredAnimationsExpireOnTheirClock) {
  Harness h;
  MapLabelAnimation& a = *h.animation;
  a.updateTriggered(5, 2);
  EXPECT_TRUE(a.triggered().empty());

  a.TriggerAnimationState(nullptr, "poi", State(2), 1, 500000);
  a.TriggerAnimationState(nullptr, "poi", State(3), 0, 500000);
  a.TriggerAnimationState(nullptr, "poi", State(9), 2, 0);
  ASSERT_EQ(1u, a.triggered().count(5));
  ASSERT_EQ(1u, a.triggered().count(0));
  EXPECT_EQ(-1, a.triggered().at(5).startMicros);
  a.collectQueued();
  a.post(State(6), 5);

  // Not started: never expires.
  h.now += 10000000;
  a.expireTriggered();
  EXPECT_EQ(2u, a.triggered().size());

  a.updateTriggered(5, 2);
  h.now += 400000;
  a.expireTriggered();
  EXPECT_EQ(1u, a.triggered().count(5));
  h.now += 100000;
  a.expireTriggered();
  EXPECT_EQ(1u, a.triggered().count(5));
  h.now += 100000;
  a.expireTriggered();
  EXPECT_EQ(0u, a.triggered().count(5));
  // Its requests are gone from the pending list and the queue.
  for (const CardAnimationRequest& r : a.pending()) EXPECT_NE(5, r.kind);
  EXPECT_TRUE(Drain(a).empty());
  EXPECT_EQ(1u, a.triggered().count(0));

  // Change types 0 and 3 forget an entry, others do nothing.
  a.updateTriggered(0, 1);
  EXPECT_EQ(1u, a.triggered().count(0));
  a.updateTriggered(0, 3);
  EXPECT_TRUE(a.triggered().empty());
}

TEST(MapLabelAnimationTest, RepeatedTriggerReplacesItsRequests) {
  Harness h;
  MapLabelAnimation& a = *h.animation;
  a.TriggerAnimationState(nullptr, "poi", State(1), 1, 100);
  a.updateTriggered(5, 2);
  a.post(State(2), 1);
  a.TriggerAnimationState(nullptr, "poi", State(3), 1, 200);
  EXPECT_EQ((std::vector<int32_t>{21, 35}), Drain(a));
  ASSERT_EQ(1u, a.triggered().count(5));
  EXPECT_EQ(-1, a.triggered().at(5).startMicros);
  EXPECT_EQ(200, a.triggered().at(5).durationMicros);

  a.TriggerAnimationState(nullptr, "poi", State(4), 1, 100);
  a.post(State(5), 4);
  a.ClearTriggeredAnimation(nullptr, "poi", 0);
  EXPECT_TRUE(a.triggered().empty());
  EXPECT_EQ((std::vector<int32_t>{54}), Drain(a));
}

}  // namespace
