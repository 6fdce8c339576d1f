/*
 * Checks on one thread how MapLabelAnimation moves requests and times triggered states, using a
 * clock the test sets by hand and a fake player. A request enters the queue through post or
 * TriggerAnimationState; collectQueued moves it on to the pending list, while Dequeue takes it
 * straight from the queue. A trigger also writes a table entry whose key is the kind of its
 * request. updateTriggered with change type 2 starts that entry's clock, and expireTriggered drops
 * the entry and its requests once the duration has passed.
 */
#include "labels/card/map_label_animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "labels/card/map_label_card_animator.h"

namespace {

using veld::CardAnimationRequest;
using veld::MapLabelAnimation;
using veld::PointStateDetail;

// Plays nothing and never ends by itself: running stays true after play until stop, clear or the
// test changes it. Only clear is counted, which tells clearPlayer from stopPlayer.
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

// The callbacks capture this, so a Harness must stay where it was built. The animation is declared
// last and so destroyed first, while the fields its callbacks use still exist.
struct Harness {
  int64_t now = 1000000;
  int32_t kindAsked = -1;
  // Not owned: the factory hands the unique_ptr to the animation, so this pointer is valid only as
  // long as the animation keeps that player.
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

// Empties the queue but leaves the pending list alone. Each request becomes state * 10 + kind, so
// state 3 of kind 1 reads 31; kinds must stay below 10 to be told apart.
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
  // A request is pending, but without a player it cannot be played.
  EXPECT_FALSE(a.canPlayNext());

  a.ensurePlayer(nullptr);
  EXPECT_EQ(7, h.kindAsked);
  FakePlayer* player = h.player;
  a.ensurePlayer(nullptr);
  // A second run of the factory would overwrite h.player, so the same pointer means the first
  // player was kept.
  EXPECT_EQ(player, h.player);
  EXPECT_TRUE(a.canPlayNext());
  EXPECT_TRUE(a.play("fade", nullptr, nullptr, &flag));
  EXPECT_TRUE(flag);
  // The request is still pending; only the running player holds it back, which is why stopPlayer
  // makes this true again.
  EXPECT_FALSE(a.canPlayNext());
  a.stopPlayer();
  EXPECT_TRUE(a.canPlayNext());
  a.clearPlayer();
  // Read before destroy, because the counter lives in the player that destroy drops.
  EXPECT_EQ(1, player->clears);
  a.destroy();
  EXPECT_EQ(nullptr, a.player());
  EXPECT_TRUE(a.pending().empty());
}

TEST(MapLabelAnimationTest, DefaultPlayerIsTheCardAnimator) {
  MapLabelAnimation plain([] { return int64_t{0}; });
  plain.ensurePlayer(nullptr);
  auto* animator = dynamic_cast<veld::MapLabelCardAnimator*>(plain.player());
  ASSERT_NE(nullptr, animator);
  EXPECT_EQ(7, animator->elementType());
  // Without a view there is no animation manager: nothing plays.
  veld::CardAnimationDescriptors fade;
  fade.items.emplace_back();
  bool finished = false;
  EXPECT_FALSE(plain.play("default_fadein", &fade, nullptr, &finished));
  EXPECT_FALSE(finished);
  EXPECT_FALSE(plain.player()->isRunning());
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
  // Kind 4 sits in both places, so both are filtered: state 2 leaves the pending list and state 4
  // leaves the queue.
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
  // Starting an absent key must not create an entry.
  a.updateTriggered(5, 2);
  EXPECT_TRUE(a.triggered().empty());

  // The trigger's state argument picks the key: 1 gives key 5, 2 gives key 0, and 0 records
  // nothing, so three calls leave two entries.
  a.TriggerAnimationState(nullptr, "poi", State(2), 1, 500000);
  a.TriggerAnimationState(nullptr, "poi", State(3), 0, 500000);
  a.TriggerAnimationState(nullptr, "poi", State(9), 2, 0);
  ASSERT_EQ(1u, a.triggered().count(5));
  ASSERT_EQ(1u, a.triggered().count(0));
  EXPECT_EQ(-1, a.triggered().at(5).startMicros);
  // Splits kind 5 over both stores, state 2 pending and state 6 queued, so that expiry has to
  // clear each.
  a.collectQueued();
  a.post(State(6), 5);

  // Not started: never expires.
  h.now += 10000000;
  a.expireTriggered();
  EXPECT_EQ(2u, a.triggered().size());

  // The clock of key 5 starts here with a duration of 500000. The checks fall at 400000, at
  // 500000, where the entry still stands because the elapsed time must exceed the duration, and at
  // 600000, where it goes.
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
  // Its duration is 0, yet it was never started, so it outlives key 5.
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
  // The second trigger removed 15, the request of the first, and queued 35 behind 21. The entry is
  // also back to not started, with the new duration.
  EXPECT_EQ((std::vector<int32_t>{21, 35}), Drain(a));
  ASSERT_EQ(1u, a.triggered().count(5));
  EXPECT_EQ(-1, a.triggered().at(5).startMicros);
  EXPECT_EQ(200, a.triggered().at(5).durationMicros);

  a.TriggerAnimationState(nullptr, "poi", State(4), 1, 100);
  a.post(State(5), 4);
  a.ClearTriggeredAnimation(nullptr, "poi", 0);
  EXPECT_TRUE(a.triggered().empty());
  // Clearing took 45 along with its entry; 54 was posted under kind 4, which has no entry, and
  // stays.
  EXPECT_EQ((std::vector<int32_t>{54}), Drain(a));
}

TEST(MapLabelAnimationTest, TriggerTableKeysAndCancel) {
  Harness h;
  MapLabelAnimation& a = *h.animation;
  a.TriggerAnimationState(nullptr, "poi", State(1), 0, 100);  // state 0: nothing
  EXPECT_TRUE(a.triggered().empty());
  EXPECT_TRUE(a.queueIsEmpty());

  // States 2 and 7 share key 0; the second replaces the first's request.
  a.TriggerAnimationState(nullptr, "poi", State(2), 2, 100);
  a.TriggerAnimationState(nullptr, "poi", State(7), 7, 300);
  ASSERT_EQ(1u, a.triggered().size());
  EXPECT_EQ(300, a.triggered().at(0).durationMicros);
  a.TriggerAnimationState(nullptr, "poi", State(1), 1, 100);
  a.TriggerAnimationState(nullptr, "poi", State(1), 1, 100);
  a.collectQueued();
  // Posted directly rather than by a trigger, but cancelling goes by kind, so this one is dropped
  // too.
  a.post(State(8), 0);
  ASSERT_EQ(2u, a.triggered().size());

  // Cancelling with either state removes the key with every request of it,
  // listed or queued; an absent key or state 0 changes nothing.
  a.CancelTrigger(nullptr, "poi", 2);
  EXPECT_EQ(0u, a.triggered().count(0));
  EXPECT_TRUE(a.queueIsEmpty());
  ASSERT_EQ(1u, a.pending().size());
  EXPECT_EQ(5, a.pending().front().kind);
  a.CancelTrigger(nullptr, "poi", 7);
  a.CancelTrigger(nullptr, "poi", 0);
  EXPECT_EQ(1u, a.pending().size());
  a.CancelTrigger(nullptr, "poi", 1);
  EXPECT_TRUE(a.pending().empty());
  EXPECT_TRUE(a.triggered().empty());
}

TEST(MapLabelAnimationTest, ResetRequeuesEveryTriggeredKindForTheState) {
  Harness h;
  MapLabelAnimation& a = *h.animation;
  a.ensurePlayer(nullptr);
  a.TriggerAnimationState(nullptr, "poi", State(1), 1, 100);
  a.TriggerAnimationState(nullptr, "poi", State(2), 2, 100);
  a.collectQueued();
  a.updateTriggered(5, 2);
  const int64_t started = a.triggered().at(5).startMicros;
  a.post(State(3), 4);
  h.player->running = true;

  PointStateDetail now = State(4);
  now.variant = 1;
  // Drops everything pending or queued, then queues one request per table key with the given
  // detail. Kind 4 has no entry, so its request does not return. Start times survive: key 5 keeps
  // its own and key 0 stays at -1.
  a.Reset(now);
  EXPECT_TRUE(a.pending().empty());
  EXPECT_EQ(1, h.player->clears);
  std::vector<int32_t> kinds;
  CardAnimationRequest r;
  while (a.Dequeue(r)) {
    kinds.push_back(r.kind);
    EXPECT_EQ(4, r.detail.state);
    EXPECT_EQ(1, r.detail.variant);
  }
  // Sorted so that the check does not depend on the order in which the keys are requeued.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ((std::vector<int32_t>{0, 5}), kinds);
  EXPECT_EQ(started, a.triggered().at(5).startMicros);
  EXPECT_EQ(-1, a.triggered().at(0).startMicros);
}

TEST(MapLabelAnimationTest, IsAnimatingWhileAnythingWaitsOrRuns) {
  Harness h;
  MapLabelAnimation& a = *h.animation;
  EXPECT_FALSE(a.IsAnimating());
  a.post(State(1), 2);  // queued only
  EXPECT_TRUE(a.IsAnimating());
  a.collectQueued();  // listed only
  EXPECT_TRUE(a.queueIsEmpty());
  EXPECT_TRUE(a.IsAnimating());
  a.popPending();
  EXPECT_FALSE(a.IsAnimating());
  a.ensurePlayer(nullptr);
  EXPECT_FALSE(a.IsAnimating());
  h.player->running = true;
  EXPECT_TRUE(a.IsAnimating());
}

TEST(MapLabelAnimationTest, AStartedStateLastsExactlyItsWindow) {
  for (int64_t past : {int64_t{0}, int64_t{1}}) {
    Harness h;
    MapLabelAnimation& a = *h.animation;
    a.TriggerAnimationState(nullptr, "poi", State(1), 1, 660000);
    a.updateTriggered(5, 2);
    h.now += 660000 + past;
    a.expireTriggered();
    // At 660000 elapsed the entry and its queued request both remain; at 660001 both are gone.
    EXPECT_EQ(past == 0 ? 1u : 0u, a.triggered().count(5)) << past;
    EXPECT_EQ(past == 0, !a.queueIsEmpty()) << past;
  }
}

}  // namespace
