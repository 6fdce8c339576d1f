/*
 * Lays out a fan-shaped sector, or an arc band, around a centre point on the map, together with
 * marker icons. Setters store the shape under the item lock; recalculate converts it to level-20
 * world units and has the arc component build geometry relative to the map centre; Layout then
 * gives that component its colour, alpha and camera and lays it out. Layout draws nothing until a
 * recalculate has created the component. The arc item reuses the sector's stored state but builds
 * a band, takes the shorter way round between its angles and can put an icon at the band's start.
 */
#include "overlay/point/map_sector_overlay_item.h"

#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr double kSectorEps = 1e-8;
constexpr double kSectorWorldWidth = 268435456.0;  // 2^28: the world wraps in x
constexpr double kSectorHalfWorld = 134217728.0;   // 2^27
constexpr double kFullTurn = 360.0;
constexpr double kHalfTurn = 180.0;

// Both macros declare a local with a fixed name, so use one per scope; the lock lasts to the
// closing brace, which the marker methods use to release it before they draw.
#define SECTOR_LOCKED() ItemLock itemLock_(this, __LINE__)
#define SECTOR_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

bool NearZero(double v) { return fabs(v) <= kSectorEps; }

}  // namespace

MapSectorOverlayItem::MapSectorOverlayItem(int32_t itemCode, bool threadSafe)
    : MapBaseOverlayItem(itemCode, threadSafe) {
  addItemType(kItemTypeBit);
}

MapSectorOverlayItem::~MapSectorOverlayItem() {
  SECTOR_LOCKED();
  m_component.reset();
}

// Sweep from start to end in the increasing direction: 350 to 10 gives -340 + 360 = 20, while 10
// to 350 gives 340. Equal angles give 0. Only one turn is added, so a difference below -360 stays
// negative.
double MapSectorOverlayItem::SectorSweep(double start, double end) {
  double sweep = end - start;
  if (sweep < 0.0) sweep += kFullTurn;
  return sweep;
}

void MapSectorOverlayItem::setCenter(const Coord3D<double>& center, int32_t coordType) {
  SECTOR_LOCKED();
  // A world position with either coordinate at zero counts as no position: the previous centre and
  // the built state stay as they were.
  if (coordType == kOverlayCoordWorld20 && (NearZero(center.x) || NearZero(center.y))) return;
  if (coordType == kOverlayCoordLonLat) {
    double x = 0.0;
    double y = 0.0;
    LonLatToPixel20(center.x, center.y, x, y);
    m_center = {x, y, center.z};
  } else {
    m_center = center;
  }
  // Only marks the shape as not built. Layout goes by the component's geometry, not by this flag,
  // so the former shape stays on screen until recalculate runs.
  m_built = false;
}

Coord3D<double> MapSectorOverlayItem::getCenter() const {
  SECTOR_LOCKED_READ();
  return m_center;
}

void MapSectorOverlayItem::setRadius(int32_t unit, double value) {
  SECTOR_LOCKED();
  m_radiusUnit = unit;
  m_radius = value;
  m_built = false;
}

double MapSectorOverlayItem::getRadius() const {
  SECTOR_LOCKED_READ();
  return m_radius;
}

void MapSectorOverlayItem::setAngles(double start, double end, double step) {
  SECTOR_LOCKED();
  m_startAngle = start;
  m_endAngle = end;
  m_stepAngle = step;
  m_built = false;
}

void MapSectorOverlayItem::getAngles(double* start, double* end, double* step) const {
  SECTOR_LOCKED_READ();
  if (start) *start = m_startAngle;
  if (end) *end = m_endAngle;
  if (step) *step = m_stepAngle;
}

// Leaves m_built alone, since drawCenterMarker reads the rotation at each draw and the geometry
// does not depend on it.
void MapSectorOverlayItem::setMarkerRotation(double rotation) {
  SECTOR_LOCKED();
  m_markerRotation = rotation;
}

double MapSectorOverlayItem::getMarkerRotation() const {
  SECTOR_LOCKED_READ();
  return m_markerRotation;
}

// Needs no rebuild: Layout passes the colour to the component every time.
void MapSectorOverlayItem::setColor(int32_t color) {
  SECTOR_LOCKED();
  m_color = color;
}

int32_t MapSectorOverlayItem::getColor() const {
  SECTOR_LOCKED_READ();
  return m_color;
}

void MapSectorOverlayItem::setMarkerResId(int32_t id) {
  SECTOR_LOCKED();
  m_markerResId = id;
}

int32_t MapSectorOverlayItem::getMarkerResId() const {
  SECTOR_LOCKED_READ();
  return m_markerResId;
}

void MapSectorOverlayItem::setMarkerPair(const float pair[2]) {
  if (pair == nullptr) return;
  SECTOR_LOCKED();
  m_markerPair[0] = pair[0];
  m_markerPair[1] = pair[1];
}

void MapSectorOverlayItem::getMarkerPair(float pair[2]) const {
  if (pair == nullptr) return;
  SECTOR_LOCKED_READ();
  pair[0] = m_markerPair[0];
  pair[1] = m_markerPair[1];
}

void MapSectorOverlayItem::setSelectedMarkerResId(int32_t id) {
  SECTOR_LOCKED();
  m_selectedMarkerResId = id;
}

int32_t MapSectorOverlayItem::getSelectedMarkerResId() const {
  SECTOR_LOCKED_READ();
  return m_selectedMarkerResId;
}

// Draws one icon at a world position; shared by the centre and point markers. False means nothing
// was drawn: no view, layout or texture id, a texture that is not found or does not upload, or a
// size that is not positive on both axes.
bool MapSectorOverlayItem::DrawMarkerIcon(IMapView* view, vitrel::LayoutParameter* layout, int32_t textureId,
                                          const double world[3], const float size[2], double rotation, float alpha,
                                          uint32_t keyA, uint32_t keyC) {
  if (view == nullptr || layout == nullptr || textureId == kNoTexture) return false;
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(view);
  vitrel::SmartPtr<IOverlayTexture> texture =
      handler ? handler->findTexture(textureId) : vitrel::SmartPtr<IOverlayTexture>();
  if (!texture || !texture->uploadTexture(view)) return false;
  int32_t w = 0, h = 0;
  texture->getSize(w, h);
  float drawSize[2] = {static_cast<float>(w), static_cast<float>(h)};
  // One positive side is enough to replace the texture's size on both axes. A null or {0, 0} size
  // keeps the texture's own, whereas {10, 0} becomes the draw size and is then rejected by the
  // check below.
  if (size != nullptr && (size[0] > 0.0f || size[1] > 0.0f)) {
    drawSize[0] = size[0];
    drawSize[1] = size[1];
  }
  // A zero-sized icon draws nothing.
  if (!(drawSize[0] > 0.0f) || !(drawSize[1] > 0.0f)) return false;
  IconDrawParam d;
  InitIconDrawParam(&d);
  d.kind = 1;
  for (int i = 0; i < 3; ++i) d.position[i] = d.origin[i] = world[i];
  d.rotateAngle = static_cast<float>(rotation);
  d.billboardType = kIconBillboardFacing;
  SetIconTexture(&d, texture.Get());
  d.size[0] = drawSize[0];
  d.size[1] = drawSize[1];
  d.color = -1;
  d.alpha = alpha;
  d.renderScale = view->getRenderScale();
  d.flags = kIconFlagSizeAtZoom;
  d.preMulAlpha = texture->isPreMulAlpha();
  d.onGlobe = false;
  // Both markers pass the same first key, so the last one is what tells the centre marker's key
  // from the point marker's.
  d.renderKey = TileCoordKey(keyA, 0, keyC);
  return DrawIcon(view, layout, &d);
}

// Copies what it needs under the read lock and draws after releasing it, so texture lookup and
// upload do not hold up the setters.
bool MapSectorOverlayItem::drawCenterMarker(IMapView* view, vitrel::LayoutParameter* layout, bool selected) {
  int32_t textureId = kNoTexture;
  double world[3] = {0.0, 0.0, 0.0};
  double rotation = 0.0;
  {
    SECTOR_LOCKED_READ();
    // There is no fallback: a selected item without a selected marker id draws no centre icon,
    // because DrawMarkerIcon refuses kNoTexture.
    textureId = selected ? m_selectedMarkerResId : m_markerResId;
    if (NearZero(m_center.x) || NearZero(m_center.y)) return false;
    world[0] = WrappedX(view, m_center.x);
    world[1] = m_center.y;
    world[2] = m_center.z;
    rotation = m_markerRotation;
  }
  return DrawMarkerIcon(view, layout, textureId, world, nullptr, rotation, static_cast<float>(getAlpha()), kMarkerKeyA,
                        kMarkerKeyC);
}

// Shifts x by whole worlds to the copy nearest the map centre, within half a world of it. With the
// centre at 268000000 and x at 1000000, the floor gives -1 and the result is 269435456, just
// 1435456 away instead of nearly a full world. Without a posture or a map centre, x comes back
// unchanged.
double MapSectorOverlayItem::WrappedX(IMapView* view, double x) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  double cx = 0.0, cy = 0.0;
  if (posture == nullptr || !posture->getMapCenter(cx, cy)) return x;
  return x - kSectorWorldWidth * floor((x - cx + kSectorHalfWorld) / kSectorWorldWidth);
}

// Creates the component on first use and keeps it afterwards. The builder kind is fixed here,
// which is why the arc item has its own version.
void MapSectorOverlayItem::ensureComponent() {
  if (!m_component) m_component = std::make_unique<CMapArcComponent>(arc::kBuilderFan);
}

IMapView* MapSectorOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

// Gate shared by recalculate and Layout. It rejects a null view, so callers may use the view
// freely once it has passed. In the ghost draw state the item must also be allowed to show in
// state mode.
bool MapSectorOverlayItem::frameCheck(IMapView* view) const {
  if (view == nullptr || !isItemVisible() || !ZoomState().isInZoomRange()) return false;
  if (view->isGhostDrawState() && !ZoomState().isShowInStateMode()) return false;
  return true;
}

// Converts a length in the given unit to level-20 units; an unknown unit gives 0. It reads
// m_center without locking, so the caller must hold the item lock.
double MapSectorOverlayItem::toWorld20(IMapView* view, int32_t unit, double value) const {
  switch (unit) {
    case kUnitMetres:
      // The conversion is made at the centre's position, so moving the centre changes the result
      // for the same number of metres.
      return MetersToPixel20(m_center.x, m_center.y, static_cast<float>(value));
    case kUnitScreen: {
      IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
      // This length comes from the current posture, so it holds only for the camera at the time of
      // the call.
      return posture != nullptr ? posture->getPixelUnitLength(static_cast<float>(value)) : 0.0;
    }
    case kUnitWorld20:
      return value;
    default:
      return 0.0;
  }
}

bool MapSectorOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  if (!frameCheck(view)) return false;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  SECTOR_LOCKED();
  ensureComponent();
  // Drops the arc of the previous run; addArc below would otherwise come on top of it.
  m_component->reset();
  const double radius = toWorld20(view, m_radiusUnit, m_radius);
  double cx = 0.0;
  double cy = 0.0;
  posture->getMapCenter(cx, cy);
  double dx = 0.0;
  double dy = 0.0;
  if (m_center.x > 0.0 && m_center.y > 0.0) {
    // Same wrap as WrappedX, then made relative to the map centre, so a sector across the world's
    // seam is built beside the view.
    dx = m_center.x - kSectorWorldWidth * floor((m_center.x - cx + kSectorHalfWorld) / kSectorWorldWidth) - cx;
    dy = m_center.y - cy;
  }
  const double sweep = SectorSweep(m_startAngle, m_endAngle);
  m_component->addArc(MakeArcDesc(dx, dy, m_center.z, static_cast<float>(radius), static_cast<float>(m_startAngle),
                                  static_cast<float>(sweep), static_cast<float>(m_stepAngle), kSectorArcWidth, 0, 0));
  m_built = m_component->build();
  return m_built;
}

void MapSectorOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (!frameCheck(view) || !m_component || !m_component->hasGeometry()) return;
  // The marker depends on the geometry check above: without a built fan it is not drawn either.
  // Focus selects which of the two marker ids is used.
  drawCenterMarker(view, layout, isFocus());
  m_component->setColor(m_color);
  m_component->setAlpha(static_cast<float>(getAlpha()));
  m_component->setCamera(ArcCameraOf(view->getPosture()));
  m_component->layout(layout);
}

// ---------------------------------------------------------------------------

MapArcOverlayItem::MapArcOverlayItem(int32_t itemCode, bool threadSafe) : MapSectorOverlayItem(itemCode, threadSafe) {
  // Comes on top of the type bit added by the sector constructor, so an arc item answers to both.
  addItemType(kArcTypeBit);
}

// Picks the shorter way round, in whole degrees. 30 to 100 gives 70 increasing; 100 to 30 gives
// -70 + 360 = 290, hence 70 decreasing. Exactly 180 goes decreasing. The cast drops fractions, so
// 10.9 becomes 10.
MapArcOverlayItem::Course MapArcOverlayItem::ArcCourse(double start, double end) {
  Course c;
  c.start = start;
  int32_t m = static_cast<int32_t>(end - start);
  if (m < 0) m += static_cast<int32_t>(kFullTurn);
  if (m < static_cast<int32_t>(kHalfTurn)) {
    c.sweep = m;
    c.increasing = true;
  } else {
    c.sweep = static_cast<int32_t>(kFullTurn) - m;
    c.increasing = false;
  }
  return c;
}

void MapArcOverlayItem::ensureComponent() {
  if (!m_component) m_component = std::make_unique<CMapArcComponent>(arc::kBuilderBand);
}

// Unlike the sector's version, this also takes longitude and latitude with altitude, and converts
// the height by coordinate type instead of storing it as given.
void MapArcOverlayItem::setCenter(const Coord3D<double>& center, int32_t coordType) {
  SECTOR_LOCKED();
  if (coordType == kOverlayCoordWorld20 && (NearZero(center.x) || NearZero(center.y))) return;
  if (coordType == kOverlayCoordLonLat || coordType == kOverlayCoordLonLatAlt) {
    double x = 0.0;
    double y = 0.0;
    LonLatToPixel20(center.x, center.y, x, y);
    m_center = {x, y, convertLength(center.z, coordType)};
  } else {
    m_center = center;
  }
  m_built = false;
}

// The width is stored whatever the answer; false only reports that it is not below the current
// radius. With a radius of 100, a width of 120 is kept and returns false. Set the radius first,
// since setRadius does not repeat the comparison.
bool MapArcOverlayItem::setArcWidth(double width) {
  SECTOR_LOCKED();
  m_arcWidth = width;
  m_built = false;
  return width < m_radius;
}

double MapArcOverlayItem::getArcWidth() const {
  SECTOR_LOCKED_READ();
  return m_arcWidth;
}

void MapArcOverlayItem::setPointMarkerResId(int32_t id) {
  SECTOR_LOCKED();
  m_pointMarkerResId = id;
}

void MapArcOverlayItem::setPointMarkerSize(const float size[2]) {
  if (size == nullptr) return;
  SECTOR_LOCKED();
  m_pointMarkerSize[0] = size[0];
  m_pointMarkerSize[1] = size[1];
}

void MapArcOverlayItem::setGradientColors(int32_t first, int32_t second, int32_t third) {
  SECTOR_LOCKED();
  m_gradientColors[0] = first;
  m_gradientColors[1] = second;
  m_gradientColors[2] = third;
}

void MapArcOverlayItem::setGradientOn(bool on) {
  SECTOR_LOCKED();
  m_gradientOn = on;
}

bool MapArcOverlayItem::drawPointMarker(IMapView* view, vitrel::LayoutParameter* layout) {
  if (view == nullptr || !m_component || m_component->builder() == nullptr) return false;
  int32_t textureId = kNoTexture;
  double world[3] = {0.0, 0.0, 0.0};
  float size[2] = {0.0f, 0.0f};
  {
    SECTOR_LOCKED_READ();
    textureId = m_pointMarkerResId;
    // The band's start point, kept by the builder relative to the view
    // centre of the last recalculation.
    const ArcPoint& p = m_component->builder()->keptPoint();
    // Adds the origin saved by recalculate, not the present map centre, which may have moved
    // since. A kept x of 50 with a saved origin of 1000 stays at 1050 even when the view is now
    // centred on 1200.
    world[0] = WrappedX(view, static_cast<double>(p.x) + m_keptOrigin[0]);
    world[1] = static_cast<double>(p.y) + m_keptOrigin[1];
    world[2] = m_center.z;
    IMapPosture* posture = view->getPosture();
    const float scale = posture != nullptr ? posture->getScreenLogicalScale() : 1.0f;
    // The stored size is scaled to the screen here. If neither side is positive, size stays {0, 0}
    // and DrawMarkerIcon uses the texture's own size.
    if (m_pointMarkerSize[0] > 0.0f || m_pointMarkerSize[1] > 0.0f) {
      size[0] = m_pointMarkerSize[0] * scale;
      size[1] = m_pointMarkerSize[1] * scale;
    }
  }
  return DrawMarkerIcon(view, layout, textureId, world, size, getRotateAngle(), static_cast<float>(getAlpha()),
                        kMarkerKeyA, kPointMarkerKeyC);
}

bool MapArcOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  if (!frameCheck(view)) return false;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  SECTOR_LOCKED();
  // The radius and width are checked as stored, before any unit conversion.
  if (NearZero(m_center.x) || NearZero(m_center.y) || fabs(m_arcWidth) <= kSectorEps || m_radius < kMinRadius) {
    m_built = false;
    return false;
  }
  ensureComponent();
  m_component->reset();
  const double radius = toWorld20(view, m_radiusUnit, m_radius);
  // The width has no unit of its own and follows the radius's, which also makes the comparison in
  // setArcWidth meaningful.
  const double width = toWorld20(view, m_radiusUnit, m_arcWidth);
  double cx = 0.0;
  double cy = 0.0;
  double cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  // Saved together with the geometry, because drawPointMarker needs this very origin to turn the
  // kept point back into world coordinates.
  m_keptOrigin[0] = cx;
  m_keptOrigin[1] = cy;
  // Subtract in double before narrowing: near 2^28 a float can only step by 16 units, which would
  // make the band visibly jump.
  const float rx = static_cast<float>(m_center.x - cx);
  const float ry = static_cast<float>(m_center.y - cy);
  const float rz = static_cast<float>(m_center.z - cz);
  if (fabs(m_endAngle - m_startAngle) > kSectorEps) {
    const Course c = ArcCourse(m_startAngle, m_endAngle);
    m_component->addArc(MakeArcDesc(rx, ry, rz, static_cast<float>(radius), static_cast<float>(c.start),
                                    static_cast<float>(c.sweep), static_cast<float>(m_stepAngle),
                                    static_cast<float>(width), c.increasing ? 1 : 0, 0));
    m_built = m_component->build();
    return m_built;
  }
  // No band: only the point marker's place, at the radius in the start
  // direction.
  if (m_component->builder() != nullptr) {
    m_component->builder()->computePoint(ArcPoint{rx, ry, rz}, static_cast<float>(radius),
                                         static_cast<float>(m_startAngle));
  }
  // False says there is no band, yet Layout does not test m_built, so the point marker can still
  // be drawn at the place just computed.
  m_built = false;
  return false;
}

void MapArcOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (!m_component || !frameCheck(view)) return;
  // Here the centre marker id acts as a switch for the band; the centre icon itself is not drawn
  // by this Layout.
  if (m_markerResId != kNoTexture) {
    if (m_gradientOn) {
      m_component->setGradientColors(m_gradientColors[0], m_gradientColors[1], m_gradientColors[2]);
      double span = fabs(m_endAngle - m_startAngle);
      // Matches the shorter way chosen by ArcCourse: 350 to 10 differs by 340, so the span is 20.
      // Fractions are kept here.
      if (span > kHalfTurn) span = kFullTurn - span;
      m_component->setGradientSpan(static_cast<float>(span));
    } else {
      m_component->setColor(m_color);
    }
    m_component->setGradientOn(m_gradientOn);
    m_component->setAlpha(static_cast<float>(getAlpha()));
    m_component->setCamera(ArcCameraOf(view->getPosture()));
    m_component->layout(layout);
  }
  if (m_pointMarkerResId != kNoTexture) drawPointMarker(view, layout);
}

}  // namespace veld
