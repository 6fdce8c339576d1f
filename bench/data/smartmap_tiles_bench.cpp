// A smart layer's frame and its tile stream: the culling of a layer over
// 100 visible grids at zooms 12 to 18, one expired tile replaced (a
// replacement made, then swapped in) every two frames; and the receiver
// over a 5 MB tile stream, in network-sized pieces, against zlib's crc32
// and a copy of the same bytes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/app_storage.h"
#include "bench/summary_reporter.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "qtk/grid_key.h"
#include "render/framework/resource_state.h"
#include "smartmap/tile/smart_tile_source.h"

namespace {

constexpr int32_t kGridsAcross = 10;
// The world is 2^28 units across, so a tile at level L spans 2^(28 - L) units: 65,536 at level 12
// and 1,024 at level 18.
constexpr int32_t kWorldBits = 28;
constexpr double kCullGoalMs = 0.5;
constexpr double kStreamGoal = 2.0;
constexpr size_t kStreamBytes = 5u << 20;
constexpr size_t kTilePayloadBytes = 48u << 10;
// A payload is as long as three pieces, so the pieces cut across records and the receiver has to
// carry on from one call to the next.
constexpr size_t kPieceBytes = 16u << 10;

// A store held in memory that keeps a copy of every value.
class MemoryStore : public orvo_app::IAppStorage {
 public:
  bool ReadBlob(int32_t, const std::string&, uint64_t, void**, uint32_t*) override { return false; }
  // The bytes are copied under their key, and a second write of a key replaces the first. The copy
  // is deliberate work: the reference benchmark pays for a memcpy of the stream as well.
  bool WriteBatch(int32_t, const std::string&, const std::map<uint64_t, orvo_app::StoreBytes>& entries) override {
    for (const auto& entry : entries) {
      const auto* bytes = static_cast<const uint8_t*>(entry.second.data);
      values[entry.first].assign(bytes, bytes + entry.second.size);
    }
    return true;
  }
  bool CommitFile(int32_t, const std::string&) override { return true; }
  bool DeleteFile(int32_t, const std::string&) override { return true; }
  std::string GetStoreDirectory(int32_t) override { return std::string(); }
  std::map<uint64_t, std::vector<uint8_t>> values;
};

// The source over a 10 x 10 block of tiles at the zoom's data level, every
// grid built.
struct CullSetup {
  // The order matters: the source is initialized, configured and culled once before its grids are
  // looked up by key. The constructor runs outside the timed loop, so the benchmark starts with
  // the grids already marked complete.
  explicit CullSetup(float zoom) {
    // Each zoom is its own data level.
    level = static_cast<int32_t>(zoom);
    const double span = static_cast<double>(int64_t{1} << (kWorldBits - level));
    // The block starts at tile column 1000 and row 800 of the level. At zoom 12 that puts x0 at
    // 1000 * 65,536 = 65,536,000.
    const double x0 = 1000.0 * span;
    const double y0 = 800.0 * span;
    // The rectangle is drawn in by one unit on every side, so it stays inside columns 1000 to 1009
    // and rows 800 to 809. At zoom 12 x runs from 65,536,001 to 66,191,359; one unit more would
    // lie on the border of column 1010.
    const maco::RectD rect{x0 + 1.0, y0 + 1.0, x0 + kGridsAcross * span - 1.0, y0 + kGridsAcross * span - 1.0};
    maco::ViewQuad quad{};
    // The view is not tilted or turned: the quad's corners are those of the rectangle, taken in
    // order around it.
    quad.p[0] = {rect.x0, rect.y0};
    quad.p[1] = {rect.x1, rect.y0};
    quad.p[2] = {rect.x1, rect.y1};
    quad.p[3] = {rect.x0, rect.y1};
    area = maco::MakeVisibleArea(quad, rect, maco::RectD{0, 0, 0, 0}, zoom);
    smartmap::TileSourceConfig config;
    config.layerId = 9100;
    config.subLayerId = 1;
    config.layerType = smartmap::kSmartLayerTypeWorld;
    config.minZoom = 12;
    config.maxZoom = 18;
    config.enablePreload = false;
    // The table maps every zoom to itself, which has to agree with the level that the constructor
    // takes from the zoom and builds the keys from.
    for (int32_t z = 0; z < smartmap::kZoomTableEntries; ++z) config.zoomToDataLevel[z] = z;
    config.bounds.push_back({0, 1 << 28, 1 << 28, 0});
    source = vitrel::MakeSmart<smartmap::CZvSmartTileSource>(smartmap::kTileCoordinateWorld);
    source->Initialize(nullptr);
    source->SetConfig(config);
    source->CullArea(area);
    for (int32_t y = 0; y < kGridsAcross; ++y) {
      for (int32_t x = 0; x < kGridsAcross; ++x) {
        const uint64_t key = qtk::MakeGridKeyEx(level, 1000 + x, 800 + y, smartmap::kSmartDataType, level);
        keys.push_back(key);
        // No tile data is loaded here; the state is set by hand. A key without a grid is passed
        // over but still stays in the list.
        if (auto grid = source->CurrentGrid(key)) grid->GetCurrentResource()->SetState(vitrel::kTileComplete);
      }
    }
  }
  ~CullSetup() { source->Stop(); }

  int32_t level = 0;
  maco::VisibleArea area;
  vitrel::SmartPtr<smartmap::CZvSmartTileSource> source;
  // Keys run row by row: the tile at (x, y) of the block is at index y * 10 + x.
  std::vector<uint64_t> keys;
};

// The argument is the zoom. The time reported is the mean over both kinds of frame: the one in
// which a tile expires and the one that follows.
void BM_TileCull(benchmark::State& state) {
  const float zoom = static_cast<float>(state.range(0));
  CullSetup setup(zoom);
  size_t frame = 0;
  size_t visible = 0;
  for (auto _ : state) {
    // Each key is used for two frames in a row: frames 0 and 1 take key 0, frames 2 and 3 take key
    // 1. With 100 keys the first tile comes round again at frame 200.
    const uint64_t key = setup.keys[(frame / 2) % setup.keys.size()];
    if (frame % 2 == 0) {
      // The tile expires: this frame makes its replacement, built at once.
      if (auto grid = setup.source->CurrentGrid(key)) grid->MarkExpired();
    }
    setup.source->PrepareFrame(nullptr);
    setup.source->CullArea(setup.area);
    if (frame % 2 == 0) {
      // The replacement is looked up after the cull, since it is made during this frame. Marking
      // it complete now leaves the swap to the next, odd frame, which expires nothing.
      if (auto replacement = setup.source->ReplacementGrid(key)) {
        replacement->GetCurrentResource()->SetState(vitrel::kTileComplete);
      }
    }
    visible = setup.source->GetVisibleGrids()->Count();
    ++frame;
  }
  state.counters["grids"] = static_cast<double>(visible);
}
BENCHMARK(BM_TileCull)->DenseRange(12, 18)->Unit(benchmark::kMicrosecond);

// Built on the first call and kept, so that the receiver, the reference and the summary line all
// work from the same bytes.
const std::string& Stream() {
  static const std::string stream = [] {
    std::string payload(kTilePayloadBytes, '\0');
    // 131 is odd, so the pattern goes through all 256 byte values before it repeats: 0, 131, 6,
    // 137 and so on.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 131u) & 0xFFu);
    std::string out(8, '\0');
    // The size is tested before a record is added, so the last record is whole and the stream may
    // run past kStreamBytes by part of a record. The eight leading bytes count towards the size.
    for (int32_t i = 0; out.size() < kStreamBytes; ++i) {
      // Tiles are laid out 64 to a row, so no two records share a position: i = 63 gives (27041,
      // 9514) and i = 64 gives (26978, 9515).
      out += bmd::FixtureSmartTileRecord(15, 26978 + i % 64, 9514 + i / 64, payload, 3, 5);
    }
    return out;
  }();
  return stream;
}

void BM_StreamReceive(benchmark::State& state) {
  const std::string& stream = Stream();
  int32_t stored = 0;
  for (auto _ : state) {
    // Store and receiver are new in each iteration, so every pass starts empty. Making them and
    // freeing the stored copies is part of the measured time.
    MemoryStore store;
    auto receiver = vitrel::MakeSmart<smartmap::CZvSmartHttpReceiver>(&store, 1, smartmap::kSmartDataType, "b.kpz");
    for (size_t at = 0; at < stream.size(); at += kPieceBytes) {
      // The last piece is cut to what is left of the stream.
      const size_t n = std::min(kPieceBytes, stream.size() - at);
      receiver->Receive(stream.data() + at, static_cast<int32_t>(n));
    }
    stored = receiver->StoredTiles();
    benchmark::DoNotOptimize(store.values.size());
  }
  state.counters["tiles"] = static_cast<double>(stored);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_StreamReceive)->Unit(benchmark::kMillisecond);

void BM_Crc32AndCopy(benchmark::State& state) {
  const std::string& stream = Stream();
  // Allocated and zeroed before the loop, so the timed copy writes to memory that has already been
  // touched.
  std::vector<uint8_t> copy(stream.size());
  for (auto _ : state) {
    // With a null buffer zlib's crc32 returns the starting value for a new checksum.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(stream.data()), static_cast<uInt>(stream.size()));
    memcpy(copy.data(), stream.data(), stream.size());
    benchmark::DoNotOptimize(crc);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_Crc32AndCopy)->Unit(benchmark::kMillisecond);

class TilesReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    double worst = 0.0;
    bool all = true;
    // The goal is judged on the slowest zoom. If one zoom has no figures, as when a filter leaves
    // it out, the cull line is not printed at all, because a worst case over part of the range
    // would mislead.
    for (int zoom = 12; zoom <= 18; ++zoom) {
      const benchsummary::RunFigures* cull = Find("BM_TileCull", std::to_string(zoom));
      if (cull == nullptr) {
        all = false;
        continue;
      }
      // The table's unit is microseconds.
      worst = std::max(worst, cull->cpu_time / 1000.0);
    }
    char line[240];
    if (all) {
      snprintf(line, sizeof line,
               "smart tile cull, 100 grids, zoom 12-18: %.4f ms per frame at worst (goal <= %.1f ms) %s\n", worst,
               kCullGoalMs, worst <= kCullGoalMs ? "met" : "MISSED");
      out << line;
    }
    const benchsummary::RunFigures* receive = Find("BM_StreamReceive");
    const benchsummary::RunFigures* reference = Find("BM_Crc32AndCopy");
    // Both benchmarks report in milliseconds, so the ratio needs no conversion: 6 ms against 4 ms
    // gives 1.50x and meets the goal, 9 ms gives 2.25x and misses it.
    if (receive != nullptr && reference != nullptr && reference->cpu_time > 0) {
      const double ratio = receive->cpu_time / reference->cpu_time;
      snprintf(line, sizeof line,
               "smart tile stream receive: %.2fx zlib crc32 and a copy (goal <= %.1fx) %s, %.1f MB stream\n", ratio,
               kStreamGoal, ratio <= kStreamGoal ? "met" : "MISSED", static_cast<double>(Stream().size()) / 1e6);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TilesReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
