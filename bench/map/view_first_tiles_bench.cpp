// A map view over the fixture city served on loopback (the view of the
// end-to-end test of the view's first tiles):
//  - BM_TilesToGpu: a fresh view (empty tile store) brings the tiles it
//    shows from request to GPU buffers (state 9); tiles per second from the
//    first request to the last tile, and the latency of a tile in frames
//    (from the frame its grid appears to the frame it is complete), with
//    frames paced at 60 per second.
//  - BM_PanFrames: a 1000-frame pan back and forth over the city; the time
//    of the logic frame (publishing the camera's view, culling, grid updates
//    and loading) per frame, and the peak resident set size after frames
//    100 and 1000.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "bench/bench_smoke.h"
// The city view parses its first tiles with the polygon-only parser.
#include "devkit/polygon_parser/bmd_polygon_parser.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/core/cull/cull_grids.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole 4 x 4 block of the city's level-14 tiles is in view.
constexpr int32_t kLoadWidth = 2048;
constexpr int32_t kLoadHeight = 1024;
constexpr int32_t kPanWidth = 1024;
constexpr int32_t kPanHeight = 512;
constexpr int32_t kTaskThreads = 2;
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
constexpr auto kLoadBound = std::chrono::seconds(120);
constexpr int32_t kPanFrames = 1000;
constexpr int32_t kFirstRssFrame = 100;
// A smoke run's pan: past the first size reading and past both turns.
constexpr int32_t kSmokePanFrames = 140;
// The pan: a view step per frame (world units) and the turn-around distance
// from the city's centre, so that the view stays over the served tiles.
constexpr double kPanStep = 400.0;
constexpr double kPanReach = 18000.0;

long PeakRssKb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_TilesToGpu(benchmark::State& state) {
  double tiles = 0.0;
  double withBuffers = 0.0;
  double seconds = 0.0;
  std::vector<int32_t> latencies;
  for (auto _ : state) {
    cityview::CityView view;
    if (!view.Open(kLoadWidth, kLoadHeight, kTaskThreads)) {
      state.SkipWithError(view.error().c_str());
      return;
    }
    const cityview::Anchor& anchor = view.anchor();
    view.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
    std::map<uint64_t, int32_t> appeared;
    std::map<uint64_t, int32_t> completed;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    Clock::time_point last = start;
    for (int32_t frame = 0; Clock::now() - start < kLoadBound; ++frame) {
      view.Frame(frame == 0);
      view.RenderFrame();
      size_t visible = 0;
      for (const auto& grid : view.VisibleGrids()) {
        const uint64_t key = grid->GetGuid();
        if (maco::GridKeyLevel(key) != cityview::kViewLevel) continue;
        ++visible;
        appeared.emplace(key, frame);
        if (maco::GridTileState(grid.Get()) == vitrel::kTileComplete && completed.emplace(key, frame).second) {
          last = Clock::now();
        }
      }
      if (visible > 0 && completed.size() == visible) break;
      next += kFramePeriod;
      std::this_thread::sleep_until(next);
    }
    for (const auto& entry : completed) latencies.push_back(entry.second - appeared[entry.first]);
    for (const auto& grid : view.VisibleGrids()) {
      auto* resource =
          dynamic_cast<StandardGridResource*>(static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource());
      if (resource != nullptr && resource->GetBatchSet() != nullptr &&
          resource->GetBatchSet()->GetVertexBuffer() != nullptr) {
        withBuffers += 1.0;
      }
    }
    tiles += static_cast<double>(completed.size());
    seconds += std::chrono::duration<double>(last - start).count();
    view.Close();
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["tiles"] = benchmark::Counter(tiles, benchmark::Counter::kAvgIterations);
  state.counters["tiles_with_gpu_buffers"] = benchmark::Counter(withBuffers, benchmark::Counter::kAvgIterations);
  state.counters["tiles_per_s"] = seconds > 0.0 ? tiles / seconds : 0.0;
  if (!latencies.empty()) {
    double sum = 0.0;
    for (int32_t value : latencies) sum += value;
    state.counters["latency_frames_mean"] = sum / static_cast<double>(latencies.size());
    state.counters["latency_frames_median"] = latencies[latencies.size() / 2];
    state.counters["latency_frames_max"] = latencies.back();
  }
}
BENCHMARK(BM_TilesToGpu)->Iterations(benchsmoke::Pick(5, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanFrames(benchmark::State& state) {
  for (auto _ : state) {
    cityview::CityView view;
    if (!view.Open(kPanWidth, kPanHeight, kTaskThreads)) {
      state.SkipWithError(view.error().c_str());
      return;
    }
    const cityview::Anchor& anchor = view.anchor();
    view.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
    double offset = 0.0;
    double step = kPanStep;
    const int32_t frames = benchsmoke::Pick(kPanFrames, kSmokePanFrames);
    std::vector<double> micros;
    micros.reserve(frames);
    long rssFirst = 0;
    Clock::time_point next = Clock::now();
    for (int32_t frame = 1; frame <= frames; ++frame) {
      if (offset + step > kPanReach || offset + step < -kPanReach) step = -step;
      offset += step;
      view.PanBy(step);
      const Clock::time_point begin = Clock::now();
      view.Frame(true);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
      view.RenderFrame();
      if (frame == kFirstRssFrame) rssFirst = PeakRssKb();
      next += kFramePeriod;
      std::this_thread::sleep_until(next);
    }
    const long rssLast = PeakRssKb();
    std::vector<double> sorted = micros;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double value : micros) sum += value;
    state.counters["frame_us_mean"] = sum / static_cast<double>(micros.size());
    state.counters["frame_us_median"] = sorted[sorted.size() / 2];
    state.counters["frame_us_p99"] = sorted[sorted.size() * 99 / 100];
    state.counters["frame_us_max"] = sorted.back();
    state.counters["peak_rss_kb_f100"] = static_cast<double>(rssFirst);
    state.counters["peak_rss_kb_f1000"] = static_cast<double>(rssLast);
    state.counters["server_requests"] = static_cast<double>(view.server().requests().size());
    view.Close();
  }
}
BENCHMARK(BM_PanFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
