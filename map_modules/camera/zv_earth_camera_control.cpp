/*
 * Drives a render camera that orbits a point on an earth-sized sphere, and answers screen, world
 * and visibility queries for it. setCenter or setTarget stores the centre in world, geographic and
 * earth-centred form, updateDistance turns the map scale into an eye distance, and updateMatrices
 * then derives the clip planes, matrices, frustum and horizon plane. The queries read that stored
 * state, so they describe the last updateMatrices and have to follow it. Tile boxes and stored
 * planes are relative to m_param.centerEcef, while rays are earth-centred.
 */
#include "map_modules/camera/zv_earth_camera_control.h"

#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_pose_steps.h"
#include "map_modules/camera/zv_camera_screen_space.h"
#include "qtk/geo_converter.h"
#include "qtk/tile_math.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr double kEarthCamDegToRad = 0.017453292519943295;
constexpr double kEarthCamR = 6378137.0;
constexpr double kEarthCamDiameter = 12756274.0;
// Longitude that screenToWorld takes as a failed earth-centred conversion.
constexpr double kEarthCamNoPosition = -9999999.0;

// Offsets (column, row) of the level-3 tiles around the centre tile, ring by
// ring: the centre, rings 1 to 3 complete, the first 15 of ring 4.
struct EarthCamTileOffsets {
  int8_t col[64];
  int8_t row[64];
  EarthCamTileOffsets() {
    int32_t n = 0;
    auto add = [&](int32_t c, int32_t r) {
      if (n < 64) {
        col[n] = static_cast<int8_t>(c);
        row[n] = static_cast<int8_t>(r);
        ++n;
      }
    };
    add(0, 0);
    // Ring r has 8r offsets: 4 on the axes, 8(r - 1) between, 4 corners. The centre and rings 1 to
    // 3 give 1 + 8 + 16 + 24 = 49, so the n < 64 guard stops ring 4 after 15 of its 32 and keeps
    // the writes inside the arrays.
    for (int32_t r = 1; r <= 4; ++r) {
      add(0, -r);
      add(r, 0);
      add(0, r);
      add(-r, 0);
      for (int32_t k = 1; k <= r - 1; ++k) {
        add(-k, -r);
        add(r, -k);
        add(k, r);
        add(-r, k);
        add(k, -r);
        add(r, k);
        add(-k, r);
        add(-r, -k);
      }
      add(-r, -r);
      add(r, -r);
      add(r, r);
      add(-r, r);
    }
  }
};

const EarthCamTileOffsets& EarthCamOffsets() {
  // Built on the first call and shared read-only afterwards; the language runs this initialisation
  // once even when first calls coincide.
  static const EarthCamTileOffsets offsets;
  return offsets;
}

}  // namespace

CZvEarthCameraControl::CZvEarthCameraControl() : m_savedProjection(vitrel::Matrix4x4f::Identity()) {}

CZvEarthCameraControl::~CZvEarthCameraControl() = default;

// The caller owns the new object, which carries none of this control's state until copyFrom is
// called on it.
CZvMapCameraControl* CZvEarthCameraControl::createSameKind() const { return new CZvEarthCameraControl(); }

void CZvEarthCameraControl::copyFrom(const CZvMapCameraControl& other) {
  CZvMapCameraControl::copyFrom(other);
  // The pointer form of the cast yields null for a control of another kind; then just the base
  // state is taken over and the horizon and frustum values here stay as they were.
  const CZvEarthCameraControl* globe = dynamic_cast<const CZvEarthCameraControl*>(&other);
  if (globe == nullptr) return;
  m_savedProjection = globe->m_savedProjection;
  m_horizonRatio = globe->m_horizonRatio;
  m_horizonRadius = globe->m_horizonRadius;
  m_horizonPlaneDistance = globe->m_horizonPlaneDistance;
  for (int32_t i = 0; i < 4; ++i) m_horizonPlane[i] = globe->m_horizonPlane[i];
  for (int32_t p = 0; p < 6; ++p) {
    for (int32_t i = 0; i < 4; ++i) m_planes[p][i] = globe->m_planes[p][i];
    m_planeCorner[p] = globe->m_planeCorner[p];
  }
  m_frustumMin = globe->m_frustumMin;
  m_frustumMax = globe->m_frustumMax;
}

void CZvEarthCameraControl::Update(CameraControlParam& param) {
  maco::MapCoreCamera* cam = getRenderCamera();
  cam->ApplyPoseToView();
  cam->SetNear(static_cast<float>(param.nearPlane));
  cam->SetFar(static_cast<float>(param.farPlane));
  // This path returns before the projection is saved and before the far plane is extended, so
  // m_savedProjection keeps its earlier value.
  if (param.forceCentredProjection) {
    cam->SetProjectionCenter(0.5f, 0.5f);
    return;
  }
  // The projection has to be built and saved here, while the ordinary far plane is set; the next
  // SetFar replaces that plane.
  cam->UpdateProjection();
  m_savedProjection = cam->GetProjectionMatrix();
  // Draw the whole globe: the far plane reaches past the earth's far side.
  cam->SetFar(static_cast<float>(param.farPlane + kEarthCamDiameter));
  cam->UpdateProjection();
  vitrel::StateMachine* sm = m_tables.stateMachine();
  if (sm != nullptr && sm->GetBool(vitrel::kBoolStateCentredGlobe)) {
    cam->SetProjectionCenter(0.5f, 0.5f);
    return;
  }
  float x = param.nx;
  if (param.nakeEyeEnabled && param.nakeEyeState >= 1) {
    // With the default offsets and nx = 0.5, state 1 gives 0.484 and a higher state 0.516.
    x = param.nx + (param.nakeEyeState == 1 ? param.nakeEyeLeftOffset : param.nakeEyeRightOffset);
    VELD_LOGI("NakeEye", "[this=%p]isNakeEye %d  NakeEyeState %d lf %f tf %f", this, param.nakeEyeEnabled ? 1 : 0,
              param.nakeEyeState, x, param.ny);
  }
  cam->SetProjectionCenter(x, param.ny);
}

void CZvEarthCameraControl::applyZoomLimits() {
  m_param.skyVisible = false;
  m_param.highPitch = false;
  CamPoseSteps::updateFieldOfView(*this);
}

// Reads pixelsPerUnit and centerEcef, so the centre and zoom must be stored first.
void CZvEarthCameraControl::updateDistance() {
  maco::MapCoreCamera* cam = getRenderCamera();
  double t = tan(cam->GetFovy() / 2.0);
  // Eye distance in pixels at which the viewport height fills the field of view: 1000 pixels at 45
  // degrees give 500 / 0.4142, about 1207. The lower bound on the tangent avoids a division by
  // zero.
  double focal = (m_param.viewport.height / 2.0) / (fabs(t) > 1e-12 ? t : 1e-12);
  vitrel::StateMachine* sm = m_tables.stateMachine();
  double factor = sm != nullptr ? sm->GetFloat(vitrel::kFloatStateGlobeDistance) : 0.0;
  // Without a configured factor: metres per world unit at the equator, so
  // that the globe shows the map's scale there.
  if (!(fabs(factor) > 1e-8)) factor = veld::kMetresPerP20Unit;
  double ppu = m_param.pixelsPerUnit > 1e-30f ? m_param.pixelsPerUnit : 1e-30;
  // Metres per unit times pixels, divided by pixels per unit, leaves metres. With a factor of
  // 0.15, a focal length of 1207 and one pixel per unit the eye is about 181 m away; halving
  // pixelsPerUnit doubles that.
  m_param.cameraDistance = factor * focal / ppu;
  cam->SetTargetPoint(m_param.centerEcef);
  cam->SetOrbitOnSphere(m_param.rollAngle, static_cast<float>(m_param.cameraDistance));
}

float CZvEarthCameraControl::getPixelsPerUnit() const {
  return static_cast<float>(1.0 / unitsPerPixelAt(m_param.zoomLevel, m_param.logicalZoomScale));
}

float CZvEarthCameraControl::getMaxPitchAtLevel(float level) {
  return m_pitchLimits.plainMaxPitchAtLevel(*this, m_tables, level);
}

// Ignores its argument and derives both planes from cameraDistance, which must therefore be
// current.
void CZvEarthCameraControl::setNearFar(double /*far*/) {
  double d = m_param.cameraDistance;
  m_param.nearPlane = 0.1 * d;
  // With a = d + R, the horizon circle's plane lies R * R / a from the earth's centre, so this is
  // its distance from the eye. For d = R it is 2R - R / 2 = 1.5R. For a positive d the result lies
  // between d and 2d, which keeps far / near below 20 until Update extends the far plane.
  m_param.farPlane = (d + kEarthCamR) - kEarthCamR * kEarthCamR / (d + kEarthCamR);
  maco::MapCoreCamera* cam = getRenderCamera();
  cam->SetNear(static_cast<float>(m_param.nearPlane));
  cam->SetFar(static_cast<float>(m_param.farPlane));
}

void CZvEarthCameraControl::setCenter(const vitrel::Vector3d& point, float zoom) {
  vitrel::Vector3d c = CamPoseSteps::takeZoomAndCenter(*this, point, zoom);
  maco::MapCoreCamera* cam = getRenderCamera();
  // Wraps x into one world width: -1 becomes 268435455. y is left alone, as the map repeats just
  // from east to west.
  c.x = c.x - floor(c.x / kCamWorldSize) * kCamWorldSize;
  m_param.center = c;
  // Each form is computed from the one before, so this order keeps the three centres in agreement.
  m_param.centerLonLat = CamWorldToLonLat(c);
  m_param.centerEcef = CamLonLatToEcef(m_param.centerLonLat);
  m_param.pixelsPerUnit = getPixelsPerUnit();
  cam->SetTargetPoint(m_param.centerEcef);
}

// Ignores the angle, so the globe keeps looking straight down even though getMaxPitchAtLevel still
// reports a limit.
void CZvEarthCameraControl::setPitch(float /*angle*/) {}

// The screen anchor has no effect here: zooming leaves the centre where it is, and
// rotateAroundScreenPoint does the same for rotation.
vitrel::Vector3d CZvEarthCameraControl::zoomAroundScreenPoint(const vitrel::Vector3d& centre, float /*level*/,
                                                              float /*ax*/, float /*ay*/) {
  return centre;
}

vitrel::Vector3d CZvEarthCameraControl::rotateAroundScreenPoint(const vitrel::Vector3d& centre, float /*angle*/,
                                                                float /*ax*/, float /*ay*/) {
  return centre;
}

// Runs the stored centre and zoom through setCenter again, which renews the geographic and
// earth-centred centre and pixelsPerUnit.
void CZvEarthCameraControl::reapplyCenter() { setCenter(m_param.center, m_param.zoomLevel); }

// Unlike setCenter, this neither wraps x nor touches the zoom or pixelsPerUnit.
void CZvEarthCameraControl::setTarget(double x, double y, double z) {
  vitrel::Vector3d world(x, y, z);
  vitrel::Vector3d lonLat = CamWorldToLonLat(world);
  vitrel::StateMachine* sm = m_tables.stateMachine();
  double limit = sm != nullptr ? fabs(static_cast<double>(sm->GetFloat(vitrel::kFloatStateGlobeLatLimit))) : 0.0;
  // A limit of 0 means no clamping, and the sign of the setting is dropped. With a limit of 80,
  // latitude 85 becomes 80.
  if (limit > 1e-8 && (lonLat.y < -limit || lonLat.y > limit)) {
    lonLat.y = lonLat.y < -limit ? -limit : limit;
    world = CamLonLatToWorld(lonLat);
    // Restores the caller's height after the conversion from the clamped position.
    world.z = z;
  }
  m_param.center = world;
  m_param.centerLonLat = CamWorldToLonLat(world);
  m_param.centerEcef = CamLonLatToEcef(m_param.centerLonLat);
  getRenderCamera()->SetTargetPoint(m_param.centerEcef);
}

double CZvEarthCameraControl::getUnitsPerPixelAtRow(float /*row*/) {
  maco::MapCoreCamera* cam = getRenderCamera();
  double delta = cam->GetCameraDistance();
  double t = tan(m_param.fieldOfView * kEarthCamDegToRad / 2.0);
  double width = m_param.viewport.width > 0 ? m_param.viewport.width : 1;
  if (fabs(t) <= 1e-12) return 0.0;
  return (kEarthCamR - delta) * 0.149 / t / width;
}

void CZvEarthCameraControl::updateMatrices(bool /*withFar*/) {
  CamScreenSpace::pushScreenToCamera(m_param, *getRenderCamera());
  // Order matters from here: Update reads the planes set by setNearFar and saves the projection,
  // the capture copies that projection, and buildFrustum reads the captured view-projection matrix
  // and the camera's extended far plane.
  setNearFar(0.0);
  Update(m_param);
  maco::MapCoreCamera* cam = getRenderCamera();
  m_matrices.captureWithProjection(*cam, m_savedProjection);
  m_param.pixelUnit = static_cast<float>(getUnitsPerPixelAtRow(0.0f));
  cam->SetPixelUnit(m_param.pixelUnit);
  buildFrustum();
  // Horizon circle seen from the eye.
  double a = m_param.cameraDistance + kEarthCamR;
  // Distance of the horizon plane from the earth's centre. For an eye R above the ground, a = 2R,
  // farPlane = 1.5R and h = R / 2, giving a circle radius of about 0.866R and a ratio of 0.5.
  double h = a - m_param.farPlane;
  double l2 = kEarthCamR * kEarthCamR - h * h;
  m_horizonRadius = l2 > 0.0 ? sqrt(l2) : 0.0;
  m_horizonRatio = a > 0.0 ? kEarthCamR / a : 0.0;
  m_horizonPlaneDistance = m_param.farPlane;
  // Plane of the horizon circle in local coordinates: n . q + d = 0 with n
  // the radial direction of the centre and the plane h from the earth's
  // centre.
  vitrel::Vector3d n = m_param.centerEcef;
  double len = vitrel::Vector3d::Normalize(n);
  if (len <= 1e-8) n = vitrel::Vector3d(0, 1, 0);
  m_horizonPlane[0] = n.x;
  m_horizonPlane[1] = n.y;
  m_horizonPlane[2] = n.z;
  // The local origin lies len along n and the plane h along it, so points on the plane satisfy n .
  // q = h - len. With len = R and h = R / 2 the plane runs R / 2 below the centre.
  m_horizonPlane[3] = len - h;
}

void CZvEarthCameraControl::buildFrustum() {
  const float* m = m_matrices.getViewProjMatrix().m;
  // Row i of the column-major matrix: (m[i], m[4 + i], m[8 + i], m[12 + i]).
  for (int32_t p = 0; p < 6; ++p) {
    // Planes come in pairs per clip axis: row 3 plus the axis row for the lower bound (-w <= x),
    // row 3 minus it for the upper (x <= w).
    int32_t row = p / 2;
    double sign = (p % 2 == 0) ? 1.0 : -1.0;
    double plane[4];
    for (int32_t c = 0; c < 4; ++c) plane[c] = m[c * 4 + 3] + sign * m[c * 4 + row];
    // Dividing by the normal's length makes plane values distances; a degenerate normal is left
    // unscaled to avoid dividing by zero.
    double len = sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    if (len > 1e-20) {
      for (int32_t c = 0; c < 4; ++c) plane[c] /= len;
    }
    for (int32_t c = 0; c < 4; ++c) m_planes[p][c] = plane[c];
    // A normal of (0.6, -0.8, 0) gives code 1: maximum x, minimum y, minimum z. A zero component
    // may take either side, since it adds nothing.
    m_planeCorner[p] = static_cast<uint8_t>((plane[0] > 0 ? 1 : 0) | (plane[1] > 0 ? 2 : 0) | (plane[2] > 0 ? 4 : 0));
  }
  // Axis-aligned box around the frustum corners, used by boxInView as a cheap first rejection.
  maco::MapCoreCamera* cam = getRenderCamera();
  vitrel::Vector3f corners[8];
  cam->GetFrustumCorners(corners, cam->GetNear(), cam->GetFar());
  m_frustumMin = vitrel::Vector3d(1e300, 1e300, 1e300);
  m_frustumMax = vitrel::Vector3d(-1e300, -1e300, -1e300);
  for (const vitrel::Vector3f& c : corners) {
    m_frustumMin.x = fmin(m_frustumMin.x, c.x);
    m_frustumMin.y = fmin(m_frustumMin.y, c.y);
    m_frustumMin.z = fmin(m_frustumMin.z, c.z);
    m_frustumMax.x = fmax(m_frustumMax.x, c.x);
    m_frustumMax.y = fmax(m_frustumMax.y, c.y);
    m_frustumMax.z = fmax(m_frustumMax.z, c.z);
  }
}

bool CZvEarthCameraControl::boxInView(int32_t mode, const vitrel::Vector3d& boxMin,
                                      const vitrel::Vector3d& boxMax) const {
  if (boxMax.x < m_frustumMin.x || boxMin.x > m_frustumMax.x || boxMax.y < m_frustumMin.y ||
      boxMin.y > m_frustumMax.y || boxMax.z < m_frustumMin.z || boxMin.z > m_frustumMax.z) {
    return false;
  }
  bool cut = false;
  for (int32_t p = 0; p < 6; ++p) {
    const double* pl = m_planes[p];
    uint8_t code = m_planeCorner[p];
    // Corner farthest along the normal and the one opposite.
    double px = (code & 1) ? boxMax.x : boxMin.x;
    double py = (code & 2) ? boxMax.y : boxMin.y;
    double pz = (code & 4) ? boxMax.z : boxMin.z;
    double nx = (code & 1) ? boxMin.x : boxMax.x;
    double ny = (code & 2) ? boxMin.y : boxMax.y;
    double nz = (code & 4) ? boxMin.z : boxMax.z;
    // If even the farthest corner is outside one plane, the whole box is. If just the opposite
    // corner is outside, the plane cuts the box: for x >= 10 and a box from 5 to 15, the corners
    // give 5 and -5.
    if (pl[0] * px + pl[1] * py + pl[2] * pz + pl[3] < 0.0) return false;
    if (pl[0] * nx + pl[1] * ny + pl[2] * nz + pl[3] < 0.0) cut = true;
  }
  // Mode 1 also accepts boxes that merely pass the plane tests, which can include some near a
  // frustum edge that do not really meet it.
  return mode == 1 ? true : !cut;
}

void CZvEarthCameraControl::updateViewBounds(float skyRow) { CZvMapCameraControl::updateViewBounds(skyRow); }

// The screen rectangle is ignored, so different rectangles get the same bound until the view
// changes.
CamWorldRect CZvEarthCameraControl::getBoundOfScreenRect(const CamScreenRect& /*rect*/, CamCorners* corners) {
  const vitrel::Vector3d& ll = m_param.centerLonLat;
  int32_t col = 0;
  int32_t row = 0;
  double lon = ll.x < -180.0 ? -180.0 : (ll.x >= 180.0 ? 179.999999 : ll.x);
  double lat = ll.y < -90.0 ? -90.0 : (ll.y >= 90.0 ? 89.999999 : ll.y);
  qtk::geo::TileOfLonLat(3, lat, lon, col, row);
  const EarthCamTileOffsets& offsets = EarthCamOffsets();
  double west = 1e300;
  double east = -1e300;
  double south = 1e300;
  double north = -1e300;
  bool any = false;
  for (int32_t i = 0; i < 64; ++i) {
    int32_t dc = offsets.col[i];
    int32_t r = row + offsets.row[i];
    // The window from -3 to 4 is eight columns wide, once around the globe at level 3, so no
    // column is counted twice. Rows do not wrap and are dropped outside 0 to 7.
    if (dc < -3 || dc > 4 || r < 0 || r > 7) continue;
    int32_t c = col + dc;
    // The bounds formula is linear in the column, so columns past the date
    // line continue the longitudes.
    qtk::geo::GeoBounds b = qtk::geo::TileBounds(c, r, 3);
    // Earth-centred box of the tile relative to the centre (3 x 3 samples
    // to hold the bulge of the sphere).
    vitrel::Vector3d mn(1e300, 1e300, 1e300);
    vitrel::Vector3d mx(-1e300, -1e300, -1e300);
    for (int32_t a = 0; a <= 2; ++a) {
      for (int32_t bb = 0; bb <= 2; ++bb) {
        double plon = b.west + (b.east - b.west) * a / 2.0;
        double plat = b.south + (b.north - b.south) * bb / 2.0;
        vitrel::Vector3d e = CamLonLatToEcef(vitrel::Vector3d(plon, plat, 0.0)) - m_param.centerEcef;
        mn = vitrel::Vector3d(fmin(mn.x, e.x), fmin(mn.y, e.y), fmin(mn.z, e.z));
        mx = vitrel::Vector3d(fmax(mx.x, e.x), fmax(mx.y, e.y), fmax(mx.z, e.z));
      }
    }
    // Partly visible tiles count too. The box must be relative to centerEcef because the frustum
    // planes are.
    if (!boxInView(1, mn, mx)) continue;
    any = true;
    west = fmin(west, b.west);
    east = fmax(east, b.east);
    south = fmin(south, b.south);
    north = fmax(north, b.north);
  }
  CamWorldRect out;
  // With no tile in view the result is an empty rectangle at the centre.
  if (!any) {
    out.left = out.right = m_param.center.x;
    out.top = out.bottom = m_param.center.y;
  } else {
    double lim = veld::kMaxLatitude;
    north = north > lim ? lim : north;
    south = south < -lim ? -lim : south;
    vitrel::Vector3d nw = CamLonLatToWorld(vitrel::Vector3d(west, north, 0.0));
    vitrel::Vector3d se = CamLonLatToWorld(vitrel::Vector3d(east, south, 0.0));
    out.left = nw.x;
    out.top = nw.y;
    out.right = se.x;
    out.bottom = se.y;
  }
  // Corners run clockwise from the top left.
  if (corners != nullptr) {
    corners->x[0] = out.left;
    corners->y[0] = out.top;
    corners->x[1] = out.right;
    corners->y[1] = out.top;
    corners->x[2] = out.right;
    corners->y[2] = out.bottom;
    corners->x[3] = out.left;
    corners->y[3] = out.bottom;
  }
  return out;
}

bool CZvEarthCameraControl::rayToGlobe(const vitrel::Vector3d& origin, const vitrel::Vector3d& dir,
                                       vitrel::Vector3d& hit) const {
  // |origin + t dir|^2 = R^2 with |dir| = 1.
  double b = vitrel::Vector3d::Dot(origin, dir);
  double c = vitrel::Vector3d::Dot(origin, origin) - kEarthCamR * kEarthCamR;
  double disc = b * b - c;
  // c > 0 means the origin is outside the sphere; a tiny or negative discriminant means the ray
  // misses or just grazes it. The smaller root is the near side: from 2R straight towards the
  // earth's centre, b = -2R and c = 3R * R, so t = 2R - R = R.
  if (c > 0.0 && disc > 1e-9) {
    double t = -b - sqrt(disc);
    if (t >= 0.0) {
      hit = origin + dir * t;
      return true;
    }
  }
  // Past the limb: the horizon plane (stored relative to the local origin).
  vitrel::Vector3d local = origin - m_param.centerEcef;
  double denom = m_horizonPlane[0] * dir.x + m_horizonPlane[1] * dir.y + m_horizonPlane[2] * dir.z;
  if (fabs(denom) <= 1e-12) return false;
  double num =
      m_horizonPlane[0] * local.x + m_horizonPlane[1] * local.y + m_horizonPlane[2] * local.z + m_horizonPlane[3];
  double t = -num / denom;
  if (!(t >= 0.0) || !isfinite(t)) return false;
  hit = origin + dir * t;
  return true;
}

bool CZvEarthCameraControl::screenToWorld(float sx, float sy, vitrel::Vector3d& out) {
  if (!isfinite(sx) || !isfinite(sy)) return false;
  vitrel::Vector3d origin;
  vitrel::Vector3d dir;
  getRenderCamera()->ScreenRay(sx, sy, origin, dir);
  vitrel::Vector3d hit;
  if (!rayToGlobe(origin, dir, hit)) return false;
  vitrel::Vector3d ll = CamEcefToLonLat(hit);
  if (fabs(ll.x - kEarthCamNoPosition) <= 1e-8) return false;
  // Longitude continuous with the centre's.
  const vitrel::Vector3d& c = m_param.centerEcef;
  double hc = sqrt(c.x * c.x + c.y * c.y);
  double hh = sqrt(hit.x * hit.x + hit.y * hit.y);
  // On the earth's axis the horizontal direction is undefined, so the converted longitude is kept
  // there.
  if (hc > 1e-8 && hh > 1e-8) {
    double dot = (c.x * hit.x + c.y * hit.y) / (hc * hh);
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    dot = dot < -1.0 ? -1.0 : (dot > 1.0 ? 1.0 : dot);
    double angle = acos(dot) / kEarthCamDegToRad;
    double cross = c.x * hit.y - c.y * hit.x;
    // acos gives an unsigned angle up to 180 degrees and the cross product picks the side. With
    // the centre at 179, a hit 4 degrees away becomes 175 or 183, not -177, so a drag across the
    // date line does not jump by a world width.
    ll.x = m_param.centerLonLat.x + (cross <= 0.0 ? angle : -angle);
  }
  out = CamLonLatToWorld(vitrel::Vector3d(ll.x, ll.y, 0.0));
  return true;
}

bool CZvEarthCameraControl::worldToScreen(const vitrel::Vector3d& world, vitrel::Vector3f& out) {
  vitrel::Vector3d ecef = CamLonLatToEcef(CamWorldToLonLat(world));
  vitrel::Vector3f screen;
  // `out` keeps its old value on failure.
  if (!getRenderCamera()->WorldToScreenPoint(ecef, screen, true)) return false;
  out = screen;
  return true;
}
