/*
 * Drives 3D model items from stored settings to a laid-out component. Setters run under the item
 * lock and either keep values in the item or forward them to the component. Layout is where they
 * come together: a pass with a load pending issues the resource request and ends, and a later pass
 * works out scale and yaw from the map's posture before laying the component out. The click test
 * turns a screen point into a ray and checks it against the component's bounding box. Detaching an
 * item from its overlay, or the overlay from its view, drops the model data first.
 */
#include "overlay/point/map_model_overlay.h"

#include <math.h>

#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr char kModelTag[] = "model";

// These macros declare a local object, so the lock lasts until the end of the enclosing block.
#define MODEL_OVERLAY_LOCKED() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr)
#define MODEL_ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
#define MODEL_ITEM_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

// Gives null for a wrapper without an implementation and for an item of another kind, so callers
// test the result before use.
MapModelOverlayItem* ModelItem(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  return impl != nullptr ? dynamic_cast<MapModelOverlayItem*>(impl) : nullptr;
}

// Ray against box (slab test); true when the ray meets the box ahead of
// its origin.
bool RayMeetsBox(const double origin[3], const double direction[3], const ModelBoundingBox& box) {
  // The interval [t_near, t_far] starts as the whole line and shrinks axis by axis. With origin
  // (0,0,-5), direction (0,0,10) and a box from -1 to 1 on each axis, x and y leave it alone and z
  // narrows it to [0.4, 0.6], a hit.
  double t_near = -1e300;
  double t_far = 1e300;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces stays between them or outside them for its whole
    // length, so the origin decides and the division by a near-zero value is avoided.
    if (fabs(direction[i]) < 1e-12) {
      if (origin[i] < box.min[i] || origin[i] > box.max[i]) return false;
      continue;
    }
    double t1 = (box.min[i] - origin[i]) / direction[i];
    double t2 = (box.max[i] - origin[i]) / direction[i];
    // A negative direction component reaches the max face first; swapping keeps t1 as the entry
    // and t2 as the exit.
    if (t1 > t2) {
      const double t = t1;
      t1 = t2;
      t2 = t;
    }
    if (t1 > t_near) t_near = t1;
    if (t2 < t_far) t_far = t2;
    if (t_near > t_far) return false;
  }
  // A negative t_far puts the box wholly behind the origin. An origin inside the box has t_near
  // below 0 but t_far above it, and counts as a hit.
  return t_far >= 0.0;
}

}  // namespace

// --- overlay ------------------------------------------------------------------------

MapModelOverlay::~MapModelOverlay() = default;

void MapModelOverlay::setMapView(IMapView* view) {
  // Items are cleared while the old view is still set, and the guard ends with this block, before
  // the base class changes the view.
  if (view == nullptr && getMapView() != nullptr) {
    MODEL_OVERLAY_LOCKED();
    for (const MapOverlayItemWrap& item : items()) {
      if (MapModelOverlayItem* model = ModelItem(item)) model->clearModel();
    }
  }
  MapBaseOverlay::setMapView(view);
}

// --- item ---------------------------------------------------------------------------

MapModelOverlayItem::MapModelOverlayItem(int32_t priority, bool lock) : MapModelOverlayItem(priority, lock, nullptr) {}

// A null component is replaced by a default one, so m_component is set from construction until the
// destructor resets it.
MapModelOverlayItem::MapModelOverlayItem(int32_t priority, bool lock, std::unique_ptr<CMapModelComponent> component)
    : MapBaseOverlayItem(priority, lock),
      m_component(component != nullptr ? std::move(component) : std::make_unique<CMapModelComponent>()) {
  addItemType(kMapOverlayItemTypeModel);
}

MapModelOverlayItem::~MapModelOverlayItem() {
  MODEL_ITEM_LOCKED();
  m_component.reset();
  m_uri.clear();
}

// Null covers both an item without an overlay and an overlay without a view.
IMapView* MapModelOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

void MapModelOverlayItem::setModelResource(const std::string& uri, int64_t contextId) {
  MODEL_ITEM_LOCKED();
  m_uri = uri;
  m_contextId = contextId;
  // The old data goes at once, but the new request waits for Layout because load needs the view's
  // resource cache.
  if (m_component) m_component->clearData();
  m_needsLoad = true;
}

void MapModelOverlayItem::setPosition(const Coord3D<double>& position, OverlayCoordType type) {
  MODEL_ITEM_LOCKED();
  double x = position.x;
  double y = position.y;
  double z = position.z;
  switch (type) {
    case kOverlayCoordWorld20:
      // One coordinate near zero is enough to reject the call and keep the earlier position: (0,
      // 1000) is ignored. The height is not tested.
      if (fabsf(static_cast<float>(x)) <= kModelPositionZero || fabsf(static_cast<float>(y)) <= kModelPositionZero)
        return;
      break;
    case kOverlayCoordLonLatAlt:
    case kOverlayCoordLonLat:
      // Longitude and latitude become world pixels here. The zero test does not apply to them, so
      // longitude 0 is accepted.
      LonLatToPixel20(position.x, position.y, x, y);
      z = convertLength(position.z, type);
      break;
    default:
      break;
  }
  if (m_component) m_component->setPosition(x, y, z);
}

void MapModelOverlayItem::setScale(const vitrel::Vector3f& scale) {
  MODEL_ITEM_LOCKED();
  VELD_LOGI(kModelTag, "[this=%p]setScale=[%f,%f,%f]", static_cast<void*>(this), scale.x, scale.y, scale.z);
  m_scale[0] = scale.x;
  m_scale[1] = scale.y;
  m_scale[2] = scale.z;
}

vitrel::Vector3f MapModelOverlayItem::getScale() const {
  MODEL_ITEM_LOCKED_READ();
  return vitrel::Vector3f{m_scale[0], m_scale[1], m_scale[2]};
}

void MapModelOverlayItem::setRotation(const vitrel::Vector3f& rotation) {
  MODEL_ITEM_LOCKED();
  m_rotation[0] = rotation.x;
  m_rotation[1] = rotation.y;
  m_rotation[2] = rotation.z;
}

vitrel::Vector3f MapModelOverlayItem::getRotation() const {
  MODEL_ITEM_LOCKED_READ();
  return vitrel::Vector3f{m_rotation[0], m_rotation[1], m_rotation[2]};
}

// The component takes both flags negated: enabled true with obstacle false reaches it as (false,
// true).
void MapModelOverlayItem::setCollisionParam(bool enabled, bool obstacle, float priority) {
  MODEL_ITEM_LOCKED();
  // Collision enabled: the model may not overlap other models; an obstacle
  // keeps the map's own content clear of it.
  if (m_component) m_component->setCollisionParam(!enabled, !obstacle, priority);
}

void MapModelOverlayItem::clearModel() {
  MODEL_ITEM_LOCKED();
  // The URI and m_needsLoad keep their values; a load is requested through setModelResource.
  if (m_component) m_component->clearData();
}

void MapModelOverlayItem::setScaleWithMap(bool scaleWithMap) {
  MODEL_ITEM_LOCKED();
  VELD_LOGI(kModelTag, "[this=%p]scaleWithMap=%d", static_cast<void*>(this), scaleWithMap ? 1 : 0);
  m_scaleWithMap = scaleWithMap;
}

void MapModelOverlayItem::setResolveConflict(bool resolve) {
  MODEL_ITEM_LOCKED();
  VELD_LOGI(kModelTag, "[this=%p]resolveConflict=%d", static_cast<void*>(this), resolve ? 1 : 0);
  if (m_component) m_component->setResolveConflict(resolve);
}

void MapModelOverlayItem::setScreenBoundParam(const vitrel::Rectd& bound, float scale) {
  MODEL_ITEM_LOCKED();
  VELD_LOGI(kModelTag, "[this=%p]screenBound[%f,%f,%f,%f], scale=%f", static_cast<void*>(this), bound.minX, bound.minY,
            bound.maxX, bound.maxY, scale);
  // The casts cut toward zero, so 10.9 becomes 10. A rectangle from 10.2 to 10.9 ends up with
  // equal edges, which Layout treats as no rectangle.
  m_screenBound[0] = static_cast<int32_t>(bound.minX);
  m_screenBound[1] = static_cast<int32_t>(bound.minY);
  m_screenBound[2] = static_cast<int32_t>(bound.maxX);
  m_screenBound[3] = static_cast<int32_t>(bound.maxY);
  m_screenScale = scale;
}

// Expects the item lock held and m_component set, as Layout ensures. Every false return leaves
// m_needsLoad raised, so a later layout pass tries again.
bool MapModelOverlayItem::load(IMapView* view) {
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  if (framework == nullptr || m_uri.empty()) return false;
  m_component->setResourceCache(view->getMapResourceCache());
  if (!m_component->setDataHttpQuery(m_uri, m_contextId)) return false;
  vitrel::StateMachine* states = framework->GetStateMachine();
  // The id is checked before the state is read; a missing state machine or an invalid id selects
  // kModelLoadModeB.
  const bool modeA = states != nullptr && states->IsValidId(vitrel::kStateTableBool, kModelLoadModeState) &&
                     states->GetBool(kModelLoadModeState);
  m_component->setLoadMode(modeA ? kModelLoadModeA : kModelLoadModeB);
  m_component->setLoadOption(0);
  m_needsLoad = false;
  return true;
}

void MapModelOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  // The view is fetched before the lock is taken, so the owner is checked again under the lock in
  // case the item was detached in between.
  IMapView* view = ownerView();
  MODEL_ITEM_LOCKED();
  if (!isItemVisible() || !m_component || getOwnerUnlocked() == nullptr || view == nullptr) return;
  vitrel::Framework* framework = view->GetMapEnv();
  if (framework == nullptr) return;
  if (m_needsLoad) {
    if (!load(view)) {
      VELD_LOGI(kModelTag, "[this=%p]load model failed, uri:%s contextId:%ld", static_cast<void*>(this), m_uri.c_str(),
                static_cast<long>(m_contextId));
    }
    // The pass ends here whether or not the request was accepted; positioning begins in a later
    // pass.
    return;
  }
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr || !m_component->checkEffectBundleCacheStatus(framework)) return;
  const float zoom = posture->getZoomLevel();
  if (!ZoomState().isVisibleInZoom(zoom)) return;

  // The sum is not wrapped: a map angle of 350 with a rotation of 20 gives 370.
  const float yaw = posture->getMapAngle() + m_rotation[2];
  // Works on a copy, so getScale keeps returning what the caller set.
  float scale[3] = {m_scale[0], m_scale[1], m_scale[2]};
  if (!m_scaleWithMap) {
    // s converts screen size to map size at the row where the model appears. It stays 1 when the
    // position cannot be projected to the screen.
    float s = 1.0f;
    const double* at = m_component->getPosition();
    float sx = 0.0f;
    float sy = 0.0f;
    if (posture->p20ToScreen3D(at[0], at[1], at[2], sx, sy)) s = posture->getPixelUnitLengthAtRow(1.0f, sy);
    const int32_t* b = m_screenBound;
    if (b[0] < b[2] && b[1] < b[3]) {
      const ModelBoundingBox box = m_component->getBoundingBox();
      // Until the box is valid k stays 0, which gives the model no size. The fit uses widths
      // alone: a logical scale of 2, a rectangle 100 wide and a box 50 wide give k = 4.
      float k = 0.0f;
      if (box.isValid()) {
        const float w = static_cast<float>(box.max[0] - box.min[0]);
        k = w > 0.0f ? posture->getScreenLogicalScale() * static_cast<float>(b[2] - b[0]) / w : 1.0f;
      }
      // Fitting replaces the item's own scale with one equal factor for the three axes, so
      // setScale has no effect in this case.
      for (float& v : scale) v = s * k * m_screenScale;
    } else {
      for (float& v : scale) v *= s;
    }
  }
  // Passes that return earlier leave the previous values for getLaidOutScale.
  for (int i = 0; i < 3; ++i) m_laidOutScale[i] = scale[i];
  // The fraction is cut, so zoom 16.7 uses layer 16.
  m_component->setLayer(static_cast<int32_t>(zoom));
  m_component->setAlpha(static_cast<float>(getAlpha()));
  m_component->setScale(scale[0], scale[1], scale[2]);
  m_component->setRotation(m_rotation[0], m_rotation[1], yaw);
  m_component->layout(layout);
}

void MapModelOverlayItem::setOwner(MapBaseOverlay* owner) {
  // Clears before the base class drops the owner. Moving straight from one overlay to another does
  // not clear the model.
  if (owner == nullptr && getOwnerUnlocked() != nullptr) clearModel();
  MapBaseOverlayItem::setOwner(owner);
}

bool MapModelOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  (void)radius;
  if (!isItemVisible() || !isClickable()) return false;
  IMapView* view = ownerView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || !m_component) return false;
  const ModelBoundingBox box = m_component->getBoundingBox();
  if (!box.isValid()) return false;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  posture->getViewport(left, top, width, height);
  if (width <= 0 || height <= 0) return false;
  vitrel::Matrix4x4f view_matrix;
  vitrel::Matrix4x4f projection;
  posture->getViewMatrix(view_matrix.m);
  posture->getProjectionMatrix(projection.m);
  vitrel::Matrix4x4f view_projection;
  vitrel::Matrix4x4f::Multiply(view_projection, view_matrix, projection);
  vitrel::Matrix4x4f inverse;
  if (!vitrel::Matrix4x4f::Invert(inverse, view_projection)) return false;
  // Maps the point into the range -1 to 1. In a 200 by 100 viewport at (0, 0), the point (150, 25)
  // gives nx = 0.5 and ny = 0.5; y is flipped because screen rows grow downward.
  const float nx = static_cast<float>(2.0 * (x - left) / width - 1.0);
  const float ny = static_cast<float>(1.0 - 2.0 * (y - top) / height);
  vitrel::Vector4f near_point;
  vitrel::Vector4f far_point;
  // Depth -1 and depth 1 are the two ends of the view volume, so these points span the line of
  // sight under the click.
  vitrel::Matrix4x4f::MultiplyVector4f(near_point, inverse, vitrel::Vector4f{nx, ny, -1.0f, 1.0f});
  vitrel::Matrix4x4f::MultiplyVector4f(far_point, inverse, vitrel::Vector4f{nx, ny, 1.0f, 1.0f});
  // A w near zero has no finite point to divide out to, so the click counts as a miss.
  if (fabsf(near_point.w) < 1e-12f || fabsf(far_point.w) < 1e-12f) return false;
  const double origin[3] = {near_point.x / near_point.w, near_point.y / near_point.w, near_point.z / near_point.w};
  // The direction is left unnormalised, since the box test compares distances along the ray in the
  // same unit.
  const double direction[3] = {far_point.x / far_point.w - origin[0], far_point.y / far_point.w - origin[1],
                               far_point.z / far_point.w - origin[2]};
  return RayMeetsBox(origin, direction, box);
}

#undef MODEL_OVERLAY_LOCKED
#undef MODEL_ITEM_LOCKED
#undef MODEL_ITEM_LOCKED_READ

}  // namespace veld
