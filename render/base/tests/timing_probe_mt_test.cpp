// Timing probes ended on several threads into one registry while another
// thread reads it: no duration is lost and every read sees whole figures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/base/breadcrumb.h"

namespace vitrel {
namespace {

TEST(TimingProbeMtTest, ProbesOfSeveralThreadsAddUpWhileAReaderLooks) {
  constexpr int kThreads = 3;
  constexpr int kProbesPerThread = 5000;
  TimingProbe::SetLevel(kProbeLevelNode);
  TimingProfileRegistry registry;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&registry, &running, t]() {
      const int32_t own_key = 100 + t;
      for (int i = 0; i < kProbesPerThread; ++i) {
        int64_t slot = TimingProbe::Begin();
        TimingProbe::End(&registry, &kProbeLayout, &slot, kProbeLevelPass);
        slot = TimingProbe::Begin();
        TimingProbe::End(&registry, &own_key, &slot, kProbeLevelNode);
      }
      running.fetch_sub(1);
    });
  }
  // The reader: every figure it sees is consistent (a count never below the
  // previous one, the longest never above the total).
  int64_t last_count = 0;
  while (running.load() > 0) {
    TimingProbeStats stats;
    if (registry.Read(kProbeLayout, &stats)) {
      EXPECT_GE(stats.count, last_count);
      EXPECT_LE(stats.max_micros, stats.total_micros);
      last_count = stats.count;
    }
    for (const auto& entry : registry.Snapshot()) EXPECT_GT(entry.second.count, 0);
  }
  for (std::thread& thread : threads) thread.join();
  TimingProbe::SetLevel(0);

  TimingProbeStats shared;
  ASSERT_TRUE(registry.Read(kProbeLayout, &shared));
  EXPECT_EQ(shared.count, kThreads * kProbesPerThread);
  for (int t = 0; t < kThreads; ++t) {
    TimingProbeStats own;
    ASSERT_TRUE(registry.Read(100 + t, &own)) << t;
    EXPECT_EQ(own.count, kProbesPerThread) << t;
  }
}

}  // namespace
}  // namespace vitrel
