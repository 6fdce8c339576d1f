#include "map_lane/render/grid/lane_render_parser.h"

#include <math.h>

#include <algorithm>
#include <map>

#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_lane/data/lane_tile_reader.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_geometry_tests.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "qtk/geo_converter.h"
#include "qtk/lock.h"
#include "qtk/tile_math.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace lane {

namespace {

constexpr char kLaneParserTag[] = "CZvLrParser";

bool IsNoPositionValue(double value) { return fabs(value - kLaneNoPositionValue) < kLaneNoPositionTolerance; }

// A point pair's point in world units; a "no position" point as it is.
void PairPointToWorld(const veld::lnds::LaneVec3d& point, double* x, double* y) {
  if (IsNoPositionValue(point.x) || IsNoPositionValue(point.y)) {
    *x = point.x;
    *y = point.y;
    return;
  }
  veld::LonLatToPixel(kLaneWorldLevel, point.x, point.y, *x, *y);
}

float PairHeight(double z) {
  return static_cast<float>(LaneTool::CentiValue(z, kLanePairHeightFactor) * kLaneWorldUnitsPerMetre);
}

unsigned LaneTileIdOfRecord(CZvCommonGridData* record) {
  auto* lane = dynamic_cast<CZvLaneRenderGridData*>(record);
  return lane != nullptr ? lane->GetTileId() : 0;
}

struct PairExtent {
  LaneBounds box;
  float first, second;
};

}  // namespace

CZvLrParser::CZvLrParser(vitrel::Framework* framework) : m_framework(framework), m_creators(&BuiltInLaneCreators()) {}

CZvLrParser::~CZvLrParser() = default;

std::unique_ptr<veld::lnds::LndsTile> CZvLrParser::ParseLndsTileData(vitrel::Framework* framework,
                                                                     CZvCommonGridData* record) {
  LANE_RENDER_LOG(kLaneParserTag, "pGridData%p", static_cast<void*>(record));
  if (record == nullptr) return nullptr;
  if (record->HasNoData() || record->GetData() == nullptr) {
    LANE_RENDER_LOG(kLaneParserTag,
                    "pGridData->GetIsDataEmpty():%d GetGuid():%u, pGridData->GetData():%p, "
                    "pGridData->GetDataSize():%d",
                    record->HasNoData() ? 1 : 0, LaneTileIdOfRecord(record),
                    static_cast<const void*>(record->GetData()), record->GetDataSize());
    return nullptr;
  }
  qtk::AutoLock lock(record->GetLock());
  // Tiles are read only for a framework whose view gives lane data.
  const vitrel::SmartPtr<CZvLaneFrameworkService> service = GetFrameworkLaneService(framework);
  ILaneDataService* provider = service ? service->GetDataService() : nullptr;
  if (provider == nullptr) {
    LANE_RENDER_LOG(kLaneParserTag, "error pLndsDataProvider:%p GetGuid():%u", static_cast<void*>(provider),
                    LaneTileIdOfRecord(record));
    return nullptr;
  }
  auto* lane = dynamic_cast<CZvLaneRenderGridData*>(record);
  if (lane == nullptr) {
    LANE_RENDER_LOG(kLaneParserTag, "not a lane record: %p", static_cast<void*>(record));
    return nullptr;
  }
  auto tile = std::make_unique<veld::lnds::LndsTile>();
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
  qtk::geo::MortonDecode(lane->GetTileId(), x, y, level);
  const unsigned tileId = lane->GetTileId();
  LANE_RENDER_LOG(kLaneParserTag, "Decode start:unLevel:%d, unX:%d, unY:%d, tileId:%u", level, x, y, tileId);
  // A copy of the handle keeps the bytes for the read.
  const LaneTileData data = lane->GetTile();
  if (data.empty() || !data.fillLndsTile(*tile, kLaneParserSectionMask)) {
    LANE_RENDER_LOG(kLaneParserTag, "Decode fail:unLevel:%d, unX:%d, unY:%d, tileId:%u", level, x, y, tileId);
    return nullptr;
  }
  LANE_RENDER_LOG(kLaneParserTag, "Decode end:unLevel:%d, unX:%d, unY:%d, tileId:%u", level, x, y, tileId);
  return tile;
}

void CZvLrParser::CollectExtents(const veld::lnds::LndsTile& tile, CZvLaneRenderGrid* grid) {
  if (grid == nullptr) return;
  grid->ClearExtents();
  std::map<uint32_t, PairExtent> byId;
  for (const veld::lnds::LanePointPair& pair : tile.pointPairs) {
    double ax = 0.0;
    double ay = 0.0;
    double bx = 0.0;
    double by = 0.0;
    PairPointToWorld(pair.posA, &ax, &ay);
    PairPointToWorld(pair.posB, &bx, &by);
    PairExtent extent{{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)},
                      PairHeight(pair.posB.z),
                      PairHeight(pair.posA.z)};
    auto inserted = byId.emplace(pair.valueA, extent);
    if (inserted.second) continue;
    PairExtent& known = inserted.first->second;
    UnionBounds(&known.box, extent.box);
    known.first = std::max(known.first, extent.first);
    known.second = std::min(known.second, extent.second);
  }
  for (uint64_t id : tile.referencedIds) {
    const uint32_t tileId = static_cast<uint32_t>(id);
    auto found = byId.find(tileId);
    const PairExtent extent = found != byId.end() ? found->second : PairExtent{LaneBounds{}, 0.0f, 0.0f};
    grid->AddExtent(tileId, extent.box.minX, extent.box.minY, extent.box.maxX, extent.box.maxY, extent.first,
                    extent.second);
  }
}

void* CZvLrParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<CZvLRBaseResource*>(param->resource);
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  if (resource == nullptr) return nullptr;
  auto* grid = dynamic_cast<CZvLaneRenderGrid*>(resource->GetGrid());
  if (record != nullptr && record->HasNoData()) {
    resource->SetFailed(true);
    return resource;
  }
  vitrel::Framework* framework = param->framework != nullptr ? param->framework : m_framework;
  LANE_RENDER_LOG(kLaneParserTag, "start ParseLndsTileData:GetGuid():%u grid->GetGuid():%llu",
                  LaneTileIdOfRecord(record), static_cast<unsigned long long>(grid != nullptr ? grid->GetGuid() : 0));
  std::unique_ptr<veld::lnds::LndsTile> tile = ParseLndsTileData(framework, record);
  if (!tile) {
    resource->SetFailed(true);
    return nullptr;
  }
  CollectExtents(*tile, grid);

  bool lit = false;
  if (framework != nullptr && framework->GetStateMachine() != nullptr) {
    lit = framework->GetStateMachine()->GetBool(maco::kBoolStateSceneLight);
  }
  LRHDCreator builder(framework, lit);
  builder.SetCreatorTable(m_creators);
  maco::GridRect rect{0, 0, 0, 0};
  maco::GetGridKeyBounds(rect, resource->GetFullKey(), false);
  const LaneRecti bounds{rect.left, rect.top, rect.right, rect.bottom};
  const uint32_t renderMode = static_cast<uint32_t>(resource->GetRenderMode());
  const bool built = builder.Create(tile.get(), resource, bounds, renderMode);
  if (grid != nullptr) {
    const double* b = builder.TileBounds();
    const int64_t tileBounds[4] = {static_cast<int64_t>(b[0]), static_cast<int64_t>(b[1]), static_cast<int64_t>(b[2]),
                                   static_cast<int64_t>(b[3])};
    grid->SetTileBounds(tileBounds, static_cast<double>(builder.HeightRange()[1]));
  }
  // A view that took its lane data away during the build gets nothing:
  // the expansion fails and the grid asks again.
  if (!GetFrameworkLaneService(framework)) return nullptr;
  resource->SetFailed(!built);
  return resource;
}

}  // namespace lane
