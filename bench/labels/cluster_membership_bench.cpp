// Cluster membership of random point style positions: the cluster manager's
// search (pairs in a uniform grid, each point against the 3 x 3 cells
// around its own) for 100,000 points, against a plain grid-hash clustering
// of the same points in the same run (an unordered map from cell to point
// indexes, rebuilt each pass); the all-pairs rule for 10,000 points as a
// reference. All three read the same guid-to-position map the overlay
// hands the manager, and their memberships are checked to agree. After the
// table, one line with the two times at 100,000 and their ratio, and one
// with the all-pairs time.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/point/map_point_cluster_manager.h"

namespace {

const int kClusterBenchPoints = benchsmoke::Pick(100000, 1000);
const int kClusterBenchAllPairsPoints = benchsmoke::Pick(10000, 100);
// The threshold of a group of 50 px at its own maximum zoom.
constexpr float kClusterBenchThreshold = veld::kClusterThresholdFactor * 50.0f / 5.0f;
// About half a neighbour per point: the side of the square that holds the
// points at that density.
constexpr double kClusterBenchNeighbours = 0.5;

using Positions = std::unordered_map<int32_t, veld::ClusterPosition>;

Positions RandomPositions(int count) {
  const double side = sqrt(count * M_PI * kClusterBenchThreshold * kClusterBenchThreshold / kClusterBenchNeighbours);
  Positions out;
  out.reserve(static_cast<size_t>(count));
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  // Level-20 pixels around a city centre.
  for (int i = 0; i < count; ++i) out[i] = {1.0e8 + next() * side, 1.0e8 + next() * side, 0.0};
  return out;
}

float PairDistance(const veld::ClusterPosition& a, const veld::ClusterPosition& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return static_cast<float>(sqrt(dx * dx + dy * dy + dz * dz));
}

// The plain clustering: points hashed into cells of the threshold's width,
// each point compared with the points of the 3 x 3 cells around it.
struct PlainGridHash {
  void run(const Positions& positions, float threshold, std::vector<int32_t>& out) {
    out.clear();
    cells.clear();
    points.clear();
    const double cell = static_cast<double>(threshold);
    for (const auto& entry : positions) points.push_back({entry.first, entry.second});
    for (size_t i = 0; i < points.size(); ++i) {
      const veld::ClusterPosition& p = points[i].second;
      cells[Key(static_cast<int64_t>(floor(p.x / cell)), static_cast<int64_t>(floor(p.y / cell)))].push_back(
          static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < points.size(); ++i) {
      const veld::ClusterPosition& p = points[i].second;
      const int64_t cx = static_cast<int64_t>(floor(p.x / cell)), cy = static_cast<int64_t>(floor(p.y / cell));
      for (int64_t dx = -1; dx <= 1; ++dx) {
        for (int64_t dy = -1; dy <= 1; ++dy) {
          const auto it = cells.find(Key(cx + dx, cy + dy));
          if (it == cells.end()) continue;
          for (int32_t j : it->second) {
            if (static_cast<size_t>(j) <= i) continue;
            if (PairDistance(p, points[j].second) <= threshold) {
              out.push_back(points[i].first);
              out.push_back(points[j].first);
            }
          }
        }
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  static int64_t Key(int64_t x, int64_t y) { return (x << 32) ^ (y & 0xFFFFFFFF); }

  std::unordered_map<int64_t, std::vector<int32_t>> cells;
  std::vector<std::pair<int32_t, veld::ClusterPosition>> points;
};

void AllPairs(const Positions& positions, float threshold, std::vector<int32_t>& out) {
  out.clear();
  std::vector<std::pair<int32_t, veld::ClusterPosition>> points(positions.begin(), positions.end());
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      if (PairDistance(points[i].second, points[j].second) <= threshold) {
        out.push_back(points[i].first);
        out.push_back(points[j].first);
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void BM_ClusterManagerMembership(benchmark::State& state) {
  const Positions positions = RandomPositions(static_cast<int>(state.range(0)));
  veld::MapPointClusterManager manager;
  std::vector<int32_t> members;
  std::vector<int32_t> reference;
  PlainGridHash plain;
  plain.run(positions, kClusterBenchThreshold, reference);
  manager.computeCluster(positions, kClusterBenchThreshold, members);
  if (members != reference) {
    state.SkipWithError("the manager's membership differs from the plain clustering");
    return;
  }
  for (auto _ : state) {
    manager.computeCluster(positions, kClusterBenchThreshold, members);
    benchmark::DoNotOptimize(members.data());
  }
  state.counters["members"] = static_cast<double>(members.size());
}

void BM_PlainGridHashMembership(benchmark::State& state) {
  const Positions positions = RandomPositions(static_cast<int>(state.range(0)));
  PlainGridHash plain;
  std::vector<int32_t> members;
  for (auto _ : state) {
    plain.run(positions, kClusterBenchThreshold, members);
    benchmark::DoNotOptimize(members.data());
  }
  state.counters["members"] = static_cast<double>(members.size());
}

void BM_AllPairsMembership(benchmark::State& state) {
  const Positions positions = RandomPositions(static_cast<int>(state.range(0)));
  std::vector<int32_t> members;
  std::vector<int32_t> grid;
  veld::MapPointClusterManager manager;
  manager.computeCluster(positions, kClusterBenchThreshold, grid);
  AllPairs(positions, kClusterBenchThreshold, members);
  if (members != grid) {
    state.SkipWithError("the all-pairs rule and the manager differ");
    return;
  }
  for (auto _ : state) {
    AllPairs(positions, kClusterBenchThreshold, members);
    benchmark::DoNotOptimize(members.data());
  }
  state.counters["members"] = static_cast<double>(members.size());
}

constexpr int kRepetitions = 3;
BENCHMARK(BM_ClusterManagerMembership)
    ->Arg(kClusterBenchPoints)
    ->Repetitions(benchsmoke::Pick(kRepetitions, 1))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGridHashMembership)
    ->Arg(kClusterBenchPoints)
    ->Repetitions(benchsmoke::Pick(kRepetitions, 1))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPairsMembership)
    ->Arg(kClusterBenchAllPairsPoints)
    ->Repetitions(benchsmoke::Pick(kRepetitions, 1))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

class ClusterReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const auto ours = RunsOf("BM_ClusterManagerMembership");
    const auto plain = RunsOf("BM_PlainGridHashMembership");
    const auto pairs = RunsOf("BM_AllPairsMembership");
    char line[240];
    if (!ours.empty() && !plain.empty()) {
      const double ratio = plain[0]->cpu_time > 0 ? ours[0]->cpu_time / plain[0]->cpu_time : -1.0;
      snprintf(line, sizeof line, "cluster membership %s: %.3f ms, plain grid hash %.3f ms, ratio %.2fx\n",
               ours[0]->args.c_str(), ours[0]->cpu_time, plain[0]->cpu_time, ratio);
      out << line;
    }
    if (!pairs.empty()) {
      snprintf(line, sizeof line, "cluster membership all pairs %s: %.3f ms\n", pairs[0]->args.c_str(),
               pairs[0]->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ClusterReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
