// The visible bounds of CZvMapCameraControl (CamViewBounds,
// zv_camera_view_bounds.h), read off the control they work on; the class is
// declared below the control, its body built on it.
#include <math.h>

#include "map_modules/camera/zv_camera_level_tables.h"
#include "map_modules/camera/zv_camera_view_bounds.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"

// Recomputes the bounds, the corner rays and the quads from the current param and camera. The
// ground viewport has to be written first, since updateSkyAndGround reads it back from the param.
void CamViewBounds::update(CZvMapCameraControl& control, const CamLevelTables& tables, float skyRow) {
  CameraControlParam& param = control.mutableParam();
  maco::MapCoreCamera& cam = *control.getRenderCamera();
  const CamViewport& vp = param.viewport;
  CamViewport gv = vp;
  // The ground begins at the sky row and keeps the viewport's bottom: top 0, height 2000 and row
  // 300.7 give top 300 and height 1700. A row at or below the bottom still leaves a height of 1.
  if (skyRow > 0.0f) {
    int32_t top = static_cast<int32_t>(skyRow);
    int32_t bottom = vp.top + vp.height;
    gv.top = CamToInt16(top);
    gv.height = CamToInt16(bottom - top > 1 ? bottom - top : 1);
  }
  param.groundViewport = gv;
  // Moves the two ray planes down by the centre's height, but only for a far camera with a raised
  // centre. A centre at 50 puts the planes at -150 and 2950.
  double heightOffset = (param.farFromEye && param.center.z > 0.0) ? -param.center.z : 0.0;
  float bx = 0.0f;
  float by = 0.0f;
  vitrel::StateMachine* sm = tables.stateMachine();
  if (sm != nullptr && sm->GetBool(vitrel::kBoolStateStartFinished) && sm->GetBool(vitrel::kBoolStateHalfWidthBorder) &&
      param.zoomLevel >= 11.0f) {
    bx = 2.0f * sm->GetInt(vitrel::kIntStateDpiPercent);
    by = 2.0f * sm->GetInt(vitrel::kIntStateBorderY);
  }
  // Without a sky only variants 0 and 1 are computed; 2 and 3 become copies of 0 after the loop,
  // so readers find four filled entries either way.
  int32_t variants = param.skyVisible ? 4 : 2;
  for (int32_t i = 0; i < variants; ++i) {
    CamScreenRect r;
    r.x = gv.left;
    r.y = gv.top;
    r.width = gv.width;
    r.height = gv.height;
    // Only variant 1 carries the border. It grows on both sides but upwards only: bx 40 and by 30
    // move x left by 20, widen by 40, and lift the top by 30 while the bottom stays.
    if (i == 1 && (bx != 0.0f || by != 0.0f)) {
      r.x -= bx / 2.0f;
      r.width += bx;
      r.y -= by;
      r.height += by;
    }
    // The factor multiplies the top row and the bottom edge is held: top 300, height 1700 and
    // factor 1.2 give top 360 and height 1640.
    if (param.skyVisible) {
      float bottom = r.y + r.height;
      r.y *= m_factors[i];
      r.height = bottom - r.y;
    }
    m_bounds[i] = control.getBoundOfScreenRect(r, &m_corners[i]);
  }
  if (!param.skyVisible) {
    m_bounds[2] = m_bounds[3] = m_bounds[0];
    m_corners[2] = m_corners[3] = m_corners[0];
  }
  for (int32_t i = 0; i < 4; ++i) {
    double west = 0.0;
    double north = 0.0;
    double east = 0.0;
    double south = 0.0;
    // Two opposite corners are enough here: left and top give west and north, right and bottom
    // give east and south.
    veld::Pixel20ToLonLat(m_bounds[i].left, m_bounds[i].top, false, west, north);
    veld::Pixel20ToLonLat(m_bounds[i].right, m_bounds[i].bottom, false, east, south);
    m_boundsLonLat[i].left = west;
    m_boundsLonLat[i].top = north;
    m_boundsLonLat[i].right = east;
    m_boundsLonLat[i].bottom = south;
  }
  // Corner rays for the map-core culling: ground points at two heights and
  // their middle.
  const float sx[4] = {static_cast<float>(gv.left), static_cast<float>(gv.left + gv.width),
                       static_cast<float>(gv.left + gv.width), static_cast<float>(gv.left)};
  const float sy[4] = {static_cast<float>(gv.top), static_cast<float>(gv.top), static_cast<float>(gv.top + gv.height),
                       static_cast<float>(gv.top + gv.height)};
  // Each corner fills three entries in a row, low point, high point and middle, so corner 2 owns
  // entries 6 to 8.
  for (int32_t c = 0; c < 4; ++c) {
    // Both points start at the centre because the results of the two casts below are not checked.
    vitrel::Vector3d lo = param.center;
    vitrel::Vector3d hi = param.center;
    cam.ScreenToGround(sx[c], sy[c], -100.0 + heightOffset, lo);
    cam.ScreenToGround(sx[c], sy[c], 3000.0 + heightOffset, hi);
    m_cornerRays[c * 3] = lo;
    m_cornerRays[c * 3 + 1] = hi;
    m_cornerRays[c * 3 + 2] = (lo + hi) * 0.5;
  }
  updateSkyAndGround(param, cam);
}

// Builds the two quads in the order top left, top right, bottom left, bottom right. This differs
// from the corner rays, which run around the rectangle.
void CamViewBounds::updateSkyAndGround(const CameraControlParam& param, maco::MapCoreCamera& camera) {
  const CamViewport& gv = param.groundViewport;
  const float left = gv.left;
  const float right = static_cast<float>(gv.left + gv.width);
  const float top = gv.top;
  const float bottom = static_cast<float>(gv.top + gv.height);
  const float sx[4] = {left, right, left, right};
  const float sy[4] = {top, top, bottom, bottom};
  for (int32_t c = 0; c < 4; ++c) {
    vitrel::Vector3d g;
    // A top corner that misses the ground lies at or above the horizon and takes the far point; a
    // missed bottom corner takes the centre.
    if (!camera.ScreenToGround(sx[c], sy[c], 0.0, g)) g = c < 2 ? param.farPoint : param.center;
    m_groundQuad[c] = g;
  }

  // The sky quad stands on the far edge of the ground quad.
  const vitrel::Vector3d& a = m_groundQuad[0];
  const vitrel::Vector3d& b = m_groundQuad[1];
  m_skyQuad[2] = a;
  m_skyQuad[3] = b;
  const vitrel::Vector3d edge = b - a;
  const double width = sqrt(vitrel::Vector3d::Dot(edge, edge));
  // Crossing the edge with the up axis gives a horizontal normal, so the sky plane stands upright
  // on the edge.
  vitrel::Vector3d normal = vitrel::Vector3d::Cross(edge, vitrel::Vector3d(0.0, 0.0, 1.0));
  // Far corners that nearly coincide define no plane; the flag then sends both top corners to the
  // fallback.
  const bool flat = vitrel::Vector3d::Normalize(normal) <= 1e-4;
  const CamViewport& vp = param.viewport;
  const float topX[2] = {static_cast<float>(vp.left), static_cast<float>(vp.left + vp.width)};
  for (int32_t c = 0; c < 2; ++c) {
    const vitrel::Vector3d& base = m_skyQuad[2 + c];
    vitrel::Vector3d origin;
    vitrel::Vector3d dir;
    camera.ScreenRay(topX[c], vp.top, origin, dir);
    const double along = vitrel::Vector3d::Dot(dir, normal);
    // Ray against plane: a base 10 units away along the normal and a direction component of 0.5
    // give t = 20. A ray almost parallel to the plane would divide by nearly zero, so it gets -1,
    // which the next line takes as no hit.
    const double t = flat || fabs(along) < 1e-12 ? -1.0 : vitrel::Vector3d::Dot(base - origin, normal) / along;
    // Only a hit in front of the eye counts. Otherwise the corner is put straight above its base,
    // as high as the edge is wide.
    m_skyQuad[c] = t > 0.0 && isfinite(t) ? origin + dir * t : base + vitrel::Vector3d(0.0, 0.0, width);
  }
}

CamWorldRect CamViewBounds::boundOfScreenRect(const CameraControlParam& param, maco::MapCoreCamera& camera,
                                              const CamScreenRect& rect, CamCorners* corners) {
  float right = fmaxf(static_cast<float>(param.windowWidth), rect.x + rect.width);
  float bottom = fmaxf(static_cast<float>(param.windowHeight), rect.y + rect.height);
  float px[4] = {rect.x, right, right, rect.x};
  float py[4] = {rect.y, rect.y, bottom, bottom};
  bool raise = param.skyVisible && param.pitch > 0.0f;
  float groundTop = param.groundViewport.top;
  CamWorldRect out;
  // Inverted extremes, so the first corner replaces all four sides. As a missed corner also yields
  // a point, they do not survive the loop.
  out.left = out.top = 1e300;
  out.right = out.bottom = -1e300;
  for (int32_t i = 0; i < 4; ++i) {
    // With a visible sky and a tilted camera, corners above the ground's top row are pulled down
    // to it before the cast.
    float y = (raise && py[i] < groundTop) ? groundTop : py[i];
    vitrel::Vector3d g;
    // A corner above the horizon counts as the centre.
    if (!camera.ScreenToGround(px[i], y, 0.0, g)) g = param.center;
    if (corners != nullptr) {
      corners->x[i] = g.x;
      corners->y[i] = g.y;
    }
    out.left = fmin(out.left, g.x);
    out.right = fmax(out.right, g.x);
    out.top = fmin(out.top, g.y);
    out.bottom = fmax(out.bottom, g.y);
  }
  return out;
}

// Takes up to four factors and ignores the rest. A shorter list changes only the leading entries
// and leaves the others as they were.
void CamViewBounds::setBoundFactors(const std::vector<float>& factors) {
  size_t n = factors.size() < 4 ? factors.size() : 4;
  for (size_t i = 0; i < n; ++i) m_factors[i] = factors[i];
  // A first factor of about 0 would move the top of variant 0 to row 0, so it is replaced by 1.
  // The other three are stored unchecked.
  if (n > 0 && fabsf(m_factors[0]) <= 1e-8f) m_factors[0] = 1.0f;
}
