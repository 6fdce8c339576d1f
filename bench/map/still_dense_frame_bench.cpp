// The logic thread of a still map, as the demo host drives it: one 1080x1920
// map over the fixture city's tile server, its camera set once, rendered
// until every visible tile is on the GPU (and, with labels, until the
// labels have settled), then frames of the unchanged map. The figure is
// the CPU time of the view's logic thread per logic frame (commit to
// commit, the host's own commit work left out), over the fixture city and
// over a dense city: the city's tiles of levels 16 and up replaced by the
// dense tile generator's (a few thousand buildings, hundreds of streets
// and paths, land use and named points each), each under its own seed.
// Labels off (the base map alone) and on (the POI layer and its labels).
// Counters: logic_ms (CPU per steady logic frame), host_frame_ms (the host
// thread's CPU per render call: the logic half, the render half with the
// driver's own work on this thread, and the present), logic_frames (frames
// measured), complete (1 when the map got every visible tile, and its
// labels settled, within the bound).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "demo/host/demo_host.h"
#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/dense_tile.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "engine/orvo_engine_app.h"
#include "qtk/grid_key.h"
#include "qtk/tests/temp_dir.h"

namespace {

using namespace demo_host;  // NOLINT: the benchmark is the library's host

const int kStillWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int kStillHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
constexpr float kStillZoom = 16.0f;
constexpr float kStillPitch = 50.0f;
constexpr auto kStillBound = std::chrono::seconds(120);
const int kStillWarmFrames = benchsmoke::Pick(30, 2);
const int kStillFrames = benchsmoke::Pick(60, 3);
// The city's tiles from this level on are replaced by dense ones.
constexpr int kDenseFromLevel = 16;
constexpr uint64_t kDenseSeedMix = 0x9E3779B97F4A7C15ull;

// The city's base-map tiles with those of kDenseFromLevel and finer made
// by the dense tile generator under the same keys.
bool MakeDenseCitySet(uint64_t seed, std::map<uint64_t, std::string>* out) {
  if (!bmd::MakeFixtureTileSetIn(seed, kDemoDefaultLanguage.name, out)) return false;
  for (auto& entry : *out) {
    const bmd::FixtureTileId id = bmd::TileIdFromKey(entry.first);
    if (id.level < kDenseFromLevel) continue;
    bmd::TileData tile;
    bmd::MakeDenseTile(seed ^ (entry.first * kDenseSeedMix), &tile);
    bmd::TileResponse response;
    response.blobs.resize(1);
    bmd::TileBlob& blob = response.blobs[0];
    blob.key = entry.first;
    blob.data_type = bmd::kDataTypeBaseMap;
    blob.version = bmd::kDataVersion;
    if (!bmd::EncodeTile(tile, &blob.main) || !bmd::EncodeNames(tile.names, &blob.names) ||
        !bmd::EncodeResponse(response, &entry.second)) {
      out->clear();
      return false;
    }
  }
  return true;
}

double ThreadCpuNanos() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

struct StillHost {
  bool ok = false;
  bool dense = false;
  std::unique_ptr<qtk_test::TempDir> dir;
  DemoNetwork network;
  DemoRequestLog log;
  host_network::LoopbackTileSet city;
  host_network::LoopbackTileSet denseCity;
};

// The tile sets' levels: the placed tiles up to one level past the finest.
bmd::LonLatSetOptions StillSetOptions() {
  bmd::LonLatSetOptions options;
  options.placedOnly = true;
  options.maxLevel = bmd::kLonLatFinestLevel + 1;
  return options;
}

StillHost& Host() {
  static StillHost* host = [] {
    auto* h = new StillHost();  // lives with the process
    h->dir = std::make_unique<qtk_test::TempDir>("still-dense-bench");
    const std::string data = h->dir->path() + "/data";
    const bmd::LonLatSetOptions options = StillSetOptions();
    const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
    const bmd::FixtureSetMaker city = [](uint64_t seed, std::map<uint64_t, std::string>* out) {
      return bmd::MakeFixtureTileSetIn(seed, kDemoDefaultLanguage.name, out);
    };
    h->ok = bmd::MakeLonLatTileSet(kDemoCitySeed, anchor, city, &h->city, options) && DemoMakeDirs(data) &&
            h->log.Open(h->dir->path() + "/requests.log") && h->network.Start(false, &h->log) && DemoOpenDisplay() &&
            DemoInitEngine(data);
    return h;
  }();
  return *host;
}

// Serves the dense city or the fixture city from the next request on, with
// the stores emptied when that changes what is served; the dense city is
// made when it is first served (the smoke run serves the fixture city
// only). False when it could not be made.
bool Serve(bool dense) {
  StillHost& host = Host();
  if (host.dense == dense) return true;
  if (dense && host.denseCity.empty() &&
      !bmd::MakeLonLatTileSet(kDemoCitySeed, bmd::CityLonLatAnchor(), MakeDenseCitySet, &host.denseCity,
                              StillSetOptions())) {
    return false;
  }
  host.network.server()->setTileSet(dense ? host.denseCity : host.city);
  OrvoEngineApp::GetInstance()->clearMapDataCache();
  host.dense = dense;
  return true;
}

bool Complete(DemoMap* map) {
  const DemoVisible visible = DemoCountVisible(map);
  return visible.visible > 0 && visible.ready == visible.visible && (!map->labels || visible.labelsShown);
}

void BM_StillFrame(benchmark::State& state) {
  const bool dense = state.range(0) != 0;
  const bool labels = state.range(1) != 0;
  if (!Host().ok) {
    state.SkipWithError("the host did not start");
    return;
  }
  if (!Serve(dense)) {
    state.SkipWithError("the dense city was not made");
    return;
  }
  auto map = std::make_unique<DemoMap>();
  map->labels = labels;
  DemoSurfaceSize size;
  size.width = kStillWidth;
  size.height = kStillHeight;
  bool complete = false;
  if (DemoCreateMap(map.get(), size) && map->deviceId != -1) {
    DemoRenderFrame(map.get());
    const bmd::LonLatAnchor centre = bmd::CityLonLatAnchor();
    if (DemoSetCamera(map.get(), DemoCamera{centre.lon, centre.lat, kStillZoom, kStillPitch, 0.0f})) {
      const auto start = std::chrono::steady_clock::now();
      while (!complete && std::chrono::steady_clock::now() - start < kStillBound) {
        DemoRenderFrame(map.get());
        complete = Complete(map.get());
      }
    }
  }
  if (map->deviceId == -1) {
    std::vector<std::unique_ptr<DemoMap>> maps;
    maps.push_back(std::move(map));
    DemoDestroyMaps(&maps);
    state.SkipWithError("the map has no render device");
    return;
  }
  for (int i = 0; i < kStillWarmFrames; ++i) DemoRenderFrame(map.get());
  map->drawn.MeasureLogicCpu();
  // The first measured frame starts at the commit after this one.
  DemoRenderFrame(map.get());
  DemoRenderFrame(map.get());
  DemoLogicCpu before = map->drawn.LogicCpu();
  DemoLogicCpu after = before;
  double hostNanos = 0;
  for (auto _ : state) {
    for (int i = 0; i < kStillFrames; ++i) {
      const double cpu0 = ThreadCpuNanos();
      DemoRenderFrame(map.get());
      hostNanos += ThreadCpuNanos() - cpu0;
    }
    after = map->drawn.LogicCpu();
  }
  const int64_t frames = after.frames - before.frames;
  state.counters["logic_ms"] = frames > 0 ? (after.millis - before.millis) / static_cast<double>(frames) : 0.0;
  state.counters["host_frame_ms"] = hostNanos / 1e6 / kStillFrames;
  state.counters["logic_frames"] = static_cast<double>(frames);
  state.counters["complete"] = complete ? 1 : 0;
  std::vector<std::unique_ptr<DemoMap>> maps;
  maps.push_back(std::move(map));
  DemoDestroyMaps(&maps);
}
// The fixture city and the dense one (the smoke run: the fixture city), each
// with the labels off and on.
BENCHMARK(BM_StillFrame)
    ->ArgsProduct({benchsmoke::On() ? std::vector<int64_t>{0} : std::vector<int64_t>{0, 1}, {0, 1}})
    ->ArgNames({"dense", "labels"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

class StillReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* run : RunsOf("BM_StillFrame")) {
      const double* ms = run->counter("logic_ms");
      const double* complete = run->counter("complete");
      if (ms == nullptr) continue;
      const bool dense = run->args.find("dense:1") != std::string::npos;
      const bool labels = run->args.find("labels:1") != std::string::npos;
      char line[200];
      const double* host = run->counter("host_frame_ms");
      snprintf(line, sizeof line, "still frame %s, labels %s: %.3f ms logic CPU a frame, host thread %.3f ms%s\n",
               dense ? "dense city" : "fixture city", labels ? "on" : "off", *ms, host != nullptr ? *host : -1.0,
               complete != nullptr && *complete > 0 ? "" : " (not complete)");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  StillReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
