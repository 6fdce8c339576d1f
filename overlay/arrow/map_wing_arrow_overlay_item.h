// The winged arrow (item type 0x20000000): a raised arrow head with two
// wings and side walls that sits at a chosen position along a stretch of
// route and can travel along it. It keeps the flat arrow's points, lock,
// markers and colours but draws none of the flat arrow: at each layout it
// places a short tail-to-tip segment at the current position and lets the
// winged mesh turn it into a head surface and walls, drawn with the
// built-in textures "overlay/ArrowSurface" and "overlay/ArrowWall".
//
// Its size follows a style of zoom or camera-distance levels (the winged
// arrow style text), set on the item or handed in by the arrow overlay.
// Styles are counted records: the item copies the overlay's record at the
// next layout and owns the copy, so the overlay's later parses or its end
// never free a record the item draws with.
//
// The position is the tip's share of the range [start, end] of the path
// length, set directly or driven by the item's animation.
//
// On a globe view the segment is built around its tail, sized by the
// plane's world units of a pixel at the globe camera's target, and its
// vertices are carried onto the sphere at each draw (globe/).
//
// Locking: the setters, the style hand-over and Layout take the owner
// overlay's (re-entrant) lock when the item was created thread-safe.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/arrow/arrow_overlay_style_target.h"
#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/arrow_style_record.h"
#include "overlay/arrow/arrow_wing_builder.h"
#include "overlay/arrow/map_arrow_overlay_item.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace veld {

// Mesh states: built from the polyline points or from the 3D points.
inline constexpr int32_t kWingMeshFrom2D = 1;
inline constexpr int32_t kWingMeshFrom3D = 2;
// Defaults and tolerances.
inline constexpr float kWingDefaultRangeStart = 0.1f;
inline constexpr float kWingDefaultRangeEnd = 1.0f;
inline constexpr double kWingRatioTolerance = 1e-8;
inline constexpr double kWingRebuildZoomDelta = 0.3;
// On a globe view it is also rebuilt when the plane units of a pixel change
// by more than this share.
inline constexpr double kWingGlobeUnitsTolerance = 1e-6;
inline constexpr double kWingReselectZoomDelta = 0.2;
inline constexpr double kWingReselectDistanceDelta = 5.0;
inline constexpr double kWingAnchorUnsetTolerance = 1e-4;
inline constexpr double kWingLevelTolerance = 1e-8;
// The view state that switches the item to its 3D points; the map modes
// (kArrowSpecialMapModes, below kWingFlowValueLimit) switch on the flat
// arrow's built-in flow texture.
inline constexpr int32_t kWingViewState3D = 109;
inline constexpr int32_t kWingFlowValueLimit = 25;
// The reversal test of the optional thinning (degrees).
inline constexpr float kWingReversalDegrees = 15.0f;

class MapWingArrowOverlayItem : public MapArrowOverlayItem, public IArrowOverlayStyleTarget {
 public:
  MapWingArrowOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapWingArrowOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  // After the base's behaviour, a call without an animation resets the
  // position to 0, so a travelling arrow restarts from the range start.
  bool setAnimation(const OverlayAnimationWrap& animation) override;
  // With an animation: a finished one puts the tip at the range end (ratio
  // 1), a running one is stepped. When the animation has gone (ended and
  // dropped) the ratio returns to 0 once; a ratio set while no animation
  // runs is kept.
  void updateAnimation(IMapView* view) override;

  // Copies the points (geographic repeats dropped; fewer than two kept
  // points change nothing), in world coordinates.
  void setPoints3D(const Coord3D<double>* points, uint32_t count, OverlayCoordType type);
  // A winged arrow style text; a text that does not parse, or has no
  // levels, leaves the style as it was.
  void setArrowStyleParam(const uint8_t* buffer, uint32_t length);
  void setAnchor(OverlayCoordType type, double x, double y, double z);
  // start = max(start, 0), end = min(end, 1).
  void setRange(float start, float end);
  // A ratio outside [0, 1] becomes 1.
  void setPositionRatio(double ratio);
  // The arrow overlay's record of the winged kind (copied at next layout).
  void setOverlayArrowStyle(vitrel::SmartPtr<ArrowStyleRecord> record) override;

  double getPositionRatio() const;
  void getRange(float& start, float& end) const;
  void getAnchor(double& x, double& y, double& z) const;
  // The entry the last layout selected (null before one); tests read it.
  const WingArrowStyleEntry* currentEntry() const { return m_currentEntry; }
  int32_t points3DCount() const { return m_points3DCount; }
  const WingArrowBuilderWrap& mesh() const { return *m_mesh; }
  // The tip and tail of the last build (world coordinates).
  const vitrel::Vector3d& lastTip() const { return m_lastTip; }
  const vitrel::Vector3d& lastTail() const { return m_lastTail; }
  // The width of the current entry at the current selection value.
  float entryWidthAtSelection(IMapView* view) const;

 protected:
  // Hands the two parts to the painter's winged drawing; tests record.
  virtual void drawWinged(IMapView* view, vitrel::LayoutParameter* layout, FineArrowRenderAttr* surface,
                          FineArrowRenderAttr* wall, vitrel::Texture* surfaceTexture, vitrel::Texture* wallTexture);

 private:
  bool selectStyleEntry(IMapView* view);
  bool buildMesh(IMapView* view, bool use3D);
  double selectionValue(IMapView* view, bool distanceBased);

  std::unique_ptr<vitrel::Vector3d[]> m_points3D;
  int32_t m_points3DCount = 0;
  std::vector<double> m_cumulativeLengths;
  vitrel::Vector3d m_anchor;
  float m_rangeStart = kWingDefaultRangeStart;
  float m_rangeEnd = kWingDefaultRangeEnd;
  float m_lastSelectionValue = 0.0f;
  double m_positionRatio = 0.0;
  vitrel::SmartPtr<ArrowStyleRecord> m_pendingStyle;
  vitrel::SmartPtr<ArrowStyleRecord> m_activeStyle;
  vitrel::SmartPtr<ArrowStyleRecord> m_overlayStyle;
  const WingArrowStyleEntry* m_currentEntry = nullptr;
  const WingArrowStyleEntry* m_firstEntry = nullptr;
  const WingArrowStyleEntry* m_lastEntry = nullptr;
  std::unique_ptr<WingArrowBuilderWrap> m_mesh;
  float m_meshScale = 1.0f;
  // Whether the last animation step saw an animation.
  bool m_hadAnimation = false;
  bool m_pointsChanged = false;
  bool m_useThinned = false;
  int32_t m_thinnedSource = 0;
  std::vector<vitrel::Vector3d> m_thinnedPoints;
  double m_lastBuildZoom = -1.0;
  vitrel::Vector3d m_lastTip;
  vitrel::Vector3d m_lastTail;
  // On a globe view: the mesh built around its tail, sized by the plane's
  // units of a pixel there, its vertices carried onto the sphere at each
  // draw (their colours follow the item's alpha).
  bool m_builtOnGlobe = false;
  double m_globeUnits = 0.0;
  ArrowGlobePlacement m_globe;
  std::vector<ArrowFineVertex> m_globeSurface;
  std::vector<ArrowFineVertex> m_globeWall;
};

}  // namespace veld
