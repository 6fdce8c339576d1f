/*
 * Turns one-way road lines into arrow records and those records into textured quads. Update
 * decides when stored arrows are stale, then PrepareLineArrows takes loaded tiles not yet
 * processed and hands their batches through PlaceBatchArrows to PlaceArrowsAlongLine, which
 * appends to the rows. The rows, their colours and the style-key map share one numbering, and the
 * processed list keeps a tile from being placed twice. Drawing is a separate pass: ClearQuads
 * empties the arrays, then BuildRowQuads appends one row's visible arrows per call, so a build
 * that skips ClearQuads adds to the previous one.
 */
#include "map_base/roads/arrows/road_arrow_manager.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/batch/line_geometry_group.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/roads/road/road_grid.h"
#include "map_data/bmd/bmd_constants.h"
#include "render/base/engine_types.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {

// A 16-bit index reaches 0 to 65535. At six vertices per quad that gives room for 10922 quads
// (65532 vertices).
constexpr uint32_t kMaxVertices16 = 65536;

// NaN fails the comparison and infinity fails isfinite, so callers may divide by the scale
// afterwards.
bool UsableScale(float units_per_pixel) { return units_per_pixel > 0.0f && std::isfinite(units_per_pixel); }

// Appends an arrow from `base` to `tip`; a tip equal to the base is not
// stored as a second point.
void PutArrow(const float base[3], const float tip[3], uint8_t kind, double origin_x, double origin_y, ArrowRow* row) {
  ArrowRecord record;
  memcpy(record.points[0], base, sizeof record.points[0]);
  record.point_count = 1;
  // The bytes of x, y and z are compared. Base and tip can coincide when the step is too small for
  // float: at 16777216 a step of 0.32 rounds back to the same value. Such a record keeps one
  // point, and BuildRowQuads passes over it for want of a direction.
  if (memcmp(tip, base, sizeof record.points[0]) != 0) {
    memcpy(record.points[1], tip, sizeof record.points[1]);
    record.point_count = 2;
  }
  record.kind = kind;
  record.origin[0] = origin_x;
  record.origin[1] = origin_y;
  row->push_back(record);
}

// Truncation to 32 bits, held within the range (NaN gives 0).
int32_t Truncated32(double value) {
  // NaN is the one value unequal to itself. It and the range limits are handled before the cast
  // because converting an out-of-range double to int32_t is undefined in C++.
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// A tile in another state yields no resource, so PrepareLineArrows leaves it unmarked and a later
// call can still take it.
bool LoadedForArrows(int32_t state) {
  return state == vitrel::kTileExpanded || state == vitrel::kTileQueuedForCreation || state == vitrel::kTileComplete;
}

// The road resource of a grid whose arrows can be placed now: the grid's key
// is of data level `level` and its current resource is a loaded road
// resource; null otherwise.
RoadGridResource* ArrowResourceOf(GridBase* grid, int32_t level) {
  if (grid == nullptr) return nullptr;
  if (GridKeyLevel(grid->GetGuid()) != level) return nullptr;
  // dynamic_cast gives null for another type and for a null pointer, so the check on the last line
  // covers a foreign grid, an absent resource and a resource of another kind.
  auto* common = dynamic_cast<CZvCommonGrid*>(grid);
  auto* resource = dynamic_cast<RoadGridResource*>(common != nullptr ? common->GetCurrentResource() : nullptr);
  return resource != nullptr && LoadedForArrows(resource->GetState()) ? resource : nullptr;
}

// The points of a road line in the order its traffic flows: the line's own
// for a road one way along them, reversed into `scratch` for one the other
// way.
const float* FlowOrdered(const CZvRoad& line, uint8_t direction, std::vector<float>* scratch) {
  const float* points = line.Points();
  // The result points into the line itself here and into `scratch` otherwise, so a reversed result
  // holds until the next call with the same scratch.
  if (direction != bmd::kRoadBackward || points == nullptr) return points;
  const size_t stride = line.Stride();
  const size_t count = line.PointCount();
  scratch->resize(count * stride);
  for (size_t i = 0; i < count; ++i) {
    // Whole points move, so x, y and z keep their order inside a point: A, B, C becomes C, B, A.
    memcpy(&(*scratch)[i * stride], points + (count - 1 - i) * stride, stride * sizeof(float));
  }
  return scratch->data();
}

// A copy of the group's grids (the group may change while they are read).
std::vector<vitrel::SmartPtr<GridBase>> GridsOf(TileGroup* group) {
  std::vector<vitrel::SmartPtr<GridBase>> grids;
  if (group == nullptr) return grids;
  vitrel::SmartPtr<TileGroup> keep(group);
  // Copying the smart pointers holds a reference to the grids, so the caller can work through them
  // after the lock is released.
  group->WithLock([&grids](TileGroup::Grids& all) { grids = all; });
  return grids;
}

}  // namespace

// `carry` holds the pixels run since the last arrow. With scale 1, spacing 320 and points (0,0),
// (200,0), (1000,0), the first segment places nothing and leaves carry 200. The second places a
// tip at x 320 after 120 more pixels, then tips at 640 and 960, and leaves carry 40.
size_t PlaceArrowsAlongLine(const float* points, uint32_t count, uint32_t stride, float units_per_pixel, uint8_t kind,
                            double origin_x, double origin_y, ArrowRow* row) {
  if (points == nullptr || row == nullptr || count < 2 || (stride != 2 && stride != 3)) return 0;
  // A scale that is not positive makes every length infinite or undefined.
  if (!UsableScale(units_per_pixel)) return 0;
  const size_t before = row->size();
  const int64_t spacing = kArrowSpacingPixels;
  int64_t carry = 0;
  for (uint32_t i = 1; i < count; ++i) {
    const float* a = points + static_cast<size_t>(i - 1) * stride;
    const float* b = points + static_cast<size_t>(i) * stride;
    const float az = stride == 3 ? a[2] : 0.0f;
    const float bz = stride == 3 ? b[2] : 0.0f;
    const double dx = static_cast<double>(b[0]) - a[0];
    const double dy = static_cast<double>(b[1]) - a[1];
    const double dz = static_cast<double>(bz) - az;
    const double planar = sqrt(dx * dx + dy * dy);
    // A segment without planar length has no direction: passed over, the
    // spacing carries on from the next one.
    if (!(planar > 0.0) || !std::isfinite(planar)) continue;
    const double ux = dx / planar;
    const double uy = dy / planar;
    const double pixels = sqrt(dx * dx + dy * dy + dz * dz) / units_per_pixel;
    if (!std::isfinite(pixels)) continue;
    // The fraction of a pixel is dropped per segment, and the cap keeps the cast to an integer
    // defined for huge lengths.
    int64_t length = static_cast<int64_t>(std::min(pixels, static_cast<double>(std::numeric_limits<int32_t>::max())));
    float base[3] = {a[0], a[1], az};
    if (carry > 0) {
      // The segment ends before the next arrow is due, so its length is added to the carry and no
      // record is made.
      if (carry + length < spacing) {
        carry += length;
        continue;
      }
      // The first arrow needs just the rest of the spacing. Its base is the segment's start, so
      // base and tip lie closer than a full spacing; ArrowQuad takes nothing but the direction
      // from that distance.
      const double step = static_cast<double>(spacing - carry) * units_per_pixel;
      const float tip[3] = {static_cast<float>(base[0] + ux * step), static_cast<float>(base[1] + uy * step), az};
      PutArrow(base, tip, kind, origin_x, origin_y, row);
      memcpy(base, tip, sizeof base);
      // What is left of the segment beyond the new base: carry 200 and length 800 give 680.
      length = carry + length - spacing;
    }
    const int64_t arrows = length / spacing;
    for (int64_t j = 1; j <= arrows; ++j) {
      // The steps are multiples from one base instead of sums from tip to tip, so rounding does
      // not build up along a long segment.
      const double step = static_cast<double>(j * spacing) * units_per_pixel;
      const float tip[3] = {static_cast<float>(base[0] + ux * step), static_cast<float>(base[1] + uy * step), az};
      PutArrow(base, tip, kind, origin_x, origin_y, row);
    }
    // The remainder goes to the next segment: 680 leaves 40 after two arrows.
    carry = length % spacing;
  }
  return row->size() - before;
}

// For base (0,0), tip (10,0) and scale 1 the direction is (1,0), the side vector (0,6.5) and the
// forward vector (26,0). The first corner becomes (-3,-6.5) with texture (0,0), the last (23,6.5)
// with texture (1,1).
bool ArrowQuad(const float base[3], const float tip[3], float units_per_pixel, float corners[18], float uvs[12]) {
  if (!UsableScale(units_per_pixel)) return false;
  const double dx = static_cast<double>(tip[0]) - base[0];
  const double dy = static_cast<double>(tip[1]) - base[1];
  // Height is left out, so an arrow that differs from its base in z alone has no direction and
  // gets no quad.
  const double length = sqrt(dx * dx + dy * dy);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  const double nx = dx / length;
  const double ny = dy / length;
  const double half_width = kArrowWidthPixels * units_per_pixel / 2;
  const double along = kArrowLengthPixels * units_per_pixel;
  // The direction turned a quarter, scaled to half the width; the corner table adds or subtracts
  // it whole, but takes half of the forward vector.
  const double s[2] = {-ny * half_width, nx * half_width};
  const double f[2] = {nx * along, ny * along};
  // (side sign, forward sign x 1/2, u, v) of the six corners.
  static const float kCorners[6][4] = {{-1, -0.5f, 0, 0}, {1, -0.5f, 1, 0}, {-1, 0.5f, 0, 1},
                                       {-1, 0.5f, 0, 1},  {1, -0.5f, 1, 0}, {1, 0.5f, 1, 1}};
  // The six corners form two triangles with the same winding that share the diagonal between the
  // rear and front edges.
  for (int c = 0; c < 6; ++c) {
    corners[c * 3 + 0] = static_cast<float>(tip[0] + kCorners[c][0] * s[0] + kCorners[c][1] * f[0]);
    corners[c * 3 + 1] = static_cast<float>(tip[1] + kCorners[c][0] * s[1] + kCorners[c][1] * f[1]);
    corners[c * 3 + 2] = tip[2];
    uvs[c * 2 + 0] = kCorners[c][2];
    uvs[c * 2 + 1] = kCorners[c][3];
  }
  return true;
}

RoadArrowManager::RoadArrowManager(vitrel::Framework* framework) : framework_(framework) {
  rows_.reserve(kArrowRowReserve);
}

RoadArrowManager::~RoadArrowManager() = default;

// The rows, colours and map go together because the map's values index the others. The processed
// list must go too, or tiles whose records were dropped would be passed over from then on. The
// quad arrays and the prepared zoom are untouched.
void RoadArrowManager::Reset() {
  rows_.clear();
  first_colors_.clear();
  second_colors_.clear();
  row_map_.clear();
  processed_.clear();
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(kArrowLogLevel, 0, kArrowLogGroup, kArrowLogModule, kArrowLogTag, __PRETTY_FUNCTION__, __LINE__,
                "[this=%p]reset", static_cast<void*>(this));
  }
}

int32_t RoadArrowManager::RowFor(uint64_t key, uint32_t first_color, uint32_t second_color) {
  auto found = row_map_.find(key);
  // A known key keeps the colours it was first given; those passed now are ignored.
  if (found != row_map_.end()) return found->second;
  // The renderer's colour tables end at kArrowMaxColorRows entries: a
  // further row could never be coloured.
  if (rows_.size() >= kArrowMaxColorRows) return -1;
  // The size before the append is the new row's number: with two rows present the new style gets
  // row 2 in the map, both colour lists and the rows.
  const auto row = static_cast<uint8_t>(rows_.size());
  row_map_.emplace(key, row);
  first_colors_.push_back(first_color);
  second_colors_.push_back(second_color);
  rows_.emplace_back();
  return row;
}

size_t RoadArrowManager::RecordCount() const {
  size_t count = 0;
  for (const ArrowRow& row : rows_) count += row.size();
  return count;
}

size_t RoadArrowManager::Update(bool allowed, float zoom, bool reset, uint32_t tile_limit, TileGroup* group,
                                float units_per_pixel) {
  if (!allowed) {
    // Setting the prepared zoom to 0 makes this reset happen once, and a later allowed call at a
    // closer zoom sees a changed integer zoom and starts afresh.
    if (prepared_zoom_ > 0.0f) {
      Reset();
      prepared_zoom_ = 0.0f;
    }
    return 0;
  }
  bool due = false;
  // Truncated zooms are compared: 17.9 to 18.0 starts afresh, 17.2 to 17.8 does not.
  if (static_cast<int32_t>(prepared_zoom_) != static_cast<int32_t>(zoom) || reset) {
    prepared_zoom_ = zoom;
    due = true;
  } else if (fabsf(prepared_zoom_ - zoom) >= kArrowZoomStep) {
    prepared_zoom_ = zoom;
  }
  // The limit is checked before preparing, so one call may pass it and the next call clears. After
  // a reset the group's tiles are placed again within the same call, and a limit of 0 resets on
  // each allowed call.
  if (due || processed_.size() >= tile_limit) Reset();
  const size_t placed = PrepareLineArrows(group, static_cast<int32_t>(zoom), units_per_pixel);
  if (static_cast<int32_t>(zoom) >= kArrowMinZoom) {
    if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
      logger->Log(kArrowLogLevel, 0, kArrowLogGroup, kArrowLogModule, kArrowLogTag, __PRETTY_FUNCTION__, __LINE__,
                  "[this=%p]processGrids count=%d max=%d", static_cast<void*>(this),
                  static_cast<int32_t>(processed_.size()), static_cast<int32_t>(tile_limit));
    }
  }
  return placed;
}

size_t RoadArrowManager::PlaceLineArrows(int32_t row, const float* points, uint32_t count, uint32_t stride,
                                         float units_per_pixel, uint8_t kind, double origin_x, double origin_y) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return 0;
  return PlaceArrowsAlongLine(points, count, stride, units_per_pixel, kind, origin_x, origin_y,
                              &rows_[static_cast<size_t>(row)]);
}

void RoadArrowManager::PlaceBatchArrows(const std::vector<RoadGridResource::OneWayBatch>& batches, int32_t zoom,
                                        float units_per_pixel) {
  // Shared by the lines below to reuse its memory; overwriting it is fine because the records copy
  // their points.
  std::vector<float> reversed;
  for (const RoadGridResource::OneWayBatch& one_way : batches) {
    if (one_way.direction != bmd::kRoadForward && one_way.direction != bmd::kRoadBackward) continue;
    auto* batch = dynamic_cast<LineBatchLayoutNode*>(one_way.batch);
    if (batch == nullptr || batch->GetMinLevel() > static_cast<float>(zoom)) continue;
    BatchRenderState* state = batch->GetRenderState();
    const LayoutStyleRecord* record = state != nullptr ? state->GetStyleRecord() : nullptr;
    if (record == nullptr) continue;
    uint32_t first = record->light_colors[0];
    uint32_t second = record->light_colors[1];
    if (first == 0 && second == 0) {
      // A style without light colours: the arrows take the road's casing
      // colour inside and its fill colour at the rim, so that they show on
      // the road in every style.
      first = record->casing_color;
      second = record->fill_color;
    }
    // The row is taken before the lines are looked at, so a batch without a suitable line still
    // uses up one of the limited rows.
    const int32_t row = RowFor(batch->GetStyleKey(), first, second);
    if (row < 0) continue;
    for (const auto& group : batch->Groups()) {
      if (group == nullptr || (group->Type() != kArrowGroupKindA && group->Type() != kArrowGroupKindB)) continue;
      for (const auto& line : group->RoadLines()) {
        if (line == nullptr || line->Kind() == kArrowSkippedLineKind) continue;
        PlaceLineArrows(row, FlowOrdered(*line, one_way.direction, &reversed), line->PointCount(), line->Stride(),
                        units_per_pixel, line->Kind(), line->OriginXd(), line->OriginYd());
      }
    }
  }
}

bool RoadArrowManager::IsProcessed(uint64_t key) const {
  return std::find(processed_.begin(), processed_.end(), key) != processed_.end();
}

// The tests match those of PrepareLineArrows and must stay in step with them: a tile accepted here
// but not marked there would remain pending.
bool RoadArrowManager::HasPendingTiles(TileGroup* group, int32_t zoom) const {
  if (zoom < kArrowMinZoom || group == nullptr) return false;
  const int32_t level = GetDataLevel(kArrowRoadDataType, static_cast<uint32_t>(zoom));
  // Asked every frame: the grids are read under the group's lock rather
  // than copied out, and the look-up captures one reference (no allocation
  // for the callable).
  struct Ask {
    const RoadArrowManager* manager;
    int32_t level;
    bool pending;
  } ask{this, level, false};
  vitrel::SmartPtr<TileGroup> keep(group);
  group->WithLock([&ask](TileGroup::Grids& all) {
    for (const auto& grid : all) {
      // ArrowResourceOf returns null for a null grid, so the grid is dereferenced after that test
      // has passed.
      if (ArrowResourceOf(grid.Get(), ask.level) != nullptr && !ask.manager->IsProcessed(grid->GetGuid())) {
        ask.pending = true;
        return;
      }
    }
  });
  return ask.pending;
}

size_t RoadArrowManager::PrepareLineArrows(TileGroup* group, int32_t zoom, float units_per_pixel) {
  if (zoom < kArrowMinZoom) return 0;
  // Without a group nothing is added, but the records of earlier calls still count.
  if (group == nullptr) return RecordCount();
  const int32_t level = GetDataLevel(kArrowRoadDataType, static_cast<uint32_t>(zoom));
  uint8_t classes[kArrowRoadClassCount];
  // A nonzero byte for each class index, which asks for the whole range of classes.
  memset(classes, 1, sizeof classes);
  for (const auto& grid : GridsOf(group)) {
    RoadGridResource* resource = ArrowResourceOf(grid.Get(), level);
    if (resource == nullptr) continue;
    const uint64_t key = grid->GetGuid();
    if (IsProcessed(key)) continue;
    // Marked before placing, so a tile without one-way roads is not searched again on the next
    // call.
    processed_.push_back(key);
    std::vector<RoadGridResource::OneWayBatch> batches;
    resource->CollectOneWayByClassSet(&batches, classes, kArrowRoadClassCount);
    PlaceBatchArrows(batches, zoom, units_per_pixel);
  }
  return RecordCount();
}

// Old values stay in the vectors beyond the counts, so readers must go by VertexCount and
// IndexCount, not by the vectors' sizes.
void RoadArrowManager::ClearQuads() {
  vertex_count_ = 0;
  index_count_ = 0;
}

bool RoadArrowManager::Reserve(int32_t vertices) {
  // Summed in 64 bits so that the limit test itself cannot overflow.
  const int64_t needed = static_cast<int64_t>(vertex_count_) + vertices;
  // One 16-bit index per vertex.
  if (needed > kMaxVertices16) return false;
  if (needed > static_cast<int64_t>(indexes_.size())) {
    // The size of the index array stands for the capacity of the four arrays, which grow together.
    // With growth 1024, the first quad brings 1024 entries, and a quad at vertex 1020 needs 1026
    // and brings 2048.
    const size_t grown = indexes_.size() + static_cast<size_t>(kArrowArrayGrowth);
    const size_t size = std::max(grown, static_cast<size_t>(needed));
    positions_.resize(size * 3);
    tex_coords_.resize(size * 2);
    color_indexes_.resize(size);
    indexes_.resize(size);
  }
  return true;
}

void RoadArrowManager::BuildRowQuads(size_t row, const double visible[4], const double reference[2],
                                     float units_per_pixel) {
  if (row >= rows_.size() || visible == nullptr || reference == nullptr) return;
  for (const ArrowRecord& record : rows_[row]) {
    if (record.kind == kArrowSkippedLineKind || record.point_count < 2) continue;
    // The subtraction happens in double before the change to float, so large world coordinates
    // keep their precision. Origin 200000123.7 and reference 200000000 give 123; the inner
    // truncation drops the 0.7, the outer one any fraction from the reference.
    const float offset[2] = {static_cast<float>(Truncated32(Truncated32(record.origin[0]) - reference[0])),
                             static_cast<float>(Truncated32(Truncated32(record.origin[1]) - reference[1]))};
    const float base[3] = {record.points[0][0] + offset[0], record.points[0][1] + offset[1], 0.0f};
    const float tip[3] = {record.points[1][0] + offset[0], record.points[1][1] + offset[1], 0.0f};
    // The tip is the quad's centre; a tip exactly on an edge of the view is kept.
    if (tip[0] < visible[0] || tip[1] < visible[1] || tip[0] > visible[2] || tip[1] > visible[3]) continue;
    float corners[18];
    float uvs[12];
    // Room is made after the quad is known to exist. Once the index range is used up, the
    // remaining records are passed over and the arrays stay consistent.
    if (!ArrowQuad(base, tip, units_per_pixel, corners, uvs) || !Reserve(kArrowVerticesPerQuad)) continue;
    for (int c = 0; c < kArrowVerticesPerQuad; ++c) {
      const size_t v = static_cast<size_t>(vertex_count_) + c;
      memcpy(&positions_[v * 3], &corners[c * 3], 3 * sizeof(float));
      memcpy(&tex_coords_[v * 2], &uvs[c * 2], 2 * sizeof(float));
      // The row number is repeated on the six vertices, which ties the quad to its row's entry in
      // the colour tables.
      color_indexes_[v] = static_cast<float>(row);
      // Vertices are not shared, so the indexes simply count up; the limit in Reserve keeps them
      // within 16 bits.
      indexes_[static_cast<size_t>(index_count_) + c] = static_cast<uint16_t>(v);
    }
    vertex_count_ += kArrowVerticesPerQuad;
    index_count_ += kArrowVerticesPerQuad;
  }
}

}  // namespace maco
