// The drawing order of Gaussian splats: the depth sort against std::sort of
// the same keys, for 100,000 and 1,000,000 splats.
//   BM_SplatRadixSort/N     SplatDepthSorter::SortOrder of N splat numbers
//                           by their depth keys (stable LSD radix sort).
//   BM_StdSortPairs/N       std::sort of the same (key, number) pairs packed
//                           in 64 bits (the fastest form std::sort gets).
//   BM_StdSortByDepth/N     std::sort of the splat numbers by their depth
//                           (indirect, as a caller without keys would).
//   BM_SplatDepthKeys/N     the keys themselves: SplatDepthSorter::
//                           KeysFromRecords of N data-texture records under
//                           a turned view.
// Every sort starts from the same shuffled numbers (the copy in is timed for
// all of them alike). The cloud: centres in a box 2 x 3.4 x 3 units relative
// to a 10 x 10 grid of tile origins, as the splat frame benchmark draws
// them. The summary line per count gives the times in ms and the ratio
// std::sort (pairs) / ours, and the allocations of our sort per call after
// the first.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "techniques/effects/splat_depth_sort.h"
#include "techniques/effects/tests/splat_record_support.h"

namespace {

constexpr int64_t kSmallCloud = 100000;
constexpr int64_t kLargeCloud = 1000000;
constexpr int kTileGrid = 10;
constexpr float kTileW = 0.2f, kTileH = 0.34f;
constexpr float kTurn = 0.3f;  // radians about y, so that x and z both count

using vitrel::splat_test::ToHalf;

// N splats' records, the tile-origin block, a view turned about y, the keys
// under it and a shuffled order.
struct SortInput {
  std::vector<uint32_t> words;
  std::vector<float> origins;
  float view[16] = {};
  std::vector<uint32_t> keys;
  std::vector<float> depth;  // eye z
  std::vector<uint32_t> shuffled;
};

const SortInput& Input(int64_t n) {
  static SortInput inputs[2];
  SortInput& in = inputs[n == kSmallCloud ? 0 : 1];
  if (!in.keys.empty() && in.keys.size() == static_cast<size_t>(n)) return in;
  std::mt19937 rng(static_cast<uint32_t>(n));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  in.origins.assign(vitrel::kSplatTileOriginFloats, 0.0f);
  for (int t = 0; t < kTileGrid * kTileGrid; ++t) {
    in.origins[static_cast<size_t>(t / 2 * 4 + t % 2 * 2)] = -1.0f + (t % kTileGrid + 0.5f) * kTileW;
    in.origins[static_cast<size_t>(t / 2 * 4 + t % 2 * 2 + 1)] = -1.7f + (t / kTileGrid + 0.5f) * kTileH;
  }
  in.words.clear();
  in.words.reserve(static_cast<size_t>(n) * vitrel::kSplatRecordWords);
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t col = static_cast<uint32_t>(unit(rng) * kTileGrid) % kTileGrid;
    const uint32_t row = static_cast<uint32_t>(unit(rng) * kTileGrid) % kTileGrid;
    const float x = (unit(rng) - 0.5f) * kTileW, y = (unit(rng) - 0.5f) * kTileH;
    const float z = -3.0f - 3.0f * unit(rng);
    in.words.insert(in.words.end(), {ToHalf(x) | static_cast<uint32_t>(ToHalf(y)) << 16, ToHalf(z) | 0xF0000000u,
                                     col | row << 7, 0u, 0u, 0u});
  }
  // Column-major rotation about y by kTurn, then 4.5 units back.
  const float c = cosf(kTurn), s = sinf(kTurn);
  const float view[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, -1.0f, 1};
  memcpy(in.view, view, sizeof view);
  vitrel::SplatDepthSorter sorter;
  sorter.KeysFromRecords(in.words.data(), in.words.size(), static_cast<uint32_t>(n), in.origins.data(),
                         in.origins.size(), kTileGrid, in.view);
  in.keys.assign(sorter.keys(), sorter.keys() + n);
  // The depth the keys stand for, for the indirect sort.
  in.depth.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t k = in.keys[static_cast<size_t>(i)];
    const uint32_t bits = (k & 0x80000000u) != 0 ? (k & 0x7FFFFFFFu) : ~k;
    memcpy(&in.depth[static_cast<size_t>(i)], &bits, 4);
  }
  in.shuffled.resize(static_cast<size_t>(n));
  std::iota(in.shuffled.begin(), in.shuffled.end(), 0u);
  std::shuffle(in.shuffled.begin(), in.shuffled.end(), rng);
  return in;
}

void Sizes(benchmark::internal::Benchmark* b) {
  benchsmoke::Sizes(b, {kSmallCloud, kLargeCloud});
  b->Unit(benchmark::kMillisecond);
}

void BM_SplatRadixSort(benchmark::State& state) {
  const int64_t n = state.range(0);
  const SortInput& in = Input(n);
  vitrel::SplatDepthSorter sorter;
  sorter.KeysFromRecords(in.words.data(), in.words.size(), static_cast<uint32_t>(n), in.origins.data(),
                         in.origins.size(), kTileGrid, in.view);
  std::vector<uint32_t> order(in.shuffled);
  if (!sorter.SortOrder(order.data(), static_cast<uint32_t>(n))) {
    state.SkipWithError("the sort refused the order");
    return;
  }
  // The result is far to near.
  for (size_t i = 1; i < order.size(); ++i) {
    if (in.depth[order[i - 1]] > in.depth[order[i]]) {
      state.SkipWithError("not sorted far to near");
      return;
    }
  }
  const uint64_t before = benchalloc::AllocationCount();
  for (auto _ : state) {
    memcpy(order.data(), in.shuffled.data(), order.size() * sizeof(uint32_t));
    sorter.SortOrder(order.data(), static_cast<uint32_t>(n));
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["allocations"] =
      static_cast<double>(benchalloc::AllocationCount() - before) / static_cast<double>(state.iterations());
}

void BM_StdSortPairs(benchmark::State& state) {
  const int64_t n = state.range(0);
  const SortInput& in = Input(n);
  std::vector<uint32_t> order(in.shuffled);
  std::vector<uint64_t> pairs(static_cast<size_t>(n));
  for (auto _ : state) {
    memcpy(order.data(), in.shuffled.data(), order.size() * sizeof(uint32_t));
    for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = static_cast<uint64_t>(in.keys[order[i]]) << 32 | order[i];
    std::sort(pairs.begin(), pairs.end());
    for (size_t i = 0; i < pairs.size(); ++i) order[i] = static_cast<uint32_t>(pairs[i]);
    benchmark::DoNotOptimize(order.data());
  }
}

void BM_StdSortByDepth(benchmark::State& state) {
  const int64_t n = state.range(0);
  const SortInput& in = Input(n);
  std::vector<uint32_t> order(in.shuffled);
  const float* depth = in.depth.data();
  for (auto _ : state) {
    memcpy(order.data(), in.shuffled.data(), order.size() * sizeof(uint32_t));
    std::sort(order.begin(), order.end(), [depth](uint32_t a, uint32_t b) { return depth[a] < depth[b]; });
    benchmark::DoNotOptimize(order.data());
  }
}

void BM_SplatDepthKeys(benchmark::State& state) {
  const int64_t n = state.range(0);
  const SortInput& in = Input(n);
  vitrel::SplatDepthSorter sorter;
  sorter.Reserve(static_cast<uint32_t>(n));
  for (auto _ : state) {
    sorter.KeysFromRecords(in.words.data(), in.words.size(), static_cast<uint32_t>(n), in.origins.data(),
                           in.origins.size(), kTileGrid, in.view);
    benchmark::DoNotOptimize(sorter.keys());
  }
}

BENCHMARK(BM_SplatRadixSort)->Apply(Sizes);
BENCHMARK(BM_StdSortPairs)->Apply(Sizes);
BENCHMARK(BM_StdSortByDepth)->Apply(Sizes);
BENCHMARK(BM_SplatDepthKeys)->Apply(Sizes);

class SplatSortReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const int64_t n : {kSmallCloud, kLargeCloud}) {
      const std::string args = std::to_string(n);
      const benchsummary::RunFigures* ours = Find("BM_SplatRadixSort", args);
      const benchsummary::RunFigures* pairs = Find("BM_StdSortPairs", args);
      const benchsummary::RunFigures* depth = Find("BM_StdSortByDepth", args);
      const benchsummary::RunFigures* keys = Find("BM_SplatDepthKeys", args);
      if (ours == nullptr || pairs == nullptr || depth == nullptr) continue;
      const double* allocations = ours->counter("allocations");
      char line[256];
      snprintf(line, sizeof line,
               "splat sort %s: radix %.3f ms, std::sort pairs %.3f ms, std::sort by depth %.3f ms, keys %.3f ms, "
               "ratio %.2f, allocations per sort %.3f\n",
               args.c_str(), ours->real_time, pairs->real_time, depth->real_time,
               keys != nullptr ? keys->real_time : 0.0, pairs->real_time / ours->real_time,
               allocations != nullptr ? *allocations : -1.0);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  SplatSortReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
