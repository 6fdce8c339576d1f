// Covering a view with grid keys.
//
// The view is a quadrilateral on the ground (world units) with its bounding
// rectangle, per family of data types (the visible area of the frame,
// visible_area.h; the camera side also publishes some of them as values of
// the framework's state machine, under the ids below).
// A covering walks a fixed spiral of tile offsets around a centre tile and
// keeps every tile of one level whose box meets the view, nearest to the
// centre first, until it has a key limit's worth of keys or has walked its
// share of the spiral. The world covering uses the Web-Mercator grid, the
// longitude/latitude covering the plate-carree grid (grid_key.h).
//
// Everything here is a pure function of its arguments, apart from the
// state-machine readers and writers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "map_base/core/cull/cull_types.h"
#include "map_base/core/keys/grid_key.h"

namespace vitrel {
class StateMachine;
}

namespace maco {

// --- view states per family of data types -------------------------------------------

// The families of data types: GetViewFamily (visible_area.h).

// The state-machine value of the family's view quadrilateral; with
// `alternate` the family's alternate quadrilateral.
int32_t GetViewQuadStateId(uint32_t dataType, bool alternate);
// The family's view rectangle in world units, and in degrees.
int32_t GetViewWorldRectStateId(uint32_t dataType);
int32_t GetViewLonLatRectStateId(uint32_t dataType);
// The family's float state (type 11 shares the default family's).
int32_t GetViewFloatStateId(uint32_t dataType);

// Readers of the view values: false, leaving the output alone, without a
// state machine or when the value is shorter than the record.
bool ReadViewQuad(const vitrel::StateMachine* states, int32_t id, ViewQuad& quad);
bool ReadViewRect(const vitrel::StateMachine* states, int32_t id, RectD& rect);
// Writers (plain byte values); false for an id the table does not have.
bool StoreViewQuad(vitrel::StateMachine* states, int32_t id, const ViewQuad& quad);
bool StoreViewRect(vitrel::StateMachine* states, int32_t id, const RectD& rect);

// --- cull limits --------------------------------------------------------------------

// The cull limits are 32-bit integers of the grid value (kValueStateGrid).
constexpr int32_t kCullLimitSortCount = 2;         // spiral entries to walk
constexpr int32_t kCullLimitSortCountGeneric = 3;  // the same for types 0, 4 and 36
constexpr int32_t kCullLimitMaxGrid = 4;           // keys of a covering at most
constexpr int32_t kCullLimitCount = 5;

// maxGrid and sortCount for the data type. True when both are positive;
// false, both 0, without a state machine; a value too short for an element
// reads that element as 0.
bool ReadCullLimits(const vitrel::StateMachine* states, uint32_t dataType, int32_t& maxGrid, int32_t& sortCount);

// --- spiral order -------------------------------------------------------------------

struct SpiralOffset {
  int32_t dx;
  int32_t dy;
};

constexpr int32_t kSpiralRadius = 13;
constexpr int32_t kSpiralSide = 2 * kSpiralRadius + 1;
constexpr int32_t kSpiralEntryCount = kSpiralSide * kSpiralSide;

// The 27 x 27 tiles around a centre: first (0, 0), then the rings r = 1 to 13
// (max(|dx|, |dy|) = r), each ring by growing m = min(|dx|, |dy|), each
// (r, m) as a start point and its three rotations (x, y) -> (-y, x).
const std::array<SpiralOffset, kSpiralEntryCount>& GetSpiralOrder();

// --- geometry -----------------------------------------------------------------------

// Bounding rectangle of `count` points (count > 0).
RectD BoundingRect(const ViewPoint* points, size_t count);

// Whether the rectangle meets the closed polygon of `count` points (a simple
// polygon; touching counts). `bound` (or, when null, the polygon's bounding
// rectangle) rejects rectangles that cannot meet it first.
bool PolygonOverlapsRect(const RectD& rect, const ViewPoint* points, size_t count, const RectD* bound);
// The same with a rectangle of integer world units.
bool PolygonOverlapsIntRect(const GridRect& rect, const ViewPoint* points, size_t count, const RectD* bound);

// How far the near-edge extension moves the near edge (world units).
constexpr double kNearEdgeExtension = 512.0;
// Moves the third and fourth corners kNearEdgeExtension along the normal
// (dy, -dx) of the edge from the third to the fourth corner, away from the
// view (normalised unless its squared length is below 1e-8).
void ExtendQuadNearEdge(ViewQuad& quad);

// Corner cuts within this of 0 are off.
constexpr float kCornerCutEpsilon = 1e-8f;
constexpr size_t kMaxCoveringPolygon = 6;
// The polygon that a longitude/latitude covering tests tiles against: the
// quadrilateral, or with a corner cut c the hexagon P0 + c(P3 - P0),
// P0 + c(P1 - P0), P1 + c(P0 - P1), P1 + c(P2 - P1), P2, P3 that cuts the two
// far corners off. Returns the number of points written.
size_t BuildCoveringPolygon(const ViewQuad& quad, float cornerCut, ViewPoint out[kMaxCoveringPolygon]);

// --- tile ranges and the walk -------------------------------------------------------

// Columns [minX, maxX] and rows [minY, maxY] of one level.
struct TileRange {
  int32_t minX;
  int32_t minY;
  int32_t maxX;
  int32_t maxY;
};

// The deepest covering level: its columns, with a world copy on either side,
// still fit the signed 24-bit column of a key.
constexpr int32_t kMaxCoveringLevel = 22;

// World tiles of `level` (0..kMaxCoveringLevel) that the rectangle
// reaches, with a margin of 1/128 of a tile below and 1/64 above.
TileRange WorldTileRange(const RectD& rect, int32_t level);
// Longitude/latitude tiles of `level` of a rectangle {west, south, east,
// north} in degrees; a range starting at column 0 also takes column -1.
TileRange LonLatTileRange(const RectD& lonLatRect, int32_t level);

// One walk of the spiral.
struct CoveringWalk {
  int32_t level = 0;
  // Centre tile.
  int32_t centerX = 0;
  int32_t centerY = 0;
  // Tiles outside the range are passed over unless `ignoreRange` (a view
  // whose near edge was extended).
  TileRange range{};
  bool ignoreRange = false;
  int32_t maxGrid = 0;
  int32_t sortCount = 0;
  // Tile boxes from the longitude/latitude grid instead of the world grid.
  bool lonLatGrid = false;
  const ViewPoint* polygon = nullptr;
  size_t polygonCount = 0;
  RectD bound{};
};

// Appends to `keys` the bare key of every walked tile (rows 0..2^level - 1,
// any column) whose box meets the polygon, for at most
// min(sortCount, kSpiralEntryCount) spiral entries and while `keys` holds
// fewer than maxGrid keys.
void WalkCoveringSpiral(const CoveringWalk& walk, KeyGroup& keys);

// The centre of a tilted view: half the spiral's side minus one tile inside
// the near edge (the edge from the third to the fourth corner), so that a
// limited key count covers the near part of the view first. `shift` is 28
// minus the level; `sortCount` the spiral entries of the view (a 27-tile
// spiral starts 12 tiles in).
void NearEdgeCenter(const ViewQuad& quad, int32_t shift, int32_t sortCount, int32_t& cx, int32_t& cy);

}  // namespace maco
