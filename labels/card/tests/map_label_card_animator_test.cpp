/*
 * Plays card animations through a MapLabelCardAnimator against a fake animation service, with no
 * clock and no drawing. Fixture puts the service into the framework's service table, where play()
 * finds it; the service records the specs it accepts and the ids it is told to stop, and keeps
 * hold of the outputs it hands out. A test stands for a frame by writing progress and status into
 * those outputs and calling play() again under the same name.
 */
#include "labels/card/map_label_card_animator.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_records.h"
#include "render/framework/framework.h"

namespace {

using veld::CardAnimationDescriptor;
using veld::CardAnimationDescriptors;
using veld::CardElementAnimationSpec;
using veld::MapLabelCardAnimator;

class FakeOutputs : public veld::CardElementAnimationOutputs {
 public:
  // Both getters read plain fields, so the test is the clock: an animation moves only when a test
  // writes to them.
  float Progress() const override { return progress; }
  int32_t Status() const override { return status; }
  float progress = 0.0f;
  // The animator must take this starting value as still running: the first test expects
  // isRunning() and an unset `finished` before it has written any status.
  int32_t status = 2;
};

// Records what it is asked to start and stop; refuses once `refuseAfter`
// animations were started.
class FakeService : public veld::CardElementAnimationService {
 public:
  // Returns 0 for a refusal, which play() takes as a failure of the whole set; a refused call
  // records nothing and leaves `outputs` alone.
  uint32_t StartElementAnimation(const CardElementAnimationSpec& spec,
                                 vitrel::SmartPtr<veld::CardElementAnimationOutputs>* outputs) override {
    // With refuseAfter 1 the first call finds 0 specs and passes, the second finds 1 and is
    // refused. With 0 even the first call is refused.
    if (static_cast<int>(specs.size()) >= refuseAfter) return 0;
    specs.push_back(spec);
    vitrel::SmartPtr<FakeOutputs> made = vitrel::MakeSmart<FakeOutputs>();
    // Keeps a reference and the same index as in `specs`, so outputs(i) belongs to specs[i] and
    // stays valid after the animator lets go of it.
    made_.push_back(made);
    *outputs = made;
    // The size is read after the push, so the first id is 101, the next 102, and none is the 0 of
    // a refusal. The count runs on across plays because no test empties `specs`.
    return static_cast<uint32_t>(100 + specs.size());
  }
  void StopElementAnimation(uint32_t id) override { stopped.push_back(id); }
  FakeOutputs* outputs(size_t i) { return made_[i].Get(); }

  std::vector<CardElementAnimationSpec> specs;
  std::vector<uint32_t> stopped;
  int refuseAfter = 1000;

 private:
  std::vector<vitrel::SmartPtr<FakeOutputs>> made_;
};

// Two elements with the same timing and different ranges: opacity 0 to 1 and scale 0.5 to 1. The
// timings have fractions so that a test can see them cut to whole milliseconds.
CardAnimationDescriptors TwoElements() {
  CardAnimationDescriptors set;
  CardAnimationDescriptor alpha;
  alpha.property = veld::kCardAnimatedAlpha;
  alpha.durationMs = 300.9f;
  alpha.secondTiming = 40.5f;
  alpha.curve = veld::kCardCurveEase;
  alpha.from = veld::CardAnimationValue(0.0f, 1.0f);
  alpha.to = veld::CardAnimationValue(1.0f, 1.0f);
  // Copied after alpha is complete: scale takes over its duration, second timing and end value,
  // and changes just the property, curve and start.
  CardAnimationDescriptor scale = alpha;
  scale.property = veld::kCardAnimatedScale;
  scale.curve = veld::kCardCurveOvershoot;
  scale.from = veld::CardAnimationValue(0.5f, 0.5f);
  set.items = {alpha, scale};
  return set;
}

// Each test that uses it declares it before the animator, so the animator is destroyed first,
// while the framework is still initialised and the service registered.
struct Fixture {
  Fixture() {
    framework.Init();
    service = vitrel::MakeSmart<FakeService>();
    vitrel::ServiceTable(&framework).Add(veld::kCardAnimationManagerService, service.Get());
  }
  ~Fixture() {
    // Taken out of the table before Uninit() and while the service is still alive; the `service`
    // member is released only after this body has run.
    vitrel::ServiceTable(&framework).Remove(veld::kCardAnimationManagerService);
    framework.Uninit();
  }
  vitrel::Framework framework;
  vitrel::SmartPtr<FakeService> service;
};

TEST(MapLabelCardAnimatorTest, PlayStartsEachElementOnceAndReportsItsEnd) {
  Fixture f;
  MapLabelCardAnimator animator(&f.framework, 7);
  const CardAnimationDescriptors set = TwoElements();
  // Starts out true, so the check after play() shows that the call itself writes the flag.
  bool finished = true;
  ASSERT_TRUE(animator.play("immersive", &set, nullptr, &finished));
  EXPECT_FALSE(finished);
  EXPECT_TRUE(animator.isRunning());
  ASSERT_EQ(2u, f.service->specs.size());
  for (const CardElementAnimationSpec& spec : f.service->specs) {
    EXPECT_EQ(7, spec.elementType);
    EXPECT_EQ(300, spec.durationMs);  // truncated
    EXPECT_EQ(40, spec.delayMs);
  }
  // Elements start in the order of the set's items, so specs[1] is the scale element with the
  // overshoot curve.
  EXPECT_FLOAT_EQ(0.55f, f.service->specs[1].curve.x2);

  // Asked again in the next frame: nothing new starts; values follow the
  // progress.
  animator.stop();
  // The stop() above sends no id to the service and forgets no element: the next play() adds no
  // spec, and `stopped` is still empty at the end.
  f.service->outputs(0)->progress = 0.5f;
  f.service->outputs(1)->progress = 0.5f;
  ASSERT_TRUE(animator.play("immersive", &set, nullptr, &finished));
  EXPECT_EQ(2u, f.service->specs.size());
  EXPECT_TRUE(animator.isRunning());
  // Values run straight from start to end by the progress: opacity 0 + 1 * 0.5 = 0.5, scale 0.5 +
  // 0.5 * 0.5 = 0.75. A name that was not played gives the caller's fallback, here -1.
  EXPECT_FLOAT_EQ(0.5f, animator.ValueOf("immersive", veld::kCardAnimatedAlpha, -1.0f));
  EXPECT_FLOAT_EQ(0.75f, animator.ValueOf("immersive", veld::kCardAnimatedScale, -1.0f));
  EXPECT_FLOAT_EQ(-1.0f, animator.ValueOf("other", veld::kCardAnimatedScale, -1.0f));

  // Progress stays at 0.5, so it is the status that ends the animation, not the value reached.
  for (size_t i = 0; i < 2; ++i) f.service->outputs(i)->status = veld::kCardElementStatusFinished;
  animator.stop();
  ASSERT_TRUE(animator.play("immersive", &set, nullptr, &finished));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(animator.isRunning());
  // Finished animations need no stop.
  animator.clear();
  EXPECT_TRUE(f.service->stopped.empty());
  EXPECT_EQ(0u, animator.animationCount());
}

// A card that draws with the fade hands its frame in its record: the
// frame takes the fade's current opacity and scale (the first value of
// each), property by property; a record without a frame takes nothing.
TEST(MapLabelCardAnimatorTest, ACardsFrameTakesTheFadesCurrentValues) {
  Fixture f;
  MapLabelCardAnimator animator(&f.framework, 7);
  const CardAnimationDescriptors set = TwoElements();
  veld::CardAnimationRecord asking;
  // This first ask starts both elements; without it the loop below would have no outputs to write
  // to.
  ASSERT_TRUE(animator.play("fade", &set, &asking, nullptr));
  struct Case {
    float progress;
    float opacity, scale;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 0.5f}, Case{0.5f, 0.5f, 0.75f}, Case{1.0f, 1.0f, 1.0f}}) {
    for (size_t i = 0; i < 2; ++i) f.service->outputs(i)->progress = c.progress;
    // New for each round, so the property marks can only come from this play() and not from an
    // earlier one.
    veld::CardAnimFrame frame;
    veld::CardAnimationRecord record;
    record.frame = &frame;
    ASSERT_TRUE(animator.play("fade", &set, &record, nullptr)) << c.progress;
    EXPECT_TRUE(frame.hasProperty(veld::kCardAnimAlpha)) << c.progress;
    EXPECT_TRUE(frame.hasProperty(veld::kCardAnimScale)) << c.progress;
    EXPECT_FLOAT_EQ(c.opacity, frame.opacity) << c.progress;
    EXPECT_FLOAT_EQ(c.scale, frame.scale) << c.progress;
  }
  // Only the properties the fade animates.
  CardAnimationDescriptors alphaOnly = set;
  // Leaves items[0], the alpha element. The set is played under a name of its own, since "fade"
  // already stands for both elements.
  alphaOnly.items.resize(1);
  veld::CardAnimFrame frame;
  veld::CardAnimationRecord record;
  record.frame = &frame;
  ASSERT_TRUE(animator.play("alpha", &alphaOnly, &record, nullptr));
  EXPECT_TRUE(frame.hasProperty(veld::kCardAnimAlpha));
  EXPECT_FALSE(frame.hasProperty(veld::kCardAnimScale));
}

TEST(MapLabelCardAnimatorTest, RefusalsPlayNothingAndClearStopsWhatRuns) {
  const CardAnimationDescriptors set = TwoElements();
  const CardAnimationDescriptors none;
  {
    MapLabelCardAnimator noView(nullptr, 7);
    EXPECT_FALSE(noView.play("a", &set, nullptr, nullptr));
    // Neither initialised nor given a service, so the lookup of the manager finds nothing and
    // play() returns false.
    vitrel::Framework bare;  // a view without an animation manager
    MapLabelCardAnimator noManager(&bare, 7);
    EXPECT_FALSE(noManager.play("a", &set, nullptr, nullptr));
  }
  Fixture f;
  MapLabelCardAnimator animator(&f.framework, 7);
  // The service would accept these two; the empty name and the set without items are turned down
  // before any element starts.
  EXPECT_FALSE(animator.play("", &set, nullptr, nullptr));
  EXPECT_FALSE(animator.play("a", &none, nullptr, nullptr));
  // The manager takes the first element only: the started one is stopped.
  f.service->refuseAfter = 1;
  EXPECT_FALSE(animator.play("a", &set, nullptr, nullptr));
  // Id 101 went to the alpha element; scale got 0. play() takes back what it started, so a set
  // runs whole or not at all.
  EXPECT_EQ(std::vector<uint32_t>{101}, f.service->stopped);
  EXPECT_EQ(0u, animator.animationCount());

  f.service->refuseAfter = 1000;
  // Only the stop list is emptied. `specs` still holds the one element from before, so the next
  // ids are 102 and 103.
  f.service->stopped.clear();
  ASSERT_TRUE(animator.play("b", &set, nullptr, nullptr));
  animator.clear();
  EXPECT_EQ((std::vector<uint32_t>{102, 103}), f.service->stopped);
  EXPECT_FALSE(animator.isRunning());
}

// A view asked every frame while it has no animation manager plays from
// the first frame after it gained one, and each later ask again while the
// first element is refused.
TEST(MapLabelCardAnimatorTest, AViewThatGainsItsManagerLaterPlaysFromThen) {
  const CardAnimationDescriptors set = TwoElements();
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  MapLabelCardAnimator animator(&framework, 7);
  // Asked twice, so that a miss the animator may have remembered is in place before the manager is
  // added.
  EXPECT_FALSE(animator.play("a", &set, nullptr, nullptr));
  EXPECT_FALSE(animator.play("a", &set, nullptr, nullptr));
  auto service = vitrel::MakeSmart<FakeService>();
  service->refuseAfter = 0;
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(veld::kCardAnimationManagerService, service.Get()));
  EXPECT_FALSE(animator.play("a", &set, nullptr, nullptr)) << "the manager refuses";
  EXPECT_TRUE(service->specs.empty());
  service->refuseAfter = 1000;
  // Neither the earlier miss nor the refusal sticks: the same name is tried again and now both
  // elements start.
  ASSERT_TRUE(animator.play("a", &set, nullptr, nullptr));
  EXPECT_EQ(2u, service->specs.size());
  EXPECT_EQ(2u, animator.animationCount());
  // Comes before the removal, as clear() stops the started ids through the service.
  animator.clear();
  vitrel::ServiceTable(&framework).Remove(veld::kCardAnimationManagerService);
  framework.Uninit();
}

}  // namespace
