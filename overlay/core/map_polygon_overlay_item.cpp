/*
 * Fills one polygon with a single colour and answers taps on it. setPoints converts the ring to
 * world units and builds the mesh at once under the item's lock; Layout and isIntersectCircle take
 * the same lock before they use that mesh. The colour lives apart from the mesh in an atomic, set
 * directly or from a theme token, and is handed to the mesh at each layout, so changing it needs
 * no rebuild.
 */
#include "overlay/core/map_polygon_overlay_item.h"

#include <math.h>

#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_tools.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/icon_quad.h"
#include "qtk/geo_converter.h"

namespace veld {

MapPolygonOverlayItem::MapPolygonOverlayItem(int32_t priority, bool lock)
    : MapBaseOverlayItem(priority, lock), m_mesh(std::make_unique<canvas_2d::OverlayMeshBuilder>()) {
  addItemType(kMapOverlayItemTypePolygon);
  m_mesh->setMeshKind(canvas_2d::kMeshKindFill);
  vitrel::CommandToken token;
  token.key = static_cast<int64_t>(polygon::kRenderKey);
  token.order = 0;
  m_mesh->setCommandToken(token);
}

MapPolygonOverlayItem::~MapPolygonOverlayItem() { m_mesh.reset(); }

namespace {

// Infinite and NaN coordinates are refused along with rings of fewer than 3 or more than 65536
// points, so the mesh builder gets only finite input.
bool UsableRing(const std::vector<Coord3D<double>>& ring) {
  if (ring.size() < static_cast<size_t>(polygon::kMinPoints) || ring.size() > static_cast<size_t>(polygon::kMaxPoints))
    return false;
  for (const Coord3D<double>& p : ring) {
    if (!isfinite(p.x) || !isfinite(p.y) || !isfinite(p.z)) return false;
  }
  return true;
}

}  // namespace

bool MapPolygonOverlayItem::hasFill() const {
  const canvas_2d::MeshData* data = m_mesh->strategies().mesh.Get();
  // A built mesh can still have no parts, so being built is not enough to draw or to be hit.
  return m_mesh->isBuilt() && data != nullptr && !data->parts().empty();
}

bool MapPolygonOverlayItem::hitTest(double x, double y) const {
  // Takes no lock itself; isIntersectCircle calls it with the lock held.
  if (!hasFill() || !isfinite(x) || !isfinite(y)) return false;
  return m_mesh->containsPoint(x, y);
}

IMapView* MapPolygonOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

void MapPolygonOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (view == nullptr || !isItemVisible()) return;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  canvas_2d::OverlayMeshCamera camera;
  // The camera comes from the view alone, so it is read before the lock is taken.
  posture->getViewProjectionMatrix(camera.viewProjection);
  MapViewIconPosture(posture).getCameraPosition(camera.position[0], camera.position[1], camera.position[2]);
  camera.valid = true;
  // The ring and its mesh change under the lock (setPoints).
  ItemLock lock(this, __LINE__);
  if (!hasFill()) return;
  m_mesh->setColor(m_color.load());
  m_mesh->layout(layout, camera);
}

bool MapPolygonOverlayItem::isIntersectCircle(double x, double y, int32_t /*radius*/) const {
  IMapView* view = ownerView();
  if (view == nullptr || !isItemVisible() || !isClickable()) return false;
  ItemLock lock(this, __LINE__);
  IMapPosture* posture = view->getPosture();
  double wx = 0.0;
  double wy = 0.0;
  // A screen point that has no place on the map counts as a miss.
  if (posture == nullptr || !posture->screenToP20(x, y, wx, wy)) return false;
  return hitTest(wx, wy);
}

void MapPolygonOverlayItem::setPoints(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType type) {
  ItemLock lock(this, __LINE__);
  // Null leaves the old ring in place even with a count of 0. To clear the polygon, pass a valid
  // pointer with a count of 0.
  if (points == nullptr) return;
  const int32_t count = numPoint < 0 ? 0 : numPoint;
  // Tested before the vectors are sized, so an oversized count costs no memory and the old polygon
  // stays.
  if (count > polygon::kMaxPoints) {
    VELD_LOGI(kPolygonLogTag, "[this=%p][MapPolygonOverlayItem] setPoints numPoint > %d numPoint = %d ",
              static_cast<void*>(this), polygon::kMaxPoints, numPoint);
    return;
  }
  const bool geographic = type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt;
  std::vector<Coord3D<double>> ring(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ring[i] = points[i];
    // Overwrites x and y only; z keeps the value copied on the line before.
    if (geographic) LonLatToPixel20(points[i].x, points[i].y, ring[i].x, ring[i].y);
  }
  // Stored before the ring is judged, so getRing also returns points that cannot be filled.
  m_ring = ring;
  std::vector<canvas_2d::MeshPoint> mesh;
  // An unusable ring leaves `mesh` empty, and setting that empty list removes the previous fill
  // instead of keeping it on screen.
  if (UsableRing(ring)) {
    mesh.reserve(ring.size());
    for (const Coord3D<double>& p : ring) mesh.push_back({p.x, p.y, p.z});
  }
  m_mesh->setPoints(mesh);
  // Built here, on the caller's thread, so that a ring whose fill is refused
  // is known at once; the origin is the first point.
  m_mesh->prepare(0, 0);
  // Only a log: the short ring is already stored and the fill already gone.
  if (count < polygon::kMinPoints) {
    VELD_LOGI(kPolygonLogTag, "[this=%p][MapPolygonOverlayItem] setPoints numPoint < 3 numPoint = %d ",
              static_cast<void*>(this), numPoint);
  }
}

void MapPolygonOverlayItem::setColor(uint32_t argb) {
  ItemLock lock(this, __LINE__);
  m_color.store(argb);
}

uint32_t MapPolygonOverlayItem::getColor() const { return m_color.load(); }

void MapPolygonOverlayItem::updateTheme(const std::string& theme, int32_t mode) {
  const std::string key = getThemeTokenKey();
  std::string value;
  // A token that cannot be read, like an empty value below, keeps the current colour.
  if (!ReadItemThemeToken(*this, key, theme, mode, kPolygonThemeLogTag, &value)) return;
  if (value.empty()) {
    VELD_LOGI(kPolygonThemeLogTag, "[this=%p]GetValue: empty, tokeyKey:%s", static_cast<void*>(this), key.c_str());
    return;
  }
  const int32_t color = MapOverlayTools::convert2ColorInt(value);
  {
    // The lock covers the store alone; reading the token and logging happen outside it.
    ItemLock lock(this, __LINE__);
    // The cast keeps the bits: opaque black arrives as -16777216 and is stored as 0xFF000000.
    m_color.store(static_cast<uint32_t>(color));
  }
  VELD_LOGI(kPolygonThemeLogTag, "[this=%p]tokenkey:%s tokevalue:%s color:%d\n", static_cast<void*>(this), key.c_str(),
            value.c_str(), color);
}

void MapPolygonOverlayItem::refreshStyle() {
  IMapView* view = ownerView();
  if (view == nullptr) return;
  std::string theme;
  int32_t mode = 0;
  // `mode` starts at 0 and the name empty, so both are defined whatever the view fills in.
  view->getCurrentTheme(&theme, &mode);
  updateTheme(theme, mode);
}

}  // namespace veld
