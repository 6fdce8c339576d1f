// Decoding and walking a smart-map scene record file of 20,000 placemarks
// (about 5 MB: lines of eight coordinates with properties, styled through
// a style map) against the decode of the same bytes alone, and the decode's
// peak storage.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "devkit/fixture/scene_record_writer.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene/scene_item_registry.h"

namespace {

constexpr int kPlacemarks = 20000;
constexpr int kCoordinatesPerLine = 8;
// The goal: decode and walk within this many times the decode alone.
constexpr double kWalkGoal = 2.5;
// What the allocator keeps of freed memory, and the smallest block it maps
// on its own.
constexpr int kKeptHeapBytes = 1 << 30;
constexpr int kMappedBlockBytes = 64 << 20;

using fixture::SceneRecordWriter;

std::string Placemark(int i) {
  SceneRecordWriter coordinates;
  for (int c = 0; c < kCoordinatesPerLine; ++c) {
    SceneRecordWriter coordinate;
    coordinate.Int(1, c == 0 ? 116000000 + i : 37).Int(2, c == 0 ? 39000000 + i : -21).Double(3, c == 0 ? 10.0 : 0.5);
    coordinates.Message(1, coordinate);
  }
  SceneRecordWriter list;
  list.Message(1, coordinates);
  SceneRecordWriter line;
  line.Message(1, list);
  SceneRecordWriter placemark;
  placemark.Bytes(1, "placemark-" + std::to_string(i)).Bytes(2, "Road " + std::to_string(i)).Bytes(4, "roads");
  placemark.Message(7, line).Int(10, 4000 + i % 1000).Float(12, static_cast<float>(i % 50));
  for (int p = 0; p < 2; ++p) {
    SceneRecordWriter property;
    property.Bytes(1, p == 0 ? "smart_value_name" : "category").Bytes(2, p == 0 ? "Main road" : "primary");
    placemark.Message(15, property);
  }
  placemark.Bytes(19, "road.main");
  return placemark.bytes();
}

std::string SceneFile() {
  SceneRecordWriter document;
  SceneRecordWriter icon;
  icon.Double(1, 1.0);
  SceneRecordWriter style;
  style.Bytes(1, "road-style").Message(2, icon);
  document.Message(2, style);
  SceneRecordWriter pair;
  pair.Bytes(1, "normal").Bytes(2, "road-style");
  SceneRecordWriter map;
  map.Bytes(1, "roads").Message(2, pair);
  document.Message(3, map);
  for (int i = 0; i < kPlacemarks; ++i) document.Bytes(1, Placemark(i));
  SceneRecordWriter file;
  file.Message(1, document).Int(5, 1).Int(6, 3).Bytes(10, "").Bytes(11, "");
  return file.bytes();
}

const std::string& Scene() {
  static const std::string scene = SceneFile();
  return scene;
}

void BM_DecodeOnly(benchmark::State& state) {
  const std::string& scene = Scene();
  size_t storage = 0;
  for (auto _ : state) {
    smartmap::SceneRecordTree tree;
    bool decoded = tree.Decode(reinterpret_cast<const uint8_t*>(scene.data()), scene.size(), nullptr);
    if (!decoded) state.SkipWithError("the scene does not decode");
    storage = tree.storageBytes();
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["storage_mb"] = static_cast<double>(storage) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.size()));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeAndWalk(benchmark::State& state) {
  const std::string& scene = Scene();
  size_t items = 0;
  for (auto _ : state) {
    auto cache = vitrel::MakeSmart<smartmap::CZvSmartMapDataCache>();
    smartmap::KmlParser parser(cache.Get(), nullptr, 0, 0, smartmap::KmlParseSceneContext());
    bool parsed =
        parser.Parser(reinterpret_cast<const uint8_t*>(scene.data()), static_cast<int32_t>(scene.size()), "bench");
    if (!parsed) state.SkipWithError("the scene does not parse");
    items = cache->m_vecItems.size();
  }
  state.counters["items"] = static_cast<double>(items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.size()));
}
BENCHMARK(BM_DecodeAndWalk)->Unit(benchmark::kMillisecond);

// As a view loads the scene: each item registered with the view's item
// store as it is read (a fresh store: the view's first load of the scene).
void BM_DecodeWalkAndRegister(benchmark::State& state) {
  const std::string& scene = Scene();
  size_t held = 0;
  for (auto _ : state) {
    auto cache = vitrel::MakeSmart<smartmap::CZvSmartMapDataCache>();
    smartmap::SceneItemStore store;
    smartmap::KmlParser parser(cache.Get(), &store, 0, 0, smartmap::KmlParseSceneContext());
    bool parsed =
        parser.Parser(reinterpret_cast<const uint8_t*>(scene.data()), static_cast<int32_t>(scene.size()), "bench");
    if (!parsed) state.SkipWithError("the scene does not parse");
    held = store.size();
  }
  state.counters["held"] = static_cast<double>(held);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.size()));
}
BENCHMARK(BM_DecodeWalkAndRegister)->Unit(benchmark::kMillisecond);

class SceneReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* decode = Find("BM_DecodeOnly");
    const benchsummary::RunFigures* walk = Find("BM_DecodeAndWalk");
    if (decode == nullptr || walk == nullptr || decode->cpu_time <= 0) return;
    const double ratio = walk->cpu_time / decode->cpu_time;
    const double* storage = decode->counter("storage_mb");
    char line[240];
    snprintf(line, sizeof(line),
             "smartmap scene decode and walk: %.2fx the decode alone (goal <= %.1fx) %s, %.1f MB file, decode "
             "storage %.1f MB\n",
             ratio, kWalkGoal, ratio <= kWalkGoal ? "met" : "MISSED", static_cast<double>(Scene().size()) / 1e6,
             storage != nullptr ? *storage : 0.0);
    out << line;
    const benchsummary::RunFigures* registered = Find("BM_DecodeWalkAndRegister");
    if (registered == nullptr) return;
    const double with_store = registered->cpu_time / decode->cpu_time;
    snprintf(line, sizeof(line),
             "smartmap scene decode, walk and registration: %.2fx the decode alone (goal <= %.1fx) %s\n", with_store,
             kWalkGoal, with_store <= kWalkGoal ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Freed decode storage stays with the allocator for both cases: trimming
  // it back to the system after every decode alone (and not after a walk,
  // whose items keep the heap's top) would time page faults, not decoding.
  mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
  SceneReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
