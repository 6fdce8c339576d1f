// Lane-level blobs: the bit reader over 10 MB of random bits, the decode
// of a synthetic 200-group lane tile and of the fixture city's main-road
// lane tile with the arena on malloc and on the lane memory pool, their
// builds into lane tiles, the read of the built 200-group tile into the
// in-memory lane tile against FlatBuffers' object-API unpack of the same
// buffer, and writing 200 lane group tables with the pool's FlatBuffers
// allocator against the default one (heap calls counted).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/fixture/fixture_lanes.h"
#include "devkit/fixture/lnds_bit_writer.h"
#include "map_data/lnds_blob/lnds_bit_reader.h"
#include "map_data/lnds_blob/lnds_tile_blob.h"
#include "map_data/lnds_blob/lnds_tile_blob_codes.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_allocators.h"
#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_builder.h"
#include "map_lane/data/lane_tile_data.h"
#include "map_lane/data/lane_tile_generated.h"
#include "map_lane/data/lane_tile_model.h"
// The same schema in its own namespace with the object API (flatc at build
// time, for this benchmark only).
#include "lane_tile_object_api_generated.h"

namespace {

using veld::lnds::fixture::BitWriter;

constexpr size_t kRandomBytes = 10u << 20;
constexpr size_t kSmokeRandomBytes = 64u << 10;
// The pool's builder allocator is to write at least at the default
// allocator's speed (scripts/bench.sh reads its goals from bench/goals.tsv).
constexpr double kPoolSpeedGoal = 1.0;
// The read into the in-memory lane tile is to take no longer than the
// object-API unpack of the same buffer.
constexpr double kFillRatioGoal = 1.0;
constexpr uint32_t kGroups = 200;
constexpr uint32_t kLanesPerGroup = 3;

const std::vector<uint8_t>& randomBits() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out(benchsmoke::On() ? kSmokeRandomBytes : kRandomBytes);
    std::mt19937 rng(121);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
  }();
  return bytes;
}

void BM_BitReaderRandomBits(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = randomBits();
  uint64_t sum = 0;
  for (auto _ : state) {
    veld::lnds::BitReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const uint64_t end = uint64_t{bytes.size()} * 8;
    uint32_t width = 1;
    while (reader.bitPos() + width <= end) {
      sum += reader.readBits(width);
      width = width == 32 ? 1 : width + 1;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BitReaderRandomBits)->Unit(benchmark::kMillisecond);

// Section 1 with one feature entry (detailed section, lane id list) whose
// group holds one item per lane group: three lanes with a range each, six
// boundaries, and the lanes' ids.
std::vector<uint8_t> syntheticTile() {
  BitWriter w;
  w.bit(1).bit(0).bit(0).bits(0, 29);
  const size_t s1Slot = w.offsetSlot();
  w.var(1).bits(71017, 32).var(1).bits(2, 8);
  w.patchOffset(s1Slot, w.here());
  w.bit(1);
  for (int i = 1; i < 8; ++i) w.bit(0);
  w.bits(0, 24);
  const size_t listSlot = w.offsetSlot();
  w.bits(0, 32).bits(0, 3);
  w.var(1).bits(0xA0, 64);
  w.var(0);
  w.patchOffset(listSlot, w.here());
  w.var(1).bits(2, 8).bits(veld::lnds::kCodeLaneSectionForward, 16).bits(veld::lnds::kCodeLaneIdList, 16).bits(2, 4);
  const size_t groupSlot = w.rawSlot();
  w.patchOffset(groupSlot, w.here());
  w.bits(0, 2).var(kGroups);
  for (uint32_t g = 0; g < kGroups; ++g) {
    w.align().var(g + 1).align();
    w.var(1000 + g).bit(0).var(kLanesPerGroup);
    for (uint32_t l = 0; l < kLanesPerGroup; ++l) {
      w.bits(1, 3).bits(1, 8).bits(0, 8).var(5000 + l);
      w.bits(1, 8).var(0).bits(3, 3).bits(8, 5).bits(10, 8).bits(200, 8);
      w.bit(1).bit(1).bit(0).bits(10, 5).bits(10, 5).bits(3, 5);
      w.bits(1000, 11).bits(2000, 11).bits(5, 4).bits(4, 4);
      for (int p = 0; p < 4; ++p) w.bits(7, 11).bits(3, 11).bits(1, 4);
      w.var(l);
    }
    w.bit(1);
    for (uint32_t b = 0; b < 2 * kLanesPerGroup; ++b) w.bits(4, 3).var(9000 + b);
    w.var(0).var(0);
    w.var(kLanesPerGroup);
    for (uint32_t l = 0; l < kLanesPerGroup; ++l) w.var(77000 + g * 4 + l);
  }
  return w.blob();
}

// The first lane-level blob of the fixture city's first main-road tile.
std::vector<uint8_t> fixtureTile() { return veld::lnds::fixture::MakeFixtureLaneTiles(1).front().blobs.front(); }

void decodeTile(benchmark::State& state, bool pooled, const std::vector<uint8_t>& blob) {
  if (pooled) lane::LanePoolManager::create();
  for (auto _ : state) {
    veld::lnds::LndsTileSource source{blob.data(), static_cast<int32_t>(blob.size()), 0xFFFFFFFFu,
                                      pooled ? lane::PoolDecoderAllocate : nullptr,
                                      pooled ? lane::PoolDecoderRelease : nullptr};
    veld::lnds::LndsTileRecord* root = nullptr;
    if (veld::lnds::DecodeLndsTileBlob(source, &root) != 0 || root == nullptr) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(root->section1.features.groups[0].count);
    veld::lnds::ReleaseLndsTile(root);
  }
  if (pooled) lane::LanePoolManager::destroy();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob.size()));
  state.counters["blob_bytes"] = static_cast<double>(blob.size());
}

void BM_DecodeLaneTile200Groups(benchmark::State& state) { decodeTile(state, false, syntheticTile()); }
void BM_DecodeLaneTile200GroupsPooled(benchmark::State& state) { decodeTile(state, true, syntheticTile()); }
void BM_DecodeFixtureLaneTile(benchmark::State& state) { decodeTile(state, false, fixtureTile()); }
void BM_DecodeFixtureLaneTilePooled(benchmark::State& state) { decodeTile(state, true, fixtureTile()); }
BENCHMARK(BM_DecodeLaneTile200Groups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeLaneTile200GroupsPooled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFixtureLaneTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFixtureLaneTilePooled)->Unit(benchmark::kMicrosecond);

// Decode and build of a tile's blob into one lane tile (the build's
// builder and containers on the lane pool).
void buildTile(benchmark::State& state, const std::vector<uint8_t>& blob) {
  lane::LanePoolManager::create();
  size_t built = 0;
  const uint64_t before = benchalloc::AllocationCount();
  for (auto _ : state) {
    veld::TileDataSet array(1);
    array.setTileId(0x4000123);
    veld::TileData* item = array.getTileData(0);
    item->setReleaseCallback([](void*, int32_t) {});
    item->setData(const_cast<uint8_t*>(blob.data()), static_cast<int32_t>(blob.size()));
    item->setDataType(1);
    veld::lnds::LndsTileBlobData record;
    record.tileId = 0x4000123;
    record.status = 0;
    record.tileData = &array;
    lane::LaneTileData tile = lane::BuildLaneTile(record);
    if (tile.empty()) {
      state.SkipWithError("build failed");
      break;
    }
    built = tile.size();
  }
  const uint64_t calls = benchalloc::AllocationCount() - before;
  lane::LanePoolManager::destroy();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob.size()));
  state.counters["tile_bytes"] = static_cast<double>(built);
  state.counters["heap_calls_per_build"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
void BM_BuildLaneTile200Groups(benchmark::State& state) { buildTile(state, syntheticTile()); }
void BM_BuildFixtureLaneTile(benchmark::State& state) { buildTile(state, fixtureTile()); }
BENCHMARK(BM_BuildLaneTile200Groups)->Unit(benchmark::kMicrosecond);

// The 200-group tile built once (on the lane pool), for the reads below.
lane::LaneTileData builtSyntheticTile(const std::vector<uint8_t>& blob) {
  veld::TileDataSet array(1);
  array.setTileId(0x4000123);
  veld::TileData* item = array.getTileData(0);
  item->setReleaseCallback([](void*, int32_t) {});
  item->setData(const_cast<uint8_t*>(blob.data()), static_cast<int32_t>(blob.size()));
  item->setDataType(1);
  veld::lnds::LndsTileBlobData record;
  record.tileId = 0x4000123;
  record.status = 0;
  record.tileData = &array;
  return lane::BuildLaneTile(record);
}

// The built tile's every section read into the in-memory lane tile.
void BM_FillLndsTile200Groups(benchmark::State& state) {
  lane::LanePoolManager::create();
  {
    const std::vector<uint8_t> blob = syntheticTile();
    const lane::LaneTileData tile = builtSyntheticTile(blob);
    size_t groups = 0;
    for (auto _ : state) {
      veld::lnds::LndsTile read;
      if (tile.empty() || !tile.fillLndsTile(read, 0xFFFFFFFFu)) {
        state.SkipWithError("fill failed");
        break;
      }
      groups = read.laneGroups.size();
      benchmark::DoNotOptimize(read.laneGroups.data());
    }
    state.counters["lane_groups"] = static_cast<double>(groups);
    state.counters["tile_bytes"] = static_cast<double>(tile.size());
  }
  lane::LanePoolManager::destroy();
}

// The same buffer unpacked into FlatBuffers' object-API classes.
void BM_UnpackLaneTile200Groups(benchmark::State& state) {
  lane::LanePoolManager::create();
  {
    const std::vector<uint8_t> blob = syntheticTile();
    const lane::LaneTileData tile = builtSyntheticTile(blob);
    size_t groups = 0;
    for (auto _ : state) {
      if (tile.empty()) {
        state.SkipWithError("build failed");
        break;
      }
      std::unique_ptr<lane::fbref::LaneTileT> unpacked = lane::fbref::UnPackLaneTile(tile.bytes());
      groups = unpacked != nullptr ? unpacked->laneGroups.size() : 0;
      benchmark::DoNotOptimize(unpacked.get());
    }
    state.counters["lane_groups"] = static_cast<double>(groups);
  }
  lane::LanePoolManager::destroy();
}
BENCHMARK(BM_FillLndsTile200Groups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackLaneTile200Groups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildFixtureLaneTile)->Unit(benchmark::kMicrosecond);

// 200 lane group tables with three lanes of one range each; the offset
// lists are containers of allocator A (the pool's in a build context).
template <template <typename> class A>
size_t writeGroups(flatbuffers::FlatBufferBuilder& builder) {
  std::vector<flatbuffers::Offset<lane::fb::LaneGroup>, A<flatbuffers::Offset<lane::fb::LaneGroup>>> groups;
  for (uint32_t g = 0; g < kGroups; ++g) {
    std::vector<flatbuffers::Offset<lane::fb::Lane>, A<flatbuffers::Offset<lane::fb::Lane>>> lanes;
    for (uint32_t l = 0; l < kLanesPerGroup; ++l) {
      const lane::fb::LaneRangeSpec spec(2, 0, 0, 589829);
      const flatbuffers::Offset<lane::fb::LaneRangeItem> range = lane::fb::CreateLaneRangeItem(builder, 0xA0, &spec);
      lanes.push_back(lane::fb::CreateLane(builder, 1, 0, builder.CreateVector(&range, 1), 3, 77000 + l));
    }
    auto laneVector = builder.CreateVector(lanes.data(), lanes.size());
    lane::fb::LaneGroupBuilder group(builder);
    group.add_groupId(g + 1);
    group.add_lanes(laneVector);
    groups.push_back(group.Finish());
  }
  auto groupVector = builder.CreateVector(groups.data(), groups.size());
  lane::fb::LaneTileBuilder tile(builder);
  tile.add_laneGroups(groupVector);
  builder.Finish(tile.Finish());
  return builder.GetSize();
}

void writeTables(benchmark::State& state, bool pooled) {
  if (pooled) lane::LanePoolManager::create();
  lane::LaneFlatBufferAllocator allocator;
  size_t size = 0;
  const uint64_t before = benchalloc::AllocationCount();
  for (auto _ : state) {
    flatbuffers::FlatBufferBuilder builder(512, pooled ? &allocator : nullptr);
    size = pooled ? writeGroups<lane::LaneAllocator>(builder) : writeGroups<std::allocator>(builder);
  }
  const uint64_t calls = benchalloc::AllocationCount() - before;
  if (pooled) lane::LanePoolManager::destroy();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.counters["heap_calls_per_build"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

void BM_WriteGroupTablesDefaultAllocator(benchmark::State& state) { writeTables(state, false); }
void BM_WriteGroupTablesLanePool(benchmark::State& state) { writeTables(state, true); }
BENCHMARK(BM_WriteGroupTablesDefaultAllocator)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteGroupTablesLanePool)->Unit(benchmark::kMicrosecond);

// The console table, then the figures of bench/goals.tsv: the bit reader's
// and the decode's speed, and the pool allocator against the default one.
class LaneBlobReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    const auto mbps = [](const benchsummary::RunFigures* run) {
      const double* bytes = run != nullptr ? run->counter("bytes_per_second") : nullptr;
      return bytes != nullptr ? *bytes / 1e6 : 0.0;
    };
    snprintf(line, sizeof(line), "lane bit reader: %.1f MB/s\n", mbps(Find("BM_BitReaderRandomBits")));
    out << line;
    snprintf(line, sizeof(line), "lane tile decode: %.1f MB/s, build: %.1f MB/s\n",
             mbps(Find("BM_DecodeLaneTile200GroupsPooled")), mbps(Find("BM_BuildLaneTile200Groups")));
    out << line;
    snprintf(line, sizeof(line), "fixture lane tile decode: %.1f MB/s, build: %.1f MB/s\n",
             mbps(Find("BM_DecodeFixtureLaneTilePooled")), mbps(Find("BM_BuildFixtureLaneTile")));
    out << line;
    const benchsummary::RunFigures* fill = Find("BM_FillLndsTile200Groups");
    const benchsummary::RunFigures* unpack = Find("BM_UnpackLaneTile200Groups");
    if (fill != nullptr && unpack != nullptr && unpack->cpu_time > 0) {
      const double ratio = fill->cpu_time / unpack->cpu_time;
      snprintf(line, sizeof(line),
               "lane tile fill, 200 groups: fillLndsTile at %.2fx the object-API unpack's time (goal <= %.1fx) %s, "
               "%.1f us vs %.1f us\n",
               ratio, kFillRatioGoal, ratio <= kFillRatioGoal ? "met" : "MISSED", fill->cpu_time, unpack->cpu_time);
      out << line;
    }
    const benchsummary::RunFigures* pool = Find("BM_WriteGroupTablesLanePool");
    const benchsummary::RunFigures* plain = Find("BM_WriteGroupTablesDefaultAllocator");
    if (pool != nullptr && plain != nullptr && pool->cpu_time > 0) {
      const double ratio = plain->cpu_time / pool->cpu_time;
      const double* poolCalls = pool->counter("heap_calls_per_build");
      const double* plainCalls = plain->counter("heap_calls_per_build");
      snprintf(line, sizeof(line),
               "lane group tables: lane pool at %.2fx the default allocator's speed (goal >= %.1fx) %s, heap calls "
               "%.0f vs %.0f\n",
               ratio, kPoolSpeedGoal, ratio >= kPoolSpeedGoal ? "met" : "MISSED", poolCalls ? *poolCalls : 0.0,
               plainCalls ? *plainCalls : 0.0);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  LaneBlobReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
