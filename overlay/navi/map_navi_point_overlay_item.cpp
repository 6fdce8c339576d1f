/*
 * Draws a navigation point marker and the labels hanging off it, on the flat map or on the globe,
 * and reports the marker's screen rectangle. For each frame, recalculate turns the zoom level and
 * the map centre into a scale and a centre-relative position and publishes the two together. The
 * drawing code and getScreenRect read from those values, so they see whatever the last recalculate
 * left. LayoutPoint chooses the 2D or 3D position, draws the marker as a normal copy, an x-ray
 * copy or both, then passes the same world point on to the labels.
 */
#include "overlay/navi/map_navi_point_overlay_item.h"

#include <math.h>

#include <algorithm>
#include <cmath>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/line/overlay_line_renderer.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// Declares a lock that lasts to the end of the enclosing block, so use it once per block, and
// inside braces of its own where a shorter hold is wanted, as addDirectionMarker does.
#define NAVI_POINT_LOCKED() ItemLock itemLock_(this, __LINE__)

// Per-frame lines are detail level: off unless the host asks for them.
#define NAVI_POINT_DETAIL(...) \
  ::veld::MapLogPrint(::veld::kMapLogDetail, navi::kNaviPointLogTag, __func__, __LINE__, __VA_ARGS__)

bool NaviPointNearZero(double v) { return fabs(v) <= navi::kUnsetEpsilon; }

// Written as a negated comparison so that NaN also lands on 0. Both limits are tested before the
// cast, because casting a double that does not fit an int32_t is undefined.
int32_t NaviPointClampLevel(double level) {
  if (!(level > 0.0)) return 0;
  if (level > navi::kZoomScaleMaxLevel) return navi::kZoomScaleMaxLevel;
  return static_cast<int32_t>(level);
}

}  // namespace

// Interpolates linearly between the factors of the two whole levels around zoom: with 1.0 at level
// 16 and 1.4 at level 17, zoom 16.25 gives 1.1. The table must reach up to index
// kZoomScaleMaxLevel.
float NaviZoomScale(const float* table, float zoom) {
  if (table == nullptr) return navi::kZoomScaleDefault;
  if (!std::isfinite(zoom)) zoom = 0.0f;
  const double whole = trunc(static_cast<double>(zoom));
  const int32_t lower = NaviPointClampLevel(whole);
  const int32_t upper = NaviPointClampLevel(trunc(static_cast<double>(zoom) + 1.0));
  // At the top level and beyond, both indices clamp to the same entry, so the difference is 0 and
  // the size of t does not matter.
  const double t = static_cast<double>(zoom) - whole;
  return static_cast<float>(table[lower] + (table[upper] - table[lower]) * t);
}

// Shifts x by whole world widths to the copy nearest cx and returns the distance from it, from
// minus half a world up to but not including plus half. In a world 1000 wide, x = 990 with cx = 10
// gives floor(1.48) = 1, a wrapped x of -10 and a result of -20, not 980.
double NaviRelativeX(double x, double cx) {
  const double wrapped = x - navi::kWorldWidth * floor((x - cx + navi::kHalfWorldWidth) / navi::kWorldWidth);
  return wrapped - cx;
}

MapNaviPointOverlayItem::MapNaviPointOverlayItem(int32_t itemCode, bool threadSafe)
    : MapPoint3DOverlayItem(itemCode, threadSafe) {
  ZoomScaleTable table;
  std::fill(table.factors, table.factors + navi::kZoomScaleTableSize, navi::kZoomScaleDefault);
  m_zoomTable.store(table);
}

MapNaviPointOverlayItem::~MapNaviPointOverlayItem() {}

void MapNaviPointOverlayItem::Layout(vitrel::LayoutParameter* layout) { LayoutPoint(layout, nullptr, nullptr); }

void MapNaviPointOverlayItem::setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
  // In world coordinates a zero x or y counts as not set: the call is dropped and the previous
  // position stays. The overload with a heightOffsetType has no such filter.
  if (type == kOverlayCoordWorld20 && (NaviPointNearZero(pos.x) || NaviPointNearZero(pos.y))) return;
  MapPoint3DOverlayItem::setPosition3D(pos, type, 1, refresh);
}

void MapNaviPointOverlayItem::setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, int32_t heightOffsetType,
                                            bool refresh) {
  MapPoint3DOverlayItem::setPosition3D(pos, type, heightOffsetType, refresh);
}

bool MapNaviPointOverlayItem::setZoomScaleTable(const float* factors, size_t count) {
  if (factors == nullptr || count < static_cast<size_t>(navi::kZoomScaleTableSize)) {
    VELD_LOGW(navi::kNaviPointLogTag, "[this=%p]zoom scale table of %zu values refused", static_cast<void*>(this),
              count);
    return false;
  }
  // The lock covers the whole load, edit and store, or two callers setting tables at once could
  // lose each other's entries.
  NAVI_POINT_LOCKED();
  ZoomScaleTable table = m_zoomTable.load();
  // A skipped entry keeps its previous factor, not the default: if level 12 held 1.2 and the host
  // now passes 0, it stays 1.2.
  for (int32_t i = 0; i < navi::kZoomScaleTableSize; ++i) {
    // Not finite counts as unset like 0 or below.
    if (factors[i] > 0.0f && std::isfinite(factors[i])) table.factors[i] = factors[i];
  }
  table.inUse = true;
  m_zoomTable.store(table);
  return true;
}

// The caller's array must have room for kZoomScaleTableSize floats; the bound in the signature is
// not checked by the language.
void MapNaviPointOverlayItem::getZoomScaleTable(float out[navi::kZoomScaleTableSize]) const {
  const ZoomScaleTable table = m_zoomTable.load();
  std::copy(table.factors, table.factors + navi::kZoomScaleTableSize, out);
}

bool MapNaviPointOverlayItem::isZoomScaleTableInUse() const { return m_zoomTable.load().inUse; }

void MapNaviPointOverlayItem::setLabelMode(bool on) { m_labelMode.store(on); }

bool MapNaviPointOverlayItem::isLabelMode() const { return m_labelMode.load(); }

void MapNaviPointOverlayItem::setSignFlag(bool on) { m_signFlag.store(on); }

bool MapNaviPointOverlayItem::getSignFlag() const { return m_signFlag.load(); }

void MapNaviPointOverlayItem::setLabelsEnabled(bool on) { m_labelsEnabled.store(on); }

bool MapNaviPointOverlayItem::areLabelsEnabled() const { return m_labelsEnabled.load(); }

void MapNaviPointOverlayItem::setAdasMode(int32_t mode) { m_adasMode.store(mode); }

int32_t MapNaviPointOverlayItem::getAdasMode() const { return m_adasMode.load(); }

void MapNaviPointOverlayItem::setMode(int32_t mode) { m_mode.store(mode); }

int32_t MapNaviPointOverlayItem::getMode() const { return m_mode.load(); }

void MapNaviPointOverlayItem::set3DMode(bool on) { m_3DMode.store(on); }

bool MapNaviPointOverlayItem::is3DMode() const { return m_3DMode.load(); }

void MapNaviPointOverlayItem::clearDirectionMarkers() {
  // Removes every sub icon of the item, not just those added by addDirectionMarker, and then
  // starts the ids at 1 again.
  subIcons().clearSubIcons();
  NAVI_POINT_LOCKED();
  m_nextMarkerId = 1;
}

void MapNaviPointOverlayItem::addDirectionMarker(double dx, double dy, const CompassMarkerDesc& marker) {
  PointSubIcon label;
  {
    NAVI_POINT_LOCKED();
    label.id = m_nextMarkerId++;
  }
  label.textureId = marker.textureId;
  label.offsetX = dx;
  label.offsetY = dy;
  label.scale = marker.textureScale;
  label.displayWidth = marker.size;
  label.displayHeight = marker.size;
  label.hitTestable = false;
  subIcons().addSubIcon(label);
}

int32_t MapNaviPointOverlayItem::getDirectionMarkerCount() const { return subIcons().getSubIconCount(); }

void MapNaviPointOverlayItem::setCompassTexture(int32_t textureId, double scale) {
  PointIconParam param;
  // Reads the whole parameter first so that the other layers and fields are written back as they
  // were.
  iconLayers().getIconParam(param);
  param.layers[0].textureId = textureId;
  param.layers[0].layerScale = static_cast<float>(scale);
  iconLayers().setIconParam(param);
}

int32_t MapNaviPointOverlayItem::getCompassTexture() const {
  PointIconParam param;
  iconLayers().getIconParam(param);
  return param.layers[0].textureId;
}

double MapNaviPointOverlayItem::getCurrentScale() const { return m_frameValues.load().currentScale; }

Coord3D<double> MapNaviPointOverlayItem::getRelativePosition() const { return m_frameValues.load().relative; }

bool MapNaviPointOverlayItem::recalculate(IMapView* view, bool full) {
  if (view == nullptr || !isItemVisible()) return false;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  const bool anyLayer = iconLayers().anyLayerVisible();
  // The frame pass is the one writer of these; the host reads them whole.
  FrameValues frame = m_frameValues.load();
  {
    const ZoomScaleTable table = m_zoomTable.load();
    // With no table in use or no visible layer, currentScale keeps its last value.
    if (table.inUse && anyLayer) {
      const float zoom = posture->getZoomLevel();
      frame.currentScale = NaviZoomScale(table.factors, zoom);
      NAVI_POINT_DETAIL("[this=%p][naviOverlay] zoomer = %f, factor=[%f,%f], set curscale= %f\n",
                        static_cast<void*>(this), zoom, table.factors[NaviPointClampLevel(trunc(zoom))],
                        table.factors[NaviPointClampLevel(trunc(zoom + 1.0))], frame.currentScale);
    }
  }
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  // The full flag forces the 3D position even if it was never set, whereas drawPosition falls back
  // to 2D in that case.
  const bool use3D = full || view->isGhostDrawState() || is3DMode();
  Coord3D<double> p;
  if (use3D) {
    p = getPosition3DWithOffset();
  } else {
    p = effectivePosition();
    p.z = 0.0;
  }
  // Only x is wrapped, as the world repeats from west to east and not from north to south.
  frame.relative.x = NaviRelativeX(p.x, cx);
  frame.relative.y = p.y - cy;
  frame.relative.z = p.z;
  m_frameValues.store(frame);
  return MapPoint3DOverlayItem::recalculate(view, full);
}

// Chooses the point to draw at and culls: false when neither position lies inside the map bound.
// used3D tells which one was taken.
bool MapNaviPointOverlayItem::drawPosition(IMapView* view, IMapPosture* posture, Coord3D<double>& out,
                                           bool& used3D) const {
  double bx = 0.0, by = 0.0, bw = 0.0, bh = 0.0;
  if (!posture->getMapBound(bx, by, bw, bh, true)) return false;
  const double viewRect[4] = {bx, by, bx + bw, by + bh};
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  Coord3D<double> p2 = effectivePosition();
  // Adding cx back gives an absolute x in the copy of the world nearest the centre. In a world
  // 1000 wide with centre 10, x = 990 becomes -10 and passes a bound of -90 to 110 that 990 would
  // miss.
  p2.x = NaviRelativeX(p2.x, cx) + cx;
  Coord3D<double> p3 = getPosition3DWithOffset();
  const bool has3D = !NaviPointNearZero(static_cast<float>(p3.x)) && !NaviPointNearZero(static_cast<float>(p3.y));
  if (has3D) p3.x = NaviRelativeX(p3.x, cx) + cx;
  if (!IsPointInRectWithTolerance(viewRect, p2.x, p2.y, navi::kUnsetEpsilon) &&
      !(has3D && IsPointInRectWithTolerance(viewRect, p3.x, p3.y, navi::kUnsetEpsilon))) {
    return false;
  }
  used3D = (view->isGhostDrawState() || is3DMode()) && has3D;
  out = used3D ? p3 : p2;
  return true;
}

namespace {

constexpr double kGlobeRadiusMetres = 6378137.0;
constexpr int32_t kGlobeWorldLevel = 20;
constexpr double kGlobeDegrees = 3.14159265358979323846 / 180.0;
// Ground metres of a level-20 world unit on the equator (2^28 units).
constexpr double kGlobeMetresPerWorldUnit = 2.0 * 3.14159265358979323846 * kGlobeRadiusMetres / 268435456.0;

// The eye's depth of a point on the sphere (the clip w of the globe
// camera) and the focal length in pixels; false behind the eye.
bool GlobeDepthAndFocal(IMapPosture* posture, const IIconPosture::GlobeCamera& camera, double lon, double lat,
                        double* clipY, double* depth, double* focal) {
  double at[3];
  LonLatToSphere(lon, lat, 0.0, kGlobeRadiusMetres, at[0], at[1], at[2]);
  // The matrix is applied to a point relative to the eye. Its elements are column-major, so 1, 5,
  // 9 and 13 form the row for y and 3, 7, 11 and 15 the row for w.
  const double rel[3] = {at[0] - camera.eye[0], at[1] - camera.eye[1], at[2] - camera.eye[2]};
  const float* m = camera.viewProjection;
  *clipY = m[1] * rel[0] + m[5] * rel[1] + m[9] * rel[2] + m[13];
  *depth = m[3] * rel[0] + m[7] * rel[1] + m[11] * rel[2] + m[15];
  // Also catches NaN. The clip y and the depth are written by now, but a caller must not use them
  // after false.
  if (!(*depth > 1e-6)) return false;
  float width = 0.0f, height = 0.0f;
  posture->getScreenSize(width, height);
  float projection[16];
  // projection[5] is the vertical scale of the projection: with 1.5 and a height of 2000 pixels
  // the focal length is 0.5 * 2000 * 1.5 = 1500.
  posture->getProjectionMatrix(projection);
  *focal = 0.5 * static_cast<double>(height) * static_cast<double>(projection[5]);
  return *focal > 0.0 && std::isfinite(*focal);
}

// The plane's level-20 world units that one pixel spans on the ground at
// a point of the globe: its ground metres there (the eye's depth of the
// point over the focal length) over the metres of a world unit at its
// latitude. False behind the eye or for values that are not usable.
bool GlobeWorldUnitsPerPixelAt(IMapPosture* posture, double lon, double lat, double* out) {
  IIconPosture::GlobeCamera camera;
  if (!MapViewIconPosture(posture).getGlobeCamera(camera)) return false;
  double clipY = 0.0, depth = 0.0, focal = 0.0;
  if (!GlobeDepthAndFocal(posture, camera, lon, lat, &clipY, &depth, &focal)) return false;
  // A world unit covers less ground away from the equator: about 0.149 m there, and half of it,
  // 0.0746 m, at latitude 60.
  const double metresPerUnit = kGlobeMetresPerWorldUnit * cos(lat * kGlobeDegrees);
  // Depth 3000 over focal length 1500 is 2 m per pixel; at latitude 60 that makes about 26.8 world
  // units.
  const double units = depth / focal / metresPerUnit;
  if (!(metresPerUnit > 0.0) || !std::isfinite(units) || !(units > 0.0)) return false;
  *out = units;
  return true;
}

// The factor that turns a size in pixels, as the globe icon quad scales it
// (by the posture's world units of a pixel at the point's screen row), into
// ground metres at the point: the eye's depth of the point over the focal
// length in pixels, over those world units. False when the point is behind
// the eye or a value is not usable.
bool GlobeGroundScale(IMapPosture* posture, double lon, double lat, double* out) {
  IIconPosture::GlobeCamera camera;
  MapViewIconPosture icons(posture);
  if (!icons.getGlobeCamera(camera)) return false;
  double cy = 0.0, cw = 0.0, focal = 0.0;
  if (!GlobeDepthAndFocal(posture, camera, lon, lat, &cy, &cw, &focal)) return false;
  float width = 0.0f, height = 0.0f;
  posture->getScreenSize(width, height);
  // Turns clip y into a screen row counted from the top: cy / cw of 1 is row 0, -1 is the bottom,
  // and 0.5 at a height of 2000 gives row 500.
  const float row = static_cast<float>((1.0 - cy / cw) * 0.5 * static_cast<double>(height));
  const double units = icons.pixelsToWorldAt(1.0f, row) * camera.sizeFactor;
  // With 2 m per pixel at the point and 4 units per pixel at its row the scale is 0.5: a 60 pixel
  // icon is handed on as 30, and 30 * 4 = 120 m covers 60 pixels there.
  const double scale = cw / focal / units;
  if (!(focal > 0.0) || !(units > 0.0) || !std::isfinite(scale) || !(scale > 0.0)) return false;
  *out = scale;
  return true;
}

}  // namespace

void MapNaviPointOverlayItem::LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* /*extra*/) {
  if (!isItemVisible()) return;
  if (!iconLayers().anyLayerVisible()) return;
  // Comes before position, angle, scale and alpha are read, so the changes it applies count in
  // this frame.
  applyPropertyChanges();
  IMapView* view = ownerView();
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  const bool occluded = iconLayers().isGhostDraw() && view->isGhostDrawState();
  const bool occludedOnly = iconLayers().isGhostOnly();
  // An occluded-only item (the stencils) shows nothing but its x-ray copy.
  if (occludedOnly && !occluded) return;

  Coord3D<double> world;
  bool used3D = false;
  if (!drawPosition(view, posture, world, used3D)) return;
  setGhostDrawState(used3D);
  const double tilt = tiltValue(view, posture);

  const PointIconLayer layer = iconLayers().currentParam().layers[0];
  vitrel::SmartPtr<IOverlayTexture> texture = findTexture(view, layer.textureId);
  // Leaving here also skips the labels for this frame.
  if (!texture || !texture->uploadTexture(view)) return;

  double sx = 1.0, sy = 1.0, sz = 1.0;
  getScale(sx, sy, sz);
  const double current = getCurrentScale();
  const float density = view->getScreenScale();
  // The display size is scaled by the screen density, 40 at density 3 giving 120, but the
  // texture's own size, used when either side is not positive, is taken in pixels as it is.
  float w = layer.displayWidth * density;
  float h = layer.displayHeight * density;
  if (!(w > 0.0f) || !(h > 0.0f)) {
    int32_t tw = 0, th = 0;
    texture->getSize(tw, th);
    w = static_cast<float>(tw);
    h = static_cast<float>(th);
  }
  const int32_t guid = getGuid();
  if (guid == navi::kCompassGuid || guid == navi::kCarGuid) {
    NAVI_POINT_DETAIL("[this=%p]guid:%d size:%d-%d scale:[%f-%f-%f] zoomScale:%f", static_cast<void*>(this), guid,
                      static_cast<int32_t>(w), static_cast<int32_t>(h), sx, sy, sz, current);
  }
  const float alpha = static_cast<float>(getAlpha());

  IconDrawParam d;
  InitIconDrawParam(&d);
  d.position[0] = d.origin[0] = world.x;
  d.position[1] = d.origin[1] = world.y;
  d.position[2] = d.origin[2] = world.z;
  d.rotateAngle = static_cast<float>(getRotateAngle());
  d.tiltAngle = static_cast<float>(tilt);
  d.billboardType = getBillboardType();
  SetIconTexture(&d, texture.Get());
  // A width of 120 with sx 1.5 and zoom scale 0.8 gives 144. A negative scale ends as size 0, not
  // as a mirrored icon.
  d.size[0] = static_cast<float>(std::max(0.0, w * sx * current));
  d.size[1] = static_cast<float>(std::max(0.0, h * sy * current));
  d.alpha = alpha;
  d.renderScale = view->getRenderScale();
  d.uvRect[0] = layer.rectLeft;
  d.uvRect[1] = layer.rectTop;
  d.uvRect[2] = layer.rectRight;
  d.uvRect[3] = layer.rectBottom;
  d.uvScale = layer.layerScale;
  d.preMulAlpha = texture->isPreMulAlpha();
  // On the globe the plane's world units and matrix do not apply: the marker
  // stands at its longitude and latitude on the sphere at its plane size in
  // pixels; lying on the ground (turned with the car) where the ground size
  // of a pixel there is known, else a screen quad around the projected point.
  const bool globe = LineViewOnGlobe(view);
  if (globe) {
    double lon = 0.0, lat = 0.0;
    PixelToLonLat(20, world.x, world.y, lon, lat);
    d.position[0] = d.origin[0] = lon;
    d.position[1] = d.origin[1] = lat;
    d.position[2] = d.origin[2] = 0.0;
    d.onGlobe = true;
    double scale = 0.0;
    // The ground scale applies only to icons lying down. If it cannot be had, the icon turns to
    // face the screen, where the unscaled pixel size still fits.
    if (d.billboardType != kIconBillboardFacing && GlobeGroundScale(posture, lon, lat, &scale)) {
      d.size[0] = static_cast<float>(d.size[0] * scale);
      d.size[1] = static_cast<float>(d.size[1] * scale);
    } else {
      d.billboardType = kIconBillboardFacing;
    }
  }
  if (!occludedOnly) {
    if (occluded) d.flags |= kIconFlagDepthWrite;
    d.renderKey = TileCoordKey(navi::kNaviKeyGroup, navi::kNaviKeySub, navi::kNaviIconKey);
    drawIcon(view, layout, &d, canvas);
  }
  if (occluded) {
    // The same d is used again, so the flag has to be cleared and the alpha worked out afresh from
    // the marker's own value.
    d.flags &= ~kIconFlagDepthWrite;
    d.alpha = alpha * navi::kOccludedAlphaFactor;
    d.renderKey = TileCoordKey(navi::kNaviKeyGroup, navi::kNaviKeySub, navi::kNaviOccludedIconKey);
    drawIcon(view, layout, &d, canvas);
  }
  // Hands on the flat world point, not d.position, which holds longitude and latitude on the
  // globe.
  LayoutLabels(view, layout, world, occluded, occludedOnly);
}

void MapNaviPointOverlayItem::LayoutLabels(IMapView* view, vitrel::LayoutParameter* layout,
                                           const Coord3D<double>& world, bool occluded, bool occludedOnly) {
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  const double current = getCurrentScale();
  const bool labelMode = isLabelMode();
  const bool sign = getSignFlag();
  const double itemAlpha = getAlpha();
  const double itemAngle = getRotateAngle();
  const float mapAngle = posture->getRollAngle();
  // The marker scale pair (1, 1 unless a compass animation drives it).
  double markerX = 1.0, markerY = 1.0;
  getAnimScale(markerX, markerY);
  // On the globe the labels hang off the car's point on the sphere: their
  // pixel offsets become the plane's world units that a pixel spans on the
  // ground there, and each label stands at the longitude and latitude of
  // its offset point, at its plane size in pixels (on the ground where it
  // lies there, else a screen quad). Behind the eye nothing is drawn.
  const bool globe = LineViewOnGlobe(view);
  double globeUnits = 0.0;
  if (globe) {
    double lon = 0.0, lat = 0.0;
    PixelToLonLat(kGlobeWorldLevel, world.x, world.y, lon, lat);
    if (!GlobeWorldUnitsPerPixelAt(posture, lon, lat, &globeUnits)) return;
  }
  const int32_t count = subIcons().getSubIconCount();
  for (int32_t i = 0; i < count; ++i) {
    const PointSubIcon* label = subIcons().getSubIconAt(i);
    if (label == nullptr || !label->visible) continue;
    vitrel::SmartPtr<IOverlayTexture> texture = findTexture(view, label->textureId);
    if (!texture || !texture->uploadTexture(view)) continue;
    // Unlike the marker's, a label's display size is not multiplied by the screen density.
    float w = label->displayWidth;
    float h = label->displayHeight;
    if (!(w > 0.0f) || !(h > 0.0f)) {
      int32_t tw = 0, th = 0;
      texture->getSize(tw, th);
      w = static_cast<float>(tw);
      h = static_cast<float>(th);
    }
    w = static_cast<float>(w * label->scale * current * markerX);
    h = static_cast<float>(h * label->scale * current * markerY);
    IconDrawParam d;
    InitIconDrawParam(&d);
    if (globe) {
      double lon = 0.0, lat = 0.0;
      // With 26.8 units per pixel, an offsetY of -60 moves the point by -1608 world units before
      // the conversion to degrees.
      PixelToLonLat(kGlobeWorldLevel, world.x + globeUnits * label->offsetX, world.y + globeUnits * label->offsetY, lon,
                    lat);
      d.position[0] = d.origin[0] = lon;
      d.position[1] = d.origin[1] = lat;
      d.position[2] = d.origin[2] = 0.0;
      d.onGlobe = true;
    } else {
      d.position[0] = d.origin[0] = world.x + posture->getPixelUnitLength(static_cast<float>(label->offsetX));
      d.position[1] = d.origin[1] = world.y + posture->getPixelUnitLength(static_cast<float>(label->offsetY));
      d.position[2] = d.origin[2] = world.z;
    }
    double angle = label->rotateAngle + mapAngle;
    // A label set to 0 on a map rolled by 30 with the item turned by 90 gets -60; in label mode it
    // ignores the item's turn and gets 30.
    if (!labelMode) angle -= itemAngle;
    d.rotateAngle = static_cast<float>(angle);
    d.billboardType = label->billboardType;
    SetIconTexture(&d, texture.Get());
    d.size[0] = std::max(0.0f, w);
    d.size[1] = std::max(0.0f, h);
    // Under the sign flag the labels fade with the item instead of using their own alpha. The
    // x-ray copy below goes by the item's alpha in both cases.
    const float alpha = static_cast<float>(sign ? itemAlpha : label->alpha);
    d.alpha = alpha;
    d.renderScale = view->getRenderScale();
    d.preMulAlpha = texture->isPreMulAlpha();
    if (globe) {
      double scale = 0.0;
      if (d.billboardType != kIconBillboardFacing && GlobeGroundScale(posture, d.position[0], d.position[1], &scale)) {
        d.size[0] = static_cast<float>(d.size[0] * scale);
        d.size[1] = static_cast<float>(d.size[1] * scale);
      } else {
        d.billboardType = kIconBillboardFacing;
      }
    }
    if (!occludedOnly) {
      d.renderKey = TileCoordKey(navi::kNaviKeyGroup, navi::kNaviKeySub, navi::kNaviLabelKey);
      drawIcon(view, layout, &d, nullptr);
    }
    if (occluded) {
      d.alpha = static_cast<float>(itemAlpha * navi::kOccludedAlphaFactor);
      d.renderKey = TileCoordKey(navi::kNaviKeyGroup, navi::kNaviKeySub, navi::kNaviOccludedLabelKey);
      drawIcon(view, layout, &d, nullptr);
    }
  }
}

NaviScreenRect MapNaviPointOverlayItem::getScreenRect() const {
  NaviScreenRect rect;
  IMapView* view = ownerView();
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  // An item that is hidden, has no view or cannot be projected gets the rectangle as it was
  // constructed.
  if (posture == nullptr || !isItemVisible()) return rect;
  const PointIconLayer layer = iconLayers().currentParam().layers[0];
  vitrel::SmartPtr<IOverlayTexture> texture = findTexture(view, layer.textureId);
  if (!texture) return rect;
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  const Coord3D<double> rel = getRelativePosition();
  float px = 0.0f, py = 0.0f;
  // Adds back the centre that recalculate subtracted, which leaves x in the copy of the world
  // nearest the centre.
  if (!posture->worldToScreen(rel.x + cx, rel.y + cy, rel.z, px, py)) return rect;
  double sx = 1.0, sy = 1.0, sz = 1.0;
  getScale(sx, sy, sz);
  const double current = getCurrentScale();
  OverlayTextureRect r;
  // Both branches pass one scale, built on sx, for the two axes. The layer's own scale counts only
  // when a display size is set.
  if (layer.displayWidth > 0.0f && layer.displayHeight > 0.0f) {
    const float density = view->getScreenScale();
    r = texture->calcRect(static_cast<int32_t>(layer.displayWidth * density),
                          static_cast<int32_t>(layer.displayHeight * density), px, py,
                          static_cast<float>(sx * layer.layerScale * current));
  } else {
    r = texture->getRect(px, py, static_cast<float>(sx * current));
  }
  rect.left = static_cast<int32_t>(r.left);
  rect.top = static_cast<int32_t>(r.top);
  rect.right = static_cast<int32_t>(r.right);
  rect.bottom = static_cast<int32_t>(r.bottom);
  return rect;
}

}  // namespace veld
