// The companions of the 3D gradient polyline item: the 3D point store
// (MapPolyline3D: points with heights and the 3D line's textures) and one
// of two per-point properties: colours (MapPolylineColorProperty: fill and
// side colour per 2D and 3D point) or statuses (MapPolylineStatusProperty:
// a status code per point, the palette that turns a status into colours,
// and the smoothed statuses per zoom grade).
//
// The item creates and owns them and calls them inside its own locked
// operations (logic thread); they read the item's point counts and
// capacity hints and clear its mesh-valid flag on appends.
//
// Every array tracks its allocated size. An append grows the array when
// the data would pass its allocation (whatever the capacity hint says),
// allocates a missing one, and refuses more values than points. Reads of
// an index past a status or colour array answer its last entry (0 for an
// empty array).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/core/map_overlay_types.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/route/items/route_items_constants.h"

namespace veld {

class IMapView;

// An int32 array with its count of valid entries and its allocated size.
struct RoutePointInts {
  std::unique_ptr<int32_t[]> values;
  int32_t count = 0;
  int32_t allocated = 0;
  // Entry i; the last valid entry for an index past them; 0 when empty or
  // for a negative index.
  int32_t at(int32_t index) const;
  const int32_t* data() const { return values.get(); }
};

class MapPolyline3D {
 public:
  explicit MapPolyline3D(MapPolylineOverlayItem* owner);
  ~MapPolyline3D();
  MapPolyline3D(const MapPolyline3D&) = delete;
  MapPolyline3D& operator=(const MapPolyline3D&) = delete;

  // Replaces the points (capacity from _points3DTotalNum) and replaces
  // `bound` by the truncated integer extremes of the points (min x, max x,
  // min y, max y). Types 0 and 4 convert degrees to world units and the
  // height through the item's height conversion; other types are copied.
  void setPoints3D(const Coord3D<double>* points, int32_t numPoint, PolylineWorldRegion& bound,
                   OverlayCoordType coordType);
  // Appends points; types 0, 1 and 4 are written, others leave the new
  // entries zero. Clears the item's mesh-valid flag.
  void addPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType coordType);

  void setTextures(const PolylineTexturePair& textures) { m_textures = textures; }
  PolylineTexturePair getTextures() const { return m_textures; }
  void setTextureLayout(const PolylineTextureLayout& layout) { m_textureLayout = layout; }
  PolylineTextureLayout getTextureLayout() const { return m_textureLayout; }
  void setBorderTextureLayout(const float layout[4]);
  void getBorderTextureLayout(float layout[4]) const;
  // Nothing in this subsystem sets it.
  void* getTextureHandle() const { return m_textureHandle; }

  const vitrel::Vector3d* points3D() const { return _points3D.get(); }
  int32_t points3DCount() const { return _points3DCount; }
  int32_t points3DAllocated() const { return m_allocated; }

 private:
  // Writes point i of `points` to _points3D[dest]; false for a type that
  // is not written.
  bool writePoint(const Coord3D<double>& src, OverlayCoordType coordType, bool copyOtherTypes, int32_t dest);

  MapPolylineOverlayItem* m_polyline2D;
  std::unique_ptr<vitrel::Vector3d[]> _points3D;
  int32_t _points3DCount = 0;
  int32_t m_allocated = 0;
  PolylineTexturePair m_textures;
  PolylineTextureLayout m_textureLayout;
  float m_borderTextureLayout[4] = {0, 0, 0, 0};
  void* m_textureHandle = nullptr;
};

class MapPolylineColorProperty {
 public:
  MapPolylineColorProperty(MapPolylineOverlayItem* owner, MapPolyline3D* store);
  ~MapPolylineColorProperty();
  MapPolylineColorProperty(const MapPolylineColorProperty&) = delete;
  MapPolylineColorProperty& operator=(const MapPolylineColorProperty&) = delete;

  void setColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  void addColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  void setColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  void addColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  // True when _colors exists and entries i and j differ.
  bool colorDiffers(int32_t i, int32_t j) const;

  // Per-point reads (last entry past the array, 0 without one).
  int32_t colorAt(int32_t index) const { return _colors.at(index); }
  int32_t sideColorAt(int32_t index) const { return _sideColors.at(index); }
  int32_t color3DAt(int32_t index) const { return _colors3D.at(index); }
  int32_t sideColor3DAt(int32_t index) const { return _sideColors3D.at(index); }
  const RoutePointInts& colors() const { return _colors; }
  const RoutePointInts& sideColors() const { return _sideColors; }
  const RoutePointInts& colors3D() const { return _colors3D; }
  const RoutePointInts& sideColors3D() const { return _sideColors3D; }

  bool needColorGradient = false;
  bool needColorGradient3D = false;
  int32_t reserved = 0;

 private:
  MapPolylineOverlayItem* m_polyline2D;
  MapPolyline3D* m_polyline3D;
  RoutePointInts _colors;
  RoutePointInts _sideColors;
  RoutePointInts _colors3D;
  RoutePointInts _sideColors3D;
};

// One run of equal status: points [start, end), its status and its length
// in world units.
struct StatusSegment {
  int32_t start = 0;
  int32_t end = 0;
  int32_t status = 0;
  double length = 0.0;
};

// The smoothed statuses of one zoom grade [minZoom, maxZoom).
struct SmoothStatusOfGrade {
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  int32_t threshold = 0;
  int32_t done = 0;
  RoutePointInts status;
  std::vector<StatusSegment> segments;
};

class MapPolylineStatusProperty {
 public:
  MapPolylineStatusProperty(MapPolylineOverlayItem* owner, MapPolyline3D* store);
  ~MapPolylineStatusProperty();
  MapPolylineStatusProperty(const MapPolylineStatusProperty&) = delete;
  MapPolylineStatusProperty& operator=(const MapPolylineStatusProperty&) = delete;

  void setStatus(const int32_t* status, int32_t numPoint);
  void addStatus(const int32_t* status, int32_t numPoint);
  void setStatus3D(const int32_t* status, int32_t numPoint);
  void addStatus3D(const int32_t* status, int32_t numPoint);
  bool statusDiffers(int32_t i, int32_t j) const;
  // The status of 2D point `index` at `zoom`: from the first done grade
  // whose [minZoom, maxZoom) holds the zoom once smoothing is ready, else
  // from _status (last entry past the array).
  int32_t statusAt(int32_t index, float zoom) const;
  int32_t status3DAt(int32_t index) const { return _status3D.at(index); }
  const RoutePointInts& status() const { return _status; }
  const RoutePointInts& status3D() const { return _status3D; }

  // Each colour argument points to `count` RGBA float entries.
  void setPalette(const float* fill, const float* side, const float* unselectedFill, const float* unselectedSide,
                  int32_t count);
  // Each argument points to one RGBA entry; an index outside the palette
  // is ignored.
  void setThemedColor(int32_t index, const float* fill, const float* side, const float* unselectedFill,
                      const float* unselectedSide);
  void resetThemedPalette();
  int32_t paletteSize() const { return m_paletteSize; }
  // The palette arrays (themed or not): count x 4 floats, null when none.
  const float* paletteFill(bool themed) const;
  const float* paletteSide(bool themed) const;
  const float* paletteUnselectedFill(bool themed) const;
  const float* paletteUnselectedSide(bool themed) const;
  // The entry at the colour index of the fill (side, unselected ...) array
  // packed 0xAARRGGBB, from the themed palette when useThemedPalette is
  // set; 0 when there is no such entry.
  uint32_t fillColor() const;
  uint32_t sideColor() const;
  uint32_t unselectedFillColor() const;
  uint32_t unselectedSideColor() const;

  // Zoom grades.
  // Creates grade 0 (zoom 6 to 9, 25 km) and grade 1 (zoom 3 to 6, 50 km)
  // with thresholds in world units at the view's centre; true when ready
  // (smoothing file).
  bool initSmoothStatus(IMapView* view);
  void addGrade(int32_t minZoom, int32_t maxZoom, int32_t threshold);
  int32_t gradeCount() const { return static_cast<int32_t>(m_grades.size()); }
  int32_t gradeThreshold(int32_t grade) const;
  const int32_t* gradeStatus(int32_t grade) const;
  void addStatusSegment(int32_t grade, int32_t start, int32_t end, int32_t status, double length);
  const std::vector<StatusSegment>* gradeSegments(int32_t grade) const;
  bool allocSmoothStatusOfGrade(int32_t grade);
  void setGradeStatusAt(int32_t grade, int32_t point, int32_t status);
  void setGradeDone(int32_t grade, bool done);
  void setSmoothingReady(bool ready) { m_smoothingReady = ready; }
  bool isSmoothingReady() const { return m_smoothingReady; }

  bool needColorGradient = false;
  bool needColorGradient3D = false;
  int32_t colorIndex = 0;
  bool useThemedPalette = false;

 private:
  struct Palette {
    std::unique_ptr<float[]> fill;
    std::unique_ptr<float[]> unselectedFill;
    std::unique_ptr<float[]> side;
    std::unique_ptr<float[]> unselectedSide;
    bool complete() const { return fill && unselectedFill && side && unselectedSide; }
  };
  SmoothStatusOfGrade* grade(int32_t index);
  const SmoothStatusOfGrade* grade(int32_t index) const;
  uint32_t packedEntry(const float* plain, const float* themed) const;

  MapPolylineOverlayItem* m_polyline2D;
  MapPolyline3D* m_polyline3D;
  RoutePointInts _status;
  bool m_smoothingReady = false;
  std::vector<SmoothStatusOfGrade> m_grades;
  Palette m_palette;
  int32_t m_paletteSize = 0;
  RoutePointInts _status3D;
  Palette m_themed;
};

}  // namespace veld
