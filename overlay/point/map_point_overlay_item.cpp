/*
 * Keeps the state of one point item: its position, appearance, flags, sub-icons, associated points
 * and card markers. Setters take longitude/latitude or other coordinate types and turn the former
 * into level-20 world pixels before storing, so the rest of the class works on converted values
 * and getPosition and getPoints convert back on request. Card markers live in two lists, normal
 * and focus, which grow one marker at a time through getOrCreateCardMarker; focus decides which
 * list and which icon parameter are current. Changes that need a new layout end in setNeedUpdate,
 * called after the item lock is released.
 */
#include "overlay/point/map_point_overlay_item.h"

#include <math.h>

#include <atomic>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr char kTag[] = "overlay.point";
// Absolute tolerance for stored values and for tests against 0. It is not scaled to the size of
// the operands.
constexpr double kStateEps = 1e-8;
// Counts as "no position" only when both x and y hold it and the type is kOverlayCoordLonLat; see
// setPosition.
constexpr double kInvalidMarker = -9999999.0;
// Height factors for storing: kOverlayCoordLonLat uses the first, kOverlayCoordLonLatAlt the
// second.
constexpr float kMetresToWorld = 6.698324f;
constexpr float kAltToWorld = 4.219f;
// Reciprocals of the two factors above (6.698324 * 0.14929107 is about 1, and so is 4.219 *
// 0.237023). Change them in pairs, or a height no longer reads back as it was set.
constexpr double kWorldToMetres = 0.14929107;
constexpr double kWorldToAlt = 0.237023;

bool NearEps(double a, double b) { return fabs(a - b) <= kStateEps; }

// Atomic because it is shared by all items and is read under an item's own lock, which does not
// protect it from a concurrent set.
std::atomic<PointCardMarkerFactory> g_cardMarkerFactory{nullptr};

}  // namespace

// Holds the item lock to the end of the enclosing scope, which is why several methods open an
// inner block before calling setNeedUpdate. Methods holding it call others that take it again
// (setCardMarkerInfo reaches getOrCreateCardMarker), so the lock has to admit the same thread more
// than once.
#define POINT_LOCKED() ItemLock itemLock_(this, __LINE__)

void SetPointCardMarkerFactory(PointCardMarkerFactory factory) { g_cardMarkerFactory.store(factory); }
PointCardMarkerFactory GetPointCardMarkerFactory() { return g_cardMarkerFactory.load(); }

bool PointSubIcon::sameAs(const PointSubIcon& o) const {
  if (id != o.id || textureId != o.textureId || reserved != o.reserved || billboardType != o.billboardType) {
    return false;
  }
  const double a[8] = {rotateAngle, alpha, offsetX, offsetY, extra[0], extra[1], extra[2], extra[3]};
  const double b[8] = {o.rotateAngle, o.alpha, o.offsetX, o.offsetY, o.extra[0], o.extra[1], o.extra[2], o.extra[3]};
  for (int i = 0; i < 8; ++i) {
    if (!NearEps(a[i], b[i])) return false;
  }
  return useItemStyle == o.useItemStyle && visible == o.visible && hitTestable == o.hitTestable;
}

vitrel::CommandToken TileCoordKey(uint32_t a, uint32_t b, uint32_t c) {
  vitrel::CommandToken token;
  // Packs a from bit 32 up, b from bit 24 and the low 24 bits of c: (1, 2, 3) gives 0x102000003.
  // Keys stay distinct only while b is below 256 and c below 2^24; a larger b runs into the bits
  // of a, and the high bits of c are cut off.
  token.key = static_cast<int64_t>((static_cast<uint64_t>(a) << 32) | (static_cast<uint64_t>(b) << 24) |
                                   (static_cast<uint64_t>(c) & 0xFFFFFFu));
  token.order = 0;
  token.flags = 0;
  return token;
}

// ---------------------------------------------------------------------------
// Construction

MapPointOverlayItem::MapPointOverlayItem(int32_t itemCode, bool threadSafe)
    : MapBaseOverlayItem(itemCode, threadSafe),
      m_pointFlags(static_cast<uint16_t>(kFlagLayer0Visible | (kFlagLayer0Visible << 1) | (kFlagLayer0Visible << 2))),
      m_bounds(std::make_unique<PointLayerBounds>()) {
  // The constructor starts with the three layer-visible bits set and every other point flag clear,
  // then registers the point type on top of the item code given to the base.
  addItemType(kMapOverlayItemTypePoint);
}

MapPointOverlayItem::~MapPointOverlayItem() = default;

// ---------------------------------------------------------------------------
// Position

void MapPointOverlayItem::storeConverted(const Coord3D<double>& pos, OverlayCoordType type, Coord3D<double>& out,
                                         OverlayCoordType& outType) const {
  // Both geographic types end up as world pixels and differ only in the height factor: a height of
  // 10 is stored as about 66.98 for kOverlayCoordLonLat and 42.19 for kOverlayCoordLonLatAlt. The
  // product is taken in float, so large heights keep float precision only.
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    LonLatToPixel20(pos.x, pos.y, out.x, out.y);
    const float factor = type == kOverlayCoordLonLat ? kMetresToWorld : kAltToWorld;
    out.z = static_cast<double>(static_cast<float>(pos.z) * factor);
    outType = kOverlayCoordWorld20;
    return;
  }
  // Other types, screen positions included, are kept unconverted together with their type, so
  // readers must check the type.
  out = pos;
  outType = type;
}

void MapPointOverlayItem::setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
  // A world position at 0 is what an unset caller hands over: ignored.
  if (type == kOverlayCoordWorld20 &&
      (NearEps(static_cast<float>(pos.x), 0.0) || NearEps(static_cast<float>(pos.y), 0.0))) {
    // One coordinate near 0 is enough: (0, 500) is dropped as well. The old position stays and no
    // update is requested, even with refresh set.
    return;
  }
  {
    POINT_LOCKED();
    const bool invalid =
        type == kOverlayCoordLonLat && NearEps(pos.x, kInvalidMarker) && NearEps(pos.y, kInvalidMarker);
    // Converting the marker value would turn it into an ordinary-looking pixel position, so it is
    // stored raw under its geographic type. This path leaves the origin alone and returns before
    // the refresh.
    if (invalid) {
      // Kept as it came (the height stays), ignored by layout.
      m_positionType = type;
      m_position.x = pos.x;
      m_position.y = pos.y;
      return;
    }
    storeConverted(pos, type, m_position, m_positionType);
    // The first accepted position also becomes the origin. Once the origin is non-zero, through
    // here or setOriginPosition, later moves leave it where it is.
    if (NearEps(m_origin.x, 0.0) && NearEps(m_origin.y, 0.0) && NearEps(m_origin.z, 0.0)) {
      m_origin = m_position;
      m_originType = m_positionType;
    }
  }
  // Runs after the lock scope has ended; setNeedUpdate takes the lock itself for the marker part.
  if (refresh) setNeedUpdate(true, true);
}

void MapPointOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type) const {
  getPosition(out, type, true);
}

// Leaves out untouched when the requested type cannot be produced, so callers should initialise it
// first.
void MapPointOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const {
  POINT_LOCKED();
  Coord3D<double> p = m_position;
  // The offset is added before any conversion, in the units of the stored position.
  if (withOffset) {
    p.x += m_offset.x;
    p.y += m_offset.y;
    p.z += m_offset.z;
  }
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    double lon = 0.0, lat = 0.0;
    KeptPixel20ToLonLat(p.x, p.y, true, lon, lat);
    out.x = lon;
    out.y = lat;
    out.z = p.z * (type == kOverlayCoordLonLat ? kWorldToMetres : kWorldToAlt);
    return;
  }
  // A screen position has a world position only through the current camera, so this needs an
  // owner, a view and a posture. The result lies on the ground, hence height 0, and changes as the
  // camera moves.
  if (type == kOverlayCoordWorld20 && m_positionType == kOverlayCoordScreen) {
    IMapView* view = ownerView();
    IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
    if (posture == nullptr) return;
    double x = 0.0, y = 0.0;
    if (!posture->screenToP20(p.x, p.y, x, y)) return;
    out.x = x;
    out.y = y;
    out.z = 0.0;
    return;
  }
  // No other conversion exists: the stored type has to equal the requested one.
  if (type == m_positionType) out = p;
}

OverlayCoordType MapPointOverlayItem::getPositionType() const {
  POINT_LOCKED();
  return m_positionType;
}

void MapPointOverlayItem::setOriginPosition(const Coord3D<double>& pos, OverlayCoordType type) {
  POINT_LOCKED();
  storeConverted(pos, type, m_origin, m_originType);
}

void MapPointOverlayItem::setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) {
  POINT_LOCKED();
  storeConverted(offset, type, m_offset, m_offsetType);
}

// Plain component sum that does not look at the two coordinate types, so position and offset must
// be in the same units. Takes no lock; the caller holds it.
Coord3D<double> MapPointOverlayItem::effectivePosition() const {
  Coord3D<double> p = m_position;
  p.x += m_offset.x;
  p.y += m_offset.y;
  p.z += m_offset.z;
  return p;
}

// Reads the owner without locking, so call it with the item lock held. Null when the item has no
// owner, or whatever the owner returns as its view.
IMapView* MapPointOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

// ---------------------------------------------------------------------------
// Appearance

void MapPointOverlayItem::setRotateAngle(double angle) {
  POINT_LOCKED();
  m_rotateAngle = angle;
}
double MapPointOverlayItem::getRotateAngle() const {
  POINT_LOCKED();
  return m_rotateAngle;
}
void MapPointOverlayItem::setBillboardType(int32_t type) {
  POINT_LOCKED();
  m_billboardType = type;
}
int32_t MapPointOverlayItem::getBillboardType() const {
  POINT_LOCKED();
  return m_billboardType;
}

// Card markers have a single scale factor and receive x only; y and z are just stored for the
// item.
void MapPointOverlayItem::setScale(double x, double y, double z) {
  POINT_LOCKED();
  m_scale[0] = x;
  m_scale[1] = y;
  m_scale[2] = z;
  // Both lists are updated so that a focus change does not bring up markers with the old scale.
  for (auto* list : {&m_normalMarkers, &m_focusMarkers}) {
    for (const PointCardMarkerWrap& m : *list) {
      if (m) m->setScale(static_cast<float>(x));
    }
  }
}
void MapPointOverlayItem::getScale(double& x, double& y, double& z) const {
  POINT_LOCKED();
  x = m_scale[0];
  y = m_scale[1];
  z = m_scale[2];
}
void MapPointOverlayItem::setAnimatedValue(uint32_t attribute, double value) {
  // Attribute 0 is a uniform scale: a value of 0.5 sets (0.5, 0.5, 0.5). Other attributes are
  // ignored.
  if (attribute == 0) setScale(value, value, value);
}
void MapPointOverlayItem::setAnimScale(double a, double b) {
  POINT_LOCKED();
  m_animScale[0] = a;
  m_animScale[1] = b;
}
void MapPointOverlayItem::getAnimScale(double& a, double& b) const {
  POINT_LOCKED();
  a = m_animScale[0];
  b = m_animScale[1];
}

void MapPointOverlayItem::setAuxFlag(bool flag) {
  POINT_LOCKED();
  m_pointFlags = static_cast<uint16_t>(flag ? (m_pointFlags | kFlagAux) : (m_pointFlags & ~kFlagAux));
}
bool MapPointOverlayItem::getAuxFlag() const {
  POINT_LOCKED();
  return (m_pointFlags & kFlagAux) != 0;
}

void MapPointOverlayItem::setVisible(bool layer0, bool layer1, bool layer2) {
  VELD_LOGI(kTag, "[this=%p]THIS: %p, (%d, %d, %d)", static_cast<void*>(this), static_cast<void*>(this), layer0, layer1,
            layer2);
  POINT_LOCKED();
  const bool on[3] = {layer0, layer1, layer2};
  for (int i = 0; i < 3; ++i) {
    // The three visible bits are adjacent, starting at kFlagLayer0Visible. (true, false, true)
    // sets the first and third and clears the second, leaving all other flags as they were.
    const uint16_t bit = static_cast<uint16_t>(kFlagLayer0Visible << i);
    m_pointFlags = static_cast<uint16_t>(on[i] ? (m_pointFlags | bit) : (m_pointFlags & ~bit));
  }
}
void MapPointOverlayItem::getVisible(bool& layer0, bool& layer1, bool& layer2) const {
  POINT_LOCKED();
  layer0 = isLayerVisible(0);
  layer1 = isLayerVisible(1);
  layer2 = isLayerVisible(2);
}

void MapPointOverlayItem::setIconParam(const PointIconParam& param) {
  POINT_LOCKED();
  m_normalParam = param;
  // Until a complete focus parameter exists, the normal one stands in for it, so a focused item
  // still has something to draw. Once the focus parameter is complete, whether by
  // setFocusIconParam or by this copy, later calls no longer change it.
  if (!m_focusParam.isComplete()) m_focusParam = param;
}
void MapPointOverlayItem::getIconParam(PointIconParam& out) const {
  POINT_LOCKED();
  out = m_normalParam;
}
void MapPointOverlayItem::setFocusIconParam(const PointIconParam& param) {
  POINT_LOCKED();
  m_focusParam = param;
}
void MapPointOverlayItem::getFocusIconParam(PointIconParam& out) const {
  POINT_LOCKED();
  out = m_focusParam;
}
// Returns a reference into the item without locking: hold the item lock for as long as it is used.
const PointIconParam& MapPointOverlayItem::currentParam() const { return isFocus() ? m_focusParam : m_normalParam; }

namespace {
uint16_t WithBit(uint16_t flags, uint16_t bit, bool on) {
  return static_cast<uint16_t>(on ? (flags | bit) : (flags & ~bit));
}
}  // namespace

void MapPointOverlayItem::setGhostDraw(bool on) {
  POINT_LOCKED();
  m_pointFlags = WithBit(m_pointFlags, kFlagGhostDraw, on);
}
bool MapPointOverlayItem::isGhostDraw() const {
  POINT_LOCKED();
  return (m_pointFlags & kFlagGhostDraw) != 0;
}
void MapPointOverlayItem::setGhostOnly(bool on) {
  POINT_LOCKED();
  m_pointFlags = WithBit(m_pointFlags, kFlagGhostOnly, on);
}
bool MapPointOverlayItem::isGhostOnly() const {
  POINT_LOCKED();
  return (m_pointFlags & kFlagGhostOnly) != 0;
}
// The three suppress setters take no lock, yet rewrite the whole flag word that also holds the
// visible and ghost bits. The caller must keep other flag setters out meanwhile, or one of the two
// changes is lost.
void MapPointOverlayItem::setLayer0Suppressed(bool on) {
  m_pointFlags = WithBit(m_pointFlags, kFlagLayer0Suppressed, on);
}
void MapPointOverlayItem::setLayer1Suppressed(bool on) {
  m_pointFlags = WithBit(m_pointFlags, static_cast<uint16_t>(kFlagLayer0Suppressed << 1), on);
}
void MapPointOverlayItem::setLayer2Suppressed(bool on) {
  m_pointFlags = WithBit(m_pointFlags, static_cast<uint16_t>(kFlagLayer0Suppressed << 2), on);
}
bool MapPointOverlayItem::isLayer0Suppressed() const { return isLayerSuppressed(0); }
bool MapPointOverlayItem::isLayer1Suppressed() const { return isLayerSuppressed(1); }
bool MapPointOverlayItem::isLayer2Suppressed() const { return isLayerSuppressed(2); }
// True only when no icon layer is left to draw; suppression is separate from the visible bits,
// which are not consulted.
bool MapPointOverlayItem::isAllLayersSuppressed() const {
  return isLayerSuppressed(0) && isLayerSuppressed(1) && isLayerSuppressed(2);
}
void MapPointOverlayItem::setHideAboveHorizon(bool on) {
  POINT_LOCKED();
  m_hideAboveHorizon = on;
}
void MapPointOverlayItem::setDepthFlag(bool on) { m_depthFlag = on; }
void MapPointOverlayItem::setKeepFlag(bool on) {
  POINT_LOCKED();
  m_keepFlag = on;
}

// ---------------------------------------------------------------------------
// Sub-icons

bool MapPointOverlayItem::addSubIcon(const PointSubIcon& subIcon) {
  POINT_LOCKED();
  // Only a full match is refused. Two sub-icons with the same id but, say, different offsets are
  // both kept, and findSubIcon then returns the one added first.
  for (const PointSubIcon& s : m_subIcons) {
    if (s.sameAs(subIcon)) return false;
  }
  m_subIcons.push_back(subIcon);
  return true;
}
void MapPointOverlayItem::clearSubIcons() {
  POINT_LOCKED();
  m_subIcons.clear();
}
int32_t MapPointOverlayItem::getSubIconCount() const {
  POINT_LOCKED();
  return static_cast<int32_t>(m_subIcons.size());
}
const PointSubIcon* MapPointOverlayItem::getSubIconAt(int32_t index) const {
  POINT_LOCKED();
  if (index < 0 || static_cast<size_t>(index) >= m_subIcons.size()) return nullptr;
  // Points into m_subIcons, and the lock ends with this call. Adding or clearing sub-icons can
  // invalidate the pointer, so use it at once and do not keep it.
  return &m_subIcons[static_cast<size_t>(index)];
}
PointSubIcon* MapPointOverlayItem::findSubIcon(int32_t id) {
  POINT_LOCKED();
  for (PointSubIcon& s : m_subIcons) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Associated points

void MapPointOverlayItem::setPoints(const std::vector<Coord3D<double>>& points, OverlayCoordType type) {
  {
    POINT_LOCKED();
    // Non-geographic points are stored as they come with their type; geographic ones are converted
    // one by one and the whole list is then marked as world pixels.
    if (type != kOverlayCoordLonLat && type != kOverlayCoordLonLatAlt) {
      m_points = points;
      m_pointsType = type;
    } else {
      m_points.clear();
      m_points.reserve(points.size());
      for (const Coord3D<double>& p : points) {
        Coord3D<double> w;
        LonLatToPixel20(p.x, p.y, w.x, w.y);
        w.z = convertLength(p.z, type);
        m_points.push_back(w);
      }
      // Must follow the conversion: getPoints hands out the list unchanged only when this type
      // says world pixels.
      m_pointsType = kOverlayCoordWorld20;
    }
  }
  setNeedUpdate(true, true);
}

void MapPointOverlayItem::getPoints(std::vector<Coord3D<double>>& out, OverlayCoordType type) const {
  POINT_LOCKED();
  // This branch replaces the content of out, while the geographic branch below appends to it, so
  // pass an empty vector. Any other combination of types leaves out unchanged.
  if (type == kOverlayCoordWorld20 && m_pointsType == kOverlayCoordWorld20) {
    out = m_points;
    return;
  }
  if (type != kOverlayCoordLonLat && type != kOverlayCoordLonLatAlt) return;
  for (const Coord3D<double>& p : m_points) {
    Coord3D<double> g;
    KeptPixel20ToLonLat(p.x, p.y, true, g.x, g.y);
    g.z = convertScreenLength(m_pointsType, p.z);
    out.push_back(g);
  }
}

void MapPointOverlayItem::setPointsMode(int32_t mode) {
  {
    POINT_LOCKED();
    // An unchanged mode returns from the whole method, so it costs neither a new layout nor the
    // applied marker variants.
    if (mode == m_pointsMode) return;
    m_pointsMode = mode;
  }
  setNeedUpdate(true, true);
  // The applied layout variants belong to the previous mode; clearing them lets the current
  // markers choose again.
  clearCardMarkerVariants();
}
int32_t MapPointOverlayItem::getPointsMode() const {
  POINT_LOCKED();
  return m_pointsMode;
}

// ---------------------------------------------------------------------------
// Card markers

std::vector<PointCardMarkerWrap>& MapPointOverlayItem::currentMarkers() {
  return isFocus() ? m_focusMarkers : m_normalMarkers;
}
const std::vector<PointCardMarkerWrap>& MapPointOverlayItem::currentMarkers() const {
  return isFocus() ? m_focusMarkers : m_normalMarkers;
}

size_t MapPointOverlayItem::getCardMarkerCount(int32_t state) const {
  POINT_LOCKED();
  // State 0 means normal; every other value reads the focus list.
  return state == 0 ? m_normalMarkers.size() : m_focusMarkers.size();
}

// Returns the marker at index, creating it only when index equals the list size. With two markers,
// 0 and 1 return existing ones, 2 creates the third, and 3 or a negative index gives an empty
// wrap. Callers must therefore test the result.
PointCardMarkerWrap MapPointOverlayItem::getOrCreateCardMarker(int32_t state, int32_t index) {
  POINT_LOCKED();
  std::vector<PointCardMarkerWrap>& list = markers(state);
  if (index < 0) return PointCardMarkerWrap();
  const size_t at = static_cast<size_t>(index);
  if (at < list.size()) {
    const PointCardMarkerWrap& m = list[at];
    // A marker made before the item joined an overlay has no owner yet; it picks up the item's
    // owner on its next access.
    if (m && !m->hasOwner() && getOwnerUnlocked() != nullptr) m->setOwner(getOwnerUnlocked());
    return m;
  }
  // Only the next index creates a marker: a gap would leave markers that
  // no index names.
  if (at != list.size()) return PointCardMarkerWrap();
  // Loaded once into a local, so the pointer tested for null is the pointer called even if the
  // factory is replaced meanwhile.
  PointCardMarkerFactory factory = GetPointCardMarkerFactory();
  if (factory == nullptr) return PointCardMarkerWrap();
  PointCardMarkerWrap marker = factory(getItemCode(), isThreadSafe());
  if (!marker) return marker;
  // The owner may still be null here; setOwner or a later access supplies it. The marker is set up
  // fully before it enters the list, so the list never holds a half-prepared one.
  marker->setOwner(getOwnerUnlocked());
  marker->setPublishEnabled(false);
  marker->setCardContextSource(m_cardMarkerContext);
  list.push_back(marker);
  return marker;
}

// Used by the queries below as well, so even asking about the index right after the last marker
// creates that marker when a factory is set.
PointCardMarkerWrap MapPointOverlayItem::markerAt(int32_t state, int32_t index) {
  return getOrCreateCardMarker(state, index);
}

void MapPointOverlayItem::setCardMarkerInfo(const CardMarkerInfo& info, float density, int32_t state) {
  POINT_LOCKED();
  if (PointCardMarkerWrap m = markerAt(state, 0)) m->setCardMarkerInfo(info, density);
  // The stored box was measured for the old card content, so it is reset rather than kept.
  m_cardMarkerBox = PointCardMarkerBox();
}

void MapPointOverlayItem::setCardMarkerInfoList(const std::vector<const CardMarkerInfo*>& infos, float density,
                                                int32_t state, bool deferred) {
  {
    POINT_LOCKED();
    for (size_t i = 0; i < infos.size(); ++i) {
      PointCardMarkerWrap m = markerAt(state, static_cast<int32_t>(i));
      // A null entry keeps its place: marker i still belongs to infos[i], and its present content
      // stays. Markers beyond the end of infos are left alone as well.
      if (!m || infos[i] == nullptr) continue;
      if (deferred) {
        m->setCardMarkerInfoDeferred(*infos[i], density);
      } else {
        m->setCardMarkerInfo(*infos[i], density);
      }
    }
    m_cardMarkerBox = PointCardMarkerBox();
  }
  // Passes false for the markers, so only the item is flagged and their sub-state overrides remain
  // as they are.
  setNeedUpdate(true, false);
}

PointCardMarkerBox MapPointOverlayItem::getCardMarkerBox(int32_t state) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, 0);
  return m ? m->getScreenBox() : PointCardMarkerBox();
}

bool MapPointOverlayItem::getCardMarkerBoxAt(int32_t index, int32_t state, PointCardMarkerBox& out) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  if (!m) return false;
  out = m->getScreenBox();
  return true;
}

void MapPointOverlayItem::setCardMarkersEnabled(bool enabled, int32_t state) {
  POINT_LOCKED();
  for (const PointCardMarkerWrap& m : markers(state)) {
    if (m) m->setEnabled(enabled);
  }
}

bool MapPointOverlayItem::setCardMarkerEnabled(int32_t index, int32_t state, bool enabled) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  if (!m) return false;
  m->setEnabled(enabled);
  return true;
}

bool MapPointOverlayItem::isCardMarkerEnabled(int32_t index, int32_t state) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  return m && m->isEnabled();
}

void MapPointOverlayItem::setCardMarkerContext(void* context) {
  POINT_LOCKED();
  // Remembered as well as forwarded, because markers created later take it from here.
  m_cardMarkerContext = context;
  for (auto* list : {&m_normalMarkers, &m_focusMarkers}) {
    for (const PointCardMarkerWrap& m : *list) {
      if (m) m->setCardContextSource(context);
    }
  }
}

void MapPointOverlayItem::setCardMarkerListener(PointCardMarkerListener* listener) {
  POINT_LOCKED();
  m_cardMarkerListener = listener;
}

bool MapPointOverlayItem::setCardMarkerVisible(int32_t index, int32_t state, bool visible, bool updateCard) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  if (!m) return false;
  m->setVisible(visible, updateCard);
  return true;
}

bool MapPointOverlayItem::isCardMarkerShown(int32_t index, int32_t state) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  // Needs both card content and the visible state; a visible marker without content does not count
  // as shown.
  return m && m->hasCardContent() && m->isVisible();
}

bool MapPointOverlayItem::hasCardMarkerContent(int32_t index, int32_t state) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  return m && m->hasCardContent();
}

bool MapPointOverlayItem::getCardMarkerLayoutVariants(int32_t index, int32_t state,
                                                      std::map<int32_t, std::string>& out) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  return m && m->getLayoutVariants(out);
}

bool MapPointOverlayItem::getCardMarkerLayoutInfo(int32_t index, int32_t state, int32_t& anchorCode,
                                                  CardLayoutOffset& offset) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  return m && m->getCardLayoutInfo(anchorCode, offset);
}

bool MapPointOverlayItem::switchCardMarkerLayoutVariant(int32_t index, int32_t state, const std::string& params,
                                                        int32_t anchorCode, const CardLayoutOffset& offset,
                                                        bool deferred) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  return m && m->switchLayoutVariant(params, anchorCode, offset, deferred);
}

bool MapPointOverlayItem::setCardMarkerSubStateOverride(int32_t index, int32_t state, bool on) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  if (!m) return false;
  m->setSubStateOverride(on);
  return true;
}

bool MapPointOverlayItem::getCardMarkerSubStateOverride(int32_t index, int32_t state) {
  POINT_LOCKED();
  PointCardMarkerWrap m = markerAt(state, index);
  return m && m->getSubStateOverride();
}

void MapPointOverlayItem::clearCardMarkerVariants() {
  POINT_LOCKED();
  // Touches only the list for the present focus state; the other list keeps its applied variants.
  for (const PointCardMarkerWrap& m : currentMarkers()) {
    if (m) m->clearVariantApplied();
  }
}

// ---------------------------------------------------------------------------
// Base operations with card markers

void MapPointOverlayItem::setFocus(bool focus) {
  {
    POINT_LOCKED();
    // Compares with the old focus state, so this has to run before the base class stores the new
    // one. The markers about to become current get their sub-state override set; repeating the
    // same focus value skips this but still reaches the base.
    if (focus != isFocus()) {
      for (const PointCardMarkerWrap& m : markers(focus ? 1 : 0)) {
        if (m) m->setSubStateOverride(true);
      }
    }
  }
  MapBaseOverlayItem::setFocus(focus);
}

void MapPointOverlayItem::setNeedUpdate(bool needUpdate, bool alsoMarkers) {
  if (alsoMarkers) {
    POINT_LOCKED();
    for (const PointCardMarkerWrap& m : currentMarkers()) {
      // Passes the value on, so setNeedUpdate(false, true) also clears the override of the current
      // markers.
      if (m) m->setSubStateOverride(needUpdate);
    }
  }
  MapBaseOverlayItem::setNeedUpdate(needUpdate);
}

void MapPointOverlayItem::setOwner(MapBaseOverlay* owner) {
  // The base takes the new owner first: a marker created from now on already gets it, and the loop
  // below moves the existing ones over.
  MapBaseOverlayItem::setOwner(owner);
  POINT_LOCKED();
  for (auto* list : {&m_normalMarkers, &m_focusMarkers}) {
    for (const PointCardMarkerWrap& m : *list) {
      if (m) m->setOwner(owner);
    }
  }
}

void MapPointOverlayItem::updateTheme(const std::string& key, int32_t mode) {
  POINT_LOCKED();
  // Hidden markers are themed too, otherwise a focus change would show cards in the previous
  // theme.
  for (auto* list : {&m_normalMarkers, &m_focusMarkers}) {
    for (const PointCardMarkerWrap& m : *list) {
      if (m) m->updateTokenTheme(key, mode);
    }
  }
}

bool MapPointOverlayItem::isIntersectRect(double, double, double, double) const { return false; }

// Chooses the position to display: main when use is false, otherwise alt if its x or y is
// non-zero, otherwise the ground point that appears at the same screen spot as the raised main.
void MapPointOverlayItem::resolveDisplayPosition(bool use, IMapPosture* posture, const Coord3D<double>& main,
                                                 const Coord3D<double>& alt, Coord3D<double>& out) {
  out = main;
  if (!use) return;
  if (!NearEps(static_cast<float>(alt.x), 0.0) || !NearEps(static_cast<float>(alt.y), 0.0)) {
    out = alt;
    return;
  }
  // At height 0 main is already on the ground, so there is nothing to project.
  if (NearEps(main.z, 0.0) || posture == nullptr) return;
  float sx = 0.0f, sy = 0.0f;
  double x = 0.0, y = 0.0;
  // Projects main with its height to the screen, then back to the ground. If either step fails,
  // out still holds main, since it is written only after both succeed.
  if (!posture->worldToScreen(main.x, main.y, main.z, sx, sy)) return;
  if (!posture->screenToP20(sx, sy, x, y)) return;
  out.x = x;
  out.y = y;
  // The height is already expressed in the shifted x and y; keeping it would raise the point a
  // second time.
  out.z = 0.0;
}

}  // namespace veld
