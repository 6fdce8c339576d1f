// The polyline item (item type 0x20) and the shared base of every
// line-shaped item: route lines, coloured lines and the arrow items derive
// from it and reuse its point storage, point flags, thinning, clipped line
// building and hit tests.
//
// Points are stored in world coordinates (the world is 2^28 units wide)
// with an item bound that grows over every point ever stored. Setters that
// change the geometry only clear the mesh-valid flag; the next layout in
// the logic frame thins, clips and rebuilds through the item's line
// builder. The layout path (recalculate, LayoutLine, thinning, building,
// render parameters, hit tests, avoidance areas) lives in
// map_polyline_overlay_item_layout.cpp; the theme keys and colour tokens in
// map_polyline_overlay_item_theme.cpp.
//
// Parts the item owns: the point storage with the part of the line that
// is drawn (Points()), the plain options
// (Options()), the queues of the two line passes (LineQueues()), the
// label-avoidance areas (Avoidance()), the textures (Textures()) and the
// thinning (Thinning()); the hooks the line kinds override are
// PolylineLineHooks.
//
// Locking: operations marked "locked" take the owner overlay's lock when
// the item was created thread-safe and run inside a DurationMonitor (the
// item base's rule); plain accessors take no lock.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/item/effect_param_buffer.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/line/overlay_line_builders.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_avoidance.h"
#include "overlay/line/polyline_constants.h"
#include "overlay/line/polyline_line_hooks.h"
#include "overlay/line/polyline_line_options.h"
#include "overlay/line/polyline_line_queues.h"
#include "overlay/line/polyline_points.h"
#include "overlay/line/polyline_textures.h"
#include "overlay/line/polyline_thinning.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"
#include "render/math/math.h"

namespace vitrel {
class LayoutParameter;
class RefQueueSet;
}  // namespace vitrel

namespace veld {

class IMapView;
class IMapPosture;
struct PolylineRectArea;
class IOverlayTexture;
struct OverlayLinePass;
class OverlayTextureHandler;

// A world rectangle min x, max x, min y, max y.
struct PolylineWorldRegion {
  double minX = 0.0;
  double maxX = 0.0;
  double minY = 0.0;
  double maxY = 0.0;
  // Empty when min x is not below max x or min y not below max y.
  bool isEmpty() const { return !(minX < maxX) || !(minY < maxY); }
  // Three times the visible bound (x, y, width w, height h) each way,
  // centred on it: a line built for it still covers the view after a pan
  // of up to one view.
  void surround(double x, double y, double w, double h) {
    minX = x - w;
    maxX = x + 2.0 * w;
    minY = y - h;
    maxY = y + 2.0 * h;
  }
};

// Whether a line built at `buildZoom` for `region` is built again: when the
// view's zoom moved by more than the rebuild step, when the view left the
// region, or when `changed`; the region then surrounds the view. False
// without a posture or a map bound.
bool RenewPolylineBuildRegion(IMapView* view, float buildZoom, bool changed, PolylineWorldRegion* region);

class MapPolylineOverlayItem : public MapBaseOverlayItem, public PolylineLineHooks {
 public:
  MapPolylineOverlayItem(int32_t code, bool threadSafe);
  ~MapPolylineOverlayItem() override;
  MapPolylineOverlayItem(const MapPolylineOverlayItem&) = delete;
  MapPolylineOverlayItem& operator=(const MapPolylineOverlayItem&) = delete;

  // --- operations of the item base
  // Nothing: the owner overlay lays polylines out through LayoutLine.
  void Layout(vitrel::LayoutParameter* layout) override;
  // hitTestPoints with the radius as extra tolerance, over the points.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  // hitTestRectPoints over the points (screen rectangle).
  bool isIntersectRect(double left, double top, double right, double bottom) const override;
  // updateRenderParameters.
  void updateRenderParams(IMapView* view) override;
  // Layout file.
  bool recalculate(IMapView* view, bool force) override;
  // Theme file.
  void updateTheme(const std::string& theme, int32_t mode) override;
  // Null on detach while attached: removes the avoidance areas and clears
  // the second render queue set; then the base.
  void setOwner(MapBaseOverlay* owner) override;

  // Theme keys of the line and the border colour (theme file).
  virtual void setThemeKeys(const std::string& lineKey, const std::string& borderKey);
  // The item base's theme key slot: "lineKey,borderKey" (theme file).
  void setThemeTokenKey(const std::string& keys) override;
  // The item base's point array: the same points, so that collision reads
  // a polyline's (and a route line's) points as it reads any line item's.
  const vitrel::Vector3d* getPoints(int32_t& count) const override;
  // Locked.
  void getWidths(int32_t& lineWidth, int32_t& borderWidth) const;

  // --- own operations
  // Both line passes are filled again at the next draw.
  virtual void markQueuesDirty();
  virtual void setMeshValid(bool valid);
  // Locked. Null points or a count of 0 (or below) keep the stored points.
  virtual void setPoints(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType coordType);
  // Locked.
  virtual void getPoints(std::vector<vitrel::Vector3d>& out) const;
  // Locked. `flags` holds `num` bytes.
  virtual void setPointFlags(const uint8_t* flags, int32_t num);
  virtual void setWidths(int32_t lineWidth, int32_t borderWidth);
  virtual void setWidthScale(float scale);
  virtual float getWidthScale() const;
  virtual PolylineWorldRegion getItemBound() const;
  virtual void setColors(int32_t lineColor, int32_t borderColor);
  virtual void getColors(int32_t& lineColor, int32_t& borderColor) const;
  virtual void setFlagC(bool flag);
  virtual void setTextureLayout(const PolylineTextureLayout& layout);
  virtual void setBorderTextureLayout(const float layout[4]);
  // Screen rectangle tests over the points; `out` collects the screen
  // rectangles of the overlap (may be null).
  virtual bool intersectRect(double left, double right, double top, double bottom,
                             std::vector<Rect<double>>* out) const;
  virtual bool intersectRectKeptPoints(double left, double right, double top, double bottom,
                                       std::vector<Rect<double>>* out) const;
  // Ignored when min is greater than max.
  virtual void setAvoidanceZoomRange(float minZoom, float maxZoom);
  virtual void invalidate();
  // The point of the line nearest `input` (the engine's point matcher);
  // false without a match.
  virtual bool matchPoint(const vitrel::Vector3d& input, vitrel::Vector3d& match) const;
  // Hit tests (layout file). Points in world coordinates; screen
  // coordinates in pixels.
  virtual bool hitTestPoints(int32_t extraTolerance, const vitrel::Vector3d* points, int32_t count, double x,
                             double y) const;
  virtual bool hitTestRectPoints(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                                 int32_t count) const;
  virtual bool intersectRectPoints(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                                   int32_t count, std::vector<Rect<double>>* out) const;
  virtual bool intersectRectPieces(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                                   int32_t count, std::vector<Rect<double>>* out) const;
  // Layout file: queues the fill pass (second false) or the border pass.
  virtual void LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second);
  // The draw-order token of LayoutLine's fill or border pass; kinds that
  // sit elsewhere in the draw order answer their own.
  virtual vitrel::CommandToken linePassToken(bool second) const;
  virtual void removeAvoidanceAreas();
  virtual bool isMeshValid() const;
  virtual void updateBuildRegion(IMapView* view);
  virtual void markSkippedPoints(IMapView* view);
  virtual void clipAndBuildLine(IMapView* view, bool flag);
  virtual void moveTo(double x, double y, double z, bool startCap, int32_t pointIndex);
  virtual void lineTo(double x, double y, double z, int32_t pointIndex);
  virtual void constructLineBuilder(IMapView* view);
  virtual void destroyLineBuilder();
  virtual void updateAnimation(IMapView* view);

  // Converts src points (coordinate type 0 or 4: degrees; 1: world) into
  // dest[destStart, destEnd) and grows the item bound.
  void updatePointsAndItemBound(const Coord3D<double>* srcPoints, int32_t srcNumPoint, OverlayCoordType coordType,
                                vitrel::Vector3d* destPoints, int32_t destStart, int32_t destEnd);
  // --- the parts
  PolylineLineOptions& Options() const { return *m_options; }
  PolylineLineQueues& LineQueues() const { return *m_lineQueues; }
  PolylineAvoidance& Avoidance() const { return *m_avoidance; }
  PolylineTextures& Textures() const { return *m_textures; }
  PolylinePoints& Points() const { return *m_pointStore; }
  PolylineThinning& Thinning() const { return *m_thinning; }

  // Layout file: fills both render-parameter buffers for the camera.
  void updateRenderParameters(IMapView* view);
  // Layout file: draws the built line with its texture directly (for the
  // layouts of the route and coloured line items); nothing when `skip`.
  void drawTexturedLine(IMapView* view, vitrel::LayoutParameter* layout, bool skip);
  // Layout file: the screen rectangles of world rectangles, clipped to
  // `clip`; true when any is non-empty.
  bool worldRectsToScreen(IMapView* view, const std::vector<LineWorldBound>& rects, const Rect<double>& clip,
                          std::vector<Rect<double>>* out) const;

  // A line of width 0 or less is neither built nor drawn.
  bool hasLineWidth() const { return m_lineWidth > 0; }
  // The built line (null before the first build).
  OverlayLineBuilder* lineBuilder() const { return m_lineBuilder.get(); }

 protected:
  // The owner's view (null without owner).
  IMapView* ownerView() const;

  PolylineWorldRegion m_buildRegion;
  PolylineWorldRegion m_itemBound;
  vitrel::Vector3d m_buildOrigin;
  int32_t m_lineWidth = 0;
  int32_t m_borderWidth = 0;
  float m_widthScale = kPolylineDefaultWidthScale;
  int32_t m_lineColor = 0;
  int32_t m_borderColor = 0;
  float m_worldScale = 0.0f;
  float m_cameraValue = 0.0f;
  float m_buildZoom = 0.0f;
  float m_textureLength = 0.0f;
  std::unique_ptr<OverlayLineBuilder> m_lineBuilder;
  float m_opacitySeen = 1.0f;
  std::atomic<bool> m_meshValid{false};
  bool m_textureFlipped = false;
  bool m_thinning3D = false;
  double m_lineWidthWorld = 0.0;
  std::string lineKey;
  std::string borderKey;
  // The point storage, and the parts that refer back to the item; they
  // are made in the constructor.
  std::unique_ptr<PolylinePoints> m_pointStore;
  std::unique_ptr<PolylineLineOptions> m_options;
  std::unique_ptr<PolylineLineQueues> m_lineQueues;
  std::unique_ptr<PolylineAvoidance> m_avoidance;
  std::unique_ptr<PolylineTextures> m_textures;
  std::unique_ptr<PolylineThinning> m_thinning;

 private:
  // Reads the build zoom, line width, build region and owner view.
  friend class PolylineAvoidance;
  // Reads the hit widths and item bound for the rectangle tests.
  friend struct PolylineRectArea;
  // Reads the line width.
  friend class PolylineThinning;
  // The build and draw steps the line kinds share.
  friend struct PolylineLineSteps;
};

// Layout file: the coordinate mode of the build about to start, the
// view's (earth-centred on a globe view, the points fed relative to
// (originX, originY)), set on the item's line builder and kept by its line
// queues. False when the builder has no globe mode: on a globe view the
// line is then not built, said once per switch to the globe, and the mesh
// counts as valid until the view leaves the globe.
bool PolylineApplyCoordMode(MapPolylineOverlayItem& item, IMapView* view, double originX, double originY);
// The built mesh's mode is not the view's: the mesh is to be built again.
inline bool PolylineCoordModeStale(const MapPolylineOverlayItem& item, IMapView* view) {
  return LineViewOnGlobe(view) != item.LineQueues().builtOnGlobe();
}

// The build and draw steps that every line kind shares, on the kind's item
// (layout file, but for the template).
struct PolylineLineSteps {
  // The rebuild step of recalculate: with the zoom range renewed, a visible
  // line with width and with points (`hasPoints`) runs `prepare` (the
  // kind's per-frame renewals: build region, animation); a mesh that is
  // stale, or built for the other coordinate mode, is then built again by
  // `build` and both passes refill their queues. True when it was built
  // again.
  template <class Prepare, class Build>
  static bool rebuildStale(MapPolylineOverlayItem& item, IMapView* view, bool hasPoints, Prepare&& prepare,
                           Build&& build);
  // The same for a kind whose points are the item's point store (two at
  // the least): its animation is renewed before `prepare`.
  template <class Prepare, class Build>
  static bool rebuildStale(MapPolylineOverlayItem& item, IMapView* view, Prepare&& prepare, Build&& build);
  // The start of a build: the old avoidance areas go, the build zoom,
  // world scale and camera pitch are the posture's now, and the kind makes
  // its builder. The builder (null: nothing to build).
  static OverlayLineBuilder* startBuild(MapPolylineOverlayItem& item, IMapView* view, IMapPosture* posture);
  // The builder's vertex mode and widths: the line's width in world units
  // at the build's world scale times `widthScale` (kept by the item) and
  // the border's share of it.
  static void setBuilderWidths(MapPolylineOverlayItem& item, OverlayLineBuilder* builder, double widthScale);
  // The first half of a fill (second false) or border pass: false when
  // there is nothing to queue (the line is not drawn, its texture is not
  // ready, or the pass's queues still hold their last fill, flushed to
  // `layout` then); else `pass` is filled for the built line. `textureId` /
  // `textureName` name the fill pass's texture; the border pass takes the
  // item's border texture.
  static bool beginPass(MapPolylineOverlayItem& item, IMapView* view, vitrel::LayoutParameter* layout, bool second,
                        int32_t textureId, const std::string& textureName, OverlayLinePass* pass);
  // The second half: refills the pass's queues with every mesh of the built
  // line (with the colour stream `colorStream`, 0: none) under `token` and
  // flushes them to `layout`.
  static void queuePass(MapPolylineOverlayItem& item, IMapView* view, vitrel::LayoutParameter* layout, bool second,
                        const OverlayLinePass& pass, const vitrel::CommandToken& token, int32_t colorStream);
  // The texture of a pass: the one kept from an earlier frame, else the
  // facet's texture `textureId` (kept once it uploads), else the image
  // `textureName` loaded into `named`. False when none is ready.
  static bool resolveTexture(MapPolylineOverlayItem& item, IMapView* view, OverlayTextureHandler& textures, bool second,
                             int32_t textureId, const std::string& textureName, NamedLineTexture* named);
};

template <class Prepare, class Build>
bool PolylineLineSteps::rebuildStale(MapPolylineOverlayItem& item, IMapView* view, bool hasPoints, Prepare&& prepare,
                                     Build&& build) {
  item.ZoomState().updateInZoomRange(view);
  if (view == nullptr || !hasPoints) return false;
  if (!item.ZoomState().isInZoomRange() || !item.isItemVisible() || !item.hasLineWidth()) return false;
  prepare();
  if (PolylineCoordModeStale(item, view)) item.m_meshValid.store(false);
  if (item.m_meshValid.load()) return false;
  build();
  item.m_lineQueues->setQueuesDirty(false, true);
  item.m_lineQueues->setQueuesDirty(true, true);
  return true;
}

template <class Prepare, class Build>
bool PolylineLineSteps::rebuildStale(MapPolylineOverlayItem& item, IMapView* view, Prepare&& prepare, Build&& build) {
  const bool hasPoints = item.m_pointStore->array() && item.m_pointStore->count() >= 2;
  return rebuildStale(
      item, view, hasPoints,
      [&] {
        item.updateAnimation(view);
        prepare();
      },
      build);
}

}  // namespace veld
