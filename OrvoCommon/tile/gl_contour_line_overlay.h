// Contour lines of one tile (type code 26): elevation samples of the tile
// go onto a grid of nodes, marching squares finds each height level's
// segments, and every level from 200 m up that crosses the tile becomes
// one tile line overlay of its segments in world units, joined where they meet into polylines (a
// ring round a hill is one closed line), so that the renderer keeps one
// line and one mesh a polyline rather than a segment. Drawn while the
// stable zoom lies in the options' zoom range.
//
// Threads: BuildContourLines on any one thread before the overlay is
// handed to the thread that draws it; Draw there (it builds first when
// nothing has).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/tile/gl_tile_coord.h"

class GLContourLineOptions;
class GLMultiLineOptions;
class GLTileLineOverlay;

// The sample area and the node spacing, pixels of the tile.
inline constexpr double kContourGridExtent = 264.0;
inline constexpr int32_t kContourGridStep = 4;
// Levels below this height get no lines.
inline constexpr float kContourLowestLineLevel = 200.0f;
// The most height levels one overlay makes.
inline constexpr int32_t kContourMaxLevels = 10000;
// The most samples one grid takes (a tile's reads are 4096): every node
// without a sample weighs them all.
inline constexpr size_t kContourMaxSamples = 65536;
// The lines' point reduction: pixels at level 20 (doubling every level
// zoomed out).
inline constexpr float kContourSimplifyTolerance = 0.1f;
// Pixels across a tile.
inline constexpr double kContourTilePixels = 256.0;
// A tile of level z spans 2^(kContourWorldLevelBits - z) world units.
inline constexpr int32_t kContourWorldLevelBits = 28;

struct ContourSegment {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

// The grid and the marching squares of one build.
class IsolineBuilder {
 public:
  // The nodes of `samples` (x, y in pixels, altitude: three doubles a
  // sample) over `extent` pixels at `step`: a node takes the first sample
  // that falls on it, else the inverse-distance-squared mean of all. False
  // (no grid) without samples, with more than kContourMaxSamples, or with
  // an extent or step that makes no cell.
  bool Build(const std::vector<double>& samples, double extentX, double extentY, int32_t stepX, int32_t stepY);
  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }
  float Node(int32_t column, int32_t row) const { return grid_[static_cast<size_t>(row) * columns_ + column]; }
  // The segments (pixels) where the grid crosses `level`, cells column by
  // column; a saddle cell gives two.
  void March(float level, std::vector<ContourSegment>* out) const;
  // The same over a grid of `columns` x `rows` nodes, row by row.
  static void March(const std::vector<float>& grid, int32_t columns, int32_t rows, int32_t stepX, int32_t stepY,
                    float level, std::vector<ContourSegment>* out);

 private:
  std::vector<float> grid_;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  int32_t stepX_ = kContourGridStep;
  int32_t stepY_ = kContourGridStep;
};

// Joins segments that meet into polylines. Segments meet where an end of
// one has the same coordinates as an end of another (marching squares puts
// the crossing of an edge at the same place for both cells of the edge);
// where more than two ends meet, they are paired in their order. Segments
// of no length are left out. Keeps its work buffers from call to call.
class ContourChainer {
 public:
  // The polylines of `segments`: their points (x, y) one after the other
  // in `xy`, the point count of each in `counts` (both emptied first). A
  // closed line repeats its first point at its end, so each point and the
  // next of a polyline are the ends of one segment.
  void Chain(const std::vector<ContourSegment>& segments, std::vector<float>* xy, std::vector<int32_t>* counts);

 private:
  struct End {
    uint64_t key = 0;
    int32_t end = 0;
  };
  std::vector<End> ends_;
  std::vector<int32_t> mates_;
  std::vector<uint8_t> used_;
};

// Where the pixels of an overlay's samples lie in the world (level-20
// units): the north-west corner of pixel (0, 0) and the side of 256 pixels.
struct ContourSampleArea {
  double originX = 0.0;
  double originY = 0.0;
  double span = 0.0;
};

// The samples of an app's contour options arrive at world positions
// (level-20 units: x, y, altitude a sample): they become pixels of the area
// their bounds span, its longer side kContourAreaPixels pixels (inside the
// grid's kContourGridExtent), which goes to `area`. False, nothing changed,
// without samples or with a position that is not finite.
inline constexpr double kContourAreaPixels = 263.0;
// The side (world units) of an area round samples that all lie at one point.
inline constexpr double kContourPointAreaSpan = 256.0;
bool ContourWorldSamplesToAreaPixels(std::vector<double>* samples, ContourSampleArea* area);

class GLContourLineOverlay : public GLOverlay {
 public:
  GLContourLineOverlay();
  ~GLContourLineOverlay() override;

  // The tile the samples are pixels of (default (0, 0, 3)), levels clamped
  // to 3..20; or any area of the world they are pixels of.
  void SetTile(const TileCoord& tile);
  void SetSampleArea(const ContourSampleArea& area) { area_ = area; }
  const ContourSampleArea& SampleArea() const { return area_; }
  // Over a relief whose heights are the samples' altitudes times `scale`
  // (world units per altitude unit): each level's lines lie at its height on
  // that relief, depth-tested against it. Unset (or not positive and
  // finite), they lie on the map's plane. Read by BuildContourLines.
  void SetReliefScale(double scale) { reliefScale_ = scale; }
  // The levels from the options' altitude range and step, their segments
  // joined into polylines and one line overlay a level from 200 m up that
  // has any (a level that crosses no cell gets nothing). Once: later calls
  // do nothing, so the options' samples may go afterwards. Needs the
  // options (GLContourLineOptions).
  void BuildContourLines();
  bool IsBuilt() const { return built_; }
  // The lines' points are reduced as for a zoom level no finer than
  // `level` (see GLTileLineRenderer::SetReduceLevelLimit).
  void SetReduceLevelLimit(int32_t level);
  void Draw() override;
  void Release() override;

  // The levels with lines (each has one line overlay), and the segments
  // the polylines of one hold (0 for none; segments of no length are left
  // out).
  size_t LineLevelCount() const { return levels_.size(); }
  size_t LinesAt(double level) const;
  // The polylines of a level in world units (x, y doubles a point; a closed
  // one repeats its first point last): each point and the next are one
  // segment's ends. Null for a level without lines.
  const std::vector<std::pair<const double*, int32_t>>* LinesOf(double level) const;
  // Level overlays the last Draw drew.
  int32_t DrawnLevels() const { return drawnLevels_; }
  // The bytes of the line vertices the level overlays' meshes hold (built
  // as the levels are drawn).
  size_t VertexBytes() const;

 private:
  struct Level {
    // The points of every polyline; the options borrow them.
    std::vector<double> points;
    std::shared_ptr<GLMultiLineOptions> options;
    std::shared_ptr<GLTileLineOverlay> overlay;
    // Segments in the polylines.
    size_t lines = 0;
  };
  GLContourLineOptions* ContourOptions() const;

  ContourSampleArea area_;
  double reliefScale_ = 0.0;
  std::map<double, Level> levels_;
  bool built_ = false;
  int32_t drawnLevels_ = 0;
};
