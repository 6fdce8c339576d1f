// Which tiles the camera sees. Flat selection takes every tile of one level
// that covers the visible ground quadrilateral; band selection (tilted
// terrain views) cuts the ground in front of the camera into bands whose
// levels fall with the distance and rasterises each band into the tiles of
// its level.
//
// Coordinates are P20 world units (2^28 across, y growing southwards); a
// tile of level z and w pixels spans w · 2^(20 - z) units.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "OrvoCommon/tile/gl_tile_coord.h"

// The world's extent in P20 units.
inline constexpr double kTileWorldSize = 268435456.0;
// Band selection: pitch at or below which one band is built.
inline constexpr float kTileBandSinglePitch = 30.0f;
// Most bands of the tilted path and the level steps between them.
inline constexpr int32_t kTileBandMaxBands = 4;
inline constexpr float kTileBandLevelSteps[kTileBandMaxBands] = {0.0f, 1.0f, 2.0f, 2.0f};
// Band depths in pixels of the band's level.
inline constexpr double kTileBandDepthPixels[kTileBandMaxBands] = {3000.0, 2000.0, 2000.0, 3000.0};
// Zoom fraction at or below which the start level is lowered by this.
inline constexpr float kTileBandHalfStep = 0.50001f;
// A band rasterises into at most this many columns and rows.
inline constexpr int32_t kTileBandGridSize = 10;
// Bands this many pixels wide or deep are split; the one-band path cuts
// this deep a part off its far edge.
inline constexpr double kTileBandMaxPixels = 4096.0;
inline constexpr double kTileBandDepthCutPixels = 4046.0;
// The footprint: half-width margin over the quad's near half-width, the
// near push of a camera outside the quad (and of a view over high ground
// at level 18 or more), the terrain height above which the one-band path
// reaches further, and that far edge at levels 16..18 (pixels, less a
// trim in world units).
inline constexpr double kTileBandFootprintMargin = 1.2;
inline constexpr double kTileBandNearFactor = 1.1;
inline constexpr double kTileBandHighNearFactor = 1.5;
inline constexpr double kTileBandHighTerrainMetres = 5000.0;
inline constexpr double kTileBandHighFarPixels = 4096.0;
inline constexpr double kTileBandHighFarTrim = 5.0;
// The tilted path: band half-width margin over the footprint's and the
// overlap of consecutive bands.
inline constexpr double kTileBandWidthMargin = 1.05;
inline constexpr double kTileBandOverlapMetres = 100.0;
// Lines whose directions differ by a smaller sine count as parallel.
inline constexpr double kTileBandParallelSine = 1e-9;
// The most bands one selection makes.
inline constexpr size_t kTileBandMaxSplitBands = 256;

// The ground quadrilateral: screen top-left, top-right, bottom-right,
// bottom-left as world points.
struct TileQuad {
  double x[4] = {0, 0, 0, 0};
  double y[4] = {0, 0, 0, 0};
};

struct TileRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// Every tile of level `level` (tiles of `tileWidth` x `tileHeight` pixels)
// whose rectangle meets `quad`, column by column, appended to `out`; the
// search runs over the tiles of `bounds` (the quad's bounding rectangle),
// clamped to the world. Levels are clamped to 3..20 in the coordinates.
void CollectVisibleTiles(int32_t level, int32_t tileWidth, int32_t tileHeight, const TileRect& bounds,
                         const TileQuad& quad, std::vector<TileCoord>* out);

// Whether the rectangle and the quadrilateral overlap; `cornerStep` first
// tests the rectangle's corners inside the quadrilateral.
bool TileRectMeetsQuad(const TileRect& rect, const TileQuad& quad, bool cornerStep);

// Whether segments (a, b) and (c, d) cross: closed bounding boxes overlap
// and each segment's end points lie on opposite sides of the other or on
// it (cross products truncated to 64-bit integers).
bool TileSegmentsCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

// The levels of the tilted path's bands at stable zoom `zoom`, before the
// clamp (zoom 12.3: 11.79999, 10.79999, 8.79999, 6.79999); each band's
// tiles take the level truncated and clamped to 3..20.
std::vector<float> TileBandLevels(float zoom);
// A band level as its tiles take it.
int32_t TileBandTileLevel(float level);

// A band of ground: p0, p1 on the far edge, p3, p2 on the near edge.
struct TileBand {
  double px[4] = {0, 0, 0, 0};
  double py[4] = {0, 0, 0, 0};
  float level = 0.0f;
  float angle = 0.0f;
  double width = 0.0;  // pixels of the level
  double depth = 0.0;
  int32_t ordinal = 0;
};

// One tile of a rasterised band: its coordinate and its north-west
// corner's offset from the band's p0.
struct TileBandEntry {
  TileCoord coord;
  double offsetX = 0.0;
  double offsetY = 0.0;
  float angle = 0.0f;
};

// The band's tiles, row by row (at most 10 x 10 from the band's first
// tile).
std::vector<TileBandEntry> RasteriseTileBand(const TileBand& band);

// A band as the overlay requests it: its width and depth in world units,
// the band and the tiles kept from its rasterisation (those in the world
// that meet the view's ground quad).
struct TileBandNode {
  double width = 0.0;
  double depth = 0.0;
  TileBand band;
  std::vector<TileBandEntry> entries;
};

// What band selection reads from the camera.
struct TileBandView {
  double centreX = 0.0;  // world units
  double centreY = 0.0;
  float mapAngle = 0.0f;
  float stableZoom = 0.0f;
  float pitch = 0.0f;
  TileQuad quad;
  // Metres: the terrain under the screen centre (the one-band path reaches
  // further over high ground) and the ground distance to the horizon.
  double centreAltitude = 0.0;
  double horizonMetres = 0.0;
  // World units per metre at the centre's latitude.
  double unitsPerMetre = 0.0;
  // World units of one pixel at (map angle, level), pitch 0; 0 when the
  // engine has no map state.
  std::function<double(float angle, float level)> unit;
};

// The bands of one pass and the level count (the overlay keeps both).
// Both paths start from the footprint: the ground trapezoid from a near
// edge through the centre (or just behind the quad's near edge when the
// centre is outside the quad) along the quad's sides to a far edge. A
// pitch at or below 30 builds one band at the stable zoom over the
// footprint to the quad's depth; steeper views reach to the horizon and
// build up to four bands, one per level of TileBandLevels, each as deep as
// its pixel depth and overlapping the one before by 100 metres, the last
// one shortened to the footprint's far edge. Bands 4096 pixels wide or deep are split (the one-band path
// cuts 4046-pixel parts off the far edge, the other splits in quarters),
// bands whose level has no unit dropped, the rest numbered 1..n; then
// they are clipped to the world's rows, one wholly north or south of the
// world dropped.
//
// A steep camera whose foot lies behind the quad's near edge starts the
// first band at its foot instead: ground between the two shows in the
// frame where it rises above the quad's plane. `reach` is the quad with its
// near edge moved back alike (the quad itself otherwise), the area a band's
// tiles must meet to be in view.
struct TileBandSelection {
  std::vector<TileBand> bands;
  int32_t levelCount = 0;
  TileQuad reach;
};
TileBandSelection SelectTileBands(const TileBandView& view);
