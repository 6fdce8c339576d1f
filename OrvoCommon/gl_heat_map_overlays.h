// The two heat map kinds of the SDK overlay engine: the heat map computed
// from weighted points (type code 17) and the heat-map grid of coloured
// cells the app computes itself (type code 18).
//
// Threads: written by the overlay layer's peer under its lock and read by
// the thread that draws the layer under the same lock.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"
#include "OrvoCommon/screen/gl_heat_map_cells.h"

// Doubles per heat point: x, y (level-20 world units), intensity.
inline constexpr int32_t kDoublesPerHeatPoint = 3;
// Cell shapes of the grid: squares (0, 1) have 4 corners, hexagons (2) 6.
inline constexpr int32_t kHeatMapGridSquareCorners = kHeatMapSquareCorners;
inline constexpr int32_t kHeatMapGridHexagonCorners = kHeatMapHexagonCorners;
inline constexpr int32_t kHeatMapGridTypeHexagon = kHeatMapHexagons;
// The deepest zoom; one screen pixel is one world unit there.
inline constexpr float kHeatMapDeepestZoom = 20.0f;

using HeatMapColor = HeatMapRgba;  // red, green, blue, alpha

class GLHeatMapOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLHeatMapOptions();
  // The heat map's points are triples (x, y, intensity). With `copy` the
  // options keep a copy, otherwise they refer to the caller's array. A null
  // array or a count <= 0 leaves no points. Recomputes the bounds and marks
  // the points changed.
  void SetPoints(const double* xyi, int32_t count, bool copy) override;
  const double* HeatPoints() const { return heat_; }
  int32_t HeatPointCount() const { return heatCount_; }

 private:
  std::vector<double> ownHeat_;
  const double* heat_ = nullptr;
  int32_t heatCount_ = 0;
};

// One heat map item: the heat points that gather around a place.
struct HeatMapItemRecord {
  double x = 0.0;  // centre, level-20 world units
  double y = 0.0;
  double intensity = 0.0;
  std::vector<int32_t> indexes;  // of the heat points in it
};
struct HeatMapQueryResult {
  std::vector<HeatMapItemRecord> items;  // empty: nothing there
};

// The heat map of weighted points: binned into square or hexagonal cells
// after each data change (screen/gl_heat_map_cells.h), drawn as coloured
// cells while the zoom is inside its range.
class GLHeatMapOverlay : public GLOverlay, public GLSetterLog {
 public:
  // Change bits: rebuild at the next draw, new gradient colours.
  static constexpr uint32_t kChangeRebuild = 0x1;
  static constexpr uint32_t kChangeColors = 0x8;

  void Draw() override;
  // Drops the meshes.
  void Release() override;
  // The cell of the last aggregation under the world point, its centre
  // absolute; null when hidden or there is none. Serialised with drawing by
  // the caller (the layer's lock).
  std::shared_ptr<HeatMapCell> QueryCell(double x, double y) const;
  // The meshes of the last build (the render thread's view).
  size_t MeshCount() const;
  size_t MeshCells(size_t mesh) const;

  void SetSize(double size);
  void SetMaxIntensity(int32_t maxIntensity);
  void SetStartPoints(const std::vector<float>& startPoints);
  void SetGap(float gap);
  void SetZoomRange(float maxZoom, float minZoom);
  void SetLatitude(double latitude);
  // 0, 1 or 2; other values are taken as 0.
  void SetType(int32_t type);
  void SetColors(const std::vector<HeatMapColor>& colors);

  double Size() const { return size_; }
  int32_t MaxIntensity() const { return maxIntensity_; }
  const std::vector<float>& StartPoints() const { return startPoints_; }
  float Gap() const { return gap_; }
  float MaxZoom() const { return maxZoom_; }
  float MinZoom() const { return minZoom_; }
  double Latitude() const { return latitude_; }
  int32_t Type() const { return type_; }
  const std::vector<HeatMapColor>& Colors() const { return colors_; }

  // The item at the world point (x, y): the heat points of the options
  // within the item radius of the point, their intensity-weighted centre
  // (the plain centre when every intensity is 0) and summed intensity. The
  // radius is the heat map's size in pixels at its deepest zoom, in world
  // units. Null without heat map options; an empty item list when no point
  // is in reach.
  std::shared_ptr<HeatMapQueryResult> QueryItem(double x, double y) const;
  // The radius QueryItem uses, in level-20 world units.
  double ItemRadius() const;

 private:
  double size_ = 40.0;
  int32_t maxIntensity_ = 0;
  std::vector<float> startPoints_;
  float gap_ = 0.0f;
  float maxZoom_ = kHeatMapDeepestZoom;
  float minZoom_ = 3.0f;
  double latitude_ = 0.0;
  int32_t type_ = kHeatMapGridTypeHexagon;
  std::vector<HeatMapColor> colors_;
  bool built_ = false;
  HeatMapBinning binning_;
  mutable std::mutex meshMutex_;
  std::vector<HeatMapMesh> meshes_;
};

// One cell of the grid: room for its own corners, each (y, x) in level-20
// world units, and its colour.
struct HeatMapGridCell {
  std::vector<double> corners;  // 2 doubles per corner, (y, x)
  int32_t cornerCount = 0;      // corners stored
  HeatMapColor color = {0.0f, 0.0f, 0.0f, 0.0f};
};

class GLHeatMapGridLayerOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLHeatMapGridLayerOptions();
  // For count >= 1 a new table of `count` cells, each with room for
  // `corners` zeroed corners and a zero colour; the cells held before are
  // freed first, and the options are marked changed. count <= 0 (or
  // corners <= 0) does nothing.
  void AllocateCells(int32_t count, int32_t corners);
  // The same with room for `corners[i]` corners in cell i (a cell given 0
  // or less gets none and is not drawn); nothing for an empty list.
  void AllocateCells(const std::vector<int32_t>& corners);
  // Drops every cell; the options are no longer marked changed.
  void FreeCells();
  std::vector<HeatMapGridCell>& Cells() { return cells_; }
  const std::vector<HeatMapGridCell>& Cells() const { return cells_; }
  int32_t CellCount() const { return static_cast<int32_t>(cells_.size()); }
  // The most corners a cell of the table has room for (0 without a table).
  int32_t CornersPerCell() const { return cornersPerCell_; }
  bool CellsChanged() const { return cellsChanged_; }
  void ClearCellsChanged() { cellsChanged_ = false; }

 private:
  std::vector<HeatMapGridCell> cells_;
  int32_t cornersPerCell_ = 0;
  bool cellsChanged_ = false;
};

// The app's own heat-map cells, each with its corners and colour, drawn
// while the zoom is inside the overlay's range.
class GLHeatMapGridOverlay : public GLOverlay, public GLSetterLog {
 public:
  void Draw() override;
  void Release() override;
  size_t MeshCount() const;

  void SetZoomRange(float maxZoom, float minZoom);
  // 0, 1 or 2; other values are taken as 0.
  void SetType(int32_t type);
  float MaxZoom() const { return maxZoom_; }
  float MinZoom() const { return minZoom_; }
  int32_t Type() const { return type_; }
  // The corners the overlay draws per cell for its type.
  int32_t CornersPerCell() const {
    return type_ == kHeatMapGridTypeHexagon ? kHeatMapGridHexagonCorners : kHeatMapGridSquareCorners;
  }

 private:
  float maxZoom_ = kHeatMapDeepestZoom;
  float minZoom_ = 3.0f;
  int32_t type_ = kHeatMapGridTypeHexagon;
  bool built_ = false;
  mutable std::mutex meshMutex_;
  std::vector<HeatMapMesh> meshes_;
};
