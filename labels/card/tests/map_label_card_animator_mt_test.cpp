#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "labels/card/map_label_card_animator.h"
#include "map_modules/components/card_component/card_animation.h"
#include "platform/tests/wait_until.h"
#include "render/framework/framework.h"

namespace {

constexpr int kRounds = 100;

class StartingOutputs : public veld::CardElementAnimationOutputs {
 public:
  float Progress() const override { return 0.0f; }
  int32_t Status() const override { return veld::kCardElementStatusRunning; }
};

class StartingService : public veld::CardElementAnimationService {
 public:
  uint32_t StartElementAnimation(const veld::CardElementAnimationSpec&,
                                 vitrel::SmartPtr<veld::CardElementAnimationOutputs>* outputs) override {
    *outputs = vitrel::MakeSmart<StartingOutputs>();
    return ++started;
  }
  void StopElementAnimation(uint32_t) override {}
  std::atomic<uint32_t> started{0};
};

veld::CardAnimationDescriptors OneFade() {
  veld::CardAnimationDescriptors set;
  veld::CardAnimationDescriptor alpha;
  alpha.property = veld::kCardAnimatedAlpha;
  alpha.durationMs = 300.0f;
  alpha.from = veld::CardAnimationValue(0.0f, 1.0f);
  alpha.to = veld::CardAnimationValue(1.0f, 1.0f);
  set.items = {alpha};
  return set;
}

// The view's animation manager is added by another thread while a card asks
// for its fade frame after frame: the asks read the service table's change
// count beside the addition (a race checker sees them meet), and the first
// ask once the manager is in plays the fade.
TEST(MapLabelCardAnimatorMtTest, AManagerAddedFromAnotherThreadIsFoundByTheNextAsk) {
  const veld::CardAnimationDescriptors fade = OneFade();
  for (int round = 0; round < kRounds; ++round) {
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    auto service = vitrel::MakeSmart<StartingService>();
    veld::MapLabelCardAnimator animator(&framework, veld::kCardLabelElementType);
    std::atomic<bool> go{false};
    std::atomic<bool> added{false};
    std::thread adder([&] {
      engine_test::WaitUntil([&] { return go.load(); });
      vitrel::ServiceTable(&framework).Add(veld::kCardAnimationManagerService, service.Get());
      added.store(true);
    });
    go.store(true);
    bool played = false;
    while (!played && !added.load()) played = animator.play("fade", &fade, nullptr, nullptr);
    adder.join();
    if (!played) played = animator.play("fade", &fade, nullptr, nullptr);
    EXPECT_TRUE(played) << "round " << round;
    animator.clear();
    vitrel::ServiceTable(&framework).Remove(veld::kCardAnimationManagerService);
    framework.Uninit();
  }
}

}  // namespace
