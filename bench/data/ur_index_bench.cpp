// Update regions of a cell from the shared tile content index: the index's
// getURsByTile over 10,000 level-14 rows against Boost.Geometry's rtree
// (quadratic, 8/4 as ours) queried with the same cell, stopping at the same
// 16 candidates, followed by the same bitmap test. After the table, the
// index's time as a multiple of the reference's, next to the goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "qtk/tile_math.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Point = bg::model::point<uint32_t, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Value = std::pair<Box, uint32_t>;
using ReferenceTree = bgi::rtree<Value, bgi::quadratic<8, 4>>;

// Must stay at or below 65535, since urId is a 16-bit value made from i + 1 and a larger count
// would repeat ids.
constexpr int kUrIndexRows = 10000;
constexpr int kUrIndexCells = 4096;
// The span sets how crowded a cell is: rectangles average 30.5 by 30.5 cells, so 10,000 of them
// over 3000 x 3000 cells put roughly one on each cell.
constexpr uint32_t kUrIndexSpan = 3000;  // cells each way
constexpr uint32_t kUrIndexOrigin = 10000;
constexpr uint32_t kUrIndexLevel = 14;

// Holds one set of rows in two forms. The reference tree stores positions in rows as its values,
// so rows must keep its order once the tree is filled.
struct UrIndexFixture {
  std::vector<adcode::ContentIndexRow> rows;
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  adcode::ShareTileUrDBParser index{adcode::kShareIndexKindShare};
  ReferenceTree reference;

  UrIndexFixture() {
    std::mt19937 random(131);
    for (int i = 0; i < kUrIndexRows; ++i) {
      adcode::ContentIndexRow row;
      row.urId = static_cast<uint16_t>(i + 1);
      row.adcode = 110000 + i;
      row.level = kUrIndexLevel;
      row.numColumns = static_cast<uint16_t>(1 + random() % 60);
      row.numRows = static_cast<uint16_t>(1 + random() % 60);
      const uint32_t x0 = kUrIndexOrigin + random() % kUrIndexSpan;
      // y0 is the southern edge, the largest y of the rectangle. Adding numRows keeps the northern
      // edge above the origin: with 60 rows and a draw of 0, y0 is 10060 and the northern edge
      // 10001.
      const uint32_t y0 = kUrIndexOrigin + row.numRows + random() % kUrIndexSpan;
      row.southWestTileId =
          mortonTileId(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(kUrIndexLevel));
      // One bit per cell, rounded up to whole bytes: 7 columns by 3 rows are 21 bits, so 3 bytes.
      row.bitmap.resize((row.numRows * row.numColumns + 7) / 8);
      // Joining two draws with OR leaves about three quarters of the bits set, so the bitmap test
      // both passes and refuses candidates.
      for (uint8_t& byte : row.bitmap) byte = static_cast<uint8_t>(random() | random());
      rows.push_back(row);
      // Box corners are inclusive, hence the - 1 and + 1: x0 = 10000 with 3 columns covers 10000
      // to 10002.
      reference.insert(
          {Box(Point(x0, y0 - row.numRows + 1), Point(x0 + row.numColumns - 1, y0)), static_cast<uint32_t>(i)});
    }
    for (int i = 0; i < kUrIndexCells; ++i) {
      cells.emplace_back(kUrIndexOrigin + random() % kUrIndexSpan, kUrIndexOrigin + random() % kUrIndexSpan);
    }
    index.loadRows(rows);
  }

  // Expects a cell inside the row's rectangle, as the tree query gives; x - x0 is unsigned and
  // would wrap for a cell further west.
  bool bitSet(const adcode::ContentIndexRow& row, uint32_t x, uint32_t y) const {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t level = 14;
    qtk::geo::MortonDecode(row.southWestTileId, x0, y0, level);
    // Bits run eastwards from the south-west cell, then row by row northwards, highest bit of a
    // byte first. With 10 columns, the cell 3 east and 1 north is bit 13: byte 1, mask 0x04.
    const uint64_t bit = static_cast<uint64_t>(y0 - static_cast<int32_t>(y)) * row.numColumns + (x - x0);
    return bit / 8 < row.bitmap.size() && (row.bitmap[bit / 8] & (0x80u >> (bit % 8))) != 0;
  }
};

// Built on the first call and then shared. Both benchmarks call it ahead of their timed loop, so
// building the rows and both indexes is not measured.
UrIndexFixture& Fixture() {
  static UrIndexFixture fixture;
  return fixture;
}

void BM_ShareIndexURsByTile(benchmark::State& state) {
  UrIndexFixture& f = Fixture();
  std::vector<int32_t> out;
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const auto& cell = f.cells[i++ % f.cells.size()];
    found += f.index.getURsByTile(cell.first, cell.second, kUrIndexLevel, &out);
  }
  state.counters["urs_per_cell"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_BoostRtreeURsByTile(benchmark::State& state) {
  UrIndexFixture& f = Fixture();
  std::vector<int32_t> out;
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const auto& cell = f.cells[i++ % f.cells.size()];
    const Point p(cell.first, cell.second);
    std::vector<int32_t> kept;
    int held = 0;
    // held counts candidates before the bitmap test, so the limit is 16 rectangles looked at, not
    // 16 hits. The query iterator searches as it advances, so stopping early also saves the rest
    // of the search.
    for (auto it = f.reference.qbegin(bgi::intersects(p)); it != f.reference.qend() && held < 16; ++it, ++held) {
      const adcode::ContentIndexRow& row = f.rows[it->second];
      if (f.bitSet(row, cell.first, cell.second)) kept.push_back(row.urId);
    }
    found += static_cast<int64_t>(kept.size());
    // On a cell without hits, out keeps the result of an earlier cell.
    if (!kept.empty()) out = std::move(kept);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["urs_per_cell"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

constexpr int kUrIndexRepetitions = 5;
BENCHMARK(BM_ShareIndexURsByTile)->Repetitions(benchsmoke::Repeats(kUrIndexRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_BoostRtreeURsByTile)->Repetitions(benchsmoke::Repeats(kUrIndexRepetitions))->ReportAggregatesOnly(true);

// The index is to take at most this multiple of the reference's time.
constexpr double kUrIndexGoal = 1.5;

// Finds the runs by name, so the strings must match the benchmark functions. When a filter leaves
// either out, no summary line is printed.
class UrIndexReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_ShareIndexURsByTile");
    const benchsummary::RunFigures* boost = Find("BM_BoostRtreeURsByTile");
    if (ours == nullptr || boost == nullptr || boost->cpu_time <= 0) return;
    const double ratio = ours->cpu_time / boost->cpu_time;
    char line[200];
    // The verdict uses the unrounded ratio: 1.504 prints as 1.50x and still counts as MISSED.
    snprintf(line, sizeof(line), "getURsByTile 10000 rows: %.2fx the time of Boost rtree (goal <= %.1fx) %s\n", ratio,
             kUrIndexGoal, ratio <= kUrIndexGoal ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  UrIndexReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
