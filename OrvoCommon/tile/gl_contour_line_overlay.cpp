/*
 * Grids scattered (x, y, altitude) samples, cuts the grid at a series of height levels and draws
 * the cuts as contour lines. The builder spreads the samples over a regular grid, its march emits
 * loose segments cell by cell, and the chainer joins segments with bit-equal end points into
 * polylines. The overlay runs these steps once, scales the points from tile pixels to world units
 * by area_ and keeps one line overlay per level in levels_. Options, tile area and relief scale
 * therefore have to be set before the first build or draw.
 */
#include "OrvoCommon/tile/gl_contour_line_overlay.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/line/gl_tile_line_overlay.h"

namespace {

constexpr int32_t kLowestTileLevel = 3;
constexpr int32_t kHighestTileLevel = 20;
constexpr double kArgbChannel = 255.0;

// The crossing on the edge from value a to value b, 0 at a and 1 at b.
float Crossing(float level, float a, float b) { return (level - a) / (b - a); }

// The bits of a point's coordinates: equal for equal points (the crossings
// are sums of non-negative terms, never -0).
uint64_t PointKey(float x, float y) {
  // memcpy reads the float's bits without breaking the aliasing rules. x fills the high half and y
  // the low half, so two keys match only when both coordinates match bit for bit.
  uint32_t bx = 0;
  uint32_t by = 0;
  memcpy(&bx, &x, sizeof bx);
  memcpy(&by, &y, sizeof by);
  return (static_cast<uint64_t>(bx) << 32) | by;
}

// End 0 of a segment is (x0, y0), end 1 (x1, y1); ends are numbered
// 2 * segment + end.
void EndPoint(const std::vector<ContourSegment>& segments, int32_t end, float* x, float* y) {
  // End 7 is end 1 of segment 3: 7 >> 1 is 3 and 7 & 1 is 1. Flipping the low bit with end ^ 1
  // gives the other end of the same segment, which the chainer relies on.
  const ContourSegment& s = segments[static_cast<size_t>(end >> 1)];
  *x = (end & 1) != 0 ? s.x1 : s.x0;
  *y = (end & 1) != 0 ? s.y1 : s.y0;
}

}  // namespace

// False leaves an empty grid with zero columns and rows, as the old grid is dropped before the
// input is checked. With an extent of 256 and a step of 4 there are 64 nodes a side, and a sample
// at x = 252 lands at 252 / 256 * 64 = 63, the last column.
bool IsolineBuilder::Build(const std::vector<double>& samples, double extentX, double extentY, int32_t stepX,
                           int32_t stepY) {
  grid_.clear();
  columns_ = rows_ = 0;
  if (samples.size() < 3 || samples.size() / 3 > kContourMaxSamples || stepX <= 0 || stepY <= 0 || !(extentX > 0.0) ||
      !(extentY > 0.0) || !std::isfinite(extentX) || !std::isfinite(extentY)) {
    return false;
  }
  // The quotients stay doubles until the range check has passed, as converting a double too large
  // for int32_t is undefined.
  const double columns = trunc(extentX / stepX);
  const double rows = trunc(extentY / stepY);
  // Two nodes each way make the first cell; the grid is held to what a
  // tile's samples fill.
  constexpr double kMostNodes = 4096.0;
  if (columns < 2.0 || rows < 2.0 || columns > kMostNodes || rows > kMostNodes) return false;
  columns_ = static_cast<int32_t>(columns);
  rows_ = static_cast<int32_t>(rows);
  stepX_ = stepX;
  stepY_ = stepY;
  const size_t nodes = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
  // Marks filled nodes apart from the grid, since 0 is also a valid height.
  std::vector<uint8_t> placed(nodes, 0);
  grid_.assign(nodes, 0.0f);
  // Each sample in grid units; the first sample to fall in a node's cell
  // gives the node its height.
  const size_t count = samples.size() / 3;
  std::vector<double> gx, gy, heights;
  gx.reserve(count);
  gy.reserve(count);
  heights.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double x = samples[3 * i] / extentX * columns;
    const double y = samples[3 * i + 1] / extentY * rows;
    const double altitude = samples[3 * i + 2];
    // A single NaN kept here would spread through the weighted sums to each node interpolated
    // below.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(altitude)) continue;
    gx.push_back(x);
    gy.push_back(y);
    heights.push_back(altitude);
    // A sample exactly on the far edge has x equal to columns and is pulled back into the last
    // column; one left of the origin goes to column 0. The clamp comes before the cast so that the
    // cast stays in range.
    const auto j = static_cast<int32_t>(std::clamp(trunc(x), 0.0, columns - 1.0));
    const auto k = static_cast<int32_t>(std::clamp(trunc(y), 0.0, rows - 1.0));
    const size_t node = static_cast<size_t>(k) * columns_ + j;
    // A later sample in a filled cell doesn't change that node, but it still counts in the
    // interpolation of empty ones.
    if (placed[node] != 0) continue;
    placed[node] = 1;
    grid_[node] = static_cast<float>(altitude);
  }
  const size_t used = heights.size();
  if (used == 0) {
    grid_.clear();
    columns_ = rows_ = 0;
    return false;
  }
  // Empty nodes get the mean of the kept samples weighted by the inverse square of their distance.
  // Heights 100 at distance 1 and 200 at distance 2 weigh 1 and 0.25, giving 150 / 1.25 = 120. The
  // cost is empty nodes times samples.
  for (int32_t k = 0; k < rows_; ++k) {
    for (int32_t j = 0; j < columns_; ++j) {
      const size_t node = static_cast<size_t>(k) * columns_ + j;
      if (placed[node] != 0) continue;
      double weighted = 0.0;
      double weights = 0.0;
      for (size_t i = 0; i < used; ++i) {
        const double dx = gx[i] - j;
        const double dy = gy[i] - k;
        // The distance can't be zero: a sample exactly on node (j, k) would have filled it in the
        // first pass, and filled nodes are skipped.
        const double w = 1.0 / (dx * dx + dy * dy);
        weighted += heights[i] * w;
        weights += w;
      }
      // The weights sum to zero only when the squared distances overflow to infinity; the node
      // then gets 0 instead of NaN.
      grid_[node] = weights > 0.0 ? static_cast<float>(weighted / weights) : 0.0f;
    }
  }
  return true;
}

void IsolineBuilder::March(float level, std::vector<ContourSegment>* out) const {
  March(grid_, columns_, rows_, stepX_, stepY_, level, out);
}

// Appends to out without clearing it. The coordinates are node index times step, so they are in
// the units of the step, not in grid units.
void IsolineBuilder::March(const std::vector<float>& grid, int32_t columns, int32_t rows, int32_t stepX, int32_t stepY,
                           float level, std::vector<ContourSegment>* out) {
  if (out == nullptr || columns < 2 || rows < 2 || grid.size() < static_cast<size_t>(columns) * rows) return;
  const float sx = static_cast<float>(stepX);
  const float sy = static_cast<float>(stepY);
  auto at = [&](int32_t j, int32_t k) { return grid[static_cast<size_t>(k) * columns + j]; };
  for (int32_t j = 1; j < columns; ++j) {
    for (int32_t k = 1; k < rows; ++k) {
      const float a = at(j - 1, k - 1);
      const float b = at(j, k - 1);
      const float c = at(j, k);
      const float d = at(j - 1, k);
      // One bit a corner, set when the corner is at or above the level. For level 50 with a = 40,
      // b = 60, c = 60, d = 40 the cell is 4 + 2 = 6: the line runs from ab to dc, halfway along
      // both.
      const int32_t cell = (level <= a ? 8 : 0) | (level <= b ? 4 : 0) | (level <= c ? 2 : 0) | (level <= d ? 1 : 0);
      if (cell == 0 || cell == 15) continue;
      const float x0 = sx * static_cast<float>(j - 1);
      const float y0 = sy * static_cast<float>(k - 1);
      // Crossings are computed on demand, only for edges whose ends lie on opposite sides of the
      // level, so Crossing never divides by zero. Opposite edges are measured in the same
      // direction (a to d like b to c, d to c like a to b), so two neighbouring cells get the same
      // bits for a crossing on their shared edge. The chainer joins by those bits; reversing one
      // edge could split lines by rounding.
      auto ad = [&] { return std::pair<float, float>(x0, y0 + sy * Crossing(level, a, d)); };
      auto dc = [&] { return std::pair<float, float>(x0 + sx * Crossing(level, d, c), y0 + sy); };
      auto bc = [&] { return std::pair<float, float>(x0 + sx, y0 + sy * Crossing(level, b, c)); };
      auto ab = [&] { return std::pair<float, float>(x0 + sx * Crossing(level, a, b), y0); };
      auto add = [out](std::pair<float, float> p, std::pair<float, float> q) {
        out->push_back(ContourSegment{p.first, p.second, q.first, q.second});
      };
      switch (cell) {
        case 1:
        case 14:
          add(ad(), dc());
          break;
        case 2:
          add(dc(), bc());
          break;
        case 13:
          add(bc(), dc());
          break;
        case 3:
        case 12:
          add(ad(), bc());
          break;
        case 4:
        case 11:
          add(ab(), bc());
          break;
        case 6:
        case 9:
          add(ab(), dc());
          break;
        case 7:
        case 8:
          add(ad(), ab());
          break;
        // In the two saddle cases, 5 and 10, the level crosses all four edges. Both cut off
        // corners a and c with a segment each, without looking at a centre height.
        case 5:
          add(ad(), ab());
          add(dc(), bc());
          break;
        case 10:
          add(ab(), ad());
          add(dc(), bc());
          break;
        default:
          break;
      }
    }
  }
}

// Writes flat x, y pairs to xy and the number of points of each polyline to counts: segments A-B
// and B-C give three points and a count of 3. Both outputs are replaced. The member vectors are
// scratch space, refilled on each call.
void ContourChainer::Chain(const std::vector<ContourSegment>& segments, std::vector<float>* xy,
                           std::vector<int32_t>* counts) {
  xy->clear();
  counts->clear();
  const auto n = static_cast<int32_t>(segments.size());
  ends_.clear();
  for (int32_t s = 0; s < n; ++s) {
    const ContourSegment& g = segments[static_cast<size_t>(s)];
    // When the level equals a corner's height, both crossings can fall on that corner. Such a
    // segment has no length, and its two equal ends could be paired with each other and break the
    // line.
    if (g.x0 == g.x1 && g.y0 == g.y1) continue;
    ends_.push_back(End{PointKey(g.x0, g.y0), 2 * s});
    ends_.push_back(End{PointKey(g.x1, g.y1), 2 * s + 1});
  }
  // Sorting puts equal points side by side; the tie on the end number makes the pairing the same
  // for the same input.
  std::sort(ends_.begin(), ends_.end(),
            [](const End& a, const End& b) { return a.key != b.key ? a.key < b.key : a.end < b.end; });
  // Ends at one point are mates two by two; -1: the end of a polyline.
  mates_.assign(2 * static_cast<size_t>(n), -1);
  // Three ends at one point give one pair and a loose end, four give two pairs.
  for (size_t i = 0; i + 1 < ends_.size();) {
    if (ends_[i].key == ends_[i + 1].key) {
      mates_[static_cast<size_t>(ends_[i].end)] = ends_[i + 1].end;
      mates_[static_cast<size_t>(ends_[i + 1].end)] = ends_[i].end;
      i += 2;
    } else {
      ++i;
    }
  }
  // Left-out segments count as used.
  used_.assign(static_cast<size_t>(n), 1);
  for (const End& e : ends_) used_[static_cast<size_t>(e.end >> 1)] = 0;
  for (int32_t s = 0; s < n; ++s) {
    if (used_[static_cast<size_t>(s)] != 0) continue;
    // Back from end 0 of `s` to the polyline's first end (or round a ring
    // to `s` again, which then starts it).
    int32_t entry = 2 * s;
    // mate ^ 1 steps to the far end of the neighbouring segment. With segment 0 = B-C and segment
    // 1 = A-B, end 0 has mate 3, and 3 ^ 1 = 2 is A, which has no mate and starts the line.
    for (int32_t steps = 0; steps < n; ++steps) {
      const int32_t mate = mates_[static_cast<size_t>(entry)];
      if (mate < 0 || (mate >> 1) == s) break;
      entry = mate ^ 1;
    }
    float x = 0.0f;
    float y = 0.0f;
    EndPoint(segments, entry, &x, &y);
    xy->push_back(x);
    xy->push_back(y);
    int32_t count = 1;
    for (;;) {
      used_[static_cast<size_t>(entry >> 1)] = 1;
      const int32_t exit = entry ^ 1;
      EndPoint(segments, exit, &x, &y);
      xy->push_back(x);
      xy->push_back(y);
      ++count;
      const int32_t mate = mates_[static_cast<size_t>(exit)];
      // A ring stops here on its first segment, already used; its last point then repeats its
      // first.
      if (mate < 0 || used_[static_cast<size_t>(mate >> 1)] != 0) break;
      entry = mate;
    }
    counts->push_back(count);
  }
}

GLContourLineOverlay::GLContourLineOverlay() { SetTile(TileCoord(0, 0, kLowestTileLevel)); }

GLContourLineOverlay::~GLContourLineOverlay() = default;

GLContourLineOptions* GLContourLineOverlay::ContourOptions() const {
  return dynamic_cast<GLContourLineOptions*>(GetOptions());
}

// Counts line pieces, points less one for each polyline, not polylines. The key has to equal the
// level exactly as the build computed it in float.
size_t GLContourLineOverlay::LinesAt(double level) const {
  auto it = levels_.find(level);
  return it != levels_.end() ? it->second.lines : 0;
}

const std::vector<GLLineGroup>* GLContourLineOverlay::LinesOf(double level) const {
  auto it = levels_.find(level);
  return it != levels_.end() ? &it->second.options->GetLineGroups() : nullptr;
}

// Options, area and relief scale are read only here, so later changes to them don't reach built
// levels.
void GLContourLineOverlay::BuildContourLines() {
  if (built_) return;
  const GLContourLineOptions* options = ContourOptions();
  if (options == nullptr) return;
  // Set before the samples are gridded, so unusable samples are not tried again on each draw.
  // Without contour options the overlay stays unbuilt and can still be built later.
  built_ = true;
  IsolineBuilder builder;
  if (!builder.Build(options->Samples(), kContourGridExtent, kContourGridExtent, kContourGridStep, kContourGridStep)) {
    return;
  }
  const float lowest = options->MinAltitude();
  const float highest = options->MaxAltitude();
  const float step = options->AltitudeStep();
  if (!std::isfinite(lowest) || !std::isfinite(highest) || !(step > 0.0f) || !std::isfinite(step)) return;
  const double span = area_.span;
  const double originX = area_.originX;
  const double originY = area_.originY;
  // Unsigned, so that the shifts bring in no sign bits. 0xff888888 gives alpha 1 and 136 / 255,
  // about 0.533, for each colour.
  const uint32_t argb = static_cast<uint32_t>(options->Color());
  const float alpha = static_cast<float>(((argb >> 24) & 0xff) / kArgbChannel);
  const float red = static_cast<float>(((argb >> 16) & 0xff) / kArgbChannel);
  const float green = static_cast<float>(((argb >> 8) & 0xff) / kArgbChannel);
  const float blue = static_cast<float>((argb & 0xff) / kArgbChannel);
  // A level above every node, or at or below every node, crosses no cell:
  // such levels (most of them over one tile) skip the march.
  float lowestNode = builder.Node(0, 0);
  float highestNode = lowestNode;
  for (int32_t row = 0; row < builder.Rows(); ++row) {
    for (int32_t column = 0; column < builder.Columns(); ++column) {
      lowestNode = std::min(lowestNode, builder.Node(column, row));
      highestNode = std::max(highestNode, builder.Node(column, row));
    }
  }
  std::vector<ContourSegment> segments;
  ContourChainer chainer;
  std::vector<float> xy;
  std::vector<int32_t> counts;
  std::vector<GLLineGroup> groups;
  // Each level is computed from its index, so rounding doesn't add up. The top is excluded: for 0
  // to 10000 by 50, index 199 gives 9950 and index 200 ends the loop, unless kContourMaxLevels
  // ends it sooner.
  for (int32_t i = 0; i < kContourMaxLevels; ++i) {
    const float level = lowest + step * static_cast<float>(i);
    if (!(level < highest)) break;
    if (level < kContourLowestLineLevel) continue;
    segments.clear();
    if (level <= highestNode && level > lowestNode) builder.March(level, &segments);
    // A level that crosses no cell keeps nothing and draws nothing.
    if (segments.empty()) continue;
    chainer.Chain(segments, &xy, &counts);
    if (counts.empty()) continue;
    Level made;
    // Sized in full before the groups take pointers into it; growing it later would leave them
    // dangling.
    made.points.resize(xy.size());
    for (size_t p = 0; p + 1 < xy.size(); p += 2) {
      made.points[p] = originX + xy[p] / kContourTilePixels * span;
      made.points[p + 1] = originY + xy[p + 1] / kContourTilePixels * span;
    }
    groups.clear();
    size_t first = 0;
    for (const int32_t count : counts) {
      groups.emplace_back(made.points.data() + first, count);
      first += 2 * static_cast<size_t>(count);
      made.lines += static_cast<size_t>(count - 1);
    }
    made.options = std::make_shared<GLMultiLineOptions>();
    // Borrowed: the level keeps the points as long as its options.
    made.options->SetLineGroups(groups, false);
    made.overlay = std::make_shared<GLTileLineOverlay>();
    made.overlay->SetOptions(made.options.get());
    made.overlay->SetMapContext(GetMapContext());
    made.overlay->SetWidth(options->LineWidth());
    made.overlay->SetColor(red, green, blue, alpha);
    made.overlay->SetClosedRings(true);
    // Reduced per zoom finely enough that a ring stays round where a tilted
    // view brings it near.
    made.overlay->SetSimplifyTolerance(kContourSimplifyTolerance);
    if (reliefScale_ > 0.0 && std::isfinite(reliefScale_)) made.overlay->SetGroundHeight(level * reliefScale_);
    // Moving the level hands over the vector's buffer and the shared options without relocating
    // them, so the borrowed pointers stay valid. Copying the points instead would break them.
    levels_[level] = std::move(made);
  }
}

// Rewrites x and y in place and leaves the altitudes alone. The checks finish before the first
// write, so on false both samples and area are unchanged.
bool ContourWorldSamplesToAreaPixels(std::vector<double>* samples, ContourSampleArea* area) {
  constexpr size_t kStride = 3;
  if (samples == nullptr || area == nullptr || samples->size() < kStride) return false;
  double minX = INFINITY;
  double minY = INFINITY;
  double maxX = -INFINITY;
  double maxY = -INFINITY;
  for (size_t i = 0; i + kStride <= samples->size(); i += kStride) {
    const double x = (*samples)[i];
    const double y = (*samples)[i + 1];
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  const double side = std::max(maxX - minX, maxY - minY);
  ContourSampleArea made;
  made.originX = minX;
  made.originY = minY;
  // The longer side of the samples' bounds maps onto kContourAreaPixels, and one span for both
  // axes keeps the shape. Samples at a single point have no side, so a fixed span avoids dividing
  // by zero.
  made.span = side > 0.0 ? side * kContourTilePixels / kContourAreaPixels : kContourPointAreaSpan;
  for (size_t i = 0; i + kStride <= samples->size(); i += kStride) {
    (*samples)[i] = ((*samples)[i] - made.originX) / made.span * kContourTilePixels;
    (*samples)[i + 1] = ((*samples)[i + 1] - made.originY) / made.span * kContourTilePixels;
  }
  *area = made;
  return true;
}

void GLContourLineOverlay::SetTile(const TileCoord& tile) {
  const int32_t z = std::clamp(tile.z, kLowestTileLevel, kHighestTileLevel);
  // Each finer level halves the span. It is an exact power of two, so neighbouring tiles agree on
  // their common edge.
  area_.span = ldexp(1.0, kContourWorldLevelBits - z);
  area_.originX = static_cast<double>(tile.x) * area_.span;
  area_.originY = static_cast<double>(tile.y) * area_.span;
}

void GLContourLineOverlay::Draw() {
  drawnLevels_ = 0;
  GLOverlayMapContext* context = GetMapContext();
  const GLContourLineOptions* options = ContourOptions();
  if (context == nullptr || IsHidden() || options == nullptr) return;
  const float zoom = context->GetStableZoom();
  // Written as a negated range so that a NaN zoom draws nothing.
  if (!(zoom >= options->MinZoom() && zoom <= options->MaxZoom())) return;
  // Unbuilt overlays wait for their samples; built ones need them no more
  // (an owner may drop them once the lines are built).
  if (!built_ && options->Samples().empty()) return;
  BuildContourLines();
  for (auto& level : levels_) {
    // Lines may have been built without a map context or under another one.
    if (level.second.overlay->GetMapContext() != context) level.second.overlay->SetMapContext(context);
    level.second.overlay->Draw();
    ++drawnLevels_;
  }
}

// Reaches only levels already built; a limit set before the build is not remembered.
void GLContourLineOverlay::SetReduceLevelLimit(int32_t level) {
  for (auto& each : levels_) each.second.overlay->SetReduceLevelLimit(level);
}

size_t GLContourLineOverlay::VertexBytes() const {
  size_t bytes = 0;
  for (const auto& level : levels_) bytes += level.second.overlay->Renderer()->VertexBytes();
  return bytes;
}

// The levels and the built mark stay, so a later draw uses the same line overlays again without
// rebuilding.
void GLContourLineOverlay::Release() {
  for (auto& level : levels_) level.second.overlay->Release();
}
