/*
 * Works out which map tiles a view needs, along two routes that share the geometry helpers but no
 * state. CollectVisibleTiles walks the tile grid of one level and keeps the cells that touch the
 * view quad. SelectTileBands instead lays ground rectangles ahead of the camera, coarser with
 * distance when the view is pitched, splits the oversized ones and clips them to the world's rows;
 * RasteriseTileBand then turns one such band into tiles. Quads and bands share one corner order,
 * which the helpers rely on: 0 far left, 1 far right, 2 near right, 3 near left. Coordinates are
 * level-20 world units with y growing southward.
 */
#include "OrvoCommon/tile/gl_visible_tiles.h"

#include <algorithm>
#include <cmath>

#include "OrvoCommon/style/sdk_map_state.h"

namespace {

// P20 units of a level-z pixel: 2^(20 - z).
double PixelUnits(int32_t level) { return std::ldexp(1.0, 20 - level); }

int32_t ClampLevel(int32_t level) { return std::min(std::max(level, kTileMinLevel), kTileMaxLevel); }

bool QuadContains(const TileQuad& quad, double x, double y) {
  const double vertices[8] = {quad.x[0], quad.y[0], quad.x[1], quad.y[1], quad.x[2], quad.y[2], quad.x[3], quad.y[3]};
  return orvo_common::pointInPolygon(vertices, 4, x, y);
}

// The sign tells on which side of the line a-b the point p lies. The cast drops the fraction, so a
// product between -1 and 1 becomes 0 and p counts as on the line.
int64_t Cross(double ax, double ay, double bx, double by, double px, double py) {
  return static_cast<int64_t>((bx - ax) * (py - ay) - (by - ay) * (px - ax));
}

double Distance(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }

}  // namespace

// Touching counts as crossing. For (0,0)-(4,0) and (2,-1)-(2,3) the first pair of products is -4
// and 12, the second 8 and -8; both pairs change sign, so the segments cross.
bool TileSegmentsCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  // Needed for more than speed: for segments on one line all four products are 0 and pass the test
  // below, so only this box test tells overlapping ones from ones that lie apart.
  if (std::max(ax, bx) < std::min(cx, dx) || std::max(cx, dx) < std::min(ax, bx) ||
      std::max(ay, by) < std::min(cy, dy) || std::max(cy, dy) < std::min(ay, by)) {
    return false;
  }
  auto straddles = [](int64_t first, int64_t second) {
    return (first == 0 && second == 0) || (first <= 0 && second >= 0) || (first >= 0 && second <= 0);
  };
  return straddles(Cross(ax, ay, bx, by, cx, cy), Cross(ax, ay, bx, by, dx, dy)) &&
         straddles(Cross(cx, cy, dx, dy, ax, ay), Cross(cx, cy, dx, dy, bx, by));
}

// A rectangle wholly inside the quad has no quad corner in it and no crossing edge, so only the
// corner step finds it. Pass false for cornerStep only when the four corners have already been
// tested, as CollectVisibleTiles does.
bool TileRectMeetsQuad(const TileRect& rect, const TileQuad& quad, bool cornerStep) {
  const double left = rect.x;
  const double top = rect.y;
  const double right = rect.x + rect.width;
  const double bottom = rect.y + rect.height;
  if (cornerStep && (QuadContains(quad, left, top) || QuadContains(quad, right, top) ||
                     QuadContains(quad, right, bottom) || QuadContains(quad, left, bottom))) {
    return true;
  }
  for (int i = 0; i < 4; ++i) {
    if (quad.x[i] >= left && quad.x[i] <= right && quad.y[i] >= top && quad.y[i] <= bottom) return true;
  }
  // Top, right, bottom and the south-west to north-east diagonal.
  const double segments[4][4] = {
      {left, top, right, top}, {right, top, right, bottom}, {left, bottom, right, bottom}, {left, bottom, right, top}};
  // The left side needs no segment of its own: a quad edge that enters through it either ends
  // inside, which the corner loop above caught, or leaves through one of the sides tested here.
  for (const auto& s : segments) {
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      if (TileSegmentsCross(s[0], s[1], s[2], s[3], quad.x[i], quad.y[i], quad.x[j], quad.y[j])) return true;
    }
  }
  return false;
}

// Appends to `out` without clearing it, column by column and north to south within a column.
// `bounds` only limits the cells looked at and should enclose the quad; the quad decides which of
// them are kept.
void CollectVisibleTiles(int32_t level, int32_t tileWidth, int32_t tileHeight, const TileRect& bounds,
                         const TileQuad& quad, std::vector<TileCoord>* out) {
  if (out == nullptr || tileWidth <= 0 || tileHeight <= 0) return;
  const double s = std::ldexp(1.0, level - 20);
  const int64_t countX = static_cast<int64_t>(kTileWorldSize * s / tileWidth);
  const int64_t countY = static_cast<int64_t>(kTileWorldSize * s / tileHeight);
  // The first index is inclusive and the end exclusive, both held to the world's grid. At level 18
  // with 256-pixel tiles a tile spans 1024 units, so bounds from x 2500 to 3500 give first 2 (2.44
  // cut) and end 4 (3.42 + 1 cut): columns 2 and 3.
  const int64_t firstX = std::min(std::max(static_cast<int64_t>(bounds.x * s / tileWidth), int64_t{0}), countX);
  const int64_t firstY = std::min(std::max(static_cast<int64_t>(bounds.y * s / tileHeight), int64_t{0}), countY);
  const int64_t endX =
      std::max(std::min(countX, static_cast<int64_t>((bounds.x + bounds.width) * s / tileWidth + 1)), int64_t{0});
  const int64_t endY =
      std::max(std::min(countY, static_cast<int64_t>((bounds.y + bounds.height) * s / tileHeight + 1)), int64_t{0});
  if (endX - firstX < 0 || endY - firstY < 0) return;

  // Each tile corner is tested once.
  const int64_t columns = endX - firstX + 1;
  // One more corner than tiles in each direction, since n tiles in a row have n + 1 edges. The
  // extra row and column keep the c + 1 and r + 1 lookups below inside the array.
  const int64_t rows = endY - firstY + 1;
  const double spanX = PixelUnits(level) * tileWidth;
  const double spanY = PixelUnits(level) * tileHeight;
  std::vector<bool> inside(static_cast<size_t>(columns * rows));
  for (int64_t i = 0; i < columns; ++i) {
    for (int64_t j = 0; j < rows; ++j) {
      inside[static_cast<size_t>(i * rows + j)] =
          QuadContains(quad, static_cast<double>(firstX + i) * spanX, static_cast<double>(firstY + j) * spanY);
    }
  }
  auto corner = [&](int64_t c, int64_t r) { return inside[static_cast<size_t>((c - firstX) * rows + (r - firstY))]; };
  const int32_t clamped = ClampLevel(level);
  for (int64_t c = firstX; c < endX; ++c) {
    for (int64_t r = firstY; r < endY; ++r) {
      bool visible = corner(c, r) || corner(c + 1, r) || corner(c, r + 1) || corner(c + 1, r + 1);
      if (!visible) {
        const TileRect tile{static_cast<double>(c) * spanX, static_cast<double>(r) * spanY, spanX, spanY};
        // No corner lies in the quad at this point, so the corner step is skipped and only quad
        // corners within the tile and edge crossings are left to find.
        visible = TileRectMeetsQuad(tile, quad, false);
      }
      if (visible) out->emplace_back(static_cast<int32_t>(c), static_cast<int32_t>(r), clamped);
    }
  }
}

// The steps add up: each level is the one before it minus its own step, so the list runs from the
// nearest band to the farthest. Levels are not clamped here and can fall below kTileMinLevel;
// SelectTileBands clamps the level it stores.
std::vector<float> TileBandLevels(float zoom) {
  const float fraction = zoom - std::floor(zoom);
  float q = fraction <= 0.5f ? zoom - kTileBandHalfStep : zoom;
  std::vector<float> levels;
  for (int32_t i = 0; i < kTileBandMaxBands; ++i) {
    q -= kTileBandLevelSteps[i];
    levels.push_back(q);
  }
  return levels;
}

// Cuts the fraction rather than rounding, so a band of level 15.9 uses level-15 tiles, provided
// that is within the clamp.
int32_t TileBandTileLevel(float level) { return ClampLevel(static_cast<int32_t>(level)); }

// Marks cells on a small grid anchored at the band's bounding box, then lists the marked ones row
// by row. Marking first means a cell reached from several grid lines yields one entry.
std::vector<TileBandEntry> RasteriseTileBand(const TileBand& band) {
  std::vector<TileBandEntry> entries;
  const int32_t level = TileBandTileLevel(band.level);
  // Side of a 256-pixel tile in level-20 units: 256 * 2^(20 - level), for example 1024 at level
  // 18.
  const double t = std::ldexp(1.0, 28 - level);
  const double minX = *std::min_element(band.px, band.px + 4);
  const double maxX = *std::max_element(band.px, band.px + 4);
  const double minY = *std::min_element(band.py, band.py + 4);
  const double maxY = *std::max_element(band.py, band.py + 4);
  const int64_t x0 = static_cast<int64_t>(std::floor(minX / t));
  const int64_t x1 = static_cast<int64_t>(std::floor(maxX / t));
  const int64_t y0 = static_cast<int64_t>(std::floor(minY / t));
  const int64_t y1 = static_cast<int64_t>(std::floor(maxY / t));
  bool marks[kTileBandGridSize][kTileBandGridSize] = {};
  auto mark = [&](int64_t column, int64_t row) {
    const int64_t i = column - x0;
    const int64_t j = row - y0;
    // Cells beyond the fixed grid are dropped, so a band spanning more than kTileBandGridSize
    // tiles in a direction loses its far columns or rows. Callers keep bands small enough through
    // the splitting in SelectTileBands.
    if (i >= 0 && j >= 0 && i < kTileBandGridSize && j < kTileBandGridSize) marks[j][i] = true;
  };
  // The band's sides p0p1, p1p2, p2p3, p3p0: where the segment (a, b)
  // crosses them, in side order.
  auto crossings = [&](double ax, double ay, double bx, double by) {
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < 4; ++k) {
      const int n = (k + 1) % 4;
      if (!TileSegmentsCross(ax, ay, bx, by, band.px[k], band.py[k], band.px[n], band.py[n])) continue;
      const orvo_common::PlaneSegment a{ax, ay, bx, by};
      const orvo_common::PlaneSegment b{band.px[k], band.py[k], band.px[n], band.py[n]};
      double x = 0.0;
      double y = 0.0;
      if (orvo_common::lineIntersection(a, b, &x, &y)) points.emplace_back(x, y);
    }
    return points;
  };
  // With a single row or column of cells the band passes through each cell of its bounding box, so
  // no crossings are needed.
  if (x0 == x1 || y0 == y1) {
    for (int64_t r = y0; r <= y1; ++r) {
      for (int64_t c = x0; c <= x1; ++c) mark(c, r);
    }
  } else {
    // Follows each vertical grid line through the band. The rows between its two crossings are
    // covered on both sides of the line, hence column i and the one to its left; column x0 has no
    // left neighbour in the box.
    for (int64_t i = x0; i <= x1; ++i) {
      const auto points = crossings(i * t, y0 * t, i * t, (y1 + 1) * t);
      if (points.empty()) continue;
      const int64_t rowA = static_cast<int64_t>(std::floor(points[0].second / t));
      const int64_t rowB = static_cast<int64_t>(std::floor(points[points.size() > 1 ? 1 : 0].second / t));
      for (int64_t r = std::min(rowA, rowB); r <= std::max(rowA, rowB); ++r) {
        mark(i, r);
        if (i != x0) mark(i - 1, r);
      }
    }
    // Catches a tip of the band that reaches into the first or last row between two vertical grid
    // lines, where the loop above marks nothing. If the two crossings fall in different columns, a
    // vertical line runs through the tip and has already marked it.
    auto rowPair = [&](double y, int64_t rowOffset) {
      const auto points = crossings(x0 * t, y, (x1 + 1) * t, y);
      if (points.size() != 2) return;
      const int64_t a = static_cast<int64_t>(std::floor(points[0].first / t));
      const int64_t b = static_cast<int64_t>(std::floor(points[1].first / t));
      if (a == b) mark(a, static_cast<int64_t>(std::floor(y / t)) + rowOffset);
    };
    // The line under the first row belongs to row y0 + 1 when floored, so -1 leads back to y0. The
    // line on top of the last row floors to y1 itself.
    rowPair((y0 + 1) * t, -1);
    rowPair(y1 * t, 0);
  }
  // The extra bounds keep the reads of `marks` inside the array when the box is larger than the
  // grid.
  for (int64_t r = y0; r <= y1 && r - y0 < kTileBandGridSize; ++r) {
    for (int64_t c = x0; c <= x1 && c - x0 < kTileBandGridSize; ++c) {
      if (!marks[r - y0][c - x0]) continue;
      TileBandEntry entry;
      entry.coord = TileCoord(static_cast<int32_t>(c), static_cast<int32_t>(r), level);
      // Offsets run from the band's far left corner to the tile's north-west corner, along the
      // world axes; the band's angle is not applied to them.
      entry.offsetX = static_cast<double>(c) * t - band.px[0];
      entry.offsetY = static_cast<double>(r) * t - band.py[0];
      entry.angle = band.angle;
      entries.push_back(entry);
    }
  }
  return entries;
}

namespace {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
  Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(double f) const { return {x * f, y * f}; }
};

double Length(const Vec2& v) { return std::hypot(v.x, v.y); }
double Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }

// Across the view, to the right of the viewer, for map angle `a` degrees.
Vec2 Lateral(float a) {
  // Angle 0 gives (1, 0), east, and angle 90 gives (0, 1), south. ViewDirection gives (0, -1) and
  // (1, 0) for the same angles, so the two stay at right angles.
  const double r = (90.0 - a) * M_PI / 180.0;
  return {std::sin(r), std::cos(r)};
}
// Into the view (north at angle 0: y falls).
Vec2 ViewDirection(float a) {
  const double r = (180.0 - a) * M_PI / 180.0;
  return {std::sin(r), std::cos(r)};
}

// The foot of `p` on the line through `a` and `b` (`a` when they coincide).
Vec2 Project(const Vec2& p, const Vec2& a, const Vec2& b) {
  const Vec2 d = b - a;
  const double len2 = Dot(d, d);
  if (len2 <= 0.0) return a;
  return a + d * (Dot(p - a, d) / len2);
}

// Where the lines (p + s·d) and (q + t·e) meet; false when they are
// (nearly) parallel.
bool Intersect(const Vec2& p, const Vec2& d, const Vec2& q, const Vec2& e, Vec2* out) {
  const double denom = d.x * e.y - d.y * e.x;
  const double scale = Length(d) * Length(e);
  // |denom| / scale is the sine of the angle between the directions, which makes the limit
  // independent of their lengths. On false `out` is left untouched; callers preset it with a
  // fallback or check the result.
  if (scale <= 0.0 || std::fabs(denom) <= kTileBandParallelSine * scale) return false;
  const Vec2 w = q - p;
  const double s = (w.x * e.y - w.y * e.x) / denom;
  *out = p + d * s;
  return true;
}

// Whether `c` lies on the segment from `a` to `b`, within one unit.
bool Between(const Vec2& c, const Vec2& a, const Vec2& b) {
  // The allowance is on the length of the detour through c, not on its distance from the line:
  // halfway along a 1000-unit segment a point 22 units to the side still passes (about 0.97
  // extra).
  return Length(c - a) + Length(c - b) - Length(a - b) < 1.0;
}

Vec2 Corner(const TileQuad& q, int i) { return {q.x[i], q.y[i]}; }

void SetCorners(TileBand* band, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
  const Vec2 p[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i) {
    band->px[i] = p[i].x;
    band->py[i] = p[i].y;
  }
}

// The ground in front of the camera: a trapezoid whose near edge p3p2
// passes through a near centre, whose far edge lies `far` units ahead of
// it (a depth of the quad's own when `far` is not positive) and whose
// sides run along the quad's sides.
struct Footprint {
  Vec2 p[4];
};

// `factor` places the near edge along the quad's sides when the centre is not between the near
// edge and the far middle: 1 puts it on the quad's own near edge, smaller values move it toward
// the far edge. It also scales the depth when `far` is not positive.
Footprint BuildFootprint(const Vec2& centre, const TileQuad& quad, float angle, double far, double factor) {
  const Vec2 q0 = Corner(quad, 0);
  const Vec2 q1 = Corner(quad, 1);
  const Vec2 q2 = Corner(quad, 2);
  const Vec2 q3 = Corner(quad, 3);
  const Vec2 nearDir = q2 - q3;
  const Vec2 foot = Project(centre, q3, q2);
  const Vec2 farMid = (q0 + q1) * 0.5;
  Vec2 nearCentre;
  Vec2 refPoint;
  Vec2 nearRight = q2;
  if (Between(centre, foot, farMid)) {
    nearCentre = centre;
    refPoint = centre;
  } else {
    nearRight = q1 + (q2 - q1) * factor;
    const Vec2 nearLeft = q0 + (q3 - q0) * factor;
    nearCentre = (nearRight + nearLeft) * 0.5;
    refPoint = q3;
  }
  // The half width is the distance to where a line parallel to the near edge meets the quad's left
  // side, widened by the margin. q3 stands in if the two are parallel.
  Vec2 sideHit = q3;
  Intersect(refPoint, nearDir, q0, q3 - q0, &sideHit);
  const double half = kTileBandFootprintMargin * Length(sideHit - nearCentre);
  const Vec2 side = Lateral(angle);
  Footprint f;
  f.p[2] = nearCentre + side * half;
  f.p[3] = nearCentre - side * half;
  const double depth = far > 0.0 ? far : factor * Length(nearRight - q1);
  const Vec2 farCentre = nearCentre + ViewDirection(angle) * depth;
  // The quad's far corners are the fallback should a side run parallel to the far edge, since
  // Intersect then writes nothing.
  f.p[0] = q0;
  f.p[1] = q1;
  Intersect(farCentre, nearDir, f.p[3], q0 - q3, &f.p[0]);
  Intersect(farCentre, nearDir, f.p[2], q1 - q2, &f.p[1]);
  return f;
}

// Keeps the band when it reaches into the world's rows, clamped to them.
bool ClipBandToWorld(TileBand* band) {
  bool allInside = true;
  bool anyInside = false;
  for (int i = 0; i < 4; ++i) {
    const bool inside = band->py[i] >= 0.0 && band->py[i] <= kTileWorldSize;
    allInside = allInside && inside;
    anyInside = anyInside || inside;
  }
  // Only y is checked, so a band inside the world's rows keeps its corners and angle even where
  // its x lies outside the world.
  if (allInside) return true;
  const bool allNorth = std::all_of(band->py, band->py + 4, [](double y) { return y < 0.0; });
  const bool allSouth = std::all_of(band->py, band->py + 4, [](double y) { return y > kTileWorldSize; });
  if (allNorth || allSouth) return false;
  // Straddles an edge: the clamped bounding rectangle, angle 0.
  const double minX = std::max(0.0, std::min(kTileWorldSize, *std::min_element(band->px, band->px + 4)));
  const double maxX = std::max(0.0, std::min(kTileWorldSize, *std::max_element(band->px, band->px + 4)));
  const double minY = std::max(0.0, *std::min_element(band->py, band->py + 4));
  const double maxY = std::min(kTileWorldSize, *std::max_element(band->py, band->py + 4));
  const double xs[4] = {minX, maxX, maxX, minX};
  const double ys[4] = {minY, minY, maxY, maxY};
  std::copy(xs, xs + 4, band->px);
  std::copy(ys, ys + 4, band->py);
  // The replacement rectangle follows the world axes, so the old angle no longer applies. Width,
  // depth and ordinal keep their values from before the clamp.
  band->angle = 0.0f;
  return anyInside || !allNorth;
}

void SizeBand(TileBand* band, double unit) {
  // Sizes are in pixels of the band's level, measured on the far edge and the left side. Without a
  // usable unit the old sizes stay.
  if (unit <= 0.0) return;
  band->width = Distance(band->px[0], band->py[0], band->px[1], band->py[1]) / unit;
  band->depth = Distance(band->px[0], band->py[0], band->px[3], band->py[3]) / unit;
}

// The far part of `band` down to `pixels` of depth along its sides, and
// the rest.
void DepthCut(const TileBand& band, double pixels, double unit, TileBand* far, TileBand* near) {
  const double left = Distance(band.px[0], band.py[0], band.px[3], band.py[3]);
  const double right = Distance(band.px[1], band.py[1], band.px[2], band.py[2]);
  // Each side is cut by its own length, so the same depth comes off both even when they differ:
  // with a cut of 600 units, an 800-unit side is cut at 0.75 and a 1000-unit side at 0.6. A side
  // shorter than the cut goes wholly to the far part.
  const double fl = left > 0.0 ? std::min(1.0, pixels * unit / left) : 1.0;
  const double fr = right > 0.0 ? std::min(1.0, pixels * unit / right) : 1.0;
  const double q0x = band.px[0] + (band.px[3] - band.px[0]) * fl;
  const double q0y = band.py[0] + (band.py[3] - band.py[0]) * fl;
  const double q1x = band.px[1] + (band.px[2] - band.px[1]) * fr;
  const double q1y = band.py[1] + (band.py[2] - band.py[1]) * fr;
  *far = band;
  *near = band;
  far->px[2] = q1x;
  far->py[2] = q1y;
  far->px[3] = q0x;
  far->py[3] = q0y;
  near->px[0] = q0x;
  near->py[0] = q0y;
  near->px[1] = q1x;
  near->py[1] = q1y;
}

// The four quarters between the sides' midpoints and the centre, far ones
// first.
void QuarterSplit(const TileBand& band, TileBand out[4]) {
  double mx[4], my[4];
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    mx[i] = (band.px[i] + band.px[j]) * 0.5;  // 0: p0p1, 1: p1p2, 2: p2p3, 3: p3p0
    my[i] = (band.py[i] + band.py[j]) * 0.5;
  }
  const double cx = (band.px[0] + band.px[1] + band.px[2] + band.px[3]) * 0.25;
  const double cy = (band.py[0] + band.py[1] + band.py[2] + band.py[3]) * 0.25;
  // Each quarter lists its corners in the band's own order, far left first. SizeBand, DepthCut and
  // the tile offsets read corners by position and would go wrong with another order.
  const double quads[4][8] = {{band.px[0], band.py[0], mx[0], my[0], cx, cy, mx[3], my[3]},
                              {mx[0], my[0], band.px[1], band.py[1], mx[1], my[1], cx, cy},
                              {mx[3], my[3], cx, cy, mx[2], my[2], band.px[3], band.py[3]},
                              {cx, cy, mx[1], my[1], band.px[2], band.py[2], mx[2], my[2]}};
  for (int q = 0; q < 4; ++q) {
    out[q] = band;
    for (int i = 0; i < 4; ++i) {
      out[q].px[i] = quads[q][2 * i];
      out[q].py[i] = quads[q][2 * i + 1];
    }
  }
}

// Splits until no band is 4096 pixels wide or deep; drops bands without a
// unit. In acceptance order.
std::vector<TileBand> SplitBands(const std::vector<TileBand>& bands, bool depthCut,
                                 const std::function<double(float)>& unit) {
  std::vector<TileBand> accepted;
  std::vector<TileBand> pending(bands.rbegin(), bands.rend());  // a stack, first band on top
  // The limit bounds the work: once accepted and waiting bands together exceed it, the loop ends
  // and the waiting ones are left out of the result.
  while (!pending.empty() && accepted.size() + pending.size() <= kTileBandMaxSplitBands) {
    TileBand band = pending.back();
    pending.pop_back();
    const double u = unit(band.level);
    if (u <= 0.0) continue;
    SizeBand(&band, u);
    if (band.width < kTileBandMaxPixels && band.depth < kTileBandMaxPixels) {
      accepted.push_back(band);
      continue;
    }
    if (depthCut && band.depth >= kTileBandMaxPixels) {
      TileBand far, near;
      DepthCut(band, kTileBandDepthCutPixels, u, &far, &near);
      // The near part is pushed first so that the far part is popped, and thus accepted, first.
      pending.push_back(near);
      pending.push_back(far);
      continue;
    }
    // Reached by a band that is too wide, or too deep when depth cuts are off. A 5000 by 3000
    // pixel rectangle becomes four of 2500 by 1500, which all pass on the next round. The quarters
    // are pushed in reverse to come off the stack far ones first.
    TileBand quarters[4];
    QuarterSplit(band, quarters);
    for (int q = 3; q >= 0; --q) pending.push_back(quarters[q]);
  }
  return accepted;
}

}  // namespace

// Up to kTileBandSinglePitch one band covers the view; above it a row of bands runs from the
// camera outward at falling levels. Both end in the same split and clip.
TileBandSelection SelectTileBands(const TileBandView& view) {
  TileBandSelection selection;
  selection.reach = view.quad;
  // A view without a unit function gets 0 for each level, and SplitBands drops bands whose unit is
  // 0, so the selection then has no bands.
  auto unit = [&](float level) { return view.unit ? view.unit(view.mapAngle, level) : 0.0; };
  const Vec2 centre{view.centreX, view.centreY};
  std::vector<TileBand> bands;
  if (view.pitch <= kTileBandSinglePitch) {
    selection.levelCount = 1;
    double factor = kTileBandNearFactor;
    double far = 0.0;
    // Over high ground the depth is fixed in pixels between zooms 16 and 18, and from 18 on the
    // near factor changes instead. In other cases `far` stays 0 and BuildFootprint takes the depth
    // from the quad.
    if (view.centreAltitude > kTileBandHighTerrainMetres) {
      if (view.stableZoom > 16.0f && view.stableZoom < 18.0f) {
        far = static_cast<float>(unit(view.stableZoom) * kTileBandHighFarPixels - kTileBandHighFarTrim);
      } else if (view.stableZoom >= 18.0f) {
        factor = kTileBandHighNearFactor;
      }
    }
    const Footprint f = BuildFootprint(centre, view.quad, view.mapAngle, far, factor);
    TileBand band;
    const Vec2 p0 = f.p[0];
    const Vec2 p1 = f.p[1];
    // The near corners are the feet of the far corners on the near edge's line, which gives sides
    // square to that edge in place of the footprint's slanted ones.
    const Vec2 p3 = Project(p0, f.p[3], f.p[2]);
    const Vec2 p2 = Project(p1, f.p[3], f.p[2]);
    SetCorners(&band, p0, p1, p2, p3);
    band.level = view.stableZoom;
    band.angle = view.mapAngle;
    SizeBand(&band, unit(band.level));
    bands.push_back(band);
  } else {
    // The share of the horizon distance that is covered shrinks with zoom: 2.0 at zoom 3, 1.05 at
    // 11.5 and 0.1 at 20.
    const double farDistance = (2.0 - 1.9 * (view.stableZoom - 3.0) / 17.0) * view.unitsPerMetre * view.horizonMetres;
    const Footprint f = BuildFootprint(centre, view.quad, view.mapAngle, farDistance, 1.0);
    const Vec2 nearDir = f.p[2] - f.p[3];
    const Vec2 viewDir = ViewDirection(view.mapAngle);
    const Vec2 side = Lateral(view.mapAngle);
    const Vec2 foot = Project(centre, f.p[3], f.p[2]);
    const Vec2 farMid = (f.p[0] + f.p[1]) * 0.5;
    double offset = Length(centre - foot);
    if (!Between(centre, foot, farMid)) offset = -offset;
    // A camera behind the near edge sees the ground between its own foot
    // and that edge when the ground there rises above the plane the quad
    // lies on (raised terrain ahead of the camera shows in the frame's
    // lowest rows): the first band and the reach start at the camera's
    // foot.
    const Vec2 back = offset < 0.0 ? centre - foot : Vec2{0.0, 0.0};
    for (int c = 2; c < 4; ++c) {
      selection.reach.x[c] += back.x;
      selection.reach.y[c] += back.y;
    }
    // Bands start at the foot, but the far distance counts from the centre. With the centre 300
    // units behind the near edge and a far distance of 5000, 4700 units are left to cover.
    const double total = farDistance + offset;
    const std::vector<float> levels = TileBandLevels(view.stableZoom);
    const double overlap = kTileBandOverlapMetres * view.unitsPerMetre;
    Vec2 start = foot;
    double used = 0.0;
    double half = 0.0;
    float last = view.stableZoom;
    for (int32_t i = 0; i < kTileBandMaxBands; ++i) {
      const double u = unit(levels[static_cast<size_t>(i)]);
      const float level = std::max(levels[static_cast<size_t>(i)], static_cast<float>(kTileMinLevel));
      const double remaining = total - used;
      // Stops when less than one pixel of this level's depth is left, or when the level has no
      // unit.
      if (u <= 0.0 || remaining < u) break;
      const double full = u * kTileBandDepthPixels[i];
      const bool shortened = remaining < full;
      const double depth = shortened ? remaining : full;
      const Vec2 k = start + viewDir * depth;
      // The width is taken at the band's far edge from the footprint's left side. Full bands after
      // the first reuse the earlier width; a shortened last band measures its own.
      if (i == 0 || shortened) {
        Vec2 hit;
        if (Intersect(k, nearDir, f.p[0], f.p[3] - f.p[0], &hit)) half = kTileBandWidthMargin * Length(hit - k);
      }
      TileBand band;
      const Vec2 p0 = k - side * half;
      const Vec2 p1 = k + side * half;
      const Vec2 from = i == 0 ? start + back : start;
      SetCorners(&band, p0, p1, Project(p1, from, from + nearDir), Project(p0, from, from + nearDir));
      band.level = level;
      band.angle = view.mapAngle;
      SizeBand(&band, u);
      bands.push_back(band);
      last = level;
      used += depth;
      if (shortened) break;
      // The next band starts a little before this one's far edge so that neighbours overlap. A
      // band no deeper than the overlap is stepped over whole, otherwise the start would not move
      // forward.
      start = start + viewDir * (depth > overlap ? depth - overlap : depth);
    }
    // Counts whole levels from the stable zoom down to the last band: zoom 16 with a last level of
    // 13.5 gives 3.5, cut to 3. With no band laid it is 1.
    selection.levelCount = static_cast<int32_t>(view.stableZoom - last + 1.0f);
  }
  std::vector<TileBand> split = SplitBands(bands, view.pitch <= kTileBandSinglePitch, unit);
  // Numbered from 1 before clipping, so a band dropped for lying outside the world's rows leaves a
  // gap: if the second of three goes, 1 and 3 remain.
  for (size_t i = 0; i < split.size(); ++i) split[i].ordinal = static_cast<int32_t>(i) + 1;
  for (TileBand& band : split) {
    if (ClipBandToWorld(&band)) selection.bands.push_back(band);
  }
  return selection;
}
