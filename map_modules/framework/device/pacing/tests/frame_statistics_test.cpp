// Frame statistics on synthetic frames with an injected clock: recording
// only while measuring, render timing of the ring, the jank thresholds,
// request flags, missing render timing, the trim and the figures of a
// paced run.
#include "map_modules/framework/device/pacing/frame_statistics.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace veld {
namespace {

constexpr uint64_t kStatsTestPeriod = 16667;      // 60 frames a second
constexpr uint64_t kStatsTestLogicLead = 1000;    // logic starts this long before its render
constexpr uint64_t kStatsTestStart = 5000000000;  // clock start, microseconds

class FrameStatisticsTest : public ::testing::Test {
 protected:
  FrameStatisticsTest()
      : stats_(std::make_shared<FrameStatistics>([this]() { return clock_; }, [this]() { return deviceRate_; })) {}

  // One logic frame with its render request, and its render start
  // `renderDelay` after the logic start (no render with `render` false).
  void Frame(uint64_t renderDelay = kStatsTestLogicLead, bool render = true, int32_t target = 60, int requests = 1) {
    const uint64_t logic = clock_;
    stats_->OnLogicFrameBegin();
    for (int i = 0; i < requests; ++i) stats_->OnRenderRequest(target, 60, false);
    if (render) {
      clock_ = logic + renderDelay;
      stats_->OnRenderBegin();
    }
    clock_ = logic + next_;
  }
  // Frames whose render periods are `periods` (each render starts one
  // period after the previous one).
  void Frames(const std::vector<uint64_t>& periods) {
    for (uint64_t p : periods) {
      next_ = p;
      Frame();
    }
    next_ = kStatsTestPeriod;
  }
  std::vector<uint64_t> Even(size_t n, uint64_t period = kStatsTestPeriod) { return std::vector<uint64_t>(n, period); }

  // A measurement over `periods`, ended after two further even frames.
  FluencyResult Measure(const std::vector<uint64_t>& periods, bool* valid) {
    std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
    m->Start();
    Frames(periods);
    Frames(Even(2));
    m->End();
    FluencyResult result;
    *valid = m->GetResult(&result);
    m->Destroy();
    return result;
  }

  uint64_t clock_ = kStatsTestStart;
  uint64_t next_ = kStatsTestPeriod;
  int32_t deviceRate_ = 60;
  std::shared_ptr<FrameStatistics> stats_;
};

TEST_F(FrameStatisticsTest, RecordsOnlyWhileAMeasurementRuns) {
  Frames(Even(5));
  EXPECT_FALSE(stats_->isRecording());
  EXPECT_EQ(0u, stats_->ringSize());
  std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
  m->Start();
  EXPECT_FALSE(stats_->isRecording());  // from the next logic frame on
  Frames(Even(4));
  EXPECT_TRUE(stats_->isRecording());
  ASSERT_EQ(4u, stats_->ringSize());
  // The first records are complete: request, logic period, both render
  // starts; the render period is the distance of the render starts.
  const FrameTimingRecord& first = stats_->ring()[0];
  EXPECT_EQ(kFrameRecComplete, first.flags);
  EXPECT_EQ(kStatsTestPeriod, first.renderPeriod);
  EXPECT_EQ(kStatsTestPeriod, first.logicPeriod);
  EXPECT_EQ(60, first.targetFrameRate);
  m->Stop(true);
  EXPECT_FALSE(stats_->isRecording());
  EXPECT_EQ(0u, stats_->ringSize());
  EXPECT_EQ(0u, stats_->baseIndex());
  FluencyResult untouched;
  untouched.status = 77;
  EXPECT_FALSE(m->GetResult(&untouched));
  EXPECT_EQ(77, untouched.status);
}

TEST_F(FrameStatisticsTest, AnEvenRunGivesItsRateWithoutJanks) {
  bool valid = false;
  const FluencyResult r = Measure(Even(120), &valid);
  EXPECT_TRUE(valid);
  EXPECT_LE(r.status, kFrameStrictThreshold);
  EXPECT_NEAR(60.0f, r.frameRate, 0.1f);
  EXPECT_EQ(0u, r.jankCount);
  EXPECT_EQ(0u, r.bigJankCount);
  EXPECT_LE(r.lostFrameRatio, 0.01f);
  EXPECT_EQ(123, r.wholeFrames);  // 122 logic frames, from the frame counter at the start
  EXPECT_GE(r.countedFrames, 118);
  EXPECT_FLOAT_EQ(60.0f, r.minTargetRate);
  EXPECT_FLOAT_EQ(60.0f, r.avgDeviceRate);
  EXPECT_NEAR(60.0f, r.onePercentLowRate, 0.1f);
  EXPECT_NEAR(0.0f, r.averageOvershoot, 0.001f);
}

TEST_F(FrameStatisticsTest, JankThresholdsOfAStandingOutPeriod) {
  struct Case {
    uint64_t period;
    uint32_t jank;
    uint32_t big;
    bool small;
  };
  const Case cases[] = {{83334, 1, 0, true},  {83333, 0, 0, true}, {125000, 1, 0, true},
                        {125001, 1, 1, true}, {41667, 0, 0, true}, {41666, 0, 0, false}};
  for (const Case& c : cases) {
    std::vector<uint64_t> periods = Even(10);
    periods.push_back(c.period);
    for (uint64_t p : Even(10)) periods.push_back(p);
    bool valid = false;
    const FluencyResult r = Measure(periods, &valid);
    EXPECT_TRUE(valid) << c.period;
    EXPECT_EQ(c.jank, r.jankCount) << c.period;
    EXPECT_EQ(c.big, r.bigJankCount) << c.period;
    EXPECT_EQ(c.small, r.smallJankTimeRatio > 0.0f) << c.period;
  }
}

TEST_F(FrameStatisticsTest, TheFirstThreeFramesAreNeverJank) {
  for (size_t at = 0; at < 4; ++at) {
    std::vector<uint64_t> periods = Even(12);
    periods[at] = 200000;
    bool valid = false;
    const FluencyResult r = Measure(periods, &valid);
    EXPECT_TRUE(valid);
    // The frame whose logic starts with the measurement is not part of it:
    // positions 1 to 3 are the first three counted frames.
    EXPECT_EQ(0u, r.jankCount) << at;
  }
  std::vector<uint64_t> periods = Even(12);
  periods[4] = 200000;
  bool valid = false;
  EXPECT_EQ(1u, Measure(periods, &valid).jankCount);
}

TEST_F(FrameStatisticsTest, RequestFlagsAndSpansWithoutFramesMakeTheResultInvalid) {
  // Two requests in one logic frame.
  {
    std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
    m->Start();
    Frames(Even(5));
    Frame(kStatsTestLogicLead, true, 60, 2);
    Frames(Even(5));
    m->End();
    FluencyResult r;
    EXPECT_FALSE(m->GetResult(&r));
    EXPECT_NE(0, r.status & kFrameStatusRepeatedRequest);
  }
  // A pause between two requests.
  {
    std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
    m->Start();
    Frames(Even(5));
    stats_->OnRenderPause();
    Frames(Even(5));
    m->End();
    FluencyResult r;
    EXPECT_FALSE(m->GetResult(&r));
    EXPECT_NE(0, r.status & kFrameStatusPausedRequest);
  }
  // A span before any logic frame.
  {
    std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
    m->Start();
    m->End();
    FluencyResult r;
    EXPECT_FALSE(m->GetResult(&r));
    EXPECT_EQ(kFrameStatusNoData, r.status);
    EXPECT_EQ(0, r.wholeFrames);
  }
}

TEST_F(FrameStatisticsTest, MissingRenderTimingIsAllowedOnTheLastTwoFramesOnly) {
  struct Case {
    int unrendered;  // frames at the end without a render start
    bool valid;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, false}, {4, false}};
  for (const Case& c : cases) {
    std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
    m->Start();
    Frames(Even(10));
    for (int i = 0; i < c.unrendered; ++i) Frame(kStatsTestLogicLead, false);
    Frame(kStatsTestLogicLead, false);  // closes the logic period of the last one
    m->End();
    FluencyResult r;
    EXPECT_EQ(c.valid, m->GetResult(&r)) << c.unrendered;
    EXPECT_EQ(!c.valid, (r.status & kFrameStatusThirdUntimed) != 0) << c.unrendered;
  }
}

TEST_F(FrameStatisticsTest, TheRingIsTrimmedOnlyAboveItsLimit) {
  std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
  m->Start();
  // 20 ms frames: 3,600 of them take 72 s, past the minute of the trim.
  Frames(Even(kFrameTrimRecords, 20000));
  EXPECT_EQ(kFrameTrimRecords, stats_->ringSize());
  const uint64_t base = stats_->baseIndex();
  Frames(Even(3100, 20000));
  EXPECT_GT(stats_->baseIndex(), base);
  EXPECT_LT(stats_->ringSize(), kFrameTrimRecords + 3100);
  EXPECT_TRUE(m->isRunning());
  m->End();
  FluencyResult r;
  EXPECT_TRUE(m->GetResult(&r));
  EXPECT_NEAR(50.0f, r.frameRate, 0.1f);
  EXPECT_GE(r.countedFrames, 6690);
}

TEST_F(FrameStatisticsTest, AMeasurementOutlivingItsStatisticsDoesNothing) {
  std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
  stats_.reset();
  m->Start();
  EXPECT_FALSE(m->isRunning());
  m->End();
  FluencyResult r;
  EXPECT_FALSE(m->GetResult(&r));
}

TEST_F(FrameStatisticsTest, ATargetChangeStaysValidAndANonPositiveTargetDoesNot) {
  std::unique_ptr<FrameMeasurement> m = stats_->CreateMeasurement();
  m->Start();
  Frames(Even(5));
  for (int i = 0; i < 5; ++i) Frame(kStatsTestLogicLead, true, 30);
  Frames(Even(3));
  m->End();
  FluencyResult r;
  EXPECT_TRUE(m->GetResult(&r));
  EXPECT_EQ(kFrameStatusTargetChanged, r.status);
  EXPECT_FLOAT_EQ(30.0f, r.minTargetRate);
  EXPECT_FLOAT_EQ(60.0f, r.maxTargetRate);

  m->Start();
  Frames(Even(5));
  Frame(kStatsTestLogicLead, true, 0);
  Frames(Even(3));
  m->End();
  EXPECT_FALSE(m->GetResult(&r));
  EXPECT_NE(0, r.status & kFrameStatusNonPositiveTarget);
}

}  // namespace
}  // namespace veld
