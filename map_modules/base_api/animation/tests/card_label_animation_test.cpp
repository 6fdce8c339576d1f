// A card label's immersive state played end to end: the smart map triggers
// it, the label's animation hands the card element animation to the card
// label animator, which runs it as a progress animation of the view's
// animation controller.
#include <atomic>

#include "gtest/gtest.h"
#include "labels/card/map_label_animation.h"
#include "labels/card/map_label_card_animator.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/animation/map_card_animation_service.h"
#include "render/framework/framework.h"

namespace {

// Every time value in these tests comes from this counter, and only the first test's frame loop
// moves it, so nothing depends on real time. It is not reset between tests; only differences
// count.
std::atomic<int64_t> g_cardNowMs{2000000};
int64_t CardClockMs() { return g_cardNowMs.load(); }

class CardLabelAnimationTest : public ::testing::Test {
 protected:
  // The clock goes in before any animation object exists. The service table entry links label code
  // to controller_: the tests pass that code only framework_, yet expect its animations to turn up
  // in controller_.
  void SetUp() override {
    Animation::SetAnimationClock(&CardClockMs);
    framework_.Init();
    controller_ = vitrel::MakeSmart<Animation::MapAnimationController>();
    service_ = vitrel::MakeSmart<Animation::MapCardAnimationService>(controller_.Get());
    vitrel::ServiceTable(&framework_).Add(veld::kCardAnimationManagerService, service_.Get());
  }
  // Undoes SetUp in reverse: the table entry goes before the framework closes, and the null clock
  // keeps CardClockMs from serving later tests in the same program.
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(veld::kCardAnimationManagerService);
    framework_.Uninit();
    Animation::SetAnimationClock(nullptr);
  }

  // Members are destroyed from the bottom up, so the service goes before the controller whose raw
  // pointer it was given.
  vitrel::Framework framework_;
  vitrel::SmartPtr<Animation::MapAnimationController> controller_;
  vitrel::SmartPtr<Animation::MapCardAnimationService> service_;
};

TEST_F(CardLabelAnimationTest, ImmersiveTriggerPlaysTheElementAnimation) {
  // The label's clock returns the shared counter times 1000, so a 50 ms frame reaches it as 50000.
  veld::MapLabelAnimation animation([] { return g_cardNowMs.load() * 1000; });
  veld::PointStateDetail immersive;
  immersive.state = 4;
  animation.TriggerAnimationState(&framework_, "poi-1", immersive, 1, 660000);
  ASSERT_TRUE(animation.IsAnimating());

  // The layout pass: take the request, make its state current, play it.
  animation.collectQueued();
  ASSERT_EQ(1u, animation.pending().size());
  EXPECT_EQ(veld::kCardAnimationImmersive, animation.pending().front().kind);
  animation.updateTriggered(veld::kCardAnimationImmersive, veld::kTriggerChangeStarted);
  animation.ensurePlayer(&framework_);
  veld::CardAnimationDescriptors set;
  veld::CardAnimationDescriptor alpha;
  alpha.property = veld::kCardAnimatedAlpha;
  alpha.durationMs = 300.0f;
  alpha.curve = veld::kCardCurveEase;
  alpha.from = veld::CardAnimationValue(0.0f, 1.0f);
  alpha.to = veld::CardAnimationValue(1.0f, 1.0f);
  set.items.push_back(alpha);

  // Starts true so that the check after play() proves that play() wrote false; the frame loop also
  // needs false to begin.
  bool finished = true;
  ASSERT_TRUE(animation.play("immersive_enter", &set, nullptr, &finished));
  EXPECT_FALSE(finished);
  EXPECT_EQ(1u, controller_->getPendingCount());
  auto* animator = dynamic_cast<veld::MapLabelCardAnimator*>(animation.player());
  ASSERT_NE(nullptr, animator);

  // -1 lies below the animated range and is also the fallback given to ValueOf, so a value lost in
  // mid-run would break the rising order.
  float last = -1.0f;
  int frames = 0;
  // At 50 ms a frame, 50 frames cover 2500 ms against a 300 ms animation, so the limit only ends a
  // run that never finishes.
  for (; frames < 50 && !finished; ++frames) {
    controller_->update();
    animation.stopPlayer();  // each frame starts with the flag clear
    ASSERT_TRUE(animation.play("immersive_enter", &set, nullptr, &finished));
    const float value = animator->ValueOf("immersive_enter", veld::kCardAnimatedAlpha, -1.0f);
    EXPECT_GE(value, last);
    last = value;
    EXPECT_EQ(!finished, animation.player()->isRunning());
    g_cardNowMs.fetch_add(50);
  }
  ASSERT_TRUE(finished);
  EXPECT_GT(frames, 3);  // it ran across frames
  EXPECT_FLOAT_EQ(1.0f, last);
  EXPECT_EQ(0u, controller_->getManager()->size());

  // Finished: the entry is done and the card settles.
  animation.updateTriggered(veld::kCardAnimationImmersive, veld::kTriggerChangeCleared);
  animation.popPending();
  animation.clearPlayer();
  EXPECT_FALSE(animation.IsAnimating());
}

// The clock stands still here, so the 1000 ms animation cannot run out by itself and its removal
// must come from clear().
TEST_F(CardLabelAnimationTest, ClearingTheCardStopsItsRunningAnimations) {
  veld::MapLabelCardAnimator animator(&framework_, 7);
  veld::CardAnimationDescriptors set;
  set.items.emplace_back();
  set.items.back().durationMs = 1000.0f;
  ASSERT_TRUE(animator.play("fade", &set, nullptr, nullptr));
  controller_->update();
  ASSERT_EQ(1u, controller_->getManager()->size());
  EXPECT_EQ(7, controller_->getManager()->getRunning()[0]->getElementType());
  EXPECT_EQ(1001, controller_->getManager()->getRunning()[0]->getToken());
  animator.clear();
  controller_->update();
  EXPECT_EQ(0u, controller_->getManager()->size());
}

}  // namespace
