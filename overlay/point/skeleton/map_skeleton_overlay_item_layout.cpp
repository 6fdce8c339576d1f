// The per-frame half of the skeleton item: the layout that computes the
// model component's matrices from the item's position, angles and scale
// settings and the camera and fits the model into a screen bound, and the
// tap tests that cast a pick ray against the model box or a custom
// screen-size box.
#include <math.h>

#include "map_base/core/param/core_state_queries.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/overlay_picking.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

// The owner lock rule of the item base, timed from this file's line.
#ifndef SKELETON_LOCKED
#define SKELETON_LOCKED() ItemLock itemLock_(this, __LINE__)
#define SKELETON_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)
#endif

namespace {

constexpr char kLogTag[] = "skeleton";
constexpr char kFitLogTag[] = "overlay.sksleton";
constexpr double kTolerance = 1e-8;
constexpr double kHalfWorld = 134217728.0;
constexpr double kWorld = 268435456.0;
// The earth's radius of globe views (metres).
constexpr double kGlobeRadius = 6378137.0;
// The view-state that selects the 3D position.
constexpr int32_t kIntStatePosition3D = 109;

// Column-major 4x4 doubles; Mul(out, a, b) = b * a, so `a` applies first.
struct Mat4d {
  double m[16];
  static Mat4d Identity() {
    Mat4d r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
  }
};

Mat4d Mul(const Mat4d& a, const Mat4d& b) {
  Mat4d r;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += b.m[k * 4 + row] * a.m[col * 4 + k];
      r.m[col * 4 + row] = s;
    }
  }
  return r;
}

Mat4d FromQuaternion(const vitrel::Quaterniond& q) {
  Mat4d r = Mat4d::Identity();
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  r.m[0] = 1 - 2 * (y * y + z * z);
  r.m[1] = 2 * (x * y + w * z);
  r.m[2] = 2 * (x * z - w * y);
  r.m[4] = 2 * (x * y - w * z);
  r.m[5] = 1 - 2 * (x * x + z * z);
  r.m[6] = 2 * (y * z + w * x);
  r.m[8] = 2 * (x * z + w * y);
  r.m[9] = 2 * (y * z - w * x);
  r.m[10] = 1 - 2 * (x * x + y * y);
  return r;
}

// Rotation by `radians` about the unit axis (ax, ay, az).
Mat4d AxisAngle(double ax, double ay, double az, double radians) {
  const double len = sqrt(ax * ax + ay * ay + az * az);
  if (len <= kTolerance) return Mat4d::Identity();
  ax /= len;
  ay /= len;
  az /= len;
  const double c = cos(radians), s = sin(radians), t = 1.0 - c;
  Mat4d r = Mat4d::Identity();
  r.m[0] = t * ax * ax + c;
  r.m[1] = t * ax * ay + s * az;
  r.m[2] = t * ax * az - s * ay;
  r.m[4] = t * ax * ay - s * az;
  r.m[5] = t * ay * ay + c;
  r.m[6] = t * ay * az + s * ax;
  r.m[8] = t * ax * az + s * ay;
  r.m[9] = t * ay * az - s * ax;
  r.m[10] = t * az * az + c;
  return r;
}

double WrapX(double x, double cx) { return x - floor((x - cx + kHalfWorld) * (1.0 / kWorld)) * kWorld; }

bool NearZero(double v) { return fabs(static_cast<float>(v)) <= kTolerance; }

bool IsGlobe(IMapView* view) {
  vitrel::StateMachine* states = view->getStateMachine();
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateGlobe) &&
         states->GetBool(vitrel::kBoolStateGlobe);
}

int32_t ViewIntState(IMapView* view, int32_t type) {
  vitrel::SmartPtr<IInterfaceBase> facet =
      vitrel::SmartPtr<IInterfaceBase>::Adopt(view->getInterfaceInner(kFacetViewStates));
  auto* states = dynamic_cast<CMapViewStatesOperatorImpl*>(facet.Get());
  int32_t value = 0;
  if (states == nullptr || !states->get(type, &value)) return 0;
  return value;
}

// The placement of a model on the globe: the local surface frame at the
// point (x east, y south, z up, as on the flat map) with the point taken
// relative to the globe camera's eye, and the camera's view turned only (the
// translation is the eye's), so that earth-sized coordinates stay out of
// single precision. False without a globe camera, or for a point beyond the
// horizon.
struct GlobePlacement {
  Mat4d frame;
  double east[3], south[3], up[3];
  // The globe camera's size factor: what the posture's world units of a
  // pixel are multiplied by to give metres on the globe (0: not known).
  double sizeFactor = 0.0;
};

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool Normalized(double v[3]) {
  const double n = sqrt(Dot(v, v));
  if (!(n > 1e-12) || !isfinite(n)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= n;
  return true;
}

bool PlaceOnGlobe(IMapViewPosture* posture, const Coord3D<double>& p, GlobePlacement& out) {
  MapViewIconPosture icons(posture);
  IIconPosture::GlobeCamera camera;
  if (!icons.getGlobeCamera(camera)) return false;
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, p.x, p.y, lon, lat);
  double at[3];
  LonLatToSphere(lon, lat, p.z, kGlobeRadius, at[0], at[1], at[2]);
  const double toEye[3] = {camera.eye[0] - at[0], camera.eye[1] - at[1], camera.eye[2] - at[2]};
  // Beyond the horizon the eye lies below the point's tangent plane.
  if (!(Dot(at, toEye) > 0.0)) return false;
  double up[3] = {at[0], at[1], at[2]};
  if (!Normalized(up)) return false;
  // North along the earth's axis (the y axis at the poles).
  double axis[3] = {0.0, 0.0, 1.0};
  if (fabs(Dot(axis, up)) > 1.0 - 1e-9) {
    axis[1] = 1.0;
    axis[2] = 0.0;
  }
  const double along = Dot(axis, up);
  double north[3] = {axis[0] - along * up[0], axis[1] - along * up[1], axis[2] - along * up[2]};
  if (!Normalized(north)) return false;
  const double east[3] = {up[1] * north[2] - up[2] * north[1], up[2] * north[0] - up[0] * north[2],
                          up[0] * north[1] - up[1] * north[0]};
  out.sizeFactor = camera.sizeFactor;
  out.frame = Mat4d::Identity();
  for (int k = 0; k < 3; ++k) {
    out.east[k] = east[k];
    out.south[k] = -north[k];
    out.up[k] = up[k];
    out.frame.m[k] = east[k];
    out.frame.m[4 + k] = -north[k];
    out.frame.m[8 + k] = up[k];
    out.frame.m[12 + k] = -toEye[k];
  }
  return true;
}

// The posture's pixel-to-world conversion takes whole pixels.
float PixelsToWorld(const IMapPosture* posture, double pixels) {
  return posture->getPixelUnitLength(static_cast<float>(static_cast<int32_t>(pixels)));
}

}  // namespace

void MapSkeletonOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  if (!isItemVisible() || m_component == nullptr) return;
  IMapView* view = ownerView();
  if (view == nullptr) return;
  if (IsGlobe(view) && !ZoomState().isShowInStateMode()) return;
  vitrel::Framework* env = view->GetMapEnv();
  if (env == nullptr) return;
  preloadData();
  if (!m_component->prepareFrame(env)) return;
  applyPropertyChanges();
  blend().updateBlendAnimation(view);
  uint32_t blendColor = 0;
  if (m_blend.takePendingColor(blendColor)) {
    float color[4];
    ColorARGBToVector4f(static_cast<int32_t>(blendColor), color);
    m_component->blendColor = {color[0], color[1], color[2], color[3]};
  }
  const bool external = m_pose.hasExternalMatrices();
  if (!external && !updateMatrices(view)) return;
  m_component->alpha = static_cast<float>(getAlpha());
  m_component->layout(layout);
  notifySkeletonStatus();
  Exposure().updateExposure(layout);
}

bool MapSkeletonOverlayItem::updateMatrices(IMapView* view) {
  if (view == nullptr || m_component == nullptr) return false;
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  vitrel::Framework* env = view->GetMapEnv();

  // 1-2: the position.
  const bool lowDevice = env != nullptr && CoreStateQueries(env).IsLowDeviceMode();
  const bool consider3D = lowDevice || ViewIntState(view, kIntStatePosition3D) != 0;
  // One whole stored pair of positions, read without the lock.
  const Placement at = m_placement.load();
  const Coord3D<double> p =
      consider3D && !NearZero(at.position3D.x) && !NearZero(at.position3D.y) ? at.position3D : at.position;
  // 3: globe or flat frame.
  const bool globe = IsGlobe(view);
  GlobePlacement onGlobe;
  if (globe && !PlaceOnGlobe(posture, p, onGlobe)) return false;
  double cx = 0, cy = 0, cz = 0;
  posture->getMapCenter(cx, cy, cz);
  const double dx = WrapX(p.x, cx) - cx;
  const double dy = p.y - cy;
  const double dz = p.z - cz;

  float pitch = 0, roll = 0, yaw = 0;
  pose().getRotateAngles(pitch, roll, yaw);
  const bool rotateWithMap = pose().isRotateWithMap();
  const bool scaleWithMap = pose().isScaleWithMap();
  // 4-5: map angle and tilt.
  const double mapAngle = rotateWithMap ? 0.0 : posture->getMapAngle();
  const float cameraDegree = posture->getCameraPitch();
  const float tilt = pose().tiltFor(cameraDegree);

  // 6: the model scale.
  double modelScale = 0.0;
  double scale[3];
  bool notifyLoaded = false;
  bool waitingForBound = false;
  {
    SKELETON_LOCKED();
    scale[0] = m_pose.scale3D()[0];
    scale[1] = m_pose.scale3D()[1];
    scale[2] = m_pose.scale3D()[2];
    const bool fitted = !m_pendingDataName.empty() || m_givenScreenBound.isValid() || !m_resourceUri.empty();
    if (fitted && m_component->isDataLoaded(m_pendingDataName)) {
      BoundingBox3d box;
      if (m_component->getModelBox(box, false)) m_modelBox = box;
      notifyLoaded = !m_pendingDataName.empty();
      m_effectiveScreenBound = m_component->screenBound.isValid() ? m_component->screenBound : m_givenScreenBound;
      m_resourceUri.clear();
      m_pendingDataName.clear();
      VELD_LOGI(kFitLogTag,
                "[this=%p]Bounding Box: [(%lf,%lf,%lf),(%lf,%lf,%lf)],Screen Bound: [%d, %d, %d, %d] "
                "screenBoundAboutTo:[%d, %d, %d, %d]",
                this, m_modelBox.min[0], m_modelBox.min[1], m_modelBox.min[2], m_modelBox.max[0], m_modelBox.max[1],
                m_modelBox.max[2], m_effectiveScreenBound.left, m_effectiveScreenBound.right,
                m_effectiveScreenBound.top, m_effectiveScreenBound.bottom, m_givenScreenBound.left,
                m_givenScreenBound.right, m_givenScreenBound.top, m_givenScreenBound.bottom);
    }
    waitingForBound = fitted && !m_effectiveScreenBound.isValid();
    if (m_effectiveScreenBound.isValid()) {
      double s = 1.0;
      if (BoundingBox3d::isValid(m_modelBox)) {
        const float w = static_cast<float>(m_modelBox.max[0] - m_modelBox.min[0]);
        if (w > 0.0f) {
          s = posture->getScreenLogicalScale() * (m_effectiveScreenBound.right - m_effectiveScreenBound.left) / w;
        }
        modelScale = s * m_pose.boundScale();
      }
    } else {
      modelScale = m_pose.scaleRation();
    }
  }

  // The listener hears of the load outside the item lock.
  OverlayItemListener* listener = notifyLoaded ? Listeners().getItemListener() : nullptr;
  if (listener != nullptr) {
    VELD_LOGI(kLogTag, "[this=%p]Notify MapOverlayItemResourceLoaded", this);
    OverlayItemListenerData data;
    listener->notify(getProxy(), &data, kItemEventSkeletonDataLoaded, nullptr);
  }
  // Fitted mode without a valid bound: nothing is laid out until one applies.
  if (waitingForBound) return false;

  // 7: the scale vector; world units per pixel keep the size on screen.
  double f = 1.0;
  if (!scaleWithMap) {
    float sx = 0, sy = 0;
    if (!globe && cameraDegree <= 0.0f && posture->worldToScreen(WrapX(p.x, cx), p.y, p.z, sx, sy)) {
      f = posture->getPixelUnitLengthAtRow(1.0f, sy);
    } else {
      f = PixelsToWorld(posture, 1.0);
      // On the globe the model's units are metres: a pixel's world units
      // times the globe camera's size factor, as globe icons take them.
      // Without a known factor the model has no size on the globe.
      if (globe) {
        if (!(onGlobe.sizeFactor > 0.0)) return false;
        f *= onGlobe.sizeFactor;
      }
    }
  }
  const double v[3] = {scale[0] * modelScale * f, scale[1] * modelScale * f, scale[2] * modelScale * f};

  // 8: scale, then rotate, then place.
  float viewMatrix[16];
  posture->getViewMatrix(viewMatrix);
  // On the globe the model stands relative to the eye: the view turns only.
  if (globe) viewMatrix[12] = viewMatrix[13] = viewMatrix[14] = 0.0f;
  Mat4d s = Mat4d::Identity();
  s.m[0] = static_cast<float>(v[0]);
  s.m[5] = static_cast<float>(v[1]);
  s.m[10] = static_cast<float>(v[2]);
  Mat4d t = Mat4d::Identity();
  if (globe) {
    t = onGlobe.frame;
  } else {
    t.m[12] = static_cast<float>(dx);
    t.m[13] = static_cast<float>(dy);
    t.m[14] = static_cast<float>(dz);
  }
  Mat4d r =
      FromQuaternion(vitrel::Quaterniond::FromEuler(pitch * kDegToRad, roll * kDegToRad, (yaw + mapAngle) * kDegToRad));
  if (fabs(tilt) > kTolerance) {
    // The camera tilts about its own horizontal axis: the first row of the
    // view matrix in world coordinates (on the globe, in the point's frame).
    const double axis[3] = {viewMatrix[0], viewMatrix[4], viewMatrix[8]};
    if (globe) {
      r = Mul(r, AxisAngle(Dot(axis, onGlobe.east), Dot(axis, onGlobe.south), Dot(axis, onGlobe.up), tilt * kDegToRad));
    } else {
      r = Mul(r, AxisAngle(axis[0], axis[1], axis[2], tilt * kDegToRad));
    }
  }
  const Mat4d model = Mul(Mul(s, r), t);
  float projection[16];
  posture->getProjectionMatrix(projection);

  // 9: single precision for the component.
  m_component->modelMatrix = vitrel::Matrix4x4f::FromDouble(model.m);
  for (int i = 0; i < 16; ++i) {
    m_component->viewMatrix.m[i] = viewMatrix[i];
    m_component->projectionMatrix.m[i] = projection[i];
  }
  return true;
}

// --- hit tests -------------------------------------------------------------

bool MapSkeletonOverlayItem::isIntersectCircle(double x, double y, int32_t /*radius*/) const {
  SKELETON_LOCKED_READ();
  VELD_LOGI(kLogTag, "[this=%p]Intersect info: %lf, %lf, %d, %d", this, x, y, m_customBoxWidth, m_customBoxHeight);
  if (m_customBoxWidth == kNoCustomBox || m_customBoxHeight == kNoCustomBox) return hitTestModelBox(x, y);
  return intersectWithCustomBox(x, y);
}

bool MapSkeletonOverlayItem::hitTestModelBox(double x, double y) const {
  IMapView* view = ownerView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || m_component == nullptr) return false;
  vitrel::Matrix4x4f m;
  vitrel::Matrix4x4f::Multiply(m, m_component->modelMatrix, m_component->viewMatrix);
  vitrel::Matrix4x4f::Multiply(m, m, m_component->projectionMatrix);
  float viewport[2] = {0, 0};
  posture->getScreenSize(viewport[0], viewport[1]);
  const float point[2] = {static_cast<float>(x), static_cast<float>(y)};
  const BoundingBox3d& box = m_component->localModelBox;
  if (!BoundingBox3d::isValid(box)) return false;
  const PickRay ray = buildPickRay(point, viewport, m);
  PickBox pick;
  pick.min =
      vitrel::Vector3f(static_cast<float>(box.min[0]), static_cast<float>(box.min[1]), static_cast<float>(box.min[2]));
  pick.max =
      vitrel::Vector3f(static_cast<float>(box.max[0]), static_cast<float>(box.max[1]), static_cast<float>(box.max[2]));
  return intersectRayBox(ray, pick);
}

bool MapSkeletonOverlayItem::intersectWithCustomBox(double x, double y) const {
  IMapView* view = ownerView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || m_component == nullptr) {
    VELD_LOGI(kFitLogTag, "[this=%p]mapview or component is null!", this);
    return false;
  }
  const BoundingBox3d& world = m_component->worldModelBox;
  if (!BoundingBox3d::isValid(world)) {
    VELD_LOGI(kFitLogTag, "[this=%p]Get model bounding box failed!", this);
    return false;
  }
  const double density = posture->getScreenLogicalScale();
  const double w = PixelsToWorld(posture, density * m_customBoxWidth);
  const double h = PixelsToWorld(posture, density * m_customBoxHeight);
  float viewport[2] = {0, 0};
  posture->getScreenSize(viewport[0], viewport[1]);
  double cx = 0, cy = 0, cz = 0;
  posture->getMapCenter(cx, cy, cz);
  const Coord3D<double> position = m_placement.load().position;
  const double dx = WrapX(position.x, cx) - cx;
  const double dy = position.y - cy;
  const double dz = position.z - cz;
  PickBox box;
  box.min = vitrel::Vector3f(static_cast<float>(dx - w / 2), static_cast<float>(dy - h / 2),
                             static_cast<float>(world.min[2] - cz));
  box.max = vitrel::Vector3f(static_cast<float>(dx + w / 2), static_cast<float>(dy + h / 2),
                             static_cast<float>(world.max[2] - cz));
  // The box turns with the model's yaw about the item's position.
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Translation(-dx, -dy, -dz);
  vitrel::Matrix4x4f::Multiply(m, m, vitrel::Matrix4x4f::RotationZ(static_cast<float>(m_pose.yaw() * kDegToRad)));
  vitrel::Matrix4x4f::Multiply(m, m, vitrel::Matrix4x4f::Translation(dx, dy, dz));
  vitrel::Matrix4x4f::Multiply(m, m, m_component->viewMatrix);
  vitrel::Matrix4x4f::Multiply(m, m, m_component->projectionMatrix);
  const float point[2] = {static_cast<float>(x), static_cast<float>(y)};
  const bool result = intersectRayBox(buildPickRay(point, viewport, m), box);
  VELD_LOGI(kFitLogTag,
            "[this=%p]intersect info: [%lf, %lf], [%lf, %lf], [%lf, %lf, %lf], [%lf, %lf, %lf], [%f, %f], [%d]", this,
            x, y, w, h, dx, dy, dz, cx, cy, cz, viewport[0], viewport[1], result ? 1 : 0);
  return result;
}

}  // namespace veld
