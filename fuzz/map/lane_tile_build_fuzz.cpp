// Lane tile buffers built into lane grid resources: the tile is read in
// full and run through the lane tile geometry builder, whose stand-in
// creator submits every road area (its points and its stored indexes, plain
// or lit) and every lane boundary (a fan over its points); the resource then
// cuts its batches. Whatever the stored points and indexes are, no element
// may reach the batches with an index beyond its vertices or a non-finite
// position, and every batch index must stay inside its batch.
//
// With bit 31 of the switch word the engine's own creators build the tile
// instead (a lane grid of a scene that draws every lane style key; bits 29
// and 30 choose the grid type 12, 13, 14 or 56), so that the road area,
// curb line, kerb, marking and text creators meet the stored values too.
//
// Input: a switch word (u32, little-endian: bit 0 the low-level navigation
// mode, bit 1 the lit form, bits 29-31 as above), then the lane tile
// buffer.
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_lane/data/lane_tile_data.h"
#include "map_lane/data/lane_tile_model.h"
#include "map_lane/data/lane_tile_reader.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"

namespace {

using veld::lnds::LndsTile;

constexpr uint32_t kSwitchLowLevel = 1u << 0;
constexpr uint32_t kSwitchLit = 1u << 1;
constexpr uint32_t kSwitchEngineCreators = 1u << 31;
constexpr uint32_t kGridTypeShift = 29;
constexpr int32_t kGridTypes[4] = {12, 13, 14, 56};
constexpr uint32_t kAreaElementType = 3;
// The grid bounds of a level-15 tile near the fixture city.
constexpr lane::LaneRecti kBounds = {220954624, 101711872, 220962816, 101720064};

void Submit(lane::LRHDCreator& b, const veld::lnds::LaneGeometry& g, const std::vector<uint32_t>& indexes,
            uint32_t mainKey, uint32_t subKey, uint64_t id, bool lit) {
  if (g.points == nullptr) return;
  std::vector<lane::LaneFloat3> positions;
  std::vector<lane::LaneFloat4> textures;
  std::vector<lane::LaneFloat3> normals;
  for (uint16_t i = 0; i < g.pointsCnt; ++i) {
    positions.push_back(
        {static_cast<float>(g.points[i].x), static_cast<float>(g.points[i].y), static_cast<float>(g.points[i].z)});
    textures.push_back({static_cast<float>(g.points[i].x), static_cast<float>(g.points[i].y), 0.0f, 0.0f});
    normals.push_back({0.0f, 0.0f, 1.0f});
  }
  b.SubmitElement(positions.data(), textures.data(), normals.data(), static_cast<int32_t>(positions.size()),
                  indexes.data(), static_cast<int32_t>(indexes.size()), mainKey, subKey, kAreaElementType, false, false,
                  id, nullptr, nullptr, 0, lit);
}

void SubmitAll(lane::LRHDCreator& b, LndsTile& tile, bool lit) {
  for (const veld::lnds::LaneRoadArea& area : tile.roadAreas) {
    std::vector<uint32_t> indexes;
    for (uint32_t i = 0; area.indexValues != nullptr && i + 2 < area.indexCount; i += 3) {
      indexes.insert(indexes.end(), {area.indexValues[i], area.indexValues[i + 1], area.indexValues[i + 2]});
    }
    Submit(b, area.geometry, indexes, area.mainkey, area.subkey, area.id, lit);
  }
  for (const veld::lnds::LaneGroup& group : tile.laneGroups) {
    for (uint8_t g = 0; group.boundaryGroups != nullptr && g < group.boundaryGroupCount; ++g) {
      const veld::lnds::LaneBoundaryGroup& boundaries = group.boundaryGroups[g];
      for (uint8_t k = 0; boundaries.boundaries != nullptr && k < boundaries.boundaryCount; ++k) {
        const veld::lnds::LaneGeometry& line = boundaries.boundaries[k].geometry;
        std::vector<uint32_t> fan;
        for (uint32_t i = 1; i + 1 < line.pointsCnt; ++i) fan.insert(fan.end(), {0, i, i + 1});
        Submit(b, line, fan, group.mainkey, group.subkey, group.linkId, lit);
      }
    }
  }
}

void CheckBatches(const lane::CZvLRBaseResource& resource) {
  const lane::LaneBuiltTile& built = resource.GetBuilt();
  for (const auto& batch : resource.GetBatches()) {
    if (batch->vertexCount == 0) __builtin_trap();
    for (uint32_t element : batch->elements) {
      if (element >= built.records.size()) __builtin_trap();
    }
    for (uint32_t i = 0; i < batch->indexCount; ++i) {
      const uint32_t index = batch->wideIndexes ? reinterpret_cast<const uint32_t*>(batch->indexBytes.data())[i]
                                                : reinterpret_cast<const uint16_t*>(batch->indexBytes.data())[i];
      if (index >= batch->vertexCount) __builtin_trap();
    }
    const auto* positions = reinterpret_cast<const float*>(batch->vertexBytes.data());
    for (uint32_t i = 0; i < batch->vertexCount * 3; ++i) {
      if (!std::isfinite(positions[i])) __builtin_trap();
    }
  }
}

class FuzzSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// A lane scene that draws every lane style key, with its source.
struct DrawingScene {
  DrawingScene() {
    scene = vitrel::MakeSmart<lane::CZvLaneRenderScene>();
    std::vector<lane::LaneStyleEntry> entries;
    for (uint32_t main = 71012; main <= 71017; ++main) {
      for (uint32_t sub = 0; sub < 256; ++sub) {
        lane::LaneStyleEntry e;
        e.mainKey = main;
        e.subKey = sub;
        e.level(20).present = true;
        e.level(20).grade = 2;
        entries.push_back(e);
      }
    }
    scene->SetStyleEntries(entries);
    source = vitrel::MakeSmart<FuzzSource>();
    source->Initialize(scene.Get());
  }
  vitrel::SmartPtr<lane::CZvLaneRenderScene> scene;
  vitrel::SmartPtr<FuzzSource> source;
};

// The level-15 key of kBounds.
uint64_t FuzzKey() {
  int32_t column = 0;
  int32_t row = 0;
  qtk::geo::TileOfLonLat(15, 39.9, 116.4, column, row);
  return qtk::MakeGridKeyEx(15, column, row, lane::kLaneDataTypeMain, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader input(data, size);
  const uint32_t switches = input.Take<uint32_t>();
  const size_t offset = size - input.Left();
  lane::LaneTileData stored;
  if (!stored.adoptBytes(const_cast<uint8_t*>(data + offset), size - offset, true)) return 0;
  LndsTile tile;
  if (!stored.fillLndsTile(tile, lane::kLaneParserSectionMask)) return 0;

  const bool low = (switches & kSwitchLowLevel) != 0;
  const bool lit = (switches & kSwitchLit) != 0;
  if ((switches & kSwitchEngineCreators) != 0) {
    static DrawingScene drawing;
    const uint64_t key = FuzzKey();
    vitrel::SmartPtr<lane::CZvLaneRenderGrid> grid = vitrel::MakeSmart<lane::CZvLaneRenderGrid>(
        drawing.source.Get(), low ? lane::kLaneRenderModeLowLevel : lane::kLaneRenderModeFull);
    grid->SetGuid(key);
    grid->SetDataType(kGridTypes[(switches >> kGridTypeShift) & 3u]);
    grid->Touch();
    auto* built = dynamic_cast<lane::CZvLRBaseResource*>(grid->GetCurrentResource());
    if (built == nullptr) return 0;
    maco::GridRect rect{0, 0, 0, 0};
    maco::GetGridKeyBounds(rect, key, false);
    lane::LRHDCreator engine(nullptr, lit);
    if (!engine.Create(&tile, built, lane::LaneRecti{rect.left, rect.top, rect.right, rect.bottom}, low ? 31u : 15u))
      __builtin_trap();
    CheckBatches(*built);
    return 0;
  }
  vitrel::SmartPtr<lane::CZvLRBaseResource> resource;
  if (low) {
    resource = vitrel::MakeSmart<lane::CZvLRLowLevelResource>();
  } else {
    resource = vitrel::MakeSmart<lane::CZvLRFullResource>();
  }
  lane::LaneCreatorTable creators{};
  auto run = [lit](lane::LRHDCreator& b, LndsTile& t) { SubmitAll(b, t, lit); };
  creators[static_cast<size_t>(tile.laneGroups.empty() ? lane::LaneCreatorKind::kRoadAreaPass0
                                                       : lane::LaneCreatorKind::kLaneSurface)] = run;
  lane::LRHDCreator builder(nullptr, lit);
  builder.SetCreatorTable(&creators);
  if (!builder.Create(&tile, resource.Get(), kBounds, low ? 31u : 15u)) __builtin_trap();
  CheckBatches(*resource);
  return 0;
}
