// The coloured line items' streaming and building:
//  - 100,000 3D points appended to the 3D coloured line in 1,000 pieces,
//    with and without a declared total, against a plain std::vector append
//    of the same data (time and heap allocations per run);
//  - a coloured line of 100,000 points (20 pieces of 5,000, each a mesh of
//    its own as 16-bit indexes require) through the colour line builder,
//    against the plain line builder alone with the same points.
// After the table two lines give the ratios.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <ostream>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_color_overlay_item.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"

namespace {

// Two comparisons share this program, each with a baseline of its own. The append runs feed one
// prepared point array to the item or to a vector and record the heap allocations of a pass next
// to its time. The builder runs go through one template that resets, feeds and finishes a mesh per
// piece, with a callback supplying the builder's own calls. The reporter then looks the runs up by
// name and divides each time by its baseline.
constexpr int kRepetitions = 5;
constexpr int32_t kPoints = 100000;
constexpr int32_t kPieces = 1000;
// 100 points a piece. kPoints must stay a multiple of kPieces, or the integer division would leave
// the last points out of the item and the vector alike.
constexpr int32_t kPiece = kPoints / kPieces;
constexpr int32_t kBuildPiece = 5000;
constexpr float kWidth = 10.0f;

std::vector<veld::Coord3D<double>> Points() {
  std::vector<veld::Coord3D<double>> out;
  out.reserve(kPoints);
  // At 1.0e8 neighbouring floats lie 8 apart, so the steps of 3 and 2 survive only because the
  // coordinates are doubles. Point 8, for example, is (100000024, 100000002, 8).
  for (int32_t i = 0; i < kPoints; ++i) out.push_back({1.0e8 + i * 3.0, 1.0e8 + (i % 7) * 2.0, i % 11 * 1.0});
  return out;
}

// Every pass fills a new item, so no pass profits from storage grown by an earlier one. Creating
// the item, declaring the total and releasing the proxy run with the timer stopped; only the calls
// to addPoints3D are timed.
void Append(benchmark::State& state, bool declared) {
  const std::vector<veld::Coord3D<double>> points = Points();
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto proxy = vitrel::MakeSmart<veld::MapOverlayItemProxyOf<veld::MapPolyline3DColorOverlayItem>>(0, false);
    veld::MapPolyline3DColorOverlayItem* item = proxy->impl();
    if (declared) item->Points().setPoints3DTotalNum(kPoints);
    // Taken after the item exists and the total is declared, so whatever those steps allocate is
    // not counted.
    const uint64_t before = benchalloc::AllocationCount();
    state.ResumeTiming();
    for (int32_t p = 0; p < kPieces; ++p)
      item->addPoints3D(points.data() + static_cast<size_t>(p) * kPiece, kPiece, veld::kOverlayCoordWorld20);
    state.PauseTiming();
    // Assigned, not added up: the counter shows the last pass alone, whatever the number of
    // iterations. It is read before the proxy is released, and item is not used after that.
    allocations = benchalloc::AllocationCount() - before;
    benchmark::DoNotOptimize(item->Points().getPointCount());
    proxy.Reset();
    state.ResumeTiming();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_Append3DDeclared(benchmark::State& state) { Append(state, true); }
void BM_Append3DUndeclared(benchmark::State& state) { Append(state, false); }

void BM_VectorAppend(benchmark::State& state) {
  const std::vector<veld::Coord3D<double>> points = Points();
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = benchalloc::AllocationCount();
    // Starts empty and without a reserve, so regrowth is part of the baseline. Where the library
    // doubles the capacity, going 1, 2, 4 up to 131072 takes 18 allocations for the 100000 points.
    std::vector<vitrel::Vector3d> out;
    for (int32_t p = 0; p < kPieces; ++p) {
      for (int32_t i = 0; i < kPiece; ++i) {
        const veld::Coord3D<double>& c = points[static_cast<size_t>(p) * kPiece + i];
        out.push_back({c.x, c.y, c.z});
      }
    }
    allocations = benchalloc::AllocationCount() - before;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}

// Feed receives the point index and whether it opens a piece, which tells it to move instead of
// drawing a line. The vertex count must be read before the next reset, and it restarts with each
// pass, so the counter covers the 20 meshes of one pass.
template <class Builder, class Feed>
void Build(benchmark::State& state, Builder& builder, Feed feed) {
  builder.setVertexMode(1);
  builder.setWidth(kWidth);
  builder.setTextureLayout(0.0f, 0.0f, 1.0f, 1.0f, kWidth);
  int64_t vertices = 0;
  for (auto _ : state) {
    vertices = 0;
    for (int32_t start = 0; start < kPoints; start += kBuildPiece) {
      builder.reset();
      for (int32_t i = start; i < start + kBuildPiece; ++i) feed(i, i == start);
      benchmark::DoNotOptimize(builder.finish());
      vertices += builder.getVertexCount();
    }
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}

// x starts again at 0 in each piece and ends at 4999 * 3 = 14997. y follows the overall index
// instead, so the second piece opens at 5000 % 7 = 2, which gives y = 4.
float X(int32_t i) { return static_cast<float>(i % kBuildPiece) * 3.0f; }
float Y(int32_t i) { return static_cast<float>(i % 7) * 2.0f; }

void BM_ColorBuilder(benchmark::State& state) {
  veld::ColorLineBuilder builder;
  Build(state, builder, [&](int32_t i, bool first) {
    // The colour changes every 500 points: 0 to 499 take the first, 500 to 999 the second. A piece
    // holds ten such runs, an even number, so every piece opens with the first colour and has nine
    // changes.
    const uint32_t color = (i / 500) % 2 == 0 ? 0xFFFF0000u : 0xFF0000FFu;
    if (first) {
      builder.moveTo(false, color, color, X(i), Y(i), 0.0f);
    } else {
      builder.lineTo(color, color, X(i), Y(i), 0.0f);
    }
  });
}

void BM_PlainBuilder(benchmark::State& state) {
  veld::PolylineLineBuilder builder(false);
  Build(state, builder, [&](int32_t i, bool first) {
    if (first) {
      builder.moveTo(false, X(i), Y(i), 0.0f);
    } else {
      builder.lineTo(X(i), Y(i), 0.0f);
    }
  });
}

BENCHMARK(BM_Append3DDeclared)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Append3DUndeclared)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_VectorAppend)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ColorBuilder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainBuilder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class ColorLineBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* declared = Find("BM_Append3DDeclared", "");
    const benchsummary::RunFigures* undeclared = Find("BM_Append3DUndeclared", "");
    const benchsummary::RunFigures* vec = Find("BM_VectorAppend", "");
    const benchsummary::RunFigures* color = Find("BM_ColorBuilder", "");
    const benchsummary::RunFigures* plain = Find("BM_PlainBuilder", "");
    char line[300];
    // The two comparisons are checked apart, so a run limited to one of them still gets its line.
    // A missing counter is printed as -1, which no real count can be.
    if (declared != nullptr && undeclared != nullptr && vec != nullptr && vec->cpu_time > 0) {
      const double* a = declared->counter("allocations");
      const double* b = undeclared->counter("allocations");
      const double* c = vec->counter("allocations");
      snprintf(line, sizeof line,
               "3d append 100000 in 1000 pieces: declared %.2fx the vector append (%.0f allocations), undeclared "
               "%.2fx (%.0f allocations), vector %.0f allocations\n",
               declared->cpu_time / vec->cpu_time, a != nullptr ? *a : -1.0, undeclared->cpu_time / vec->cpu_time,
               b != nullptr ? *b : -1.0, c != nullptr ? *c : -1.0);
      out << line;
    }
    if (color != nullptr && plain != nullptr && plain->cpu_time > 0) {
      // The builder benchmarks are registered in milliseconds, so their times are printed without
      // conversion.
      snprintf(line, sizeof line, "coloured line build 100000 points: %.2fx the plain builder (%.3f ms vs %.3f ms)\n",
               color->cpu_time / plain->cpu_time, color->cpu_time, plain->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ColorLineBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
