// Memory tile cache throughput: gets and puts per second of veld::MemTileCache
// against a std::unordered_map behind one std::mutex that keeps the same
// rule (bytes counted per data type; over the limit, the least recently used
// keys go until 80% of it is left), with 1 and 4 threads on one data type.
// After the table, one line per thread count gives the cache's operations
// per second as a fraction of the plain map's.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_data/tile/mem_tile_cache.h"
#include "qtk/clock.h"

namespace {

constexpr int32_t kDataType = 5;
constexpr uint32_t kKeySpace = 4096;
constexpr int64_t kValueBytes = 256;
constexpr int32_t kLimitBytes = 2048 * kValueBytes;  // half the key space fits
constexpr float kKeepShare = 0.8f;
constexpr uint32_t kGetsPerPut = 3;
uint8_t g_block[kValueBytes];

// The cache's bytes are static here: nothing to free.
class NoRelease : public veld::IMemCacheReleaser {
 public:
  void releaseItem(const veld::MemCacheKey&, const veld::MemCacheValue&) override {}
};

// The plain map with the same eviction rule.
class PlainLruMap {
 public:
  void put(uint64_t key, void* data, int64_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t now = static_cast<uint64_t>(qtk::WallClockMillis());
    Entry& e = map_[key];
    bytes_ += size - e.size;
    e.data = data;
    e.size = size;
    e.lastAccessMs = now;
    if (bytes_ <= kLimitBytes) return;
    std::vector<std::pair<uint64_t, uint64_t>> byAge;
    byAge.reserve(map_.size());
    for (const auto& kv : map_) byAge.emplace_back(kv.second.lastAccessMs, kv.first);
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const std::pair<uint64_t, uint64_t>& a, const std::pair<uint64_t, uint64_t>& b) {
                       return a.first < b.first;
                     });
    const auto target = static_cast<int64_t>(kKeepShare * kLimitBytes);
    for (size_t i = 0; i < byAge.size() && bytes_ > target; ++i) {
      auto it = map_.find(byAge[i].second);
      bytes_ -= it->second.size;
      map_.erase(it);
    }
  }
  bool get(uint64_t key, void*& data) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    it->second.lastAccessMs = static_cast<uint64_t>(qtk::WallClockMillis());
    data = it->second.data;
    return true;
  }

 private:
  struct Entry {
    void* data = nullptr;
    int64_t size = 0;
    uint64_t lastAccessMs = 0;
  };
  std::mutex lock_;
  std::unordered_map<uint64_t, Entry> map_;
  int64_t bytes_ = 0;
};

veld::MemTileCache* g_cache = nullptr;
NoRelease g_noRelease;
PlainLruMap* g_plain = nullptr;

uint32_t nextKey(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x % kKeySpace;
}

void BM_MemTileCache(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_cache = new veld::MemTileCache();
    g_cache->setReleaser(&g_noRelease);
    g_cache->setMaxBytes(kDataType, kLimitBytes);
  }
  uint32_t x = 0x9E3779B9u + static_cast<uint32_t>(state.thread_index()) * 7919u;
  uint32_t n = 0;
  for (auto _ : state) {
    const veld::MemCacheKey key(nextKey(x), 0, kDataType);
    if (++n % (kGetsPerPut + 1) == 0) {
      g_cache->put(key, veld::MemCacheValue::block(g_block, kValueBytes), true);
    } else {
      benchmark::DoNotOptimize(g_cache->get(key));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  if (state.thread_index() == 0) {
    delete g_cache;
    g_cache = nullptr;
  }
}

void BM_PlainLruMap(benchmark::State& state) {
  if (state.thread_index() == 0) g_plain = new PlainLruMap();
  uint32_t x = 0x9E3779B9u + static_cast<uint32_t>(state.thread_index()) * 7919u;
  uint32_t n = 0;
  void* data = nullptr;
  for (auto _ : state) {
    const uint64_t key = nextKey(x);
    if (++n % (kGetsPerPut + 1) == 0) {
      g_plain->put(key, g_block, kValueBytes);
    } else {
      benchmark::DoNotOptimize(g_plain->get(key, data));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  if (state.thread_index() == 0) {
    delete g_plain;
    g_plain = nullptr;
  }
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_MemTileCache)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainLruMap)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// The console table, then the cache's operations per second relative to the
// plain map's, per thread count (medians of the repetitions).
class RatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* cacheRun : RunsOf("BM_MemTileCache")) {
      const double* cache = cacheRun->counter("items_per_second");
      const benchsummary::RunFigures* plainRun = Find("BM_PlainLruMap", cacheRun->args, cacheRun->threads);
      const double* plain = plainRun == nullptr ? nullptr : plainRun->counter("items_per_second");
      if (cache == nullptr || plain == nullptr || *plain <= 0) continue;
      char line[200];
      snprintf(line, sizeof(line), "memory cache, %d thread(s): %.3g ops/s, plain map %.3g ops/s, ratio %.2f\n",
               cacheRun->threads, *cache, *plain, *cache / *plain);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
