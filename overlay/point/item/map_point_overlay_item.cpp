/*
 * Keeps a point item's placement and look, and passes changes on to the card markers attached to
 * it. Geographic input is converted to level-20 world units when stored and converted back when
 * read, while other coordinate types are kept as given. Placement and look are each changed
 * through an update call and read as a loaded copy; the marker lists are walked under the item
 * lock instead. Focus, owner and update changes also go through the base class, and the order of
 * the two steps differs between them.
 */
#include "overlay/point/item/map_point_overlay_item.h"

#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr double kStateEps = 1e-8;
constexpr double kInvalidMarker = -9999999.0;
// Two pairs of height factors, one per geographic type. Each pair must stay reciprocal, or a
// height changes between being set and read: 10 * 6.698324 is about 66.98, and that times
// 0.14929107 is 10 again.
constexpr float kMetresToWorld = 6.698324f;
constexpr float kAltToWorld = 4.219f;
constexpr double kWorldToMetres = 0.14929107;
constexpr double kWorldToAlt = 0.237023;

bool NearEps(double a, double b) { return fabs(a - b) <= kStateEps; }

}  // namespace

#define POINT_LOCKED() ItemLock itemLock_(this, __LINE__)

vitrel::CommandToken TileCoordKey(uint32_t a, uint32_t b, uint32_t c) {
  vitrel::CommandToken token;
  // Packs a into the upper 32 bits, b from bit 24 and c into the low 24, so (1, 2, 3) gives
  // 0x102000003. c is masked; b has to stay below 256 to keep clear of a.
  token.key = static_cast<int64_t>((static_cast<uint64_t>(a) << 32) | (static_cast<uint64_t>(b) << 24) |
                                   (static_cast<uint64_t>(c) & 0xFFFFFFu));
  token.order = 0;
  token.flags = 0;
  return token;
}

// ---------------------------------------------------------------------------
// Construction

MapPointOverlayItem::MapPointOverlayItem(int32_t itemCode, bool threadSafe) : MapBaseOverlayItem(itemCode, threadSafe) {
  addItemType(kMapOverlayItemTypePoint);
}

MapPointOverlayItem::~MapPointOverlayItem() = default;

// ---------------------------------------------------------------------------
// Position

void MapPointOverlayItem::storeConverted(const Coord3D<double>& pos, OverlayCoordType type, Coord3D<double>& out,
                                         OverlayCoordType& outType) const {
  // The type decides only the height factor here; longitude and latitude are converted alike. The
  // height is multiplied in float precision before it is widened again.
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    LonLatToPixel20(pos.x, pos.y, out.x, out.y);
    const float factor = type == kOverlayCoordLonLat ? kMetresToWorld : kAltToWorld;
    out.z = static_cast<double>(static_cast<float>(pos.z) * factor);
    outType = kOverlayCoordWorld20;
    return;
  }
  out = pos;
  outType = type;
}

void MapPointOverlayItem::setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
  // A world position at 0 is what an unset caller hands over: ignored.
  if (type == kOverlayCoordWorld20 &&
      (NearEps(static_cast<float>(pos.x), 0.0) || NearEps(static_cast<float>(pos.y), 0.0))) {
    return;
  }
  // Only the plain longitude and latitude type recognises this marker value, and both coordinates
  // must carry it.
  const bool invalid = type == kOverlayCoordLonLat && NearEps(pos.x, kInvalidMarker) && NearEps(pos.y, kInvalidMarker);
  m_placement.update([&](PointPlacement& at) {
    if (invalid) {
      // Kept as it came (the height stays), ignored by layout.
      at.positionType = type;
      at.position.x = pos.x;
      at.position.y = pos.y;
      return;
    }
    storeConverted(pos, type, at.position, at.positionType);
    // The first valid position also becomes the origin. An origin of all zeros counts as unset, so
    // later moves leave a nonzero origin alone.
    if (NearEps(at.origin.x, 0.0) && NearEps(at.origin.y, 0.0) && NearEps(at.origin.z, 0.0)) {
      at.origin = at.position;
      at.originType = at.positionType;
    }
  });
  // Runs after the placement update has returned, because it takes the item lock and walks the
  // current markers.
  if (!invalid && refresh) setNeedUpdate(true, true);
}

void MapPointOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type) const {
  getPosition(out, type, true);
}

void MapPointOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const {
  const PointPlacement at = m_placement.load();
  const Coord3D<double> p = withOffset ? at.effective() : at.position;
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    double lon = 0.0, lat = 0.0;
    KeptPixel20ToLonLat(p.x, p.y, true, lon, lat);
    out.x = lon;
    out.y = lat;
    out.z = p.z * (type == kOverlayCoordLonLat ? kWorldToMetres : kWorldToAlt);
    return;
  }
  // A screen position has no world place of its own, so the owner's view must unproject it.
  // Without a view or posture, or when that fails, the output keeps what the caller had in it.
  if (type == kOverlayCoordWorld20 && at.positionType == kOverlayCoordScreen) {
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
  // No other conversion exists: a request for a different type leaves the output unchanged, so
  // callers should initialise it.
  if (type == at.positionType) out = p;
}

OverlayCoordType MapPointOverlayItem::getPositionType() const { return m_placement.load().positionType; }

void MapPointOverlayItem::setOriginPosition(const Coord3D<double>& pos, OverlayCoordType type) {
  m_placement.update([&](PointPlacement& at) { storeConverted(pos, type, at.origin, at.originType); });
}

void MapPointOverlayItem::setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) {
  m_placement.update([&](PointPlacement& at) { storeConverted(offset, type, at.offset, at.offsetType); });
}

IMapView* MapPointOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

// ---------------------------------------------------------------------------
// Appearance

void MapPointOverlayItem::setRotateAngle(double angle) {
  m_look.update([angle](PointLook& look) { look.rotateAngle = angle; });
}
double MapPointOverlayItem::getRotateAngle() const { return m_look.load().rotateAngle; }
void MapPointOverlayItem::setBillboardType(int32_t type) {
  m_look.update([type](PointLook& look) { look.billboardType = type; });
}
int32_t MapPointOverlayItem::getBillboardType() const { return m_look.load().billboardType; }

void MapPointOverlayItem::setScale(double x, double y, double z) {
  m_look.update([x, y, z](PointLook& look) {
    look.scale[0] = x;
    look.scale[1] = y;
    look.scale[2] = z;
  });
  // The card marker lists are read here: the host's list changes lock.
  ItemLock lists(this, __LINE__, ItemLock::kRead);
  // Markers take a single factor, the x scale: (2, 3, 1) scales each of them by 2.
  m_cardMarkers.forEachMarker([x](IPointCardMarker* m) { m->setScale(static_cast<float>(x)); });
}
void MapPointOverlayItem::getScale(double& x, double& y, double& z) const {
  const PointLook look = m_look.load();
  x = look.scale[0];
  y = look.scale[1];
  z = look.scale[2];
}
void MapPointOverlayItem::setAnimatedValue(uint32_t attribute, double value) {
  // Attribute 0 drives all three axes with one value; other attributes are ignored.
  if (attribute == 0) setScale(value, value, value);
}
void MapPointOverlayItem::setAnimScale(double a, double b) {
  m_look.update([a, b](PointLook& look) {
    look.animScale[0] = a;
    look.animScale[1] = b;
  });
}
void MapPointOverlayItem::getAnimScale(double& a, double& b) const {
  const PointLook look = m_look.load();
  a = look.animScale[0];
  b = look.animScale[1];
}

// ---------------------------------------------------------------------------
// Base operations with card markers

void MapPointOverlayItem::setFocus(bool focus) {
  {
    POINT_LOCKED();
    // Must run before the base class stores the new focus, since it compares against the old one.
    // Only the markers in the list of the state being entered are flagged, and setting the same
    // focus again flags none.
    if (focus != isFocus()) {
      for (const PointCardMarkerWrap& m : m_cardMarkers.list(focus ? 1 : 0)) {
        if (m) m->setSubStateOverride(true);
      }
    }
  }
  MapBaseOverlayItem::setFocus(focus);
}

void MapPointOverlayItem::setNeedUpdate(bool needUpdate, bool alsoMarkers) {
  if (alsoMarkers) {
    POINT_LOCKED();
    for (const PointCardMarkerWrap& m : m_cardMarkers.current()) {
      // Passes the flag's value on, so a call with false also clears the override on the current
      // markers.
      if (m) m->setSubStateOverride(needUpdate);
    }
  }
  MapBaseOverlayItem::setNeedUpdate(needUpdate);
}

void MapPointOverlayItem::setOwner(MapBaseOverlay* owner) {
  // The base class learns the owner first, before the lock is taken for handing it to the markers.
  MapBaseOverlayItem::setOwner(owner);
  POINT_LOCKED();
  m_cardMarkers.forEachMarker([owner](IPointCardMarker* m) { m->setOwner(owner); });
}

void MapPointOverlayItem::updateTheme(const std::string& key, int32_t mode) {
  POINT_LOCKED();
  m_cardMarkers.forEachMarker([&key, mode](IPointCardMarker* m) { m->updateTokenTheme(key, mode); });
}

bool MapPointOverlayItem::isIntersectRect(double, double, double, double) const { return false; }

void MapPointOverlayItem::resolveDisplayPosition(bool use, IMapPosture* posture, const Coord3D<double>& main,
                                                 const Coord3D<double>& alt, Coord3D<double>& out) {
  out = main;
  if (!use) return;
  // An alternative position counts as given when either coordinate is nonzero, so (5, 0) is used.
  // It then wins over any projection.
  if (!NearEps(static_cast<float>(alt.x), 0.0) || !NearEps(static_cast<float>(alt.y), 0.0)) {
    out = alt;
    return;
  }
  // A point already at height 0 needs no projection. For a raised point, the way to the screen and
  // back finds the ground point seen at the same pixel, with its height set to 0. If either step
  // fails, the main position stands.
  if (NearEps(main.z, 0.0) || posture == nullptr) return;
  float sx = 0.0f, sy = 0.0f;
  double x = 0.0, y = 0.0;
  if (!posture->worldToScreen(main.x, main.y, main.z, sx, sy)) return;
  if (!posture->screenToP20(sx, sy, x, y)) return;
  out.x = x;
  out.y = y;
  out.z = 0.0;
}

}  // namespace veld
