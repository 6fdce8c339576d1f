// The process-wide exposure switches while views on several devices set up
// their exposure tracking at once and labels read the switches per frame.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "glyph/label_base/label_exposure_switches.h"
#include "map_modules/business/exposure_manager.h"

namespace veld {
namespace {

constexpr int kWriters = 3;
constexpr int kRounds = 200;
constexpr int32_t kLimitStep = 100;
constexpr int32_t kFinalLimit = 700;

// Writer k's configuration: its own time limit; odd writers list the page
// their (view-less) mode state is in, even ones fall back to the default.
ExposureConfig WriterConfig(int k) {
  ExposureConfig config;
  config.enabled = true;
  config.timeLimit = kLimitStep * (k + 1);
  ExposurePage page;
  page.mode = (k % 2 == 1) ? 0 : 99;
  page.state = 0;
  page.eventName = "orvo.P00099.0.D1";
  config.pages.push_back(page);
  return config;
}

TEST(ExposureSwitchesMtTest, ManagersAttachedTogetherLeaveWholeSetsForTheLabels) {
  std::set<int32_t> limits = {ExposurePageSwitches().timeLimitCurrent};
  std::set<int32_t> labelLimits = {PointLabelExposureSwitches().timeLimitMs};
  for (int k = 0; k < kWriters; ++k) {
    limits.insert(WriterConfig(k).timeLimit);
    labelLimits.insert(WriterConfig(k).timeLimit);
  }

  std::atomic<int> running{kWriters};
  std::vector<std::thread> writers;
  for (int k = 0; k < kWriters; ++k) {
    writers.emplace_back([k, &running] {
      const ExposureConfig config = WriterConfig(k);
      for (int round = 0; round < kRounds; ++round) {
        ExposureManager manager;
        manager.attach(nullptr, config);
        manager.detach();
      }
      running.fetch_sub(1);
    });
  }
  // The labels' side reads as a frame does, until every writer is done.
  int reads = 0;
  bool wholeSets = true;
  do {
    const ExposureSwitches page = ExposurePageSwitches();
    const LabelExposureSwitches labels = PointLabelExposureSwitches();
    wholeSets = wholeSets && limits.count(page.timeLimitCurrent) == 1 && page.pageListed <= 1 &&
                page.pageDefault <= 1 && labelLimits.count(labels.timeLimitMs) == 1 && labels.allLabels <= 1 &&
                labels.flaggedLabels <= 1;
    ++reads;
  } while (running.load() > 0);
  for (std::thread& writer : writers) writer.join();
  EXPECT_TRUE(wholeSets) << "a read mixed sets, after " << reads << " reads";

  // Afterwards one manager's configuration reaches both sides.
  ExposureConfig last = WriterConfig(1);
  last.timeLimit = kFinalLimit;
  ExposureManager manager;
  manager.attach(nullptr, last);
  EXPECT_EQ(kFinalLimit, ExposurePageSwitches().timeLimitCurrent);
  EXPECT_EQ(1, ExposurePageSwitches().pageListed);
  EXPECT_EQ(0, ExposurePageSwitches().pageDefault);
  EXPECT_EQ(kFinalLimit, PointLabelExposureSwitches().timeLimitMs);
  EXPECT_EQ(1, PointLabelExposureSwitches().allLabels);
  EXPECT_EQ(0, PointLabelExposureSwitches().flaggedLabels);
  last.pages[0].mode = 99;
  manager.attach(nullptr, last);
  EXPECT_EQ(1, ExposurePageSwitches().pageDefault);
  EXPECT_EQ(1, PointLabelExposureSwitches().flaggedLabels);
  manager.detach();
  SetPointLabelExposureSwitches(LabelExposureSwitches());
}

}  // namespace
}  // namespace veld
