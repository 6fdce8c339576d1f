// The point item: the marker of the overlays. One position drawn as up to
// three stacked icon layers from the view's overlay texture cache, with a
// normal and a focused icon parameter set, card markers for each of the
// two states, sub-icons beside it and a list of associated points. It is
// the base of the point-like kinds, which override only their own parts.
//
// State changes take the owner's lock (see the item base); the layer
// suppression bits and the depth flag are written without it by the
// collision side. Each frame the owner calls recalculate (screen position
// and layer bounds) and Layout (the draw pass); taps reach
// hitTestDefault.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/point/point_card_marker.h"

namespace veld {

class IOverlayTexture;
class OverlayPlacementGrid;

// One icon layer of a parameter set.
struct PointIconLayer {
  int32_t textureId = -1;
  float rectLeft = 0.0f;
  float rectTop = 0.0f;
  float rectRight = 1.0f;
  float rectBottom = 1.0f;
  float layerScale = 1.0f;
  // Density-independent pixels; (0, 0) takes the texture's image size.
  float displayWidth = 0.0f;
  float displayHeight = 0.0f;
};

struct PointIconParam {
  PointIconLayer layers[3];
  // An image the view's texture manager loads for a layer without texture.
  std::string resourceName;
  int32_t anchor = kMapOverlayIconAnchorCustom;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  std::string extra1;
  std::string extra2;
  std::string extra3;

  // All three layers name a texture.
  bool isComplete() const {
    return layers[0].textureId != -1 && layers[1].textureId != -1 && layers[2].textureId != -1;
  }
};

// An extra icon drawn beside the item, at a pixel offset.
struct PointSubIcon {
  int32_t id = 0;
  int32_t textureId = -1;
  int32_t reserved = 0;
  int32_t billboardType = 0;
  double rotateAngle = 0.0;
  double alpha = 1.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  double extra[4] = {0, 0, 0, 0};
  uint8_t unread[16] = {};
  float scale = 1.0f;
  float displayWidth = 0.0f;
  float displayHeight = 0.0f;
  uint8_t pad[4] = {};
  // Screen corners, written by recalculate.
  double corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool useItemStyle = false;
  bool visible = true;
  bool hitTestable = true;

  // Equal in the identity, placement and style fields; the unread block
  // and the computed corners do not count.
  bool sameAs(const PointSubIcon& other) const;
};

// Where the three icon layers lie on the screen.
struct PointLayerBounds {
  struct Layer {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    double quad[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double displayWidth = 0.0;
    double displayHeight = 0.0;

    bool isEmpty() const { return !(left < right && top < bottom); }
  };
  Layer layers[3];
  Layer layer0Copy;
  // Written by derived kinds (min x, min y, max x, max y); read by taps.
  float content[4] = {2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f};
};

// The draw-order key of icon draws: (a << 32) | (b << 24) | (c & 0xFFFFFF),
// the other record fields zero.
vitrel::CommandToken TileCoordKey(uint32_t a, uint32_t b, uint32_t c);

// Geometry helpers shared by the point-like kinds. Rectangles are min x,
// min y, max x, max y.
bool IsPointInRectWithTolerance(const double rect[4], double x, double y, double tolerance);
// The even-odd rule over `n` vertices (pairs of doubles); with `bound` a
// point outside it (widened by 1e-7) is outside at once.
bool IsPointInPolygon(const double* points, int32_t n, double x, double y, const double* bound = nullptr);
// Two polygons intersect (bounds overlapping strictly, then a vertex
// inside the other or crossing edges).
bool PolygonsIntersect(const double* a, int32_t na, const double* b, int32_t nb);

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
  virtual void setAuxFlag(bool flag);
  virtual bool getAuxFlag() const;
  virtual void setVisible(bool layer0, bool layer1, bool layer2);
  virtual void getVisible(bool& layer0, bool& layer1, bool& layer2) const;
  virtual void setIconParam(const PointIconParam& param);
  virtual void getIconParam(PointIconParam& out) const;
  virtual void setFocusIconParam(const PointIconParam& param);
  virtual void getFocusIconParam(PointIconParam& out) const;
  virtual void setGhostDraw(bool on);
  virtual bool isGhostDraw() const;
  virtual void setGhostOnly(bool on);
  virtual bool isGhostOnly() const;
  virtual void setLayer0Suppressed(bool on);
  virtual void setLayer1Suppressed(bool on);
  virtual void setLayer2Suppressed(bool on);
  virtual bool isLayer0Suppressed() const;
  virtual bool isLayer1Suppressed() const;
  virtual bool isLayer2Suppressed() const;
  virtual bool isAllLayersSuppressed() const;
  virtual void setHideAboveHorizon(bool on);
  virtual void setDepthFlag(bool on);
  void setKeepFlag(bool on);
  bool getKeepFlag() const { return m_keepFlag; }

  // --- sub-icons
  // False when an equal sub-icon is already there.
  virtual bool addSubIcon(const PointSubIcon& subIcon);
  virtual void clearSubIcons();
  virtual int32_t getSubIconCount() const;
  virtual const PointSubIcon* getSubIconAt(int32_t index) const;
  virtual PointSubIcon* findSubIcon(int32_t id);

  // --- associated points
  virtual void setPoints(const std::vector<Coord3D<double>>& points, OverlayCoordType type);
  virtual void getPoints(std::vector<Coord3D<double>>& out, OverlayCoordType type) const;
  virtual void setPointsMode(int32_t mode);
  virtual int32_t getPointsMode() const;

  // --- card markers; state 0 is the normal list, any other the focus list
  // The marker at `index`, created when index is the list size; null for
  // a larger index or without a card marker factory.
  PointCardMarkerWrap getOrCreateCardMarker(int32_t state, int32_t index);
  virtual void setCardMarkerInfo(const CardMarkerInfo& info, float density, int32_t state);
  // Marker i of the state gets info i (deferred: only when its layout
  // changes). Templates, so that callers hand their info vectors over
  // while this header needs only the info's name.
  template <class Infos>
  void setCardMarkerInfos(const Infos& infos, float density, int32_t state) {
    setCardMarkerInfoList(InfoPointers(infos), density, state, false);
  }
  template <class Infos>
  void setCardMarkerInfosDeferred(const Infos& infos, float density, int32_t state) {
    setCardMarkerInfoList(InfoPointers(infos), density, state, true);
  }
  virtual void setCardMarkerInfoList(const std::vector<const CardMarkerInfo*>& infos, float density, int32_t state,
                                     bool deferred);
  virtual PointCardMarkerBox getCardMarkerBox(int32_t state);
  virtual bool getCardMarkerBoxAt(int32_t index, int32_t state, PointCardMarkerBox& out);
  virtual void setCardMarkersEnabled(bool enabled, int32_t state);
  virtual bool setCardMarkerEnabled(int32_t index, int32_t state, bool enabled);
  virtual bool isCardMarkerEnabled(int32_t index, int32_t state);
  virtual void setCardMarkerContext(void* context);
  virtual void setCardMarkerListener(PointCardMarkerListener* listener);
  virtual bool setCardMarkerVisible(int32_t index, int32_t state, bool visible, bool updateCard);
  virtual bool isCardMarkerShown(int32_t index, int32_t state);
  virtual bool hasCardMarkerContent(int32_t index, int32_t state);
  virtual bool getCardMarkerLayoutVariants(int32_t index, int32_t state, std::map<int32_t, std::string>& out);
  virtual bool getCardMarkerLayoutInfo(int32_t index, int32_t state, int32_t& anchorCode, CardLayoutOffset& offset);
  virtual bool switchCardMarkerLayoutVariant(int32_t index, int32_t state, const std::string& params,
                                             int32_t anchorCode, const CardLayoutOffset& offset, bool deferred);
  virtual bool setCardMarkerSubStateOverride(int32_t index, int32_t state, bool on);
  virtual bool getCardMarkerSubStateOverride(int32_t index, int32_t state);
  virtual void clearCardMarkerVariants();
  size_t getCardMarkerCount(int32_t state) const;

  // --- hit and placement tests
  virtual int32_t hitTestSubIcons(double x, double y) const;
  // `rect` as left, right, top, bottom.
  virtual bool hitTestCardMarkers(const double rect[4]);
  virtual bool placeInGrid(OverlayPlacementGrid* grid);
  virtual bool overlaps(const MapPointOverlayItem& other) const;

  // --- part states and release
  // Placeholder: records the part codes (0 to 3) it is given, in order, and
  // changes nothing the item draws.
  virtual void setPartState(int32_t part, int32_t a, int32_t b, int32_t c) {
    (void)a;
    (void)b;
    (void)c;
    m_partStates.push_back(part);
  }
  const std::vector<int32_t>& getPartStates() const { return m_partStates; }
  // Placeholder: counts the calls; the item holds no resources to release.
  virtual void releasePartResources() { ++m_releaseCount; }
  int32_t getReleaseCount() const { return m_releaseCount; }
  // Placeholder: the word it was last given (bit 1: the item holds part
  // resources); 0 until then.
  void setStateWord(uint32_t word) { m_stateWord = word; }
  uint32_t getStateWord() const { return m_stateWord; }

  // Shared by derived kinds: `main`, or with `use` the alternative point
  // when it is set, else main brought to the ground through the screen.
  static void resolveDisplayPosition(bool use, IMapPosture* posture, const Coord3D<double>& main,
                                     const Coord3D<double>& alt, Coord3D<double>& out);

  // Frame results (read by the owner, the collision side and tests).
  const PointLayerBounds& getLayerBounds() const { return *m_bounds; }
  PointLayerBounds& layerBounds() { return *m_bounds; }
  bool areBoundsValid() const { return m_boundsValid; }
  void getScreenPosition(double& x, double& y) const {
    x = m_screenX;
    y = m_screenY;
  }
  bool wasGhostDrawState() const { return m_ghostDrawState; }
  // The factor that scales every layer's size (kinds with a draw pass of
  // their own apply it too).
  double getLayerSizeFactor() const { return m_layerSizeFactor; }

 protected:
  // For kinds that project their own point in recalculate.
  void setScreenPosition(double x, double y) {
    m_screenX = x;
    m_screenY = y;
  }
  void setGhostDrawState(bool on) { m_ghostDrawState = on; }

 protected:
  // Flag bits.
  static constexpr uint16_t kFlagAux = 1u << 0;
  static constexpr uint16_t kFlagLayer0Visible = 1u << 1;
  static constexpr uint16_t kFlagLayer0Suppressed = 1u << 4;
  static constexpr uint16_t kFlagGhostDraw = 1u << 7;
  static constexpr uint16_t kFlagGhostOnly = 1u << 8;

  bool isLayerVisible(int32_t layer) const { return (m_pointFlags & (kFlagLayer0Visible << layer)) != 0; }
  bool isLayerSuppressed(int32_t layer) const { return (m_pointFlags & (kFlagLayer0Suppressed << layer)) != 0; }
  const PointIconParam& currentParam() const;
  std::vector<PointCardMarkerWrap>& currentMarkers();
  const std::vector<PointCardMarkerWrap>& currentMarkers() const;
  // Position + offset.
  Coord3D<double> effectivePosition() const;
  // The sky test of the layer bounds; true when the item may show.
  bool passesSkyTest(IMapPosture* posture) const;
  // The tilt of layers 0 and 1.
  double tiltValue(IMapView* view, IMapPosture* posture) const;
  // The owner's view (null without owner).
  IMapView* ownerView() const;
  vitrel::SmartPtr<IOverlayTexture> findTexture(IMapView* view, int32_t textureId) const;
  void updateBounds(IMapView* view);
  void layoutSubIcons(IMapView* view, vitrel::LayoutParameter* layout, const Coord3D<double>* world, void* canvas,
                      bool draw);

 private:
  template <class Infos>
  static std::vector<const CardMarkerInfo*> InfoPointers(const Infos& infos) {
    std::vector<const CardMarkerInfo*> out;
    out.reserve(infos.size());
    for (const auto& info : infos) out.push_back(&info);
    return out;
  }
  std::vector<PointCardMarkerWrap>& markers(int32_t state) { return state == 0 ? m_normalMarkers : m_focusMarkers; }
  PointCardMarkerWrap markerAt(int32_t state, int32_t index);
  void storeConverted(const Coord3D<double>& pos, OverlayCoordType type, Coord3D<double>& out,
                      OverlayCoordType& outType) const;
  bool clickExcluded(IMapView* view, IMapPosture* posture, double x, double y) const;

  uint16_t m_pointFlags;
  Coord3D<double> m_origin;
  OverlayCoordType m_originType = kOverlayCoordWorld20;
  Coord3D<double> m_position;
  OverlayCoordType m_positionType = kOverlayCoordWorld20;
  Coord3D<double> m_offset;
  OverlayCoordType m_offsetType = kOverlayCoordWorld20;
  bool m_ghostDrawState = false;
  double m_screenX = 0.0;
  double m_screenY = 0.0;
  double m_rotateAngle = 0.0;
  int32_t m_billboardType = 0;
  double m_scale[3] = {1.0, 1.0, 1.0};
  double m_layerSizeFactor = 1.0;
  PointIconParam m_normalParam;
  PointIconParam m_focusParam;
  std::vector<PointCardMarkerWrap> m_normalMarkers;
  std::vector<PointCardMarkerWrap> m_focusMarkers;
  void* m_cardMarkerContext = nullptr;
  PointCardMarkerListener* m_cardMarkerListener = nullptr;
  bool m_hideAboveHorizon = true;
  bool m_boundsValid = false;
  std::unique_ptr<PointLayerBounds> m_bounds;
  std::vector<PointSubIcon> m_subIcons;
  PointCardMarkerBox m_cardMarkerBox;
  double m_animScale[2] = {1.0, 1.0};
  std::vector<Coord3D<double>> m_points;
  OverlayCoordType m_pointsType = kOverlayCoordWorld20;
  int32_t m_pointsMode = 0;
  bool m_depthFlag = false;
  bool m_keepFlag = true;
  std::vector<int32_t> m_partStates;
  int32_t m_releaseCount = 0;
  uint32_t m_stateWord = 0;
};

// The proxy of a point item; MapOverlayItemWrap holds it.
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
  void setVisible(bool a, bool b, bool c) { impl()->setVisible(a, b, c); }
  void getVisible(bool& a, bool& b, bool& c) const { impl()->getVisible(a, b, c); }
  void setIconParam(const PointIconParam& p) { impl()->setIconParam(p); }
  void getIconParam(PointIconParam& p) const { impl()->getIconParam(p); }
  void setFocusIconParam(const PointIconParam& p) { impl()->setFocusIconParam(p); }
  void getFocusIconParam(PointIconParam& p) const { impl()->getFocusIconParam(p); }
  bool addSubIcon(const PointSubIcon& s) { return impl()->addSubIcon(s); }
  void clearSubIcons() { impl()->clearSubIcons(); }
  int32_t getSubIconCount() const { return impl()->getSubIconCount(); }
  void setGhostDraw(bool on) { impl()->setGhostDraw(on); }
  void setGhostOnly(bool on) { impl()->setGhostOnly(on); }
  void setHideAboveHorizon(bool on) { impl()->setHideAboveHorizon(on); }
  template <class Infos>
  void setCardMarkerInfos(const Infos& infos, float density, int32_t state) {
    impl()->setCardMarkerInfos(infos, density, state);
  }
  template <class Infos>
  void setCardMarkerInfosDeferred(const Infos& infos, float density, int32_t state) {
    impl()->setCardMarkerInfosDeferred(infos, density, state);
  }
  void setCardMarkersEnabled(bool enabled, int32_t state) { impl()->setCardMarkersEnabled(enabled, state); }
  bool getCardMarkerBoxAt(int32_t index, int32_t state, PointCardMarkerBox& out) {
    return impl()->getCardMarkerBoxAt(index, state, out);
  }
  void setCardMarkerContext(void* context) { impl()->setCardMarkerContext(context); }
  void setCardMarkerListener(PointCardMarkerListener* listener) { impl()->setCardMarkerListener(listener); }
  void setPoints(const std::vector<Coord3D<double>>& pts, OverlayCoordType type) { impl()->setPoints(pts, type); }
  void getPoints(std::vector<Coord3D<double>>& out, OverlayCoordType type) const { impl()->getPoints(out, type); }
  void setPointsMode(int32_t mode) { impl()->setPointsMode(mode); }
  int32_t getPointsMode() const { return impl()->getPointsMode(); }
  void setDepthFlag(bool on) { impl()->setDepthFlag(on); }
};

}  // namespace veld
