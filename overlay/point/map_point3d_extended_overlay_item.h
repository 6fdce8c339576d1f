// The reduced 3D point marker (item type bits 0x2 | 0x2000000): the 3D
// point item's data and its three icon layers, drawn, hit-tested and
// recalculated by shorter rules of its own:
//
// - drawing: hidden for the frame when a whole layer lies in the sky band
//   (the bottom of its screen rectangle above the horizon); layers drawn in
//   the order 2, 1, 3 (layer indexes 1, 0, 2), each only when its texture
//   is ready, it is visible and not collision-hidden;
// - scale: with foreshortening on, the posture's foreshortening
//   coefficient at the drawing position scales the layers and the card
//   markers (kept as the last coefficient);
// - hit test: layers tried in the order 1, 2, 3 on their screen quads; the
//   click test then tries the sub-icons and the enabled card markers of the
//   list the item shows;
// - recalculate: steps the attached animation, wraps x into the world copy
//   nearest the map centre and projects the point.
//
// Consecutive markers of one texture, state and key share one streamed
// buffer and one draw per frame (the icon quad batching of the point item).
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "overlay/core/render/icon_quad.h"
#include "overlay/point/map_3d_point_overlay_item.h"

namespace veld {

class IMapPosture;
class IMapViewPosture;
class MarkerQuadBatch;

// Layer indexes in drawing order (parts 2, 1, 3).
inline constexpr int32_t kMarkerDrawOrder[3] = {1, 0, 2};
// Order keys of the marker layers: (group << 32) | layer key.
inline constexpr uint32_t kMarkerKeyGroup = 2000000;
inline constexpr uint32_t kMarkerLayerKeys[3] = {12333, 345211, 32455};
// Quads of one mesh (16-bit indexes, six a quad).
inline constexpr int32_t kMarkerMaxQuadsPerDraw = 65536 / 6;
// Texture ids a run of markers keeps looked up: one for each layer of a
// marker and one more.
inline constexpr int32_t kMarkerKnownTextures = 4;
// The world of level-20 units is 2^28 wide.
inline constexpr double kMarkerWorldWidth = 268435456.0;
inline constexpr double kMarkerHalfWorld = 134217728.0;
// A rectangle bottom within this of 0 is unset.
inline constexpr double kMarkerEpsilon = 1e-8;
// The adjustment factor the foreshortening coefficient is taken with.
inline constexpr float kMarkerForeshorteningAdjust = 0.7f;
// No sub-icon area under the tap.
inline constexpr int32_t kMarkerNoArea = -1;

// The foreshortening of a marker: the coefficients at the far and near
// distances (world units from the eye) between which it changes.
struct MarkerForeshortening {
  bool enabled = false;
  float farCoef = 1.0f;
  float nearCoef = 1.0f;
  int32_t farDistance = 0;
  int32_t nearDistance = 0;
};

class MapPoint3DExtendedOverlayItem : public MapPoint3DOverlayItem {
 public:
  MapPoint3DExtendedOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapPoint3DExtendedOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  void LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) override;
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;
  bool recalculate(IMapView* view, bool force) override;
  // A run leader draws the markers after it: they are recalculated first.
  bool laysOutOtherItems() const override { return true; }

  // Recomputes the screen bounds of the three layers at the current
  // position plus offset with the current texture set, and publishes them
  // for the hit test.
  virtual void updatePartBounds(IMapPosture* posture);

  // Locked. Off by default; the coefficient is 1 while off.
  void setForeshortening(const MarkerForeshortening& f);
  MarkerForeshortening getForeshortening() const;
  // The coefficient of the last drawing pass (1 until one ran with
  // foreshortening on).
  float getLastForeshorteningCoef() const;

 protected:
  friend class MarkerQuadBatch;

  // Hands one run of quads over as one mesh (positions relative to
  // (originX, originY, 0)); kinds and tests may record it instead.
  virtual bool drawQuadRun(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* run,
                           int32_t quads, const float* positions, uint32_t positionBytes, const float* texcoords,
                           uint32_t texcoordBytes, const uint16_t* indexes, double originX, double originY);
  // Visible, shown, some layer visible (or a card marker shown), and not
  // in the sky band.
  bool drawable(IMapView* view) const;
  // drawable of a marker of a view with a posture, under the horizon
  // `skyHeight` of the pass.
  bool drawableUnder(double skyHeight) const;
  // The drawing position: the 3D position, plus the offset unless the
  // offset is in screen pixels (then handed on in `handedOffset`).
  Coord3D<double> drawPosition(Coord3D<double>* handedOffset) const;
  // drawPosition of a placement already loaded.
  static Coord3D<double> DrawPositionOf(const Placement3D& at, Coord3D<double>* handedOffset);
  Coord3D<double> getPosition3DWithOffsetWorld() const;
  // Adds the drawable layers at the drawing position `drawAt` in drawing
  // order; the number added.
  int32_t addLayerQuads(IMapView* view, MarkerQuadBatch& batch, const Coord3D<double>& drawAt);
  // addLayerQuads for a marker whose scale for this pass is not known yet,
  // at its placement `at` of this pass.
  int32_t addScaledLayerQuads(IMapView* view, MarkerQuadBatch& batch, const Placement3D& at);
  // The post-draw and finishing steps of the point item (nothing without
  // a view).
  void finishFrame(vitrel::LayoutParameter* layout, IMapView* view);
  // Sub-icons or card markers to draw in the finishing step (asked inside
  // the frame's pass: the lists are read without the lock).
  bool hasFinishWork() const;
  // This marker's index in `owner`'s list (the owner's lock held): the
  // index of the last pass when it still holds, else a search.
  int32_t listIndex(const MapBaseOverlay& owner);
  // Starts fetching what the frame's passes read of the markers that
  // follow the one at `index` of `list`: the handle four ahead, the lines
  // of the marker two ahead (the walks over many markers are bound by
  // memory, not by their arithmetic). `whole`: every line a pass of
  // recalculation or drawing reads; else only those the step of a marker
  // an earlier run drew reads.
  void prefetchAhead(const std::vector<MapOverlayItemWrap>& list, size_t index, bool whole) const;
  // prefetchAhead from this marker's place in its owner's list, when the
  // index of the last pass still holds (the owner's list is not searched).
  void prefetchFollowers(bool whole) const;

  // The sky rule: false when some layer's rectangle bottom lies above the
  // horizon `skyHeight` (a height <= 0 always passes).
  bool passesSkyBand(double skyHeight) const;
  static bool PassesSkyBand(const PointTapBounds& rects, double skyHeight);
  // The layer hit test of the point hit test, over the published rectangles.
  static bool HitLayers(const PointTapBounds& rects, double x, double y);
  // The scale of this pass at the drawing position `point` of a position
  // of `type`: 1 for a screen position, without foreshortening or without
  // a posture.
  float drawScale(IMapViewPosture* posture, const Coord3D<double>& point, OverlayCoordType type);

 private:
  MarkerForeshortening m_foreshortening;
  // Written by the frame's pass, read by a host's getter.
  std::atomic<float> m_lastCoef{1.0f};
  // The scale of the current pass, for the layer quads and the cards.
  float m_passScale = 1.0f;
  // Drawn by an earlier marker's run in this pass, and whether that run
  // left its finishing step to it.
  bool m_batched = false;
  bool m_batchedFinish = false;
  uint64_t m_batchedRun = 0;
  int32_t m_listIndexHint = -1;
};

using MapPoint3DExtendedOverlayItemProxy = MapOverlayItemProxyOf<MapPoint3DExtendedOverlayItem>;

}  // namespace veld
