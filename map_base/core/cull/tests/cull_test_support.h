// Views of a map camera for the culling tests and benchmarks: the view
// quadrilateral on the ground computed in double precision from a target,
// zoom, pitch and heading; the view given to a visible area; a framework
// with cull services and a visitor parameter that carries the area; and
// brute-force coverings (every tile of the
// level near the view whose box meets the convex view quadrilateral).
#pragma once

#include <math.h>
#include <stdint.h>

#include <memory>
#include <set>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_result_container.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/visible_area.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/math/camera.h"

namespace culltest {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWorldSize = 268435456.0;  // 2^28 world units

struct ViewPose {
  double targetX = 0.0;  // world units
  double targetY = 0.0;
  double zoom = 10.0;
  double pitchDeg = 0.0;    // from straight down
  double headingDeg = 0.0;  // clockwise from north
  int width = 512;          // viewport pixels
  int height = 512;
  double fovy = kPi / 4.0;
};

// A pose over a point of the world given as tile column/row in [0, 1) of the
// whole world.
inline ViewPose PoseAt(double fx, double fy, double zoom, double pitch, double heading) {
  ViewPose s;
  s.targetX = fx * kWorldSize;
  s.targetY = fy * kWorldSize;
  s.zoom = zoom;
  s.pitchDeg = pitch;
  s.headingDeg = heading;
  return s;
}

struct TestView {
  maco::ViewQuad quad{};     // far-left, far-right, near-right, near-left
  maco::RectD worldRect{};   // bounding rectangle of the quad
  maco::RectD lonLatRect{};  // the same in degrees {west, south, east, north}
  vitrel::Vector3f eye;      // eye relative to the target
  vitrel::Vector3f up;
};

// World x east, y south, z up. The camera sits behind the target along the
// heading, tilted by the pitch, at the distance where one screen pixel is
// one pixel of the zoom level.
inline TestView MakeView(const ViewPose& s) {
  const double h = s.headingDeg * kPi / 180.0;
  const double p = s.pitchDeg * kPi / 180.0;
  const double fx = sin(h), fy = -cos(h);  // forward on the ground
  const double rx = cos(h), ry = sin(h);   // right on the ground
  const double units_per_pixel = ldexp(1.0, 20) / pow(2.0, s.zoom);
  const double t = tan(s.fovy / 2.0);
  const double d = s.height * units_per_pixel / (2.0 * t);
  const double ex = -d * sin(p) * fx, ey = -d * sin(p) * fy, ez = d * cos(p);
  // View direction, up (towards the far side of the view) and right.
  const double dx = -ex / d, dy = -ey / d, dz = -ez / d;
  const double ux = cos(p) * fx, uy = cos(p) * fy, uz = sin(p);
  const double aspect = static_cast<double>(s.width) / s.height;
  TestView v;
  const double corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i) {
    const double sx = corners[i][0] * t * aspect, sy = corners[i][1] * t;
    const double wx = dx + sx * rx + sy * ux;
    const double wy = dy + sx * ry + sy * uy;
    const double wz = dz + sy * uz;
    const double k = -ez / wz;  // wz < 0: the ray meets the ground
    v.quad.p[i] = maco::ViewPoint{s.targetX + ex + k * wx, s.targetY + ey + k * wy};
  }
  v.worldRect = maco::BoundingRect(v.quad.p, 4);
  double west = 0, north = 0, east = 0, south = 0;
  veld::PixelToLonLat(20, v.worldRect.x0, v.worldRect.y0, west, north);
  veld::PixelToLonLat(20, v.worldRect.x1, v.worldRect.y1, east, south);
  v.lonLatRect = maco::RectD{west, south, east, north};
  v.eye = vitrel::Vector3f(static_cast<float>(ex), static_cast<float>(ey), static_cast<float>(ez));
  v.up = vitrel::Vector3f(static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz));
  return v;
}

inline void ApplyCamera(vitrel::Camera& camera, const ViewPose& s, const TestView& v) {
  camera.LookAt(v.eye, vitrel::Vector3f(0, 0, 0), v.up);
  camera.SetPerspective(static_cast<float>(s.fovy), static_cast<float>(s.width) / s.height, 1.0f, 1e9f);
}

// Gives the data type's family of `area` the view.
inline void PublishView(maco::VisibleArea& area, uint32_t dataType, const TestView& v) {
  maco::FamilyView& family = area.families[maco::GetViewFamily(dataType)];
  family.known = true;
  family.quad = v.quad;
  family.worldRect = v.worldRect;
  family.lonLatRect = v.lonLatRect;
}

// The zoom of `area`; the integer zoom is its whole part.
inline void SetZoom(maco::VisibleArea& area, double zoom) {
  area.styleZoom = static_cast<float>(zoom);
  area.integerZoom = static_cast<int32_t>(zoom);
}

// The grid value: elements 2 and 3 the spiral entries, 4 the key limit.
inline void SetLimits(vitrel::StateMachine* states, int32_t maxGrid, int32_t sortCount) {
  const int32_t grid[maco::kCullLimitCount] = {0, 0, sortCount, sortCount, maxGrid};
  vitrel::Value v;
  v.SetBytes(grid, sizeof grid, vitrel::kValueBytes);
  states->SetValue(vitrel::kValueStateGrid, v);
}

class FakeCullServices : public maco::CullServices {
 public:
  explicit FakeCullServices(vitrel::Framework* framework) : results(framework) {}
  maco::CullResultContainer* GetCullResults() override { return &results; }
  bool IsDataTypeVisible(uint32_t dataType) const override { return hidden.count(dataType) == 0; }

  maco::CullResultContainer results;
  std::set<uint32_t> hidden;
};

// A framework with cull services, a camera and a visitor parameter that
// carries the visible area `area` (zoom 10, no view until Show).
struct CullWorld {
  CullWorld() {
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
    services = std::make_unique<FakeCullServices>(&framework);
    maco::SetCullServices(&framework, services.get());
    param = std::make_unique<maco::FrameVisitorParameter>(&framework);
    param->SetCamera(&camera);
    SetZoom(area, 10.0);
    param->SetFrameContext(&frame);
    SetLimits(framework.GetStateMachine(), 729, 729);
  }
  ~CullWorld() { maco::SetCullServices(&framework, nullptr); }

  vitrel::StateMachine* states() { return framework.GetStateMachine(); }

  // Gives the data type's family the view in the area, the area the zoom,
  // and sets the camera.
  TestView Show(const ViewPose& s, uint32_t dataType) {
    TestView v = MakeView(s);
    PublishView(area, dataType, v);
    SetZoom(area, s.zoom);
    ApplyCamera(camera, s, v);
    return v;
  }

  // Next logic frame with the change state `change`.
  void NextFrame(int32_t change) {
    ++framework.GetFrameRecord().logic_frame_count;
    states()->SetInt(vitrel::kIntStateFrameCounter, change);
  }

  vitrel::Framework framework;
  vitrel::Camera camera;
  maco::FrameContext frame;
  maco::VisibleArea& area = frame.area;
  std::unique_ptr<FakeCullServices> services;
  std::unique_ptr<maco::FrameVisitorParameter> param;
};

// --- brute force --------------------------------------------------------------------

// Separating-axis test of a closed convex polygon against a closed box.
inline bool ConvexMeetsBox(const maco::ViewPoint* poly, int n, double x0, double y0, double x1, double y1) {
  const double bx[4] = {x0, x1, x1, x0};
  const double by[4] = {y0, y0, y1, y1};
  auto separated = [&](double ax, double ay) {
    double pmin = 1e300, pmax = -1e300, bmin = 1e300, bmax = -1e300;
    for (int i = 0; i < n; ++i) {
      const double d = poly[i].x * ax + poly[i].y * ay;
      pmin = fmin(pmin, d);
      pmax = fmax(pmax, d);
    }
    for (int i = 0; i < 4; ++i) {
      const double d = bx[i] * ax + by[i] * ay;
      bmin = fmin(bmin, d);
      bmax = fmax(bmax, d);
    }
    return pmax < bmin || bmax < pmin;
  };
  if (separated(1, 0) || separated(0, 1)) return false;
  for (int i = 0; i < n; ++i) {
    const maco::ViewPoint& a = poly[i];
    const maco::ViewPoint& b = poly[(i + 1) % n];
    if (separated(-(b.y - a.y), b.x - a.x)) return false;
  }
  return true;
}

inline bool IsConvex(const maco::ViewPoint* poly, int n) {
  int sign = 0;
  for (int i = 0; i < n; ++i) {
    const maco::ViewPoint& a = poly[i];
    const maco::ViewPoint& b = poly[(i + 1) % n];
    const maco::ViewPoint& c = poly[(i + 2) % n];
    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    if (s != 0 && sign != 0 && s != sign) return false;
    if (s != 0) sign = s;
  }
  return true;
}

// Every world tile of `level` whose box meets the polygon.
inline std::set<maco::GridKey> BruteForceWorld(const maco::ViewPoint* poly, int n, int level) {
  const maco::RectD b = maco::BoundingRect(poly, n);
  const double tile = ldexp(1.0, 28 - level);
  const int64_t rows = int64_t{1} << level;
  std::set<maco::GridKey> keys;
  for (int64_t x = static_cast<int64_t>(floor(b.x0 / tile)) - 1; x <= static_cast<int64_t>(floor(b.x1 / tile)) + 1;
       ++x) {
    for (int64_t y = static_cast<int64_t>(floor(b.y0 / tile)) - 1; y <= static_cast<int64_t>(floor(b.y1 / tile)) + 1;
         ++y) {
      if (y < 0 || y >= rows) continue;
      if (ConvexMeetsBox(poly, n, x * tile, y * tile, (x + 1) * tile, (y + 1) * tile)) {
        keys.insert(maco::MakeGridKey(level, static_cast<int32_t>(x), static_cast<int32_t>(y)));
      }
    }
  }
  return keys;
}

// Every longitude/latitude tile of `level` whose projected box meets the
// polygon; `lonLat` is the polygon's bounding rectangle in degrees.
inline std::set<maco::GridKey> BruteForceLonLat(const maco::ViewPoint* poly, int n, const maco::RectD& lonLat,
                                                int level) {
  const double w = 360.0 / ldexp(1.0, level);
  const double hgt = 180.0 / ldexp(1.0, level);
  const int64_t rows = int64_t{1} << level;
  std::set<maco::GridKey> keys;
  for (int64_t x = static_cast<int64_t>(floor((lonLat.x0 + 180.0) / w)) - 1;
       x <= static_cast<int64_t>(floor((lonLat.x1 + 180.0) / w)) + 1; ++x) {
    const int64_t row_north = rows - 1 - static_cast<int64_t>(floor((lonLat.y1 + 90.0) / hgt));
    const int64_t row_south = rows - 1 - static_cast<int64_t>(floor((lonLat.y0 + 90.0) / hgt));
    for (int64_t y = row_north - 1; y <= row_south + 1; ++y) {
      if (y < 0 || y >= rows) continue;
      const maco::GridKey key = maco::MakeGridKey(level, static_cast<int32_t>(x), static_cast<int32_t>(y));
      maco::GridRect r{};
      if (!maco::GetGridKeyBounds(r, key, true)) continue;
      if (ConvexMeetsBox(poly, n, r.left, r.top, r.right, r.bottom)) keys.insert(key);
    }
  }
  return keys;
}

}  // namespace culltest
