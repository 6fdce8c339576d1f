// Road tile expansion throughput: every road tile of the fixture city read
// by the bmd reader through the road observer into the road line expander,
// which sorts its roads into line batches and line geometry groups, on one
// thread. Counts tiles and the road points the geometry groups take (the
// vertices the line builders start from).
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line3d_batch_layout_node.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/roads/road/road_batch_target.h"
#include "map_base/roads/road/road_bmd_observer.h"
#include "map_base/roads/road/road_line_expand.h"

namespace {

// A fixed seed gives each run the same city, which keeps the figures comparable.
constexpr uint64_t kBenchSeed = 1;
constexpr int32_t kZLevels = 16;

// The batches of one tile.
struct Batches {
  // Runs parallel to directions: entry i of one belongs to entry i of the other, so both must grow
  // together.
  std::vector<std::unique_ptr<maco::LayoutRuleBase>> plain;
  std::vector<uint8_t> directions;
  std::vector<std::unique_ptr<maco::LayoutRuleBase>> zLevels[kZLevels];
};

// Receives the batches of the expander and stores them in a Batches object that it does not own.
// That object must outlive the target, and this is how the benchmark can read the result
// afterwards.
class BenchTarget : public maco::RoadBatchTarget {
 public:
  explicit BenchTarget(Batches* batches) : batches_(batches) {}
  bool Is3DRoad() const override { return false; }
  bool AddBatch(std::unique_ptr<maco::LayoutRuleBase> batch, int32_t, uint8_t direction) override {
    batches_->plain.push_back(std::move(batch));
    batches_->directions.push_back(direction);
    return true;
  }
  bool AddZLevelBatch(int32_t z, std::unique_ptr<maco::LayoutRuleBase> batch) override {
    // Levels 0 to 15 have a list; -1 or 16 is refused. The batch came in by value, so a refused
    // one is destroyed on return.
    if (!HasZLevelList(z)) return false;
    batches_->zLevels[z].push_back(std::move(batch));
    return true;
  }
  bool HasZLevelList(int32_t z) const override { return z >= 0 && z < kZLevels; }
  // Hands out plain pointers while Batches keeps the ownership; they are valid until the Batches
  // object goes.
  std::vector<maco::LayoutRuleBase*> PlainBatches() const override {
    std::vector<maco::LayoutRuleBase*> out;
    for (const auto& b : batches_->plain) out.push_back(b.get());
    return out;
  }
  std::vector<maco::LayoutRuleBase*> PlainBatchesOf(uint8_t direction) const override {
    std::vector<maco::LayoutRuleBase*> out;
    for (size_t i = 0; i < batches_->plain.size(); ++i) {
      // Matches by index over the parallel arrays and so keeps the order in which the batches were
      // added.
      if (batches_->directions[i] == direction) out.push_back(batches_->plain[i].get());
    }
    return out;
  }
  std::vector<maco::LayoutRuleBase*> ZLevelBatches(int32_t z) const override {
    std::vector<maco::LayoutRuleBase*> out;
    if (!HasZLevelList(z)) return out;
    for (const auto& b : batches_->zLevels[z]) out.push_back(b.get());
    return out;
  }
  CZvCommonGridResource* Resource() const override { return nullptr; }

 private:
  Batches* batches_;
};

// One road style (line type 2, a strip) per style word, made on first use.
class BenchStyles : public maco::RoadLineStyleLookup {
 public:
  // Only the first style word selects the record; two calls that differ just in the second word
  // share one. Every lookup succeeds, so no road is lost for want of a style.
  bool FindLineStyle(uint32_t word0, uint32_t, maco::RoadExpandStyle* style) override {
    auto& record = records_[word0];
    if (!record) {
      record = std::make_unique<maco::LayoutStyleRecord>();
      record->line_kinds[0] = 2;
      record->effect_type = 513;
    }
    style->styleId = static_cast<int32_t>(word0);
    // The record is held by a unique_ptr, so its address stays the same as the map grows. It is
    // valid for as long as the lookup object lives.
    style->record = record.get();
    return true;
  }

 private:
  std::map<uint32_t, std::unique_ptr<maco::LayoutStyleRecord>> records_;
};

struct RoadTile {
  uint64_t key = 0;
  std::string bytes;
};

std::vector<RoadTile> RoadTiles() {
  std::vector<RoadTile> tiles;
  bmd::FixtureCity city(kBenchSeed);
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    bmd::TileData data;
    // Tiles without road data or without lines are left out, as are those that fail to encode, so
    // the timed loop sees only tiles with something to expand.
    if (!city.MakeRoadTile(id, &data) || data.lines.empty()) continue;
    RoadTile tile;
    tile.key = id.key;
    if (bmd::EncodeTile(data, &tile.bytes)) tiles.push_back(std::move(tile));
  }
  return tiles;
}

// Sums the points of all road lines in the groups of each batch. A batch that is not a line batch
// adds nothing, and a 3D line batch adds the points of its pieces on top.
uint64_t CountPoints(const Batches& batches) {
  uint64_t points = 0;
  const auto count = [&points](maco::LayoutRuleBase* base) {
    auto* batch = dynamic_cast<maco::LineBatchLayoutNode*>(base);
    if (batch == nullptr) return;
    for (const auto& group : batch->Groups()) {
      for (const auto& line : group->RoadLines()) points += line->PointCount();
    }
    if (auto* batch3D = dynamic_cast<maco::Line3DBatchLayoutNode*>(batch)) {
      for (const auto& piece : batch3D->Pieces()) points += piece->PointCount();
    }
  };
  for (const auto& b : batches.plain) count(b.get());
  for (const auto& list : batches.zLevels) {
    for (const auto& b : list) count(b.get());
  }
  return points;
}

void BM_RoadTileParseAndExpand(benchmark::State& state) {
  // Encoding happens once before the loop, so only parsing, expanding and counting are timed.
  const std::vector<RoadTile> tiles = RoadTiles();
  BenchStyles styles;
  uint64_t tileCount = 0;
  uint64_t vertexCount = 0;
  for (auto _ : state) {
    for (const RoadTile& tile : tiles) {
      // Declared outside the inner block on purpose: the expander's target writes into it, and the
      // expander is destroyed at the end of that block while the batches are still there.
      Batches batches;
      {
        auto expander = std::make_unique<maco::CZvRoadLineExpand>(nullptr, std::make_unique<BenchTarget>(&batches),
                                                                  nullptr, &styles);
        // The observer takes ownership of the expander, so both live exactly as long as the inner
        // block.
        maco::CZvRoadBmdObserver observer(nullptr, std::move(expander), nullptr, tile.key, false);
        bmd::ObserverList observers;
        // Only the line slot is filled, so the expander is fed from the line data of the tile.
        observers.line = &observer;
        const int code = bmd::DataParse(reinterpret_cast<const uint8_t*>(tile.bytes.data()), tile.bytes.size(),
                                        &observers, bmd::kKindRoad);
        benchmark::DoNotOptimize(code);
        // Closes the tile before the points are counted.
        observer.FinishTile();
        // Counted before the expander goes: it drops the road lines the
        // layout no longer needs.
        vertexCount += CountPoints(batches);
      }
      ++tileCount;
    }
  }
  // With kIsRate the library divides the total by the measured time: 400 tiles in 2 seconds show
  // as 200 per second. The totals therefore run over all iterations, while tiles_per_pass below is
  // a plain number.
  state.counters["tiles"] = benchmark::Counter(static_cast<double>(tileCount), benchmark::Counter::kIsRate);
  state.counters["vertices"] = benchmark::Counter(static_cast<double>(vertexCount), benchmark::Counter::kIsRate);
  state.counters["tiles_per_pass"] = static_cast<double>(tiles.size());
}
BENCHMARK(BM_RoadTileParseAndExpand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
