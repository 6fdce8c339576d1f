// The polyline overlay (type 1): a container of line items (the polyline
// item and every item derived from it) that lays its items out in two line
// passes, the borders of all items before their fills, inside an overlay
// layout scope (begin 129009, end 129010); answers taps, rectangle and
// point-matching queries over its lines; keeps the label-avoidance zoom
// range of its items; and can drive a line animation. The route overlay
// derives from it.
//
// Logic thread: the layout steps take no lock (the scene holds the view's
// overlay mutex). The other operations hold the overlay's lock (when it
// was created with the lock flag) and run under a duration monitor; the
// items lock themselves.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/line/map_navi_overlay.h"
#include "render/math/math.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class IMapView;
class MapPolylineOverlayItem;

// Log tag of the polyline overlay.
inline constexpr char kPolylineOverlayTag[] = "RouteLine";
// Commands of the overlay layout scope.
inline constexpr int32_t kOverlayLayoutBeginCommand = 129009;
inline constexpr int32_t kOverlayLayoutEndCommand = 129010;
// Default label-avoidance zoom range handed to every item.
inline constexpr float kPolylineAvoidanceZoomMin = 17.0f;
inline constexpr float kPolylineAvoidanceZoomMax = 20.0f;
// Render modes that drive the line animation.
inline constexpr int32_t kPolylineRenderModeAnimatedA = 1;
inline constexpr int32_t kPolylineRenderModeAnimatedB = 2;
// A split position that leaves the lines whole.
inline constexpr float kPolylineSplitNone = -1.0f;

// The bound of the overlay's items (world coordinates).
struct PolylineOverlayBound {
  double minX = 0.0;
  double maxX = 0.0;
  double minY = 0.0;
  double maxY = 0.0;
};

class MapPolylineOverlay : public MapNaviOverlay {
 public:
  explicit MapPolylineOverlay(bool lock);
  ~MapPolylineOverlay() override;

  // --- operations of the base it replaces
  void Layout(vitrel::LayoutParameter* layout) override;
  // On a change: every item is invalidated when shown, or loses its
  // avoidance areas when hidden.
  void setVisible(bool visible) override;
  // The base's add, then the item gets the avoidance zoom range and the
  // view's current theme.
  bool addItemInner(const MapOverlayItemWrap& item) override;
  void addItem(const std::vector<MapOverlayItemWrap>& items) override;
  using MapBaseOverlay::addItem;
  // The base's clear, then the line animation is dropped.
  void clearAll() override;
  // False without a view or out of the display range; else true while the
  // line animation runs (when visible), otherwise the base's answer
  // (hasRunningAnimation).
  virtual bool needsRefresh() const;
  // Detaching removes every item's avoidance areas first; attaching
  // applies the view's theme to every item.
  void setMapView(IMapView* view) override;
  // Whether to lay out: attached, visible, zoom in range; advances the
  // line animation in render modes 1 and 2, and a line drawing in every
  // mode.
  virtual bool checkLayout(vitrel::LayoutParameter* layout);
  // The overlay's own renderer pass (the base overlay's batch renderer):
  // draws it when it is enabled and the mesh query (hasValidMesh) holds.
  // False only without a renderer (or a layout parameter): the items then
  // draw alone.
  virtual bool drawOverlayRenderer(vitrel::LayoutParameter* layout);
  // Lays out the item at `index` (both line passes) in a layout scope of
  // its own; false without a parameter or for an index out of range.
  bool layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) override;

  // --- operations it adds
  // True at the first item whose click test at (x, y) with `radius` hits.
  virtual bool hitTestPoint(int32_t radius, double x, double y);
  // The union of the item bounds (all 0 without items).
  virtual PolylineOverlayBound getBound() const;
  // Every item gets `value` as its user value and then its rectangle test;
  // true at the first that hits.
  virtual bool hitTestRect(const Rect<double>& rect, int32_t value);
  // The rectangle intersection of the kept points of the items whose
  // filter property matches `filter` (0 matches all), stopping at the
  // first that intersects; `area` is the sum of the areas of its
  // intersecting rectangles (0 when none).
  virtual bool isIntersectRect(const Rect<double>& rect, int32_t value, double& area, int32_t filter);
  // Ignored when min > max; else stored and handed to every item.
  virtual void setAvoidanceZoomRange(float minZoom, float maxZoom);
  void getAvoidanceZoomRange(float& minZoom, float& maxZoom) const;
  // The animation that checkLayout steps with the overlay's outer object
  // as user data. A line drawing replaced or removed before its end leaves
  // the lines whole.
  virtual void setLineAnimation(const OverlayAnimationWrap& animation);
  virtual OverlayAnimationWrap getLineAnimation() const;
  // Does nothing here (the route overlay keeps and distributes it).
  virtual void setRenderMode(int32_t mode);
  virtual int32_t getRenderMode() const;
  // True when no line animation runs unfinished and at least one item has
  // a valid mesh.
  virtual bool hasValidMesh() const;
  // The matched point of the line items (arrow items skipped) nearest to
  // `input` (truncated distances; a later point wins only when strictly
  // nearer); false (match unchanged) when no item matched.
  virtual bool calMapPointMatchInfo(const vitrel::Vector3d& input, vitrel::Vector3d& match);
  // How far along its lines the overlay is drawn (world units from each
  // line's start; kPolylineSplitNone: whole): every line item shows that
  // much of itself. A plain polyline has one line for both, so the 3D
  // position does the same; the route overlay hands them to its route
  // items, which grey the passed part.
  virtual void set3DSplitPosition(float position);
  virtual void set2DSplitPosition(float position);
  float getStart3DDist() const { return m_start3DDist; }
  float getStart2DDist() const { return m_start2DDist; }
  // The two stored line sizes (0 until set) that the size-grow animation
  // scales.
  void setLineSizes(double first, double second);
  void getLineSizes(double& first, double& second) const;
  // Hands scaled line sizes on to the line items; the stored ones stay. A
  // plain polyline overlay's items keep their own widths (nothing happens
  // here); the route overlay hands the sizes to its route line items as
  // their widths.
  virtual void applyLineSizes(double /*first*/, double /*second*/) {}

 protected:
  // For the kinds derived from the polyline overlay.
  MapPolylineOverlay(int32_t type, bool lock);
  // The render mode as the route overlay stores it.
  void storeRenderMode(int32_t mode) { m_renderMode = mode; }
  float m_start3DDist = 0.0f;
  float m_start2DDist = 0.0f;

 private:
  // Steps 3 to 5 of the layout for the items [first, last).
  void layoutLines(IMapView* view, vitrel::LayoutParameter* layout, int32_t first, int32_t last);
  void applyAvoidanceRange(const MapOverlayItemWrap& item);
  // The item's theme from the attached view.
  void applyTheme(const MapOverlayItemWrap& item);

  int32_t m_renderMode = 0;
  double m_lineSizes[2] = {0.0, 0.0};
  float m_avoidanceMin = kPolylineAvoidanceZoomMin;
  float m_avoidanceMax = kPolylineAvoidanceZoomMax;
  OverlayAnimationWrap m_lineAnimation;
};

}  // namespace veld
