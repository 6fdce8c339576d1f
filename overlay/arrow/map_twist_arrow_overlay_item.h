// The twisted turn arrow (item type 0x10000000): the turn arrow of a
// navigation manoeuvre drawn as a 3D ribbon that follows the route through
// the turn, turns about its own axis towards the camera, fades in and out
// along its length around an anchor point and carries an animated flow-light
// texture.
//
// The host gives the line's points, an anchor, a JSON style of level
// records (zoom levels, or camera distances for styles of type 1), the
// marker of the flow-light texture among the view's overlay textures, the
// turn angles at which the arrow twists and the duration of its fade-in
// gradient. Each layout pass filters the arrow when it lies off screen or
// beyond the far clip, picks the level record for the zoom (or camera
// distance), smooths the line once, clips it to the screen, has the
// twisted-arrow builder turn it into three meshes and hands them to the
// gradient-arrow painter. The mesh is rebuilt only on new input, a new
// clip or a camera change beyond 0.3 zoom levels or 1 degree of pitch.
//
// Threads: the setters run on the host's thread and write the input fields
// under the item lock (the owner overlay's mutex when the item was created
// thread-safe). Layout runs on the view's logic thread; it takes a
// snapshot of the input fields under the same lock and works on its own
// copy afterwards, so a setter never changes what a layout pass is
// building from. Styles are counted records: the overlay's record is
// shared, never freed under the item, and copied before it is scaled.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/arrow/arrow_overlay_style_target.h"
#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/arrow_style_record.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/arrow/twist_arrow_builder.h"
#include "overlay/arrow/twist_arrow_geometry.h"
#include "overlay/arrow/twist_arrow_item_constants.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "qtk/screen_rect.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace veld {

class IMapView;
class IMapViewPosture;

class MapTwistArrowOverlayItem : public MapArrowOverlayItem, public IArrowOverlayStyleTarget {
 public:
  MapTwistArrowOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapTwistArrowOverlayItem() override;

  // --- operations of the arrow item it replaces
  void Layout(vitrel::LayoutParameter* layout) override;
  // The base's answer; an empty animation also restarts the flow light.
  bool setAnimation(const OverlayAnimationWrap& animation) override;
  // No hit for the four rectangle tests of the polyline item.
  bool intersectRect(double left, double right, double top, double bottom,
                     std::vector<Rect<double>>* out) const override;
  bool intersectRectKeptPoints(double left, double right, double top, double bottom,
                               std::vector<Rect<double>>* out) const override;
  bool hitTestRectPoints(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                         int32_t count) const override;
  bool intersectRectPoints(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                           int32_t count, std::vector<Rect<double>>* out) const override;
  bool intersectRectPieces(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                           int32_t count, std::vector<Rect<double>>* out) const override;
  // The arrow overlay's style record (kept, not copied, until the next
  // layout takes it over).
  void setOverlayArrowStyle(vitrel::SmartPtr<ArrowStyleRecord> record) override;
  vitrel::SmartPtr<ArrowStyleRecord> getOverlayArrowStyle() const;

  // --- own operations
  // The screen rectangles of the built model inside `rect` (left, right,
  // top, bottom in pixels), appended to `out`; false without a view, a
  // built model, a visible item or a rectangle of positive size.
  bool collectHitRects(const Rect<double>& rect, std::vector<Rect<double>>* out);
  // The frame's update of the item animation, flow light and gradient
  // (Layout runs it).
  void updateAnimationState();
  // A new line. Fewer than 2 points do nothing; the same first point, last
  // point and count as the last accepted input keep the model. Geographic
  // points (types 0 and 4) within 1e-6 degrees of the one before collapse;
  // fewer than 2 left are dropped.
  void setPoints3D(const Coord3D<double>* points, uint32_t count, OverlayCoordType type);
  // A JSON style of the twisted arrow; text that is not JSON or a style
  // without levels keeps the current one.
  void setArrowStyleParam(const uint8_t* buffer, uint32_t length);
  void setAnchorPoint(const Coord3D<double>& point, OverlayCoordType type);
  // The ratio of the line length at which the gradient starts; negative:
  // from the anchor.
  void setGradientRatio(float ratio);
  // Turn angles (degrees) at which the arrow twists; with exactly two
  // ranges the first serves left turns and the second right turns.
  void setTwistAngleRanges(const std::vector<TwistAngleRange>& ranges);
  void setFlowLightMarker(int32_t marker);
  int32_t getFlowLightMarker() const;
  // The flow light's progress in [0, 1] (other values count as 1).
  void setAnimationProgress(double progress);
  // A positive duration starts the fade-in gradient now; below 1 stops
  // it, and a negative one also stops the item's animation state.
  void startGradient(int32_t milliseconds);

  // --- state for the host and tests (logic thread, except where locked)
  // 0 while the model must be rebuilt (also while a setter's change waits
  // for the next layout), 2 when built.
  int32_t getBuildState() const;
  float getGradientRatioSetting() const;
  float getGradientProgress() const;
  int64_t getGradientStart() const;
  int32_t getGradientMs() const;
  bool isFlowAnimating() const;
  double getProgressTotal() const;
  std::vector<TwistAngleRange> getTwistAngleRanges() const;
  // The level record in use and the level it was chosen at (null before
  // one).
  const TwistArrowStyleEntry* currentLevel() const { return m_currentLevel; }
  float lastSelectionLevel() const { return m_lastSelectionLevel; }
  // The line after smoothing (world units) and the final line of the
  // last build.
  const std::vector<TwistPoint>& workingPoints() const { return m_points; }
  const std::vector<TwistPoint>& finalPoints() const { return m_finalPoints; }
  float anchorRatio() const { return m_anchorRatio; }
  int32_t anchorIndex() const { return m_anchorIndex; }
  float clipRatio() const { return m_clipRatio; }
  int32_t clippedCount() const { return m_clippedCount; }
  float widthScale() const { return m_arrowWidthScale; }
  bool usesLevelRatios() const { return m_useLevelRatios; }
  const TwistArrowBuilderWrap& builder() const { return *m_builder; }
  // The painted width and gradient (start, end) of the last paint.
  float paintedWidth() const { return m_paintedWidth; }
  float paintedGradientStart() const { return m_paintedGradient[0]; }
  float paintedGradientEnd() const { return m_paintedGradient[1]; }

 protected:
  // Hands the three parts to the gradient-arrow painter; tests record.
  virtual void paintArrow(IMapView* view, vitrel::LayoutParameter* layout, GradientArrowRenderAttr* first,
                          GradientArrowRenderAttr* second, GradientArrowRenderAttr* third, vitrel::Texture* texture,
                          float textureStep);

 private:
  // What the setters write (under the item lock) and Layout copies.
  struct Input {
    std::vector<TwistPoint> points;
    uint32_t pointsVersion = 0;
    TwistPoint anchor;
    uint32_t anchorVersion = 0;
    float gradientRatioSetting = 0.0f;
    std::vector<TwistAngleRange> twistRanges;
    uint32_t rangesVersion = 0;
    int32_t flowLightMarker = kTwistNoMarker;
    vitrel::SmartPtr<ArrowStyleRecord> pendingStyle;
    vitrel::SmartPtr<ArrowStyleRecord> sharedStyle;
    double progressDelta = 0.0;
    double progress = 0.0;
    double progressTotal = 0.0;
    bool animating = false;
    int32_t gradientMs = kTwistGradientMsUnset;
    int64_t gradientStart = kTwistGradientStopped;
    float gradientProgress = 0.0f;
    // A change that needs a rebuild, not yet seen by a layout.
    bool rebuild = false;
  };

  void layoutTwistArrow(IMapView* view, vitrel::LayoutParameter* layout);
  // Copies the changed input into the layout's own state (under the lock).
  void takeInputSnapshot();
  bool isOffScreen(IMapViewPosture* posture) const;
  bool isBeyondFarClip(IMapView* view, IMapViewPosture* posture) const;
  bool loadFlowLightTexture(IMapView* view);
  // The level record into m_currentLevel (false without one).
  bool chooseLevel(IMapView* view, IMapViewPosture* posture);
  const TwistArrowStyleEntry* lookUpLevel(double t) const;
  double cameraDistanceMeasure(IMapView* view) const;
  float interpolatedWidth(IMapView* view, IMapViewPosture* posture) const;
  void recalculateArrow(IMapView* view, IMapViewPosture* posture);
  void smoothOnce();
  void clip(IMapView* view, IMapViewPosture* posture);
  // The twist style value of the owner arrow overlay at `level` (0 without
  // one).
  float overlayStyleValue(int32_t level) const;
  bool cameraDirection(IMapView* view, double* x, double* y) const;
  void paint(IMapView* view, vitrel::LayoutParameter* layout, IMapViewPosture* posture);

  // --- input (item lock)
  Input m_in;
  Coord3D<double> m_firstInput;
  Coord3D<double> m_lastInput;
  int32_t m_inputCount = 0;
  double m_anchorInput[3] = {0.0, 0.0, 0.0};

  // --- the layout's copy of the input
  uint32_t m_seenPointsVersion = 0;
  uint32_t m_seenAnchorVersion = 0;
  uint32_t m_seenRangesVersion = 0;
  TwistPoint m_anchor;
  float m_gradientRatioSetting = 0.0f;
  std::vector<TwistAngleRange> m_twistRanges;
  std::vector<TwistAngleRange> m_headRanges;
  int32_t m_flowLightMarker = kTwistNoMarker;
  vitrel::SmartPtr<vitrel::Texture> m_flowLightTexture;
  double m_progressTotal = 0.0;
  float m_gradientProgress = 0.0f;
  bool m_animating = false;

  // --- layout state (logic thread)
  int32_t m_buildState = kTwistBuildNone;
  TextureMappingRange m_textureRanges;
  TwistArrowLiftParams m_headConfig;
  float m_gradientRatio = 0.0f;
  float m_lastSelectionLevel = 0.0f;
  bool m_hasClip = false;
  int32_t m_clippedCount = 0;
  bool m_clipInBuffer = false;
  std::vector<double> m_distances;
  double m_totalLength = 0.0;
  float m_anchorRatio = kTwistAnchorRatioUnset;
  vitrel::SmartPtr<ArrowStyleRecord> m_activeStyle;
  // The record whose entry the builder was last given: kept alive so that
  // the builder's entry comparison never meets a freed (or reused) entry.
  vitrel::SmartPtr<ArrowStyleRecord> m_builderStyle;
  const TwistArrowStyleEntry* m_currentLevel = nullptr;
  const TwistArrowStyleEntry* m_minLevel = nullptr;
  const TwistArrowStyleEntry* m_maxLevel = nullptr;
  std::unique_ptr<TwistArrowBuilderWrap> m_builder;
  float m_arrowWidthScale = 1.0f;
  int32_t m_anchorIndex = -1;
  int32_t m_gradientIndex = -1;
  std::vector<TwistPoint> m_finalPoints;
  bool m_useLevelRatios = true;
  int32_t m_screenMargin = kTwistScreenMargin;
  int32_t m_anchorIndexFull = -1;
  float m_clipRatio = 0.0f;
  float m_maxClipRatio = 0.0f;
  float m_anchorReserve = kTwistAnchorReserve;
  std::vector<TwistPoint> m_points;
  std::vector<double> m_pointDistances;
  std::vector<TwistPoint> m_clippedBuffer;
  LineBound m_inputBounds = GetInvalidBound();
  LineBound m_pointBound = GetInvalidBound();
  bool m_smoothed = false;
  float m_lastBuildZoom = 0.0f;
  float m_lastBuildAngle = 0.0f;
  double m_modelWidth = 0.0;
  int32_t m_modelWidthPixels = 0;
  float m_paintedWidth = 0.0f;
  float m_paintedGradient[2] = {0.0f, 0.0f};
  // Scratch of the clip and the avoidance areas (kept to spare per-frame
  // allocations).
  std::vector<float> m_screen;
  std::vector<vitrel::Vector3d> m_avoidPoints;
  std::vector<ArrowBoundRect> m_hitBoxes;
};

// The item's counted outer object: the forwards of every item proxy plus
// the twisted arrow's own operations.
class MapTwistArrowOverlayItemProxy : public MapOverlayItemProxyOf<MapTwistArrowOverlayItem> {
 public:
  MapTwistArrowOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}
  bool collectHitRects(const Rect<double>& rect, std::vector<Rect<double>>* out) {
    return impl()->collectHitRects(rect, out);
  }
  void updateAnimationState() { impl()->updateAnimationState(); }
  void setPoints3D(const Coord3D<double>* points, uint32_t count, OverlayCoordType type) {
    impl()->setPoints3D(points, count, type);
  }
  void setArrowStyleParam(const uint8_t* buffer, uint32_t length) { impl()->setArrowStyleParam(buffer, length); }
  void setAnchorPoint(const Coord3D<double>& point, OverlayCoordType type) { impl()->setAnchorPoint(point, type); }
  void setGradientRatio(float ratio) { impl()->setGradientRatio(ratio); }
  void setTwistAngleRanges(const std::vector<TwistAngleRange>& ranges) { impl()->setTwistAngleRanges(ranges); }
  void setFlowLightMarker(int32_t marker) { impl()->setFlowLightMarker(marker); }
  int32_t getFlowLightMarker() const { return impl()->getFlowLightMarker(); }
  void setAnimationProgress(double progress) { impl()->setAnimationProgress(progress); }
  void startGradient(int32_t milliseconds) { impl()->startGradient(milliseconds); }
};

}  // namespace veld
