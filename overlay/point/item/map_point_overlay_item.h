// The point item: the marker of the overlays. One position drawn as up to
// three stacked icon layers from the view's overlay texture cache, with a
// normal and a focused icon parameter set, card markers for each of the
// two states, sub-icons beside it and a list of associated points. It is
// the base of the point-like kinds, which override only their own parts.
//
// The placement and the look are published whole and changed by
// read-modify-write inside their publication (qtk::SeqSnapshot::update):
// their setters take no lock, on the frame's animation steps or any other
// thread, and every reader loads them without one; other state changes
// take the owner's lock (see the item base); the layer
// suppression bits and the depth flag are written without it by the
// collision side. Each frame the owner calls recalculate (screen position
// and layer bounds) and Layout (the draw pass); taps reach
// hitTestDefault. The frame pass publishes what any thread may read of its
// results (the screen position as one pair, whether the bounds are valid,
// the ghost-draw state, the rectangles a tap tests, whole); the layer
// bounds are the pass's own working state.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/point/item/point_item_card_markers.h"
#include "overlay/point/item/point_item_icon_layers.h"
#include "overlay/point/item/point_item_part_states.h"
#include "overlay/point/item/point_item_points.h"
#include "overlay/point/item/point_item_sub_icons.h"
#include "overlay/point/item/point_polygon.h"
#include "overlay/point/point_card_marker.h"
#include "qtk/thread/atomic_float_pair.h"
#include "qtk/thread/seq_snapshot.h"

namespace veld {

class IOverlayTexture;
class OverlayPlacementGrid;

// What a tap tests of a point item's bounds, as the frame's last
// recalculation published them: the rectangle of each icon layer (left,
// top, right, bottom) and the content rectangle of derived kinds. Before
// any recalculation every rectangle is empty.
struct PointTapBounds {
  double layers[3][4] = {};
  float content[4] = {2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f};

  static bool IsEmpty(const double (&rect)[4]) { return !(rect[0] < rect[2] && rect[1] < rect[3]); }
};

// Where the three icon layers lie on the screen.
struct PointLayerBounds {
  struct Layer {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    double displayWidth = 0.0;
    double displayHeight = 0.0;

    bool isEmpty() const { return !(left < right && top < bottom); }
    // The screen-aligned quad of the rectangle (left top, right top, right
    // bottom, left bottom), for the polygon tests. Built when asked: the
    // layout writes only the rectangle of each item each frame.
    void quad(double out[8]) const {
      out[0] = left;
      out[1] = top;
      out[2] = right;
      out[3] = top;
      out[4] = right;
      out[5] = bottom;
      out[6] = left;
      out[7] = bottom;
    }
  };
  Layer layers[3];
  // Written by derived kinds (min x, min y, max x, max y); published for
  // the taps with the layers.
  float content[4] = {2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f};

  // Publishes what a tap tests of the rectangles above: the frame's pass,
  // their one writer, calls it after changing them, without a lock (and
  // without claiming the publication: no other thread stores it).
  void publishForTaps() {
    PointTapBounds tap;
    for (int32_t i = 0; i < 3; ++i) {
      tap.layers[i][0] = layers[i].left;
      tap.layers[i][1] = layers[i].top;
      tap.layers[i][2] = layers[i].right;
      tap.layers[i][3] = layers[i].bottom;
    }
    for (int32_t i = 0; i < 4; ++i) tap.content[i] = content[i];
    m_published.storeAlone(tap);
  }
  // Empties the rectangles and publishes that: the item shows nowhere on
  // the screen (its point does not project, or lies beyond the globe's
  // horizon), so nothing of the last place it showed at may be hit,
  // overlap or count as on screen.
  void forget() {
    for (Layer& layer : layers) layer = Layer();
    publishForTaps();
  }
  // What a tap on any thread tests: the last publication, whole.
  PointTapBounds forTaps() const { return m_published.load(); }

 private:
  qtk::SeqSnapshot<PointTapBounds> m_published;
};

// Where a point item stands: its position, the offset added to it (the
// position hook) and the origin its draws turn about, each with the
// coordinate kind it is stored in.
struct PointPlacement {
  Coord3D<double> position;
  Coord3D<double> offset;
  Coord3D<double> origin;
  OverlayCoordType positionType = kOverlayCoordWorld20;
  OverlayCoordType offsetType = kOverlayCoordWorld20;
  OverlayCoordType originType = kOverlayCoordWorld20;

  Coord3D<double> effective() const {
    Coord3D<double> p = position;
    p.x += offset.x;
    p.y += offset.y;
    p.z += offset.z;
    return p;
  }
};

// How a point item's icons are turned and scaled.
struct PointLook {
  double rotateAngle = 0.0;
  int32_t billboardType = 0;
  double scale[3] = {1.0, 1.0, 1.0};
  double animScale[2] = {1.0, 1.0};
};

// The draw-order key of icon draws: (a << 32) | (b << 24) | (c & 0xFFFFFF),
// the other record fields zero.
vitrel::CommandToken TileCoordKey(uint32_t a, uint32_t b, uint32_t c);

class MapPointOverlayItem : public MapBaseOverlayItem {
 public:
  MapPointOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapPointOverlayItem() override;

  // --- overridden base operations
  void Layout(vitrel::LayoutParameter* layout) override;
  void setRotateAngle(double angle) override;
  double getRotateAngle() const override;
  bool getTextureSize(int32_t& width, int32_t& height, int32_t textureId) const override;
  bool getScreenSize(float& width, float& height, int32_t textureId) const override;
  // Position with the offset added only when `withOffset`.
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const override;
  // Stores the position offset (longitude/latitude become world units).
  void setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) override;
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;
  bool isIntersectRect(double left, double top, double right, double bottom) const override;
  void setFocus(bool focus) override;
  bool recalculate(IMapView* view, bool force) override;
  // The layer bounds and layer 0's kept quad.
  void prefetchFrameData() const override;
  void updateTheme(const std::string& key, int32_t mode) override;
  using MapBaseOverlayItem::getPoints;
  using MapBaseOverlayItem::setNeedUpdate;
  // With `alsoMarkers` the current card markers get the sub-state override.
  virtual void setNeedUpdate(bool needUpdate, bool alsoMarkers);
  void setOwner(MapBaseOverlay* owner) override;
  void setAnimatedValue(uint32_t attribute, double value) override;

  // --- the draw pass and its steps
  virtual void LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra);
  virtual void drawSubIcons(vitrel::LayoutParameter* layout, const Coord3D<double>& world, void* canvas);
  virtual void layoutCardMarkers(vitrel::LayoutParameter* layout, void* extra, const Coord3D<double>& world,
                                 OverlayCoordType positionType, const Coord3D<double>& point,
                                 OverlayCoordType offsetType, float factor, bool publish);
  // The screen corners of a layer quad (`count` corners, two doubles each).
  virtual bool calcQuadCorners(IMapView* view, IconDrawParam* param, double* corners, int32_t count) const;
  // Hands one icon to the view's icon drawing.
  virtual bool drawIcon(IMapView* view, vitrel::LayoutParameter* layout, IconDrawParam* param, void* canvas);

  // --- position
  virtual void setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool refresh);
  virtual void getPosition(Coord3D<double>& out, OverlayCoordType type) const;
  virtual void setOriginPosition(const Coord3D<double>& pos, OverlayCoordType type);
  OverlayCoordType getPositionType() const;

  // --- appearance
  virtual void setBillboardType(int32_t type);
  int32_t getBillboardType() const;
  virtual void setScale(double x, double y, double z);
  virtual void getScale(double& x, double& y, double& z) const;
  void setAnimScale(double a, double b);
  void getAnimScale(double& a, double& b) const;

  // --- the item's parts: its icon layers and their display flags, the
  // card markers of the normal and the focus state, the sub-icons, the
  // associated points and the part states the overlay hands over
  PointItemIconLayers& iconLayers() { return m_iconLayers; }
  const PointItemIconLayers& iconLayers() const { return m_iconLayers; }
  PointItemCardMarkers& cardMarkers() { return m_cardMarkers; }
  const PointItemCardMarkers& cardMarkers() const { return m_cardMarkers; }
  PointItemSubIcons& subIcons() { return m_subIcons; }
  const PointItemSubIcons& subIcons() const { return m_subIcons; }
  PointItemPoints& points() { return m_points; }
  const PointItemPoints& points() const { return m_points; }
  PointItemPartStates& partStates() { return m_partStates; }

  // --- hit and placement tests
  // `rect` as left, right, top, bottom.
  virtual bool hitTestCardMarkers(const double rect[4]);
  virtual bool placeInGrid(OverlayPlacementGrid* grid);
  virtual bool overlaps(const MapPointOverlayItem& other) const;

  // Shared by derived kinds: `main`, or with `use` the alternative point
  // when it is set, else main brought to the ground through the screen.
  static void resolveDisplayPosition(bool use, IMapPosture* posture, const Coord3D<double>& main,
                                     const Coord3D<double>& alt, Coord3D<double>& out);

  // The layer bounds of the last frame pass, for the pass itself (derived
  // kinds' passes, the owner's placement and hit tests, tests); a tap of
  // any thread reads only what they published (forTaps).
  const PointLayerBounds& getLayerBounds() const { return m_bounds; }
  PointLayerBounds& layerBounds() { return m_bounds; }
  // Published frame results, for any thread: read while a pass writes
  // them, each is a value the pass stored whole.
  bool areBoundsValid() const { return m_boundsValid.load(std::memory_order_acquire); }
  void getScreenPosition(double& x, double& y) const {
    const qtk::FloatPair screen = m_screenPosition.load();
    x = screen.first;
    y = screen.second;
  }
  bool wasGhostDrawState() const { return m_ghostDrawState.load(std::memory_order_acquire); }
  // The factor that scales every layer's size (kinds with a draw pass of
  // their own apply it too).
  double getLayerSizeFactor() const { return m_layerSizeFactor; }

 protected:
  // For kinds that project their own point in recalculate (a screen point
  // is single precision, as the posture answers it).
  void setScreenPosition(float x, float y) { m_screenPosition.store(qtk::FloatPair{x, y}); }
  void setGhostDrawState(bool on) { m_ghostDrawState.store(on, std::memory_order_release); }

  // Position + offset.
  Coord3D<double> effectivePosition() const { return m_placement.load().effective(); }
  // The published placement and look, whole.
  PointPlacement placement() const { return m_placement.load(); }
  PointLook look() const { return m_look.load(); }
  // The sky test of the layer bounds; true when the item may show.
  bool passesSkyTest(IMapPosture* posture) const;
  // The tilt of layers 0 and 1.
  double tiltValue(IMapView* view, IMapPosture* posture) const;
  // The owner's view (null without owner).
  IMapView* ownerView() const;
  vitrel::SmartPtr<IOverlayTexture> findTexture(IMapView* view, int32_t textureId) const;
  // Recomputes the layer bounds and publishes what a tap tests of them.
  void updateBounds(IMapView* view);
  void layoutSubIcons(IMapView* view, vitrel::LayoutParameter* layout, const Coord3D<double>* world, void* canvas,
                      bool draw);

 private:
  void storeConverted(const Coord3D<double>& pos, OverlayCoordType type, Coord3D<double>& out,
                      OverlayCoordType& outType) const;
  bool clickExcluded(IOverlayTexture* texture, IMapPosture* posture, double x, double y) const;

  // Changed in place, whole, without a lock (update: writers of different
  // fields keep each other's changes); the frame pass, the tap and the
  // host's getters load them without a lock.
  // What the frame pass reads and writes of every item lies together, in
  // the order it is met: the host's published values, the screen results,
  // the layers' rectangles, the checks of the card markers and sub-icons,
  // the icon switches and layers; the rest comes after.
  qtk::SeqSnapshot<PointPlacement> m_placement;
  qtk::SeqSnapshot<PointLook> m_look;
  std::atomic<bool> m_ghostDrawState{false};
  qtk::AtomicFloatPair m_screenPosition;
  double m_layerSizeFactor = 1.0;
  std::atomic<bool> m_boundsValid{false};
  // The quads of the three layers (a plain and a faded copy each) between
  // frames, made with the first draw (logic thread).
  struct LayerQuads {
    IconQuadCache quads[3][2];
  };
  std::unique_ptr<LayerQuads> m_layerQuads;
  // The frame pass's own: written and read on its thread, but for what
  // it publishes of them for the taps of any thread.
  PointLayerBounds m_bounds;
  PointItemCardMarkers m_cardMarkers{*this};
  PointItemSubIcons m_subIcons{*this};
  PointItemPartStates m_partStates;
  PointItemIconLayers m_iconLayers{*this};
  PointItemPoints m_points{*this};
};

// The proxy of a point item; MapOverlayItemWrap holds it.
// Steps an item's animation chain by a frame; stops the chain and drops it
// when every animation has ended or none runs. Takes the item's lock only
// when an animation is set.
void StepItemAnimations(MapBaseOverlayItem& item);

class MapPointOverlayItemProxy : public MapOverlayItemProxyOf<MapPointOverlayItem> {
 public:
  MapPointOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}

  void setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
    impl()->setPosition(pos, type, refresh);
  }
  void getPosition(Coord3D<double>& out, OverlayCoordType type) const { impl()->getPosition(out, type); }
  void setOriginPosition(const Coord3D<double>& pos, OverlayCoordType type) { impl()->setOriginPosition(pos, type); }
  void setBillboardType(int32_t type) { impl()->setBillboardType(type); }
  void setScale(double x, double y, double z) { impl()->setScale(x, y, z); }
  void getScale(double& x, double& y, double& z) const { impl()->getScale(x, y, z); }
  void setVisible(bool a, bool b, bool c) { impl()->iconLayers().setVisible(a, b, c); }
  void getVisible(bool& a, bool& b, bool& c) const { impl()->iconLayers().getVisible(a, b, c); }
  void setIconParam(const PointIconParam& p) { impl()->iconLayers().setIconParam(p); }
  void getIconParam(PointIconParam& p) const { impl()->iconLayers().getIconParam(p); }
  void setFocusIconParam(const PointIconParam& p) { impl()->iconLayers().setFocusIconParam(p); }
  void getFocusIconParam(PointIconParam& p) const { impl()->iconLayers().getFocusIconParam(p); }
  bool addSubIcon(const PointSubIcon& s) { return impl()->subIcons().addSubIcon(s); }
  void clearSubIcons() { impl()->subIcons().clearSubIcons(); }
  int32_t getSubIconCount() const { return impl()->subIcons().getSubIconCount(); }
  void setGhostDraw(bool on) { impl()->iconLayers().setGhostDraw(on); }
  void setGhostOnly(bool on) { impl()->iconLayers().setGhostOnly(on); }
  void setHideAboveHorizon(bool on) { impl()->iconLayers().setHideAboveHorizon(on); }
  template <class Infos>
  void setCardMarkerInfos(const Infos& infos, float density, int32_t state) {
    impl()->cardMarkers().setCardMarkerInfos(infos, density, state);
  }
  template <class Infos>
  void setCardMarkerInfosDeferred(const Infos& infos, float density, int32_t state) {
    impl()->cardMarkers().setCardMarkerInfosDeferred(infos, density, state);
  }
  void setCardMarkersEnabled(bool enabled, int32_t state) {
    impl()->cardMarkers().setCardMarkersEnabled(enabled, state);
  }
  bool getCardMarkerBoxAt(int32_t index, int32_t state, PointCardMarkerBox& out) {
    return impl()->cardMarkers().getCardMarkerBoxAt(index, state, out);
  }
  void setCardMarkerContext(void* context) { impl()->cardMarkers().setCardMarkerContext(context); }
  void setCardMarkerListener(PointCardMarkerListener* listener) {
    impl()->cardMarkers().setCardMarkerListener(listener);
  }
  void setPoints(const std::vector<Coord3D<double>>& pts, OverlayCoordType type) {
    impl()->points().setPoints(pts, type);
  }
  void getPoints(std::vector<Coord3D<double>>& out, OverlayCoordType type) const {
    impl()->points().getPoints(out, type);
  }
  void setPointsMode(int32_t mode) { impl()->points().setPointsMode(mode); }
  int32_t getPointsMode() const { return impl()->points().getPointsMode(); }
  void setDepthFlag(bool on) { impl()->iconLayers().setDepthFlag(on); }
};

}  // namespace veld
