// CZvLrParser: the parser the lane expand task runs for one lane grid. It
// decodes the lane tile of the grid's data record, records in the grid the
// extents of the lane tiles the tile refers to, and has the geometry
// builder turn the tile into the render elements of the grid's resource.
// Beside it, the geometry tests it shares with the map core (below).
//
// Threads: made for one expansion and run on its worker thread. The
// record's lock is held while the tile is decoded; the grid's extents and
// bounds are written while its resource is in state 6.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/util/element_list.h"
#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_hd_creator.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/parser_parameter.h"

namespace vitrel {
class Framework;
}

namespace lane {

class CZvLaneRenderGrid;

// The "no position" marker of point pairs and its tolerance.
inline constexpr double kLaneNoPositionValue = -9999999.0;
inline constexpr double kLaneNoPositionTolerance = 1e-8;
// The factor of the height coding of point pair heights.
inline constexpr double kLanePairHeightFactor = 2.0;

// --- the geometry tests the parser and the map core share
//
// The small geometry tests the lane tiles share with the map core: whether
// an integer tile rectangle touches a polygon (culling tiles against a
// footprint) and the point, segment and rectangle tests it is built from,
// a bounding-box union, an id-keyed registry insert and a packed colour
// decoder. The tests keep their own rounding rules (float quotients,
// truncated differences), so they are not the generic plane tests of the
// labels.
//
// Pure functions, any thread; the registry guards itself.

// x0 <= x1 and y0 <= y1, world units of the grid.
struct LaneIntRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};

struct LaneIntPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct LaneBounds {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
};

struct LanePolygonPoint {
  double x = 0.0;
  double y = 0.0;
};

struct LaneRgb {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// Answers of RectRelation.
inline constexpr int32_t kLaneRectApart = 0;
inline constexpr int32_t kLaneRectHoldsBounds = 1;
inline constexpr int32_t kLaneBoundsCoverRect = 2;

// The prefilter's growth of the bounds in PointInPolygon.
inline constexpr double kLanePointInPolygonEpsilon = 1.0000000116860974e-7;
// Below this the segments of SegmentsIntersect count as parallel.
inline constexpr float kLaneParallelLimit = 1e-8f;
// One colour byte as a float.
inline constexpr float kLaneColorByteScale = 0.00392f;

// The bounds of the polygon's points; false for no points.
bool PolygonBounds(const LanePolygonPoint* polygon, int32_t count, LaneBounds* out);

// 1 when `bounds` lies inside `rect` (borders included), 2 when it covers
// `rect`, else 0.
int32_t RectRelation(const LaneIntRect& rect, const LaneBounds& bounds);

// The point lies in `bounds` grown by `epsilon` on every side.
bool PointInRect(const LaneBounds& bounds, const LaneIntPoint& point, double epsilon);

// The crossing rule; with `bounds` the point must first lie in them (grown
// by kLanePointInPolygonEpsilon).
bool PointInPolygon(const LanePolygonPoint* polygon, int32_t count, const LaneIntPoint& point,
                    const LaneBounds* bounds);

// Segment (p, q) against segment (a, c); touching and collinear overlapping
// segments intersect. With `out` the crossing point is written, except for
// parallel segments.
bool SegmentsIntersect(const LanePolygonPoint& p, const LanePolygonPoint& q, const LaneIntPoint& a,
                       const LaneIntPoint& c, LanePolygonPoint* out);

// A or C inside the polygon, or the segment A-C crossing one of its edges.
bool SegmentTouchesPolygon(const LanePolygonPoint* polygon, int32_t count, const LaneIntPoint& a, const LaneIntPoint& c,
                           const LaneBounds& bounds);

// The rectangle and the polygon overlap: the polygon's bounds inside the
// rectangle, else one of the rectangle's edges (3-0, 0-1, 1-2, 2-3) touching
// the polygon. `bounds` are the polygon's (computed when null); false for
// bounds that are no rectangle.
bool RectTouchesPolygon(const LaneIntRect& rect, const LanePolygonPoint* polygon, int32_t count,
                        const LaneBounds* bounds);

// `into` becomes the smallest rectangle holding both.
void UnionBounds(LaneBounds* into, const LaneBounds& other);

// 0xRRGGBB as three floats, each byte x 0.00392.
LaneRgb ColorFromRgb(uint32_t rgb);

// Any of the three pairs differ.
bool AnyDiffers(const int32_t a[3], const int32_t b[3]);

// Registers the tile's named elements (its named low-level roads, and each
// lane text under every id it runs along) in `list` (the id registry and
// the view's element list: map_base/core/util/element_list.h); null
// without a list.
vitrel::SmartPtr<LaneElementRegistration> RegisterNamedElements(const veld::lnds::LndsTile& tile,
                                                                vitrel::SmartPtr<LaneElementList> list);

// --- the parser

class CZvLrParser : public vitrel::Parser {
 public:
  explicit CZvLrParser(vitrel::Framework* framework);
  ~CZvLrParser() override;

  // The grid resource on success (its failure byte says whether the build
  // failed or the data was empty), null on failure, also when the
  // framework lost its lane service during the build.
  void* DoParse(vitrel::ParserParameter* param) override;

  // The lane tile of a lane grid data record, read in full; null for a
  // missing or empty record, a framework without a lane service (see
  // lane_framework_service.h), a record that is no lane record, or a tile
  // that does not read.
  static std::unique_ptr<veld::lnds::LndsTile> ParseLndsTileData(vitrel::Framework* framework,
                                                                 CZvCommonGridData* record);
  // Replaces the grid's extents by those of the tile's referenced lane
  // tiles (rectangles and heights from its point pairs).
  static void CollectExtents(const veld::lnds::LndsTile& tile, CZvLaneRenderGrid* grid);

  // The creators the builder runs (the engine's by default).
  void SetCreatorTable(const LaneCreatorTable* table) { m_creators = table; }

 private:
  vitrel::Framework* m_framework;
  const LaneCreatorTable* m_creators;
};

}  // namespace lane
