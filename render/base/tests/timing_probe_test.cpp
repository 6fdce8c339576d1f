// Timing probes: what they record per key while switched on, the level
// filter, and that switched off they record nothing and allocate nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <new>
#include <utility>
#include <vector>

#include "qtk/clock.h"
#include "render/base/breadcrumb.h"

// Every plain operator new of this test program counts on the calling
// thread, so a test can tell whether a stretch of code allocated. The
// aligned forms are left to the runtime; every plain form goes through
// malloc and free so that sanitizers see matching pairs.
namespace {
thread_local int64_t t_allocations = 0;

void* CountedAllocation(size_t size) {
  ++t_allocations;
  void* memory = malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
}  // namespace

void* operator new(size_t size) { return CountedAllocation(size); }
void* operator new[](size_t size) { return CountedAllocation(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  ++t_allocations;
  return malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  ++t_allocations;
  return malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { free(memory); }

namespace vitrel {
namespace {

// Switches the probes to `level` for one test and off again after it.
class ProbeLevel {
 public:
  explicit ProbeLevel(int32_t level) { TimingProbe::SetLevel(level); }
  ~ProbeLevel() { TimingProbe::SetLevel(0); }
  ProbeLevel(const ProbeLevel&) = delete;
  ProbeLevel& operator=(const ProbeLevel&) = delete;
};

// Waits (without a fixed window) until the wall clock has moved `micros`
// past `from`.
void WaitPast(int64_t from, int64_t micros) {
  while (qtk::WallClockMicros() - from < micros) {
  }
}

TEST(TimingProfileRegistryTest, KeepsCountTotalAndLongestPerKey) {
  TimingProfileRegistry registry;
  struct Entry {
    int32_t key;
    int64_t micros;
  };
  const Entry entries[] = {
      {kProbeLayout, 120}, {kProbeLayout, 40}, {kProbeLayout, 300}, {77, 5}, {kProbeSceneUpdate, -8}, {77, 5}};
  for (const Entry& entry : entries) registry.Record(entry.key, entry.micros);

  struct Expected {
    int32_t key;
    int64_t count;
    int64_t total;
    int64_t max;
  };
  const Expected expected[] = {{77, 2, 10, 5}, {kProbeSceneUpdate, 1, 0, 0}, {kProbeLayout, 3, 460, 300}};
  std::vector<std::pair<int32_t, TimingProbeStats>> snapshot = registry.Snapshot();
  ASSERT_EQ(snapshot.size(), 3u);
  for (size_t i = 0; i < snapshot.size(); ++i) {
    const Expected& want = expected[i];
    EXPECT_EQ(snapshot[i].first, want.key);
    TimingProbeStats stats;
    ASSERT_TRUE(registry.Read(want.key, &stats)) << want.key;
    EXPECT_EQ(stats.count, want.count) << want.key;
    EXPECT_EQ(stats.total_micros, want.total) << want.key;
    EXPECT_EQ(stats.max_micros, want.max) << want.key;
    EXPECT_EQ(snapshot[i].second.total_micros, want.total) << want.key;
  }

  TimingProbeStats untouched;
  untouched.count = 9;
  EXPECT_FALSE(registry.Read(kProbeLayoutFirstHalf, &untouched));
  EXPECT_EQ(untouched.count, 9);
  registry.Clear();
  EXPECT_TRUE(registry.Snapshot().empty());
}

TEST(TimingProbeTest, ProbesRecordTheirDurationsUnderTheirKeys) {
  ProbeLevel on(kProbeLevelPass);
  TimingProfileRegistry registry;
  int64_t slot = TimingProbe::Begin();
  ASSERT_NE(slot, 0) << "a started probe holds its start";
  const int64_t start = qtk::WallClockMicros();
  WaitPast(start, 2000);
  TimingProbe::End(&registry, &kProbeLayout, &slot, kProbeLevelPass);
  const int64_t elapsed = qtk::WallClockMicros() - start;

  TimingProbeStats stats;
  ASSERT_TRUE(registry.Read(kProbeLayout, &stats));
  EXPECT_EQ(stats.count, 1);
  EXPECT_GE(stats.total_micros, 2000);
  EXPECT_EQ(stats.max_micros, stats.total_micros);
  EXPECT_LE(stats.total_micros, elapsed + 1000);

  // A second, short run adds to the count and the total, not to the longest.
  slot = TimingProbe::Begin();
  TimingProbe::End(&registry, &kProbeLayout, &slot, kProbeLevelPass);
  TimingProbeStats after;
  ASSERT_TRUE(registry.Read(kProbeLayout, &after));
  EXPECT_EQ(after.count, 2);
  EXPECT_GE(after.total_micros, stats.total_micros);
  EXPECT_GE(after.max_micros, stats.max_micros);
  EXPECT_FALSE(registry.Read(kProbeLayoutSecondHalf, nullptr)) << "only the key that ended";
}

TEST(TimingProbeTest, OnlyProbesUpToTheSwitchedLevelRecord) {
  struct Case {
    int32_t on;
    int32_t probe;
    bool records;
  };
  const Case cases[] = {{0, kProbeLevelPass, false},
                        {kProbeLevelPass, kProbeLevelPass, true},
                        {kProbeLevelPass, kProbeLevelNode, false},
                        {kProbeLevelNode, kProbeLevelNode, true},
                        {kProbeLevelNode, kProbeLevelPass, true}};
  for (const Case& c : cases) {
    ProbeLevel level(c.on);
    TimingProfileRegistry registry;
    int64_t slot = TimingProbe::Begin();
    EXPECT_EQ(slot != 0, c.on > 0) << c.on;
    TimingProbe::End(&registry, &kProbeSceneUpdate, &slot, c.probe);
    EXPECT_EQ(registry.Read(kProbeSceneUpdate, nullptr), c.records) << c.on << " " << c.probe;
    EXPECT_NE(slot, 0) << "the end leaves the time in the slot";
  }

  // A probe begun while off and ended while on has no start to measure from.
  TimingProfileRegistry registry;
  int64_t slot = TimingProbe::Begin();
  ProbeLevel later(kProbeLevelNode);
  TimingProbe::End(&registry, &kProbeLayout, &slot, kProbeLevelPass);
  EXPECT_TRUE(registry.Snapshot().empty());
}

TEST(TimingProbeTest, SwitchedOffProbesAllocateNothingAndOnesWithKnownKeysNeither) {
  TimingProfileRegistry registry;
  const int32_t node_key = 31;
  ASSERT_EQ(TimingProbe::Level(), 0);
  const int64_t before_off = t_allocations;
  for (int i = 0; i < 10000; ++i) {
    int64_t slot = TimingProbe::Begin();
    TimingProbe::End(&registry, i % 2 == 0 ? &kProbeLayout : &node_key, &slot, kProbeLevelNode);
  }
  EXPECT_EQ(t_allocations - before_off, 0);
  EXPECT_TRUE(registry.Snapshot().empty());

  // Switched on, only the first duration of a key makes its entry.
  ProbeLevel on(kProbeLevelNode);
  const int64_t before_first = t_allocations;
  for (const int32_t* key : {&kProbeLayout, &node_key}) {
    int64_t slot = TimingProbe::Begin();
    TimingProbe::End(&registry, key, &slot, kProbeLevelNode);
  }
  EXPECT_GT(t_allocations - before_first, 0) << "the counter sees the registry's entries";
  const int64_t before_on = t_allocations;
  for (int i = 0; i < 10000; ++i) {
    int64_t slot = TimingProbe::Begin();
    TimingProbe::End(&registry, i % 2 == 0 ? &kProbeLayout : &node_key, &slot, kProbeLevelNode);
  }
  EXPECT_EQ(t_allocations - before_on, 0);
  TimingProbeStats stats;
  ASSERT_TRUE(registry.Read(node_key, &stats));
  EXPECT_EQ(stats.count, 5001);
}

}  // namespace
}  // namespace vitrel
