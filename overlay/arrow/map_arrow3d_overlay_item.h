// The 3D turn arrow (item type 0x80): the manoeuvre arrow along route
// points that carry a height. It keeps every setting of the flat turn
// arrow and adds
//
//  - a 3D point list (heights in world units) with its own layouts: a flat
//    textured band along the points ("normal") and the extruded solid
//    arrow, both built with the flat arrow's mesh builders but keeping the
//    heights;
//  - partial display: a draw ratio in [0, 1] cuts the arrow after that
//    fraction of its planar length (the last point interpolated);
//  - the fine arrow, whose look comes from JSON style entries chosen by
//    zoom level or by camera distance to a reference position.
//
// The map view decides per frame whether the 2D or the 3D geometry is
// drawn. Mesh status values: 1 and 2 are the flat arrow's 2D meshes, 3 the
// flat mesh with heights, 4 the solid mesh with heights, 5 and 6 the fine
// mesh from the 2D or the 3D points. On a globe view every layout is built
// around the path's first point and carried onto the sphere (the flat
// turn arrow's globe placement).
//
// Locking: setters take the item's lock when it was created thread-safe;
// Layout runs on the logic thread under the same lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/arrow/arrow_3d_builder.h"
#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/arrow_style_record.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/line/line_host_values.h"

namespace veld {

class IMapViewPosture;

// Mesh status of the fine arrow.
inline constexpr int32_t kArrowMeshFine2D = 5;
inline constexpr int32_t kArrowMeshFine3D = 6;

// A draw ratio within this of the stored one changes nothing.
inline constexpr double kArrow3DRatioTolerance = 1e-8;
// Lengths and level steps below this count as none.
inline constexpr double kArrow3DLengthTolerance = 1e-8;
// Geographic points closer than this (degrees, in both axes) are repeats.
inline constexpr double kArrow3DRepeatDegrees = 1e-6;
// Style selection keeps the current entry within these steps.
inline constexpr double kFineArrowZoomKeep = 0.2;
inline constexpr double kFineArrowDistanceKeep = 5.0;
// The fine mesh is rebuilt when the zoom changes by more than this.
inline constexpr double kFineArrowRebuildZoom = 0.1;
// On a globe view it is also rebuilt when the plane units of a pixel change
// by more than this share.
inline constexpr double kFineArrowGlobeUnitsTolerance = 1e-6;
// Style entries of this type are chosen by camera distance.
inline constexpr int32_t kFineArrowDistanceType = 1;
// The fine mesh is corner-filtered unless its path turns back by more than
// 180 minus this (degrees).
inline constexpr float kFineArrowCornerDegrees = 15.0f;
// The shadow is cast toward (map angle + style shadow angle - this).
inline constexpr float kFineArrowShadowAngleOffset = 90.0f;
// The wall strip is drawn as (vertices - this) triangles.
inline constexpr int32_t kFineArrowStripSpare = 2;

// The fine-arrow style table: the counted style record of the arrow style
// parser (entries in input order, sorted level list, map from trunc(level x
// 10) to an entry).
using FineArrowStyleTable = ArrowStyleRecord;
using FineArrowStyleRecord = Arrow3DStyleEntry;

// The entry for level `x`: below the first listed level the first, above
// the last the last; otherwise the listed level L[i] with L[i] < x <
// L[i+1] or |x - L[i]| <= 1e-8 (else L[i+1] when x equals it within
// 1e-8). Its key trunc(L x 10) picks the entry; a key the map lacks gives
// the entry of the highest key. Null without levels.
const ArrowStyleEntry* findFineArrowStyle(const FineArrowStyleTable& table, double x);

// The points up to `ratio` of the planar length of `source`, the last one
// interpolated (x, y and height); `cumulative` caches the normalised
// running lengths (built when empty). False with fewer than two points, a
// path of no length or a ratio beyond the end.
bool TruncateArrowPoints(const std::vector<vitrel::Vector3d>& source, std::vector<double>& cumulative, double ratio,
                         std::vector<vitrel::Vector3d>& out);

class MapArrow3DOverlayItem : public MapArrowOverlayItem, public MapLineHostValues {
 public:
  MapArrow3DOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapArrow3DOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  // The arrow overlay's area query: the screen rectangles of the drawn
  // arrow inside the rectangle (the flat arrow's answer when the view draws
  // in 2D). False before a mesh is built, for an empty or inverted
  // rectangle, a hidden item or an item without a view.
  bool intersectRect(double left, double right, double top, double bottom,
                     std::vector<Rect<double>>* out) const override;
  bool queryHitParts(double left, double right, double top, double bottom, std::vector<Rect<double>>* out) const;

  // Filters repeated geographic points; fewer than two kept points leave
  // the previous points in place.
  void setPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType type);
  void setDrawFineArrow(bool on);
  bool isDrawFineArrow() const;
  // Parses the fine-arrow style text; it takes effect at the next fine
  // layout. Bad or empty text keeps the style in use.
  void setFineArrowStyleParam(const uint8_t* buffer, uint32_t length);
  // Shows the arrow up to `ratio` of its length; outside [0, 1] is 1.
  void setDrawRatio(double ratio);
  double getDrawRatio() const;
  void setReferencePosition(int32_t coordType, double x, double y, double z);
  MapArrow3DOverlayItem* getArrow3DItem() { return this; }
  // The simplification tolerance (world units; 0 = none): the next layout
  // simplifies the 2D and the 3D points once, keeping both ends.
  void setSimplification(int32_t tolerance);
  int32_t getSimplification() const;

  // The 3D points the layouts draw (after truncation and simplification).
  std::vector<vitrel::Vector3d> getPoints3D() const;
  // The fine style entry in use (null for none) and its level.
  const ArrowStyleEntry* currentFineStyle() const { return m_currentStyle; }
  float currentFineLevel() const { return m_currentLevel; }
  bool isSpecialMapMode() const { return m_specialMapMode; }
  // The fine mesh of the last fine build (null before one); tests read it.
  const Arrow3DBuilderWrap* fineMesh() const { return m_fineMesh.get(); }

  // --- the arrow values the host stores with the item
  void setArrowValue(int32_t value);
  int32_t getArrowValue() const;
  void setArrowColors(int32_t first, int32_t second, int32_t third);
  void getArrowColors(int32_t out[3]) const;
  void setArrowRegion(const OverlayRegion& region);
  void setFillMode(int32_t mode);
  void setBlendFactors(int32_t source, int32_t destination);
  void setCapStyles(int32_t start, int32_t middle, int32_t end);
  void setArrowAnimation(const ArrowAnimation& animation);
  void setTextureIndex(int32_t index);
  void setArrowAlpha(double alpha);
  void setOffset(int32_t x, int32_t y, int32_t z);
  void setDepthMode(int32_t mode);
  void setArrowStyle(int32_t style);
  void setBodyRegion(const OverlayRegion& region);
  void setTailRegion(const OverlayRegion& region);
  void setHeadRegion(const OverlayRegion& region, float value, uint8_t flag);
  ArrowItemProperties getArrowProperties() const;

 protected:
  // A view, two or more 3D points and the view's message facet; each
  // missing one is logged.
  bool CanLayout3D(IMapView* view);
  void LayoutNormal3D(IMapView* view, vitrel::LayoutParameter* layout);
  void LayoutSolid3D(IMapView* view, vitrel::LayoutParameter* layout);
  void recalculateNormal3D(IMapView* view, bool unused);
  void recalculateSolid3D(IMapView* view, bool unused);
  void LayoutFineArrow(IMapView* view, vitrel::LayoutParameter* layout, bool flat);
  void recalculateFineArrow(IMapView* view, bool flat, const ArrowStyleEntry* record);
  // Carries the built fine mesh's vertices onto the globe.
  void carryFineMesh();
  void selectFineArrowStyle(IMapViewPosture* posture);
  // Runs or ends the item's animation; without one the draw ratio returns
  // to 1.
  void preLayout(IMapView* view);

  // Hands the fine arrow's parts to the painter; tests record.
  virtual void drawFineArrowParts(IMapView* view, vitrel::LayoutParameter* layout, FineArrowRenderAttr* surface,
                                  FineArrowRenderAttr* wall, FineArrowRenderAttr* shadow,
                                  vitrel::Texture* surfaceTexture, vitrel::Texture* wallTexture,
                                  vitrel::Texture* shadowTexture);
  // The fine mesh builder of a first fine build (tests count builds).
  virtual std::unique_ptr<Arrow3DBuilderWrap> createFineMesh();

  // Whether the view draws overlay items with their 3D geometry.
  virtual bool viewDrawsIn3D(IMapView* view) const;
  // The view's map-mode business value (0 when it has none).
  virtual int32_t mapModeValue(IMapView* view) const;
  // The camera distance level of the reference position.
  virtual double distanceLevel(IMapViewPosture* posture) const;

 private:
  template <class F>
  void updateProperties(F change) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    change(m_properties);
  }
  void applyDrawRatio(double ratio, bool in3D);
  // Simplifies the 2D and the 3D points once after they were set.
  void simplifyPoints();

  std::vector<vitrel::Vector3d> m_points3D;
  std::vector<vitrel::Vector3d> m_sourcePoints3D;
  std::vector<double> m_cumulative3D;
  std::vector<Coord3D<double>> m_ratioScratch;
  double m_drawRatio = 1.0;
  bool m_drawFineArrow = false;
  bool m_simplified3D = false;
  bool m_specialMapMode = false;
  vitrel::SmartPtr<FineArrowStyleTable> m_pendingStyles;
  vitrel::SmartPtr<FineArrowStyleTable> m_activeStyles;
  const ArrowStyleEntry* m_currentStyle = nullptr;
  float m_currentLevel = 0.0f;
  vitrel::Vector3d m_referencePosition;
  int32_t m_simplification = 0;
  std::unique_ptr<Arrow3DBuilderWrap> m_fineMesh;
  double m_fineZoom = -1.0;
  std::vector<vitrel::Vector3d> m_finePoints;
  // The fine mesh on a globe view: built around its first point, sized by
  // the plane's units of a pixel there, its surface, wall and shadow
  // vertices carried onto the sphere.
  bool m_fineOnGlobe = false;
  double m_fineUnits = 0.0;
  ArrowGlobePlacement m_fineGlobe;
  std::vector<ArrowFineVertex> m_globeSurface;
  std::vector<ArrowFineVertex> m_globeWall;
  std::vector<ArrowFineVertex> m_globeShadow;
  std::vector<vitrel::Vector3d> m_simplifyScratch;

  std::atomic<int32_t> m_arrowValue{0};
  int32_t m_arrowColors[3] = {0, 0, 0};
  ArrowItemProperties m_properties;
};

}  // namespace veld
