/*
 * Turns the data record of one lane tile into the contents of a grid resource and holds the plane
 * geometry tests used on polygons, rectangles and segments. DoParse decodes the record into an
 * LndsTile, gives the extents of the referenced tiles to the grid, then runs an LRHDCreator that
 * reaches the element creators through the table defined here. The tile bounds, the named elements
 * and the failed flag follow only after that build, since the first and last are results of it. In
 * the geometry part the tests stack up: a rectangle is tested side by side as segments, and a
 * segment by its end points and by each polygon edge.
 */
#include "map_lane/render/grid/lane_render_parser.h"

#include <math.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_lane/data/lane_tile_reader.h"
#include "map_lane/render/areas/lane_extra_area_creator.h"
#include "map_lane/render/areas/lane_group_kerb_creator.h"
#include "map_lane/render/areas/lane_road_area_creator.h"
#include "map_lane/render/furniture/lane_curb_line_creator.h"
#include "map_lane/render/furniture/lane_marking_creators.h"
#include "map_lane/render/furniture/lane_render_point_creator.h"
#include "map_lane/render/furniture/lane_text_creator.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_special_lane_creator.h"
#include "map_lane/render/lane_surface_creator.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/lines/lane_line_builder.h"
#include "map_lane/render/lines/lane_line_creator.h"
#include "map_lane/render/lines/lane_low_level_road.h"
#include "map_lane/render/lines/lane_marking_line_creator.h"
#include "map_lane/render/lines/lane_raised_band_creator.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "qtk/geo_converter.h"
#include "qtk/lock.h"
#include "qtk/tile_math.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace lane {

namespace {

constexpr char kLaneParserTag[] = "CZvLrParser";

// Compares within a tolerance, so a marker that picked up rounding on its way through the data
// still counts; NaN gives false.
bool IsNoPositionValue(double value) { return fabs(value - kLaneNoPositionValue) < kLaneNoPositionTolerance; }

// A point pair's point in world units; a "no position" point as it is.
void PairPointToWorld(const veld::lnds::LaneVec3d& point, double* x, double* y) {
  // One marker coordinate is enough to leave both unprojected, so the output never mixes a world
  // coordinate with a marker.
  if (IsNoPositionValue(point.x) || IsNoPositionValue(point.y)) {
    *x = point.x;
    *y = point.y;
    return;
  }
  veld::LonLatToPixel(kLaneWorldLevel, point.x, point.y, *x, *y);
}

// The result is in world units, the unit of the x and y values that PairPointToWorld projects.
float PairHeight(double z) {
  return static_cast<float>(LaneTool::CentiValue(z, kLanePairHeightFactor) * kLaneWorldUnitsPerMetre);
}

// Also takes null: the cast then yields null and the result is 0, which lets DoParse log the id
// before the record has been checked.
unsigned LaneTileIdOfRecord(CZvCommonGridData* record) {
  auto* lane = dynamic_cast<CZvLaneRenderGridData*>(record);
  return lane != nullptr ? lane->GetTileId() : 0;
}

// The merged extent of one referenced tile: `first` is the largest posB height and `second` the
// smallest posA height, handed to AddExtent as maximum and minimum.
struct PairExtent {
  LaneBounds box;
  float first, second;
};

}  // namespace

// The element creators of the engine, one entry of the table each: the
// parser hands the table to the builders it runs, which know the creators
// only through it.
const LaneCreatorTable& BuiltInLaneCreators() {
  // Built once, on the first call, and the language makes that safe when several threads call at
  // once. Each entry creates its creator for a single call, so whatever must outlast the call has
  // to be kept outside the creator.
  static const LaneCreatorTable table = [] {
    LaneCreatorTable t{};
    t[static_cast<size_t>(LaneCreatorKind::kLaneSurface)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDLaneSurfaceCreator creator(builder);
      creator.Create(tile, builder.Tables().lowLevelRoads);
    };
    t[static_cast<size_t>(LaneCreatorKind::kLaneLine)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDLaneLineCreator creator(builder);
      creator.Create(&tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kRaisedBand)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDRaisedBandCreator creator(builder);
      // The second argument is false in low-level navigation mode (31) and true in every other
      // mode.
      creator.Create(&tile, builder.RenderMode() != static_cast<uint32_t>(kLaneRenderModeLowLevel));
    };
    t[static_cast<size_t>(LaneCreatorKind::kMarkingLine)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDMarkingLineCreator creator(builder);
      creator.Create(&tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kLowLevelNaviRoad)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDLowLevelNaviRoadCreator creator(builder);
      creator.Create(&tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kLowLevelRoadLine)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDLowLevelRoadLineCreator creator(builder);
      // Takes the roads straight from the tile, while the surface and special lane creators get
      // the lowLevelRoads of the builder's tables.
      creator.Create(tile.lowLevelRoads);
    };
    t[static_cast<size_t>(LaneCreatorKind::kSpecialLane)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDSpecialLaneCreator creator(builder);
      creator.CreateSpecialLanes(tile, builder.Tables().lowLevelRoads);
    };
    // The two road area passes are separate entries, so the builder can call them independently;
    // each makes a fresh creator, and no member of the first pass carries over to the second.
    t[static_cast<size_t>(LaneCreatorKind::kRoadAreaPass0)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDRoadAreaCreator creator(builder);
      creator.CreateRoadAreas(&tile, 0);
    };
    t[static_cast<size_t>(LaneCreatorKind::kRoadAreaPass1)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDRoadAreaCreator creator(builder);
      creator.CreateRoadAreas(&tile, 1);
    };
    t[static_cast<size_t>(LaneCreatorKind::kExtraArea)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDExtraAreaCreator creator(builder);
      creator.Create(&tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kLaneText)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDLaneTextCreator creator(builder);
      creator.Create(tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kLaneGroupKerb)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDLaneGroupKerbCreator creator(builder);
      creator.CreateKerbs(tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kCurbLine)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDCurbLineCreator creator(builder);
      creator.Create(&tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kRenderPoint)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDRenderPointCreator creator(builder);
      creator.Create(tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kMarkingArrow)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDMarkingArrowCreator creator(builder);
      creator.Create(&tile);
    };
    t[static_cast<size_t>(LaneCreatorKind::kMarkingText)] = [](LRHDCreator& builder, veld::lnds::LndsTile& tile) {
      LRHDMarkingTextCreator creator(builder);
      creator.Create(&tile);
    };
    return t;
  }();
  return table;
}

// The framework given here is only the fallback: DoParse prefers the one in its parameter.
CZvLrParser::CZvLrParser(vitrel::Framework* framework) : m_framework(framework), m_creators(&BuiltInLaneCreators()) {}

CZvLrParser::~CZvLrParser() = default;

// Gives a filled tile or null; each reason for null is logged except a null record, for which the
// pointer in the first log line has to do.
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
  // Held until the function returns, so the decode below also runs under the record's lock.
  qtk::AutoLock lock(record->GetLock());
  // Tiles are read only for a framework whose view gives lane data.
  const vitrel::SmartPtr<CZvLaneFrameworkService> service = GetFrameworkLaneService(framework);
  // The provider only decides whether to go on; the bytes come from the record itself.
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
  // The decoded column, row and level serve the log lines only; the fill works from the data
  // handle.
  qtk::geo::MortonDecode(lane->GetTileId(), x, y, level);
  const unsigned tileId = lane->GetTileId();
  LANE_RENDER_LOG(kLaneParserTag, "Decode start:unLevel:%d, unX:%d, unY:%d, tileId:%u", level, x, y, tileId);
  // A copy of the handle keeps the bytes for the read.
  const LaneTileData data = lane->GetTile();
  // A failed fill returns null and frees the tile object, so a partly filled tile never reaches
  // the caller.
  if (data.empty() || !data.fillLndsTile(*tile, kLaneParserSectionMask)) {
    LANE_RENDER_LOG(kLaneParserTag, "Decode fail:unLevel:%d, unX:%d, unY:%d, tileId:%u", level, x, y, tileId);
    return nullptr;
  }
  LANE_RENDER_LOG(kLaneParserTag, "Decode end:unLevel:%d, unX:%d, unY:%d, tileId:%u", level, x, y, tileId);
  return tile;
}

// Works in two steps: the point pairs are merged by tile id, then one extent is added for each
// referenced id. Pairs whose id is not referenced are dropped.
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
    // The two points may be any opposite corners: A (30, 5) and B (10, 9) give the box 10, 5, 30,
    // 9. The heights keep their roles, B for the upper value and A for the lower.
    PairExtent extent{{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)},
                      PairHeight(pair.posB.z),
                      PairHeight(pair.posA.z)};
    // emplace leaves an existing entry as it is, so a repeated id falls through to the merge
    // below.
    auto inserted = byId.emplace(pair.valueA, extent);
    if (inserted.second) continue;
    PairExtent& known = inserted.first->second;
    UnionBounds(&known.box, extent.box);
    // The upper height grows and the lower one shrinks: posB heights 4 and 6 with posA heights 1
    // and 0 end as 6 and 0.
    known.first = std::max(known.first, extent.first);
    known.second = std::min(known.second, extent.second);
  }
  for (uint64_t id : tile.referencedIds) {
    // Only the low 32 bits of the id are used, both for the lookup and as the packed tile id.
    const uint32_t tileId = static_cast<uint32_t>(id);
    auto found = byId.find(tileId);
    // A referenced tile without a point pair is still added, with a default box and zero heights.
    const PairExtent extent = found != byId.end() ? found->second : PairExtent{LaneBounds{}, 0.0f, 0.0f};
    // The result is ignored: an id that does not decode is simply absent from the grid's list.
    grid->AddExtent(tileId, extent.box.minX, extent.box.minY, extent.box.maxX, extent.box.maxY, extent.first,
                    extent.second);
  }
}

// Returning the resource ends the parse, even when the resource is marked failed; null reports
// that the parse itself did not succeed. A null record is not caught here but by
// ParseLndsTileData, which answers null for it.
void* CZvLrParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<CZvLRBaseResource*>(param->resource);
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  if (resource == nullptr) return nullptr;
  auto* grid = dynamic_cast<CZvLaneRenderGrid*>(resource->GetGrid());
  // A tile known to have no data counts as parsed: the resource comes back marked failed and draws
  // nothing.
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
  // Comes before the build, so the grid knows the referenced tiles even when the build fails.
  CollectExtents(*tile, grid);

  // Read once for the whole tile, so all its elements are built for the same light state; without
  // a framework or state machine it stays false.
  bool lit = false;
  if (framework != nullptr && framework->GetStateMachine() != nullptr) {
    lit = framework->GetStateMachine()->GetBool(maco::kBoolStateSceneLight);
  }
  LRHDCreator builder(framework, lit);
  // Has to precede Create, since the builder knows the creators only through this table.
  builder.SetCreatorTable(m_creators);
  maco::GridRect rect{0, 0, 0, 0};
  maco::GetGridKeyBounds(rect, resource->GetFullKey(), false);
  const LaneRecti bounds{rect.left, rect.top, rect.right, rect.bottom};
  const uint32_t renderMode = static_cast<uint32_t>(resource->GetRenderMode());
  // The result is held back and applied at the end, after the check that the view still has its
  // lane service.
  const bool built = builder.Create(tile.get(), resource, bounds, renderMode);
  if (grid != nullptr) {
    const double* b = builder.TileBounds();
    // The casts cut toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    const int64_t tileBounds[4] = {static_cast<int64_t>(b[0]), static_cast<int64_t>(b[1]), static_cast<int64_t>(b[2]),
                                   static_cast<int64_t>(b[3])};
    grid->SetTileBounds(tileBounds, static_cast<double>(builder.HeightRange()[1]));
  }
  // A view that took its lane data away during the build gets nothing:
  // the expansion fails and the grid asks again.
  if (!GetFrameworkLaneService(framework)) return nullptr;
  // The tile's named elements join the view's list; they leave it with the
  // resource's next build or the resource.
  resource->SetNamedElements(nullptr);
  // The argument is evaluated first, so without the reset just before, the old registration would
  // be released only after the new names had joined the list.
  resource->SetNamedElements(RegisterNamedElements(*tile, GetLaneElementList(framework)));
  resource->SetFailed(!built);
  return resource;
}

// ---------------------------------------------------------------------------
// Geometry tests

namespace {

// The z part of the cross product: its sign tells on which side of u the vector v lies, and it is
// 0 when they are parallel. For (1, 0) and (0, 1) it is 1.
double Cross(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

// Equal minimum and maximum are valid, so the bounds of a single point or an axis-parallel line
// pass.
bool ValidBounds(const LaneBounds& b) { return b.minX <= b.maxX && b.minY <= b.maxY; }

}  // namespace

// On false, `out` is left untouched.
bool PolygonBounds(const LanePolygonPoint* polygon, int32_t count, LaneBounds* out) {
  if (polygon == nullptr || count <= 0 || out == nullptr) return false;
  LaneBounds b{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
  for (int32_t i = 1; i < count; ++i) {
    b.minX = std::min(b.minX, polygon[i].x);
    b.minY = std::min(b.minY, polygon[i].y);
    b.maxX = std::max(b.maxX, polygon[i].x);
    b.maxY = std::max(b.maxY, polygon[i].y);
  }
  *out = b;
  return true;
}

// Shared edges count as inside, and equal rectangles give kLaneRectHoldsBounds because that test
// comes first. kLaneRectApart also covers partial overlap: a rect from 0 to 10 and bounds from 5
// to 15 get it, so it does not prove that they are disjoint.
int32_t RectRelation(const LaneIntRect& rect, const LaneBounds& bounds) {
  if (rect.x0 <= bounds.minX && bounds.maxX <= rect.x1 && rect.y0 <= bounds.minY && bounds.maxY <= rect.y1) {
    return kLaneRectHoldsBounds;
  }
  if (bounds.minX <= rect.x0 && rect.x1 <= bounds.maxX && bounds.minY <= rect.y0 && rect.y1 <= bounds.maxY) {
    return kLaneBoundsCoverRect;
  }
  return kLaneRectApart;
}

// The epsilon widens the bounds on all four sides: with a minimum of 10.3 and an epsilon of 0.5, a
// point at 10 is still in.
bool PointInRect(const LaneBounds& bounds, const LaneIntPoint& point, double epsilon) {
  return bounds.minX - epsilon <= point.x && point.x <= bounds.maxX + epsilon && bounds.minY - epsilon <= point.y &&
         point.y <= bounds.maxY + epsilon;
}

// Counts the edges crossed by a ray from the point toward smaller x; an odd count means inside.
// For the square from (0, 0) to (10, 10) and the point (5, 5), only the left edge counts, so the
// point is inside. `bounds` is an optional quick rejection and must be the polygon's own.
bool PointInPolygon(const LanePolygonPoint* polygon, int32_t count, const LaneIntPoint& point,
                    const LaneBounds* bounds) {
  if (polygon == nullptr || count <= 0) return false;
  if (bounds != nullptr && !PointInRect(*bounds, point, kLanePointInPolygonEpsilon)) return false;
  const double x = point.x;
  const double y = point.y;
  bool inside = false;
  // j trails i and starts at the last point, so the closing edge is tested without repeating the
  // first point.
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    const LanePolygonPoint& pi = polygon[i];
    const LanePolygonPoint& pj = polygon[j];
    // The lower end is excluded and the upper one included, so a ray through a vertex does not
    // count both edges of a side that runs on through it. Horizontal edges never straddle, which
    // keeps the division below from dividing by zero.
    const bool straddles = (pj.y < y && y <= pi.y) || (pi.y < y && y <= pj.y);
    if (!straddles || !(x >= pj.x || x >= pi.x)) continue;
    // The share is rounded to float before use, so changing its type can flip the answer for
    // points very close to an edge.
    const float share = static_cast<float>((y - pj.y) / (pi.y - pj.y));
    // The comparison is strict, so a point exactly on an edge does not cross it: in the square
    // above, (0, 5) on the left edge is outside and (10, 5) on the right edge is inside.
    if (pj.x + share * (pi.x - pj.x) < x) inside = !inside;
  }
  return inside;
}

// True also for segments that only touch or that overlap on one line. `out` is written only when a
// single crossing point can be computed, so callers that need it must set it beforehand.
bool SegmentsIntersect(const LanePolygonPoint& p, const LanePolygonPoint& q, const LaneIntPoint& a,
                       const LaneIntPoint& c, LanePolygonPoint* out) {
  const double ax = a.x;
  const double ay = a.y;
  const double cx = c.x;
  const double cy = c.y;
  // The box test is needed for more than speed: for two separate segments on one line, both side
  // tests below give 0 and would let them through.
  if (std::max(p.x, q.x) < std::min(ax, cx) || std::max(ax, cx) < std::min(p.x, q.x)) return false;
  if (std::max(p.y, q.y) < std::min(ay, cy) || std::max(ay, cy) < std::min(p.y, q.y)) return false;
  // a and c against the line p-q.
  const double qpx = q.x - p.x;
  const double qpy = q.y - p.y;
  // The operands are swapped in the second factor, so a negative product means that both points
  // lie on the same side. With p (0, 0), q (10, 10), a (1, 4) and c (4, 9) the factors are -30 and
  // 50, and there is no crossing. Zero, a point on the line, passes.
  if (Cross(ax - p.x, ay - p.y, qpx, qpy) * Cross(qpx, qpy, cx - p.x, cy - p.y) < 0.0) return false;
  // p and q against the line a-c, the differences truncated to integers.
  const double cax = cx - ax;
  const double cay = cy - ay;
  // When p is less than one unit from a in both x and y, the difference becomes zero and this side
  // test passes.
  const double pax = trunc(p.x - ax);
  const double pay = trunc(p.y - ay);
  const double qax = trunc(q.x - ax);
  const double qay = trunc(q.y - ay);
  if (Cross(pax, pay, cax, cay) * Cross(cax, cay, qax, qay) < 0.0) return false;
  if (out == nullptr) return true;
  const float t = static_cast<float>(Cross(qpx, qpy, cax, cay));
  // Near-parallel segments count as meeting, but no point is written, since the division below
  // would be by almost zero.
  if (fabsf(t) <= kLaneParallelLimit) return true;
  // s is the position along p-q, from 0 at p to 1 at q. For p (0, 0), q (10, 0), a (4, -2) and c
  // (4, 2), t is 40 and s is 16 / 40 = 0.4, which gives the point (4, 0).
  const float s = static_cast<float>(Cross(ax - p.x, ay - p.y, cax, cay)) / t;
  out->x = p.x + s * qpx;
  out->y = p.y + s * qpy;
  return true;
}

bool SegmentTouchesPolygon(const LanePolygonPoint* polygon, int32_t count, const LaneIntPoint& a, const LaneIntPoint& c,
                           const LaneBounds& bounds) {
  if (polygon == nullptr || count <= 0) return false;
  // Catches a segment that lies wholly inside and so crosses no edge; the loop below finds those
  // that pass through with both ends outside.
  if (PointInPolygon(polygon, count, a, &bounds) || PointInPolygon(polygon, count, c, &bounds)) return true;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    if (SegmentsIntersect(polygon[j], polygon[i], a, c, nullptr)) return true;
  }
  return false;
}

// Bounds passed by the caller must be those of the polygon; they are computed here only when null.
bool RectTouchesPolygon(const LaneIntRect& rect, const LanePolygonPoint* polygon, int32_t count,
                        const LaneBounds* bounds) {
  LaneBounds b;
  if (bounds != nullptr) {
    b = *bounds;
  } else if (!PolygonBounds(polygon, count, &b)) {
    return false;
  }
  if (!ValidBounds(b)) return false;
  // Has to be settled first: a polygon wholly within the rectangle may contain no corner and cross
  // no side, so the side tests would miss it. The other two relations both go on to those tests.
  if (RectRelation(rect, b) == kLaneRectHoldsBounds) return true;
  const LaneIntPoint corners[4] = {{rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
  for (int32_t k = 0; k < 4; ++k) {
    // The sides run from the previous corner to this one; for k = 0 that is corner 3, which closes
    // the ring.
    const LaneIntPoint& from = corners[(k + 3) % 4];
    if (SegmentTouchesPolygon(polygon, count, from, corners[k], b)) return true;
  }
  return false;
}

void UnionBounds(LaneBounds* into, const LaneBounds& other) {
  if (into == nullptr) return;
  into->minX = std::min(into->minX, other.minX);
  into->minY = std::min(into->minY, other.minY);
  into->maxX = std::max(into->maxX, other.maxX);
  into->maxY = std::max(into->maxY, other.maxY);
}

LaneRgb ColorFromRgb(uint32_t rgb) {
  // The bits above the lowest 24 are ignored: 0x12FF8000 gives red 255, green 128 and blue 0, each
  // then multiplied by the scale.
  return LaneRgb{static_cast<float>((rgb >> 16) & 0xFFu) * kLaneColorByteScale,
                 static_cast<float>((rgb >> 8) & 0xFFu) * kLaneColorByteScale,
                 static_cast<float>(rgb & 0xFFu) * kLaneColorByteScale};
}

bool AnyDiffers(const int32_t a[3], const int32_t b[3]) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

vitrel::SmartPtr<LaneElementRegistration> RegisterNamedElements(const veld::lnds::LndsTile& tile,
                                                                vitrel::SmartPtr<LaneElementList> list) {
  // Without a list there is nothing to register, and the caller stores the null result as having
  // no named elements.
  if (!list) return vitrel::SmartPtr<LaneElementRegistration>();
  auto registration = vitrel::MakeSmart<LaneElementRegistration>(std::move(list));
  for (const veld::lnds::LaneLowLevelRoad& road : tile.lowLevelRoads) registration->Add(road.roadId, road.name);
  for (const veld::lnds::LaneTextRecord& text : tile.textRecords) {
    // A null id array counts as empty whatever idCount says; otherwise every id of the text is
    // added under the same name.
    for (uint16_t i = 0; text.ids != nullptr && i < text.idCount; ++i) registration->Add(text.ids[i], text.name);
  }
  return registration;
}

}  // namespace lane
