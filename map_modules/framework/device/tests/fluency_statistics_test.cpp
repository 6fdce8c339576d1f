// Fluency statistics over a device's frame statistics, on synthetic frames
// with one injected clock: gesture, navigation and animation records, their
// break-outs, and the record queries.
#include "map_modules/framework/view/frame/fluency_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/base_api/animation/attribute_track.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/animation/template_animation.h"
#include "map_modules/components/animation_attribute.h"
#include "map_modules/framework/device/pacing/device_frame_figures.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "render/gles/tests/egl_test_support.h"

namespace veld {
namespace {

constexpr uint64_t kFluTestStart = 7000000000;
constexpr uint64_t kFluTestPeriod = 16667;

// The value of `key` in a record text ("key:value&").
std::string FluTestField(const std::string& record, const std::string& key) {
  const std::string needle = "&" + key + ":";
  size_t at = record.find(needle);
  if (at == std::string::npos) return "";
  at += needle.size();
  return record.substr(at, record.find('&', at) - at);
}

class FluencyStatisticsTest : public ::testing::Test {
 protected:
  FluencyStatisticsTest()
      : figures_([this]() { return rate_; }, [this]() { return clock_; }),
        stats_(
            vitrel::SmartPtr<FluencyStatistics>::Adopt(new FluencyStatistics(nullptr, [this]() { return clock_; }))) {
    stats_->setMeasurementSource(&figures_);
  }

  // One device frame of `period` microseconds, and the view's step.
  void Frame(uint64_t period = kFluTestPeriod) {
    FrameStatistics* s = figures_.statistics();
    const uint64_t logic = clock_;
    s->OnLogicFrameBegin();
    stats_->Process();
    s->OnRenderRequest(rate_, 60, false);
    clock_ = logic + 1000;
    s->OnRenderBegin();
    clock_ = logic + period;
  }
  void Frames(int n, uint64_t period = kFluTestPeriod) {
    for (int i = 0; i < n; ++i) Frame(period);
  }
  // A gesture of `frames` frames with one move message a frame.
  void Gesture(int frames) {
    stats_->OnGestureStateChange(true);
    for (int i = 0; i < frames; ++i) {
      stats_->OnGestureMessage(1, clock_, clock_ + 2000);
      Frame();
    }
    stats_->OnGestureStateChange(false);
  }

  uint64_t clock_ = kFluTestStart;
  int32_t rate_ = 60;
  DeviceFrameFigures figures_;
  vitrel::SmartPtr<FluencyStatistics> stats_;
};

TEST_F(FluencyStatisticsTest, AGestureGivesARecordOfItsFrames) {
  stats_->SetGestureEnable(true);
  ASSERT_TRUE(stats_->isGestureEnabled());
  Frames(2);  // the step learns the device rate
  egl_test::LogCollector log;
  Gesture(120);  // 2 s at 60 frames a second
  const std::string record = stats_->lastRecord();
  ASSERT_EQ(0u, record.find("b:gest&rt:2&lt:")) << record;
  EXPECT_NE(std::string::npos, record.find("&mts:(0,0,0)&t:(0,120,0,0)&")) << record;
  EXPECT_NEAR(60.0, std::stod(FluTestField(record, "r")), 6.0);
  EXPECT_EQ("0", FluTestField(record, "jn"));
  EXPECT_EQ("0", FluTestField(record, "s"));
  const int wfn = std::stoi(FluTestField(record, "wfn"));
  const int vfn = std::stoi(FluTestField(record, "vfn"));
  EXPECT_NEAR(120, wfn, 2);
  EXPECT_LE(wfn - vfn, 4);
  EXPECT_EQ(std::string::npos, record.find("&ppv:0&")) << "the last field has no '&'";
  EXPECT_EQ(record.size(), record.find("ppv:") + 4 + FluTestField(record + "&", "ppv").size());
  EXPECT_EQ(1, log.Count("Yq_onSendBehaviroLog[P00063-D125], message:b:gest&"));
}

TEST_F(FluencyStatisticsTest, ShortGesturesRepeatedBeginsAndLoneEndsGiveNothing) {
  stats_->SetGestureEnable(true);
  Frames(2);
  egl_test::LogCollector log;
  Gesture(24);  // 0.4 s
  EXPECT_EQ(1, log.Count("Gesture Time Is Too Short"));
  EXPECT_EQ("", stats_->lastRecord());
  stats_->OnGestureStateChange(false);  // no gesture open
  EXPECT_FALSE(stats_->hasGesture());
  stats_->OnGestureStateChange(true);
  stats_->OnGestureMessage(0, clock_, clock_);
  EXPECT_EQ(kFluencyMeasuring, stats_->gestureState());
  stats_->OnGestureStateChange(true);  // ignored: the open one goes on
  EXPECT_EQ(kFluencyMeasuring, stats_->gestureState());
  // A change of the device rate mid-way discards it.
  rate_ = 30;
  Frame();
  EXPECT_FALSE(stats_->hasGesture());
  EXPECT_EQ(1, log.Count("m_currentGesture break off. fpsChanged:1"));
  // Without a device the switches stay off.
  vitrel::SmartPtr<FluencyStatistics> alone = vitrel::SmartPtr<FluencyStatistics>::Adopt(new FluencyStatistics());
  alone->SetGestureEnable(true);
  alone->SetNaviEnable(true);
  EXPECT_FALSE(alone->isGestureEnabled());
  EXPECT_FALSE(alone->isNavigationEnabled());
}

TEST_F(FluencyStatisticsTest, NavigationRunsStartLateAndBreakOut) {
  stats_->SetNaviEnable(true);
  egl_test::LogCollector log;
  // Messages every 4 s, frames at 10 a second in between.
  auto run = [&](int messages) {
    for (int i = 0; i < messages; ++i) {
      stats_->NaviMsgArrive();
      Frames(40, 100000);
    }
  };
  run(8);  // 28 s: not yet
  EXPECT_FALSE(stats_->hasNavigation());
  run(1);
  EXPECT_TRUE(stats_->hasNavigation());
  // Frames without messages for more than 5 s: discarded without record.
  Frames(60, 100000);
  EXPECT_FALSE(stats_->hasNavigation());
  EXPECT_EQ(1, log.Count("navi is break out!"));

  // A run of 300 s and more, then a 6 s gap without frames: the next
  // message ends it with a record.
  run(85);
  ASSERT_TRUE(stats_->hasNavigation());
  clock_ += 6000000;
  stats_->NaviMsgArrive();
  EXPECT_FALSE(stats_->hasNavigation());
  EXPECT_EQ(1, log.Count("Navi break out"));
  EXPECT_EQ(0u, stats_->lastRecord().find("b:navi&mts:(0,0,0)&dg:")) << stats_->lastRecord();
  EXPECT_NEAR(10.0, std::stod(FluTestField(stats_->lastRecord(), "r")), 1.0);
}

TEST_F(FluencyStatisticsTest, AnimationsGiveRecordsUnlessTheRateOrModeChanged) {
  stats_->SetAnimationEnable(true);
  Frames(2);
  AnimationFluencyObserver observer(stats_.Get());
  FluencyAnimationEvent start;
  start.category = kFluencyAnimationCategory;
  start.code = kFluencyAnimationStart;
  start.animationId = 3;
  FluencyAnimationEvent end = start;
  end.code = kFluencyAnimationEnd;
  end.type = 6;
  end.value = 2.5;
  observer.notify(start);
  Frames(30);
  observer.notify(end);
  EXPECT_EQ(0u, stats_->lastRecord().find("b:anim&lt:500&mts:(0,0,0)&t:6&dg:&ido:0&tv:2.5&wt:"))
      << stats_->lastRecord();

  egl_test::LogCollector log;
  start.animationId = end.animationId = 4;
  observer.notify(start);
  Frames(10);
  rate_ = 30;
  Frames(20);
  observer.notify(end);
  EXPECT_EQ(1, log.Count("fps changed"));
}

int64_t g_fluTestAnimationMs = 1000;
int64_t FluTestAnimationClock() { return g_fluTestAnimationMs; }

TEST_F(FluencyStatisticsTest, TheViewsAnimationControllerFeedsTheObserverThroughTheSceneAnimationManager) {
  Animation::SetAnimationClock(&FluTestAnimationClock);
  stats_->SetAnimationEnable(true);
  Frames(2);
  auto controller = vitrel::MakeSmart<Animation::MapAnimationController>();
  auto scene = vitrel::MakeSmart<CMapSceneAnimationManager>(controller.Get());
  AnimationFluencyObserver observer(stats_.Get());
  ASSERT_TRUE(scene->addAnimationObserver(&observer));
  // A scalar animation of element type 2 lasting 100 ms of the animation
  // clock, over 30 frames of the device.
  auto runOne = [&](uint32_t id) {
    auto animation = vitrel::MakeSmart<TemplateAnimation>();
    animation->setId(id);
    animation->setElementType(kAnimationElementSecond);
    auto track = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarA);
    track->setValues(0.0f, 1.0f);
    track->setDuration(100);
    animation->addTrack(track.Get());
    auto target = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyScalarA);
    animation->setAttributes(Animation::AttributeList{target});
    animation->startTracks();
    controller->add(animation.Get());
    controller->update();  // started
    Frames(30);
    g_fluTestAnimationMs += 100;
    controller->update();  // finished
  };
  runOne(11);
  const std::string first = stats_->lastRecord();
  EXPECT_EQ(0u, first.find("b:anim&lt:500&")) << first;
  EXPECT_EQ("2", FluTestField(first, "t")) << first;

  // Removed, the observer hears nothing more.
  scene->removeAnimationObserver(&observer);
  clock_ += 1;
  runOne(12);
  EXPECT_EQ(first, stats_->lastRecord());
  Animation::SetAnimationClock(nullptr);
}

TEST_F(FluencyStatisticsTest, RecordsAreKeptOnlyWhileCollectingAndAtMostFiveHundred) {
  stats_->SetGestureEnable(true);
  std::vector<std::string> out;
  EXPECT_FALSE(stats_->GetRecords(&out));  // collection switch off
  stats_->setRecordCollection(true);
  Gesture(40);
  EXPECT_EQ(0u, stats_->pendingCount());  // not collecting before the first query
  EXPECT_TRUE(stats_->GetRecords(&out));
  EXPECT_TRUE(out.empty());
  for (int i = 0; i < 505; ++i) Gesture(31);
  EXPECT_EQ(kFluencyPendingLimit, stats_->pendingCount());
  EXPECT_TRUE(stats_->GetRecords(&out));
  ASSERT_EQ(kFluencyPendingLimit, out.size());
  EXPECT_EQ(0u, out[0].find("begintimestamp:"));
  EXPECT_NE(std::string::npos, out[0].find("&endtimestamp:"));
  EXPECT_NE(std::string::npos, out[0].find("&b:gest&"));
  EXPECT_EQ(0u, stats_->pendingCount());
}

}  // namespace
}  // namespace veld
