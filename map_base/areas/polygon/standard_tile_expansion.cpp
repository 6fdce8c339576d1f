/*
 * Turns the polygon and line chapters of a standard map tile into batches held by a
 * StandardGridResource. StandardTileParser hands the tile's bytes to a reader that calls back two
 * observers, one for areas and one for other lines. Both keep the current style, pair and level
 * range between the style, feature and point calls, so those calls must come in that order. Areas
 * grow from points to rings to polygons, which go straight to a sub-resource or wait in merge
 * records to be sorted and grouped. Finish has to follow the reading, as it merges the areas and
 * builds the line batches.
 */
#include "map_base/areas/polygon/standard_tile_expansion.h"

#include <math.h>

#include <algorithm>
#include <cmath>

#include "map_base/areas/polygon/polygon_layout_rules.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/core/load/bmd_data_parser.h"
#include "map_base/geometry/batch/line_batch_builder.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_data/bmd/bmd_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// Points of room of an outline's line geometry.
constexpr uint32_t kOutlineContourRoom = 4;
// Also the upper limit of the point room that StandardOtherLineExpander asks for, whatever the
// number of points in the feature.
constexpr uint32_t kOutlinePointRoom = 64;
// The builder word of the standard line batches.
constexpr uint16_t kStandardLineBuilderWord = 1;
// The line kind the outlines are built with.
constexpr int32_t kOutlineLineKind = 0;

// The level of a tile key (clamped to the world levels) and, when the grid
// of the key's data type bounds it, the tile's world size on both axes and
// its origin (left, top; either pointer may be null): the tile-local coordinates
// span that rectangle.
void ReadTileExtent(uint64_t key, int32_t* level, double span[2], int32_t* origin_x, int32_t* origin_y) {
  *level = std::min(std::max(GridKeyLevel(key), 0), kPolygonWorldLevelBits);
  GridRect rect{};
  // For a key without bounds only the level is written; span and origin keep the values the caller
  // had in them.
  if (!GetGridKeyBounds(rect, key, false)) return;
  // The widening to 64 bits comes before the subtraction because a rectangle can be wider than an
  // int32_t holds: from -1500000000 to 1500000000 it is 3000000000.
  span[0] = static_cast<double>(static_cast<int64_t>(rect.right) - rect.left);
  span[1] = static_cast<double>(static_cast<int64_t>(rect.bottom) - rect.top);
  if (origin_x != nullptr) *origin_x = rect.left;
  if (origin_y != nullptr) *origin_y = rect.top;
}

// Decides in FlushRing whether a ring handed on keeps its list of visible edges; for other styles
// the list serves the outline alone.
bool IsEdgeStyle(uint32_t style_id) {
  for (uint32_t id : kEdgeStyleIds) {
    if (id == style_id) return true;
  }
  return false;
}

vitrel::SmartPtr<LayoutRule> RuleFor(vitrel::Framework* framework, int32_t type) {
  vitrel::SmartPtr<LayoutRuleFactory> factory = LayoutRuleFactory::Find(FindComponentTable(framework));
  // The view's factory has the first say, so rules installed there take precedence over the
  // classes made below. A missing factory and a factory that returns null both fall through to the
  // switch.
  vitrel::SmartPtr<LayoutRule> rule = factory ? factory->Create(kRuleEntryStandard, type) : nullptr;
  if (rule) return rule;
  // Without the view's factory (or before the polygon rules are installed
  // in it) the rule classes of the types are made here.
  switch (type) {
    case kSubResourcePolygon:
    case kSubResourcePolygonOther:
      return vitrel::SmartPtr<LayoutRule>(vitrel::MakeSmart<BmdPolygonLayoutRule>().Get());
    case kSubResourcePolygonBatch:
      return vitrel::SmartPtr<LayoutRule>(vitrel::MakeSmart<BmdPolygonBatchLayoutRule>().Get());
    default:
      return vitrel::SmartPtr<LayoutRule>(vitrel::MakeSmart<LineLayoutRule>().Get());
  }
}

// Whether the edge from a to b (tile-local x, y; the far border as the
// extent) runs along one of the tile's four borders: the line on which the
// tile cut an area larger than itself.
bool OnTileBorder(const int32_t* a, const int32_t* b) {
  // Both ends must share the same border coordinate. An edge from (0, 10) to (0, 500) lies on the
  // left border and counts, while one from (0, 10) to (30, 0) touches two borders but crosses the
  // tile, so it does not.
  for (int axis = 0; axis < 2; ++axis) {
    if (a[axis] == b[axis] && (a[axis] == 0 || a[axis] == bmd::kTileExtent)) return true;
  }
  return false;
}

// A float whose magnitude is not below the exact value's.
float Outward(double exact) {
  // Rounding to float may pull a value towards zero, and the step below pushes it back out by one
  // float. For 16777217 the nearest float is 16777216, which is smaller, so the result is
  // 16777218; -16777217 gives -16777218. Exact values such as 0 pass unchanged.
  float value = static_cast<float>(exact);
  if (std::fabs(static_cast<double>(value)) < std::fabs(exact)) {
    value = std::nextafter(value, exact < 0.0 ? -INFINITY : INFINITY);
  }
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// StandardStyleLookup

bool StandardStyleLookup::CompletePair(int32_t kind, uint32_t style_id, uint32_t* first, uint32_t* second) {
  (void)kind;
  (void)style_id;
  // A pair counts as complete when neither word is zero. The words come by pointer so that a
  // lookup can fill them in; the callers here pass copies, so a completed pair does not leak into
  // the style's stored one.
  return *first != 0 && *second != 0;
}

// The expanders test the result before use, and without a lookup they refuse every feature.
vitrel::SmartPtr<StandardStyleLookup> StandardStyleLookup::Find(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kStandardStyleLookupService);
}

// ---------------------------------------------------------------------------
// StandardAreaFilter

StandardAreaFilter::StandardAreaFilter(StandardSource* source) : source_ref_(source), source_(source) {}

StandardAreaFilter::~StandardAreaFilter() = default;

// Without a source everything is skipped. That includes a resource whose source is of another
// class, because the parser's dynamic_cast then yields null.
bool StandardAreaFilter::Skip() const {
  return source_ == nullptr || (source_->GetFlagWord() & kStandardSourceAreas) == 0;
}

// ---------------------------------------------------------------------------
// StandardPolygonBuilder

StandardPolygonBuilder::StandardPolygonBuilder() { ring.points.reserve(static_cast<size_t>(kPolygonBuilderRoom) * 3); }

StandardPolygonBuilder::~StandardPolygonBuilder() = default;

// Clears what belongs to one polygon. The style id, the style and the merge records stay:
// OpenPolygon needs the id before it calls this, and the records have to pile up over all features
// until FinishMerge. Clearing the vectors keeps their capacity, so the room reserved in the
// constructor is reused.
void StandardPolygonBuilder::Reset() {
  current = nullptr;
  merge_mode = false;
  first_point = false;
  ring_closed = false;
  ring.points.clear();
  ring.visible_edges.clear();
  tile_points.clear();
  polygon.clear();
  last_point[0] = kResetPointX;
  last_point[1] = kResetPointY;
  last_point[2] = 0;
}

// ---------------------------------------------------------------------------
// Line batches of the outlines and the other lines

LineBatchLayoutNode* FindOrCreateLineBatch(vitrel::Framework* framework, StandardGridResource* resource, int32_t list,
                                           int32_t rule_type, uint64_t pair, const StandardStyle& style,
                                           float min_level, float max_level, int32_t tile_level) {
  // One batch serves all lines with the same style pair and level range, so later features join an
  // existing batch instead of adding a new one. Null is returned without a resource or style
  // table, and when the resource does not accept the batch.
  if (resource == nullptr || !style.table) return nullptr;
  for (size_t i = 0; i < resource->GetBatchCount(list); ++i) {
    auto* line = dynamic_cast<LineBatchLayoutNode*>(resource->GetBatch(list, i));
    if (line != nullptr && line->GetStyleKey() == pair && line->SameLevelRange(min_level, max_level)) return line;
  }
  GridRect rect{};
  GetGridKeyBounds(rect, resource->GetFullKey(), false);
  // The batch is anchored at the tile's left top corner, and the points added to it are offsets
  // from there. If the key has no bounds, the zeroed rect puts the anchor at 0, 0.
  auto line = std::make_unique<LineBatchLayoutNode>(static_cast<double>(rect.left), static_cast<double>(rect.top));
  auto state = vitrel::MakeSmart<BatchRenderState>();
  state->SetLayoutRule(RuleFor(framework, rule_type).Get());
  // The record is the one for the tile's own level, not for the ends of the level range.
  state->SetStyle(style.table.Get(), style.table->GetRecord(tile_level));
  line->SetRenderState(state.Get());
  line->SetStyleValues(style.record_count, style.order_word, style.style_index);
  line->SetLevelRange(min_level, max_level);
  line->SetStyleKey(pair);
  line->SetGridResource(resource);
  line->SetBatchKey(BmdPolygonSubResource::MakeKey(rule_type, min_level, max_level));
  // Taken before the move, which leaves the unique_ptr empty.
  LineBatchLayoutNode* raw = line.get();
  if (!resource->AddBatch(list, std::move(line))) return nullptr;
  return raw;
}

// ---------------------------------------------------------------------------
// StandardAreaExpander

StandardAreaExpander::StandardAreaExpander(vitrel::Framework* framework, StandardGridResource* resource,
                                           StandardAreaFilter* filter)
    : framework_(framework), resource_(resource), filter_(filter), styles_(StandardStyleLookup::Find(framework)) {
  // The level, span and origin are read once here, and every later conversion of points relies on
  // them.
  if (resource != nullptr) ReadTileExtent(resource->GetFullKey(), &tile_level_, tile_span_, &origin_x_, &origin_y_);
}

StandardAreaExpander::~StandardAreaExpander() = default;

// The frame's switch: the tile expands on the map worker while the logic
// thread writes the states.
bool StandardAreaExpander::EngineBool(int32_t id) const { return FrameSwitch(framework_, id); }

// Scales a tile-local coordinate to an offset from the tile's origin. With extent E, both E - 1
// and E give the full span and E / 2 gives half of it. Without the step from E - 1 to E, an area
// would stop just short of the tile's edge and leave a gap to its neighbour.
float StandardAreaExpander::ToTileWorld(int32_t coordinate, int32_t axis) const {
  // The far edge is written as extent - 1; it belongs to the extent.
  if (coordinate == bmd::kTileExtent - 1) coordinate = bmd::kTileExtent;
  return Outward(static_cast<double>(coordinate) * tile_span_[axis == 1 ? 1 : 0] / bmd::kTileExtent);
}

// Other codes, and errors of other chapters, leave the flag alone.
void StandardAreaExpander::OnError(int chapter, int code) {
  if (chapter == bmd::kChapterPolygons && code == bmd::kErrorMalformed) failed_ = true;
}

void StandardAreaExpander::OnChapterBegin(int chapter, const uint8_t* body, size_t length) {
  (void)body;
  (void)length;
  // Drops an unfinished ring or polygon of the chapter before. Merge records survive, so areas
  // gathered earlier still reach FinishMerge.
  builder_.Reset();
  if (chapter == bmd::kChapterPolygons) failed_ = false;
}

bool StandardAreaExpander::OnStyleBegin(int chapter, const bmd::StyleRecord& style) {
  (void)chapter;
  // Checked before anything is stored, so a skipped style leaves the members of the previous one
  // in place.
  if (filter_ != nullptr && filter_->Skip()) return false;
  style_id_ = style.style_id;
  style_min_level_ = style.min_level;
  style_max_level_ = style.max_level;
  // The builder follows the chapter's style id (pair completion and the
  // edge-list styles depend on it).
  builder_.style_id = style.style_id;
  // The features of a style carry its pair.
  feature_pair_[0] = style.word0;
  feature_pair_[1] = style.word1;
  return true;
}

bool StandardAreaExpander::OnFeatureBegin(int chapter, const bmd::Feature& feature) {
  (void)chapter;
  // The pair comes from the style and the order from the feature, so features of one style may be
  // drawn at different orders.
  if (!OpenPolygon(feature_pair_[0], feature_pair_[1], feature.order, style_min_level_, style_max_level_, &feature)) {
    return false;
  }
  // Forgets the last point of the feature before, so that no delta can build on it.
  previous_[0] = kResetPointX;
  previous_[1] = kResetPointY;
  return true;
}

// Resolves the style pair and prepares the builder for one polygon, called for each feature and
// for the tile background, which passes a null feature. A false return means that there is no
// usable polygon style or no sub-resource to fill.
bool StandardAreaExpander::OpenPolygon(uint32_t first, uint32_t second, int32_t order, float min_level, float max_level,
                                       const bmd::Feature* feature) {
  if (!styles_) return false;
  // Reads builder_.style_id, so OnStyleBegin must have stored it by now. The words may be filled
  // in here, and the lookup and the records below use the completed pair.
  if (!styles_->CompletePair(kPolygonStyleKind, builder_.style_id, &first, &second)) return false;
  StandardStyle style;
  if (!styles_->FindStyle(StylePairKey(first, second), &style) || style.kind != kPolygonStyleKind || !style.table) {
    return false;
  }
  // Has to come before the assignments that follow, as it clears the target and the merge mode.
  builder_.Reset();
  builder_.style = style;
  builder_.attributes = PolygonFeatureStyle();
  if (feature != nullptr && EngineBool(kBoolFeatureAttributes)) {
    builder_.attributes.style_id = feature->id;
    builder_.attributes.value = feature->area_kind;
    builder_.attributes.flags[0] = feature->flags;
    builder_.attributes.flags[1] = feature->area_kind;
    builder_.attributes.flags[2] = feature->level;
    builder_.attributes.color = feature->attribute;
  }
  // These three values are passed on whether or not the feature attribute switch is on; the
  // background has zeros in their place.
  const uint32_t values[3] = {feature != nullptr ? feature->attribute : 0u,
                              feature != nullptr ? static_cast<uint32_t>(feature->area_kind) : 0u,
                              feature != nullptr ? feature->id : 0u};
  // Kept for AddOutline, which gives the outline batch the same level range as its area.
  min_level_ = min_level;
  max_level_ = max_level;
  // In merge mode the feature gets a record of its own and no sub-resource is made yet;
  // FlushPolygon adds to the newest record. Otherwise the sub-resource is found or made at once.
  if (EngineBool(kBoolAreaMergeMode)) {
    StandardMergeRecord record;
    record.single = style.single;
    record.order = order;
    record.style_id = builder_.style_id;
    record.pair[0] = first;
    record.pair[1] = second;
    record.min_level = min_level;
    record.max_level = max_level;
    for (int i = 0; i < 3; ++i) record.attributes[i] = values[i];
    record.style = style;
    record.style_index = style.style_index;
    builder_.merge_records.push_back(std::move(record));
    builder_.merge_mode = true;
  } else {
    // Features with the same style table and level range share this sub-resource, so the order,
    // attribute values and key info below are set again for each of them.
    builder_.current = FindOrCreate(kListAreas, kSubResourcePolygon, style, min_level, max_level);
    if (builder_.current == nullptr) return false;
    builder_.current->SetOrder(static_cast<float>(order));
    builder_.current->SetAttributeValues(values);
    PolygonStyleKeyInfo info;
    info.style_pair = StylePairKey(first, second);
    info.style_index = style.style_index;
    builder_.current->SetStyleKeyInfo(info);
  }
  builder_.level = tile_level_;
  point_number_ = 0;
  return true;
}

void StandardAreaExpander::OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) {
  (void)chapter;
  // Nothing is flushed on this early return, and the polygon opened for the feature gets no rings.
  if (coords == nullptr || count < 2) return;
  uint32_t number = 0;
  for (size_t i = 0; i < count; ++i) {
    const bmd::Coord& c = coords[i];
    int32_t x = c.x;
    int32_t y = c.y;
    // The first point of each ring is absolute even if it carries the delta flag. After a point
    // (100, 200), a delta of (5, -3) gives (105, 197). The sum is made in 64 bits because signed
    // 32-bit overflow would be undefined.
    if (number > 0 && (c.flags & kPointDelta) != 0) {
      x = static_cast<int32_t>(static_cast<int64_t>(x) + previous_[0]);
      y = static_cast<int32_t>(static_cast<int64_t>(y) + previous_[1]);
    }
    previous_[0] = x;
    previous_[1] = y;
    const float z = static_cast<float>(c.height) * kDefaultHeightFactor;
    const bool ring_end = (c.flags & kPointRingEnd) != 0;
    AddPoint(number, x, y, z, (c.flags & kPointEdgeVisible) != 0, ring_end);
    // The count restarts after a ring end, so one call can deliver several rings of the same
    // polygon, such as an outer ring and its holes.
    number = ring_end ? 0 : number + 1;
  }
  // The rings closed above form one polygon and are handed over together.
  FlushPolygon();
}

// Adds one point to the open ring, and closes the ring when the point is marked as its end. An
// edge is named by the index of its end point in the stored ring, with 0 standing for the closing
// edge.
void StandardAreaExpander::AddPoint(uint32_t number, int32_t x, int32_t y, float z, bool edge_visible, bool ring_end) {
  PolygonRing& ring = builder_.ring;
  const bool counts_edge = edge_visible && builder_.style.HasOutline();
  // The comparison uses the coordinates as read, before E - 1 is turned into the extent. A
  // repeated point may still carry the ring end, so the ring has to be flushed here too.
  if (number > 0 && !builder_.ring_closed && x == builder_.last_point[0] && y == builder_.last_point[1]) {
    // A repeated point adds nothing but its edge.
    if (counts_edge) ring.visible_edges.push_back(static_cast<uint32_t>(ring.PointCount() - 1));
    builder_.ring_closed = ring_end;
    if (ring_end) FlushRing();
    return;
  }
  // Starting a ring also discards one that was left without an end mark.
  if (number == 0) {
    ring.points.clear();
    ring.visible_edges.clear();
    builder_.tile_points.clear();
  }
  ring.points.push_back(ToTileWorld(x, 0));
  ring.points.push_back(ToTileWorld(y, 1));
  ring.points.push_back(z);
  // Whole tile coordinates are kept beside the floats, two per point, because OnTileBorder needs
  // exact comparisons. They get the same shift to the extent as in ToTileWorld.
  builder_.tile_points.push_back(x == bmd::kTileExtent - 1 ? bmd::kTileExtent : x);
  builder_.tile_points.push_back(y == bmd::kTileExtent - 1 ? bmd::kTileExtent : y);
  // The index comes from the stored points, not from number, which also counts repeats. In A, B,
  // B, C the last point has number 3 but is stored at index 2, so its edge is 2.
  if (counts_edge && number > 0) ring.visible_edges.push_back(static_cast<uint32_t>(ring.PointCount() - 1));
  builder_.last_point[0] = x;
  builder_.last_point[1] = y;
  builder_.ring_closed = ring_end;
  if (ring_end) FlushRing();
}

void StandardAreaExpander::FlushRing() {
  PolygonRing& ring = builder_.ring;
  const bool has_target = builder_.merge_mode ? !builder_.merge_records.empty() : builder_.current != nullptr;
  // Two points or fewer enclose no area. The working buffers are emptied on this path as well, so
  // the next ring starts from nothing.
  if (ring.PointCount() <= 2 || !has_target) {
    ring.points.clear();
    ring.visible_edges.clear();
    builder_.tile_points.clear();
    return;
  }
  if (EngineBool(kBoolFeatureAttributes) && resource_) {
    // The first non-zero byte met in the tile stays; later features do not replace it. The
    // attribute flag below likewise stays once it is set.
    if (resource_->GetAttributeByte() == 0) resource_->SetAttributeByte(builder_.attributes.flags[0]);
    if (!resource_->HasFeatureAttributes()) resource_->SetFeatureAttributes(builder_.attributes.CarriesStyle());
  }
  // Must run before the buffers are cleared, and it sees the visible edges even for styles whose
  // areas do not carry them on.
  AddOutline(ring, builder_.tile_points);
  PolygonRing handed;
  // Copied rather than moved, so the working ring keeps its reserved buffer for the next ring.
  handed.points = ring.points;
  if (IsEdgeStyle(builder_.style_id)) handed.visible_edges = ring.visible_edges;
  builder_.polygon.push_back(std::move(handed));
  ring.points.clear();
  ring.visible_edges.clear();
  builder_.tile_points.clear();
}

void StandardAreaExpander::FlushPolygon() {
  PolygonRings& rings = builder_.polygon;
  const bool has_target = builder_.merge_mode ? !builder_.merge_records.empty() : builder_.current != nullptr;
  if (!rings.empty() && has_target) {
    if (builder_.merge_mode) {
      StandardPolygonItem item;
      item.rings = std::move(rings);
      item.attributes = builder_.attributes;
      // The last record is the one that OpenPolygon added for this feature.
      builder_.merge_records.back().polygons.push_back(std::move(item));
    } else {
      builder_.current->AddStyledPolygon(builder_.attributes, builder_.attributes.value, rings);
    }
  }
  // Needed on every path: it drops rings without a target, and brings the vector back to a known
  // empty state after the move.
  rings.clear();
}

// Splits the ring into runs of visible edges and adds each run as an open polyline to the outline
// batch. For the triangle (0, 0), (0, 50), (30, 50), edge 1 lies on the left border and is hidden.
// The walk then starts at point 1 and emits (0, 50), (30, 50), (0, 0) as a single line.
void StandardAreaExpander::AddOutline(const PolygonRing& ring, const std::vector<int32_t>& tile_points) {
  const bool all = EngineBool(kBoolOutlineAllAreas);
  if ((!all && !builder_.style.HasOutline()) || ring.PointCount() == 0) return;
  // With the switch for all areas on, its fixed pair replaces the style's own outline pair, even
  // where the style has one.
  const uint32_t first = all ? kOutlineAllStyleFirst : builder_.style.outline[0];
  const uint32_t second = all ? kOutlineAllStyleSecond : builder_.style.outline[1];
  if (first == 0 || second == 0) return;
  const size_t points = ring.PointCount();
  // Visible edges by the number of their end point (0: the closing edge).
  // The data's marks decide when it gives any; otherwise every edge is
  // visible but those along the tile's clip border.
  std::vector<bool> visible(points + 1, ring.visible_edges.empty());
  for (uint32_t number : ring.visible_edges) {
    // Guards against an edge number beyond the ring.
    if (number < visible.size()) visible[number] = true;
  }
  if (ring.visible_edges.empty() && tile_points.size() == points * 2) {
    for (size_t i = 0; i < points; ++i) {
      // Edge 0 runs from the last point back to the first.
      const size_t from = i == 0 ? points - 1 : i - 1;
      if (OnTileBorder(&tile_points[from * 2], &tile_points[i * 2])) visible[i] = false;
    }
  }
  // Leaves before the batch is looked up, so a ring with nothing to draw does not create an empty
  // outline batch.
  if (std::find(visible.begin(), visible.begin() + static_cast<std::ptrdiff_t>(points), true) ==
      visible.begin() + static_cast<std::ptrdiff_t>(points)) {
    return;
  }
  LineBatchLayoutNode* outline = FindOrCreateOutline(StylePairKey(first, second), min_level_, max_level_);
  if (outline == nullptr) return;
  LineGeometry line(kOutlineContourRoom, kOutlinePointRoom, true);
  auto emit = [&]() {
    // Two hidden edges in a row leave a lone starting point, which makes no line. Clearing
    // afterwards lets the same geometry object serve the next run.
    if (line.PointCount() >= 2) {
      outline->AddWholeRoad(framework_, &line, nullptr, kOutlineLineKind, tile_level_, 0, false, 0, nullptr);
    }
    line.Clear();
  };
  // The walk starts at the first point, or, in a ring whose closing edge is
  // drawn but some other edge is not, at the end of the first edge left
  // out, so that no polyline breaks at the first point. It goes round to
  // where it started (the closing edge is number 0).
  size_t start = 0;
  if (visible[0]) {
    for (size_t i = 1; i < points; ++i) {
      if (!visible[i]) {
        start = i;
        break;
      }
    }
  }
  line.BeginContour(ring.points[3 * start], ring.points[3 * start + 1]);
  // Goes through every edge exactly once and ends at the starting point. If all edges are visible,
  // the result is one closed line of points + 1 points whose first and last are the same.
  for (size_t step = 1; step <= points; ++step) {
    const size_t i = (start + step) % points;
    if (visible[i]) {
      line.AddPoint(ring.points[3 * i], ring.points[3 * i + 1]);
    } else {
      emit();
      // The end of a hidden edge is where the next visible run can begin.
      line.BeginContour(ring.points[3 * i], ring.points[3 * i + 1]);
    }
  }
  emit();
}

// Looks for a sub-resource in the list that can take the polygon, and makes one if there is none.
// The new one takes its style id from builder_.style_id, which callers must have set for the
// record at hand.
BmdPolygonSubResource* StandardAreaExpander::FindOrCreate(int32_t list, int32_t type, const StandardStyle& style,
                                                          float min_level, float max_level) {
  if (!resource_) return nullptr;
  const LayoutStyleRecord* record = style.table ? style.table->GetRecord(tile_level_) : nullptr;
  const bool batch_variant = type == kSubResourcePolygonBatch;
  for (size_t i = 0; i < resource_->GetBatchCount(list); ++i) {
    auto* sub = dynamic_cast<BmdPolygonSubResource*>(resource_->GetBatch(list, i));
    if (sub == nullptr || (sub->BatchFlag() != 0) != batch_variant || !sub->SameLevelRange(min_level, max_level)) {
      continue;
    }
    // A plain sub-resource holds a single style, so its table must be the same object. A batch one
    // registers several styles and is matched by level range alone.
    if (!batch_variant && sub->FindStyleTable(0).Get() != style.table.Get()) continue;
    return sub;
  }
  std::unique_ptr<BmdPolygonSubResource> sub;
  if (batch_variant) {
    sub = std::make_unique<BmdPolygonBatchSubResource>(origin_x_, origin_y_);
  } else {
    sub = std::make_unique<BmdPolygonSubResource>(origin_x_, origin_y_);
  }
  sub->SetKey(BmdPolygonSubResource::MakeKey(type, min_level, max_level));
  sub->SetStyleId(builder_.style_id);
  auto state = vitrel::MakeSmart<BatchRenderState>();
  state->SetLayoutRule(RuleFor(framework_, type).Get());
  state->SetStyle(style.table.Get(), record);
  sub->SetRenderState(state.Get());
  sub->SetStyleTable(style.table.Get());
  sub->SetStyleValues(style.record_count, style.order_word, style.style_index);
  sub->SetLevelRange(min_level, max_level);
  sub->SetGridResource(resource_.Get());
  sub->SetNewGeometryFlag(EngineBool(kBoolNewGeometryFlag));
  BmdPolygonSubResource* raw = sub.get();
  if (!resource_->AddBatch(list, std::move(sub))) return nullptr;
  return raw;
}

LineBatchLayoutNode* StandardAreaExpander::FindOrCreateOutline(uint64_t pair, float min_level, float max_level) {
  if (!resource_ || !styles_) return nullptr;
  StandardStyle style;
  // The outline has a style of its own, looked up by its pair and separate from the area's style.
  if (!styles_->FindStyle(pair, &style) || !style.table) return nullptr;
  return FindOrCreateLineBatch(framework_, resource_.Get(), kListOutlines, kSubResourceOutline, pair, style, min_level,
                               max_level, tile_level_);
}

// Adds the tile's background as a polygon covering the whole tile. It comes from no feature, so
// the filter is checked here and the level range is that of the tile's data level.
void StandardAreaExpander::OnHeaderInfo(uint32_t high_nibble) {
  (void)high_nibble;
  if ((filter_ != nullptr && filter_->Skip()) || !resource_) return;
  const uint32_t type = static_cast<uint32_t>(kStandardDataType);
  const float min_level = static_cast<float>(GetDataLevelMinZoom(type, static_cast<uint32_t>(tile_level_)));
  const float max_level = static_cast<float>(GetDataLevelMaxZoom(type, static_cast<uint32_t>(tile_level_)));
  if (!OpenPolygon(kBackgroundStyleFirst, kBackgroundStyleSecond, 0, min_level, max_level, nullptr)) return;
  // The tile's corners: its geographic bounds projected at level 20 are its
  // world rectangle, taken here directly.
  GridRect rect{};
  if (!GetGridKeyBounds(rect, resource_->GetFullKey(), false)) return;
  const double corners[4][2] = {{static_cast<double>(rect.left), static_cast<double>(rect.top)},
                                {static_cast<double>(rect.right), static_cast<double>(rect.top)},
                                {static_cast<double>(rect.right), static_cast<double>(rect.bottom)},
                                {static_cast<double>(rect.left), static_cast<double>(rect.bottom)}};
  PolygonRing& ring = builder_.ring;
  ring.points.clear();
  ring.visible_edges.clear();
  // The corners skip AddPoint and are written as offsets from the origin. A tile from left 100 to
  // right 356 gets x values 0 and 256, at height 0.
  for (const auto& corner : corners) {
    ring.points.push_back(Outward(corner[0] - origin_x_));
    ring.points.push_back(Outward(corner[1] - origin_y_));
    ring.points.push_back(0.0f);
  }
  // The rectangle is the tile itself: all its edges lie on the border.
  builder_.tile_points = {0, 0, bmd::kTileExtent, 0, bmd::kTileExtent, bmd::kTileExtent, 0, bmd::kTileExtent};
  FlushRing();
  FlushPolygon();
}

// Turns the gathered records into sub-resources in drawing order. A single record goes to a plain
// sub-resource, while neighbouring records of one group share a batch one. Outside merge mode
// there are no records and nothing happens.
void StandardAreaExpander::FinishMerge() {
  std::vector<StandardMergeRecord>& records = builder_.merge_records;
  if (records.empty()) return;
  // Order comes first, as it decides what is drawn over what; within one order the singles lead.
  // The group is not a sort key, so sharing depends on which records end up next to each other.
  // The comparison has to stay a strict ordering for std::sort.
  std::sort(records.begin(), records.end(), [](const StandardMergeRecord& a, const StandardMergeRecord& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.single != b.single) return a.single;
    if (a.pair[0] != b.pair[0]) return a.pair[0] < b.pair[0];
    if (a.pair[1] != b.pair[1]) return a.pair[1] < b.pair[1];
    return a.min_level < b.min_level;
  });
  BmdPolygonBatchSubResource* shared = nullptr;
  int32_t shared_group = 0;
  for (StandardMergeRecord& record : records) {
    // FindOrCreate reads the id from the builder, which still holds that of the last style read.
    builder_.style_id = record.style_id;
    if (record.single) {
      // A single record ends the run. Later records must not join a sub-resource placed before it,
      // or they would be drawn under it.
      shared = nullptr;
      BmdPolygonSubResource* sub =
          FindOrCreate(kListMergedAreas, kSubResourcePolygon, record.style, record.min_level, record.max_level);
      if (sub == nullptr) continue;
      sub->SetOrder(static_cast<float>(record.order));
      sub->SetAttributeValues(record.attributes);
      PolygonStyleKeyInfo info;
      info.style_pair = StylePairKey(record.pair[0], record.pair[1]);
      info.style_index = record.style_index;
      sub->SetStyleKeyInfo(info);
      for (const StandardPolygonItem& item : record.polygons)
        sub->AddStyledPolygon(item.attributes, item.attributes.value, item.rings);
      continue;
    }
    // Only neighbours share: records of groups 1, 1, 2, 1 give three sub-resources, not two, which
    // keeps the sorted order intact.
    if (shared == nullptr || shared_group != record.style.group) {
      // A new shared sub-resource for the group (made fresh, not looked up:
      // another group's sub-resource of the same level range must not take
      // these areas).
      auto sub = std::make_unique<BmdPolygonBatchSubResource>(origin_x_, origin_y_);
      sub->SetStyleId(builder_.style_id);
      auto state = vitrel::MakeSmart<BatchRenderState>();
      state->SetLayoutRule(RuleFor(framework_, kSubResourcePolygonBatch).Get());
      state->SetStyle(record.style.table.Get(), record.style.table->GetRecord(tile_level_));
      sub->SetRenderState(state.Get());
      sub->SetStyleTable(record.style.table.Get());
      sub->SetStyleValues(record.style.record_count, record.style.order_word, record.style.style_index);
      sub->SetGridResource(resource_.Get());
      sub->SetNewGeometryFlag(EngineBool(kBoolNewGeometryFlag));
      shared = sub.get();
      shared_group = record.style.group;
      if (!resource_->AddBatch(kListMergedAreas, std::move(sub))) {
        // With the pointer back at null, the next record of the same group tries again with a new
        // sub-resource.
        shared = nullptr;
        continue;
      }
    }
    // Set for each record, so with ascending order the last value given is the highest in the run.
    shared->SetOrder(static_cast<float>(record.order));
    shared->SetAttributeValues(record.attributes);
    // The range has to take in this record before the key is made, because the key is built from
    // the sub-resource's current minimum and maximum.
    shared->UpdateLevelRange(tile_level_, record.min_level, record.max_level);
    shared->SetKey(
        BmdPolygonSubResource::MakeKey(kSubResourcePolygonBatch, shared->GetMinLevel(), shared->GetMaxLevel()));
    const uint64_t pair = StylePairKey(record.pair[0], record.pair[1]);
    // The number of pairs registered so far serves as the index of this one, so the first gets 0
    // and the next new one 1.
    shared->RegisterStylePair(pair, static_cast<int32_t>(shared->StylePairs().size()), record.style_index,
                              record.style.table.Get());
    // While just one pair is registered it is the one added above, so the lookup finds it, and its
    // info becomes the key info of the whole sub-resource.
    if (shared->StylePairs().size() == 1) {
      PolygonStyleKeyInfo info = *shared->FindStylePair(pair);
      shared->SetStyleKeyInfo(info);
    }
    for (const StandardPolygonItem& item : record.polygons) {
      shared->AddPairPolygon(pair, record.order, record.min_level, record.max_level, item.rings);
    }
  }
  records.clear();
}

// Call once the reader is done. The merge records go first, because they add sub-resources to a
// list that is gathered below.
void StandardAreaExpander::Finish() {
  FinishMerge();
  if (!resource_) return;
  std::vector<BmdPolygonSubResource*> subs;
  for (int32_t list : {kListAreas, kListMergedAreas, kListOtherAreas}) {
    for (size_t i = 0; i < resource_->GetBatchCount(list); ++i) {
      // The pointers are borrowed from the resource, which keeps ownership; batches of other
      // classes are passed over.
      if (auto* sub = dynamic_cast<BmdPolygonSubResource*>(resource_->GetBatch(list, i))) subs.push_back(sub);
    }
  }
  if (!subs.empty()) {
    CZvBmdPolygonMerge::MergeList(subs, framework_);
    // The rules find the styles again through the sub-resources' tables.
    for (BmdPolygonSubResource* sub : subs) {
      if (BatchRenderState* state = sub->GetRenderState()) state->SetStyle(nullptr, nullptr);
    }
  }
  const LineBatchBuilder builder(kStandardLineBuilderWord);
  // Outline batches gathered lines during reading, and their geometry is built here, once no more
  // can arrive.
  for (size_t i = 0; i < resource_->GetBatchCount(kListOutlines); ++i) {
    if (auto* line = dynamic_cast<LineBatchLayoutNode*>(resource_->GetBatch(kListOutlines, i))) {
      builder.Build(line, framework_);
    }
  }
}

// ---------------------------------------------------------------------------
// StandardLineFilter

StandardLineFilter::StandardLineFilter(StandardSource* source) : source_ref_(source), source_(source) {}

StandardLineFilter::~StandardLineFilter() = default;

bool StandardLineFilter::Skip() const {
  return source_ == nullptr || (source_->GetFlagWord() & kStandardSourceOtherLines) == 0;
}

// ---------------------------------------------------------------------------
// StandardOtherLineExpander

StandardOtherLineExpander::StandardOtherLineExpander(vitrel::Framework* framework, StandardGridResource* resource,
                                                     StandardLineFilter* filter)
    : framework_(framework), resource_(resource), filter_(filter), styles_(StandardStyleLookup::Find(framework)) {
  // The origin is not asked for, since the points stay relative to the tile and
  // FindOrCreateLineBatch reads the anchor from the key itself.
  if (resource != nullptr) ReadTileExtent(resource->GetFullKey(), &tile_level_, tile_span_, nullptr, nullptr);
}

StandardOtherLineExpander::~StandardOtherLineExpander() = default;

void StandardOtherLineExpander::OnError(int chapter, int code) {
  if (chapter == bmd::kChapterLines && code == bmd::kErrorMalformed) failed_ = true;
}

void StandardOtherLineExpander::OnChapterBegin(int chapter, const uint8_t* body, size_t length) {
  (void)body;
  (void)length;
  current_ = nullptr;
  if (chapter == bmd::kChapterLines) failed_ = false;
}

bool StandardOtherLineExpander::OnStyleBegin(int chapter, const bmd::StyleRecord& style) {
  (void)chapter;
  // Until a feature is accepted there is no target batch, so stray points are ignored by
  // OnFeaturePoints.
  current_ = nullptr;
  style_id_ = style.style_id;
  pair_[0] = style.word0;
  pair_[1] = style.word1;
  min_level_ = style.min_level;
  max_level_ = style.max_level;
  return true;
}

bool StandardOtherLineExpander::OnFeatureBegin(int chapter, const bmd::Feature& feature) {
  (void)chapter;
  (void)feature;
  current_ = nullptr;
  // Unlike for areas, the filter is asked per feature and not per style.
  if ((filter_ != nullptr && filter_->Skip()) || !styles_ || !resource_) return false;
  // Local copies, so a pair completed for one feature leaves the style's own words unchanged for
  // the next.
  uint32_t first = pair_[0];
  uint32_t second = pair_[1];
  if (!styles_->CompletePair(kLineStyleCodeKind, style_id_, &first, &second)) return false;
  StandardStyle style;
  const uint64_t pair = StylePairKey(first, second);
  if (!styles_->FindStyle(pair, &style) || !style.table) return false;
  // The style picks the list, and the clamp keeps it among the lists that Finish goes through. The
  // same number then serves as the rule type of the batch.
  const int32_t list = std::min(std::max(style.line_list, kListOtherLinesFirst), kListOtherLinesLast);
  current_ =
      FindOrCreateLineBatch(framework_, resource_.Get(), list, list, pair, style, min_level_, max_level_, tile_level_);
  return current_ != nullptr;
}

// Converts the feature into one contour of tile-relative points. Heights and edge flags are not
// used for these lines.
void StandardOtherLineExpander::OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) {
  (void)chapter;
  if (current_ == nullptr || coords == nullptr || count < 2) return;
  LineGeometry line(1, static_cast<uint32_t>(std::min<size_t>(count, kOutlinePointRoom)), true);
  int64_t x = 0;
  int64_t y = 0;
  for (size_t i = 0; i < count; ++i) {
    const bmd::Coord& c = coords[i];
    const bool delta = i > 0 && (c.flags & kPointDelta) != 0;
    // The running sum stays in 64 bits and unclamped, so a path that leaves the 32-bit range and
    // comes back is still placed correctly: INT32_MAX + 10 - 10 ends at INT32_MAX again. Only the
    // copies used for output are clamped.
    x = delta ? x + c.x : c.x;
    y = delta ? y + c.y : c.y;
    const int32_t cx = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(x, INT32_MIN), INT32_MAX));
    const int32_t cy = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(y, INT32_MIN), INT32_MAX));
    // The same scaling as StandardAreaExpander::ToTileWorld, with E - 1 taken as the extent, so
    // lines meet the areas at the tile's edge.
    const float wx = Outward(static_cast<double>(cx == bmd::kTileExtent - 1 ? bmd::kTileExtent : cx) * tile_span_[0] /
                             bmd::kTileExtent);
    const float wy = Outward(static_cast<double>(cy == bmd::kTileExtent - 1 ? bmd::kTileExtent : cy) * tile_span_[1] /
                             bmd::kTileExtent);
    if (i == 0) {
      line.BeginContour(wx, wy);
    } else {
      line.AddPoint(wx, wy);
    }
  }
  // A line that collapsed to one point is dropped.
  if (line.PointCount() >= 2) {
    current_->AddWholeRoad(framework_, &line, nullptr, kOutlineLineKind, tile_level_, 0, false, 0, nullptr);
  }
}

void StandardOtherLineExpander::Finish() {
  if (!resource_) return;
  const LineBatchBuilder builder(kStandardLineBuilderWord);
  for (int32_t list = kListOtherLinesFirst; list <= kListOtherLinesLast; ++list) {
    for (size_t i = 0; i < resource_->GetBatchCount(list); ++i) {
      auto* line = dynamic_cast<LineBatchLayoutNode*>(resource_->GetBatch(list, i));
      // Batches with a 3D mark are left unbuilt here.
      if (line != nullptr && line->Mark3D() == 0) builder.Build(line, framework_);
    }
  }
}

// ---------------------------------------------------------------------------
// StandardTileParser

bool StandardTileParser::Parse(vitrel::Framework* framework, StandardGridResource* resource, const uint8_t* data,
                               size_t size) {
  // False is returned before any expander exists, so the resource is left untouched.
  if (resource == nullptr || data == nullptr || size == 0) return false;
  // The frame's switches (see StandardAreaExpander::EngineBool).
  std::unique_ptr<StandardAreaFilter> filter;
  // Declared after the filter it points to, so it is destroyed first; the line filter and line
  // expander follow the same order.
  std::unique_ptr<StandardAreaExpander> areas;
  if (FrameSwitch(framework, kBoolExpandAreas)) {
    filter = std::make_unique<StandardAreaFilter>(dynamic_cast<StandardSource*>(resource->GetSource()));
    areas = std::make_unique<StandardAreaExpander>(framework, resource, filter.get());
  }
  std::unique_ptr<StandardLineFilter> line_filter;
  std::unique_ptr<StandardOtherLineExpander> lines;
  if (FrameSwitch(framework, kBoolExpandOtherLines)) {
    line_filter = std::make_unique<StandardLineFilter>(dynamic_cast<StandardSource*>(resource->GetSource()));
    lines = std::make_unique<StandardOtherLineExpander>(framework, resource, line_filter.get());
  }
  bmd::ObserverList observers;
  // Null when the switch for areas is off, and the same goes for lines below.
  observers.polygon = areas.get();
  observers.line = lines.get();
  CZvBmdCommonDataParser reader(&observers, bmd::kKindPolygonsLines);
  BmdDataDesc desc;
  desc.buffer = data;
  desc.length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
  desc.data_type = resource->GetDataType();
  desc.grid_key = resource->GetFullKey();
  const bool read = reader.ParseBody(desc) != nullptr;
  // Runs even when the reading failed, so whatever was gathered up to that point is still merged
  // and built. The result tells the two cases apart.
  if (areas) areas->Finish();
  if (lines) lines->Finish();
  return read;
}

// Returns the resource even when there was no data or the parsing failed, and tells the outcome
// through its empty flag. Null is returned just for a missing parameter or a resource of another
// class.
void* StandardTileParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<StandardGridResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  bool parsed = false;
  if (record != nullptr && !record->HasNoData() && record->GetData() != nullptr && record->GetDataSize() > 0) {
    parsed = Parse(param->framework, resource, record->GetData(), static_cast<size_t>(record->GetDataSize()));
  }
  bool any = false;
  for (int32_t list = 0; list < kStandardBatchLists; ++list) any = any || resource->GetBatchCount(list) != 0;
  // A tile counts as filled when the body was read and at least one list holds a batch. A
  // well-formed tile without drawable content is therefore empty too, and so is a failed one that
  // left some batches behind.
  resource->SetEmpty(!(parsed && any));
  return resource;
}

}  // namespace maco
