/*
 * Collects a route as runs of points and turns each run into evenly spaced marks, then into one
 * mesh of rotated, textured quads. A run opens with moveTo and grows with lineTo; the next moveTo,
 * or finish for the last run, resamples it into the shared list of placed points. finish then
 * derives angles and vertex data from that list over the runs of the build together. The step is
 * read when a run is resampled, and the rectangle size and texture layout when the buffers are
 * filled, so these settings must be in place by then.
 */
#include "overlay/line/point_polyline_builder.h"

#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/line/route_point_log.h"

namespace veld {

using vitrel::Vector3f;

namespace {

// Ignores z. The differences are taken in double so that float coordinates lose nothing more in
// the subtraction.
double PlanarLength(const Vector3f& a, const Vector3f& b) {
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  return sqrt(dx * dx + dy * dy);
}

// The point `along` from `a` towards `b` (segment length `length`), z 0.
Vector3f Along(const Vector3f& a, const Vector3f& b, double along, double length) {
  // A zero-length segment, from duplicate points, yields `a` instead of dividing by zero.
  const double t = length > 0.0 ? along / length : 0.0;
  return Vector3f(static_cast<float>(a.x + (static_cast<double>(b.x) - a.x) * t),
                  static_cast<float>(a.y + (static_cast<double>(b.y) - a.y) * t), 0.0f);
}

}  // namespace

CPointPolylineBuilder::CPointPolylineBuilder() {
  m_run.reserve(kPointRunInitialCapacity);
  m_placed.reserve(kPointRunInitialCapacity);
  // The template of the point items' placement record, set up for the
  // builder: rotation about the pivot, a centred rectangle, no offsets.
  m_template.first = 0;
  m_template.rotateMode = kPointTemplateRotateMode;
  m_template.cornerMode = kPointTemplateCornerMode;
}

CPointPolylineBuilder::~CPointPolylineBuilder() = default;

// The step, rectangle size and texture layout survive, so one configured builder can serve several
// builds.
void CPointPolylineBuilder::reset() {
  m_run.clear();
  m_placed.clear();
  m_angles.clear();
  m_built = false;
  m_capped = false;
  m_triangleCount = 0;
}

void CPointPolylineBuilder::setTextureLayout(float uA, float vA, float uB, float vB, float length) {
  m_texture[0] = uA;
  m_texture[1] = vA;
  m_texture[2] = uB;
  m_texture[3] = vB;
  m_textureLength = length;
}

// Appends to m_placed without clearing it, so successive runs add up. A run of fewer than two
// points, or a step that is not positive (NaN included), places nothing.
void CPointPolylineBuilder::resampleRun() {
  const double d = static_cast<double>(step());
  const size_t n = m_run.size();
  if (!(d > 0.0) || n < 2) return;

  // Tail chord: the last d of arc becomes the straight chord from the cut
  // point to the last point.
  double sum = 0.0;
  size_t cut = 0;  // far end of the segment holding the cut point
  // Walks back from the end until the arc covers one step. With d = 4 and a run from (0,0) to
  // (10,0), the cut falls at (6,0) and the run becomes (0,0), (6,0), (10,0).
  for (size_t j = n - 1; j >= 1; --j) {
    const double before = sum;
    const double m = PlanarLength(m_run[j - 1], m_run[j]);
    sum += m;
    if (sum >= d) {
      // Measured from the later point backwards, since `before` is the arc already covered behind
      // m_run[j].
      const Vector3f c = Along(m_run[j], m_run[j - 1], d - before, m);
      // Copied before the resize, which can drop the last element.
      Vector3f last = m_run[n - 1];
      last.z = 0.0f;
      m_run.resize(j + 1);
      m_run[j] = Vector3f(c.x, c.y, m_run[j].z);
      m_run.push_back(last);
      cut = j;
      break;
    }
  }
  // j never goes below 1, so 0 can only mean that no cut was found.
  if (cut == 0) return;  // the run is shorter than the step

  auto place = [this](const Vector3f& p) {
    if (static_cast<int32_t>(m_placed.size()) >= kPointMaxPlaced) {
      // Logs once per build; reset clears the flag.
      if (!m_capped)
        VELD_LOGW(kRouteBuilderLogTag, "[this=%p]more than %d points placed, the rest left out",
                  static_cast<void*>(this), kPointMaxPlaced);
      m_capped = true;
      return;
    }
    m_placed.emplace_back(p.x, p.y, 0.0f);
  };

  place(m_run[0]);
  // Arc length since the last placed point, carried across segment joints so that corners don't
  // restart the spacing.
  double l = 0.0;
  for (size_t k = 0; k + 1 < m_run.size(); ++k) {
    const Vector3f& a = m_run[k];
    const Vector3f& b = m_run[k + 1];
    const double m = PlanarLength(a, b);
    if (l + m < d) {
      l += m;
      continue;
    }
    // In the example for d = 4, the first segment places (4,0) and carries 2; the second then
    // starts at 4 - 2 = 2 and places (8,0).
    double at = d - l;
    place(Along(a, b, at, m));
    // Strict, so a point due exactly at a segment's end is carried over as l == d and placed at
    // the start of the next segment, with `at` 0.
    while (m - at > d) {
      at += d;
      place(Along(a, b, at, m));
    }
    l = m - at;
  }
  // The chord can shorten a bent run below the step. With d = 10, the run (0,0), (6,0), (6,6) has
  // arc 12 but becomes (0,0), (2,0), (6,6), about 9.2 long, so only its start was placed. The size
  // counts earlier runs too.
  if (m_placed.size() == 1) place(m_run.back());
}

// The angle is counter-clockwise from the +y axis, in degrees. Inner points use the sum of the
// incoming and outgoing differences, which equals next minus previous, so the longer side weighs
// more; the first and last points use their single neighbour.
void CPointPolylineBuilder::computeAngles() {
  const size_t n = m_placed.size();
  m_angles.assign(n, 0.0f);
  if (n < 2) return;
  for (size_t k = 0; k < n; ++k) {
    vitrel::Vector3d t;
    const Vector3f& p = m_placed[k];
    if (k + 1 < n) {
      const Vector3f& next = m_placed[k + 1];
      const Vector3f& prev = k == 0 ? p : m_placed[k - 1];
      const Vector3f& from = k == 0 ? p : prev;
      const Vector3f& to = k == 0 ? next : p;
      t.x = (static_cast<double>(next.x) - p.x) + (static_cast<double>(to.x) - from.x);
      t.y = (static_cast<double>(next.y) - p.y) + (static_cast<double>(to.y) - from.y);
      t.z = (static_cast<double>(next.z) - p.z) + (static_cast<double>(to.z) - from.z);
    } else {
      const Vector3f& prev = m_placed[k - 1];
      t.x = static_cast<double>(p.x) - prev.x;
      t.y = static_cast<double>(p.y) - prev.y;
      t.z = static_cast<double>(p.z) - prev.z;
    }
    const double sq = t.x * t.x + t.y * t.y + t.z * t.z;
    // A shorter sum is left undivided; a zero one has y 0 and so ends up at 90 degrees.
    if (sq > kPointDirectionMinSquared) {
      const double len = sqrt(sq);
      t.x /= len;
      t.y /= len;
    }
    double angle = 0.0;
    // Rounding can push y slightly past 1 in size, where acos would return NaN; 1 and above keeps
    // angle 0.
    if (t.y <= -1.0) {
      angle = M_PI;
    } else if (t.y < 1.0) {
      angle = acos(t.y);
    }
    angle *= kPointRadToDeg;
    // acos can't tell left from right. A line heading along +x gives acos(0) = 90, turned into
    // -90, which swings the rectangle's height axis onto +x.
    if (t.x > 0.0) angle = -angle;
    m_angles[k] = static_cast<float>(angle);
  }
}

// Needs m_angles to match m_placed in length, so computeAngles must run first.
void CPointPolylineBuilder::fillBuffers() {
  const size_t n = m_placed.size();
  m_positions.assign(n * kPointPositionFloats, 0.0f);
  m_texcoords.assign(n * kPointTexcoordFloats, 0.0f);
  m_indexes.assign(n * kPointTrianglesPerPoint * kPointIndexesPerTriangle, 0);
  m_triangleCount = static_cast<int32_t>(n) * kPointTrianglesPerPoint;
  m_placedCount = static_cast<int32_t>(n);
  // Same corner order as `corners` below, so corner 0 gets uA, vA and corner 2 gets uB, vB.
  const float uv[kPointCornersPerPoint][2] = {{m_texture[0], m_texture[1]},
                                              {m_texture[2], m_texture[1]},
                                              {m_texture[2], m_texture[3]},
                                              {m_texture[0], m_texture[3]}};
  for (size_t i = 0; i < n; ++i) {
    PointPlacementTemplate rec = m_template;
    rec.position = m_placed[i];
    rec.pivot = m_placed[i];
    rec.angle = m_angles[i];
    rec.width = m_rectWidth;
    rec.height = m_rectHeight;
    const float hw = rec.width * 0.5f;
    const float hh = rec.height * 0.5f;
    const float corners[kPointCornersPerPoint][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    const double radians = static_cast<double>(rec.angle) * kPointDegToRad;
    const bool identity = fabs(radians) <= kPointAngleZero;
    const double c = identity ? 1.0 : cos(radians);
    const double s = identity ? 0.0 : sin(radians);
    float* pos = &m_positions[i * kPointPositionFloats];
    float* tex = &m_texcoords[i * kPointTexcoordFloats];
    for (int32_t k = 0; k < kPointCornersPerPoint; ++k) {
      // Rotates the corner about the pivot. For width 4, height 2, angle -90 and pivot (10,10),
      // corner (-2,-1) lands at (9,12).
      pos[k * 3 + 0] = static_cast<float>(rec.pivot.x + corners[k][0] * c - corners[k][1] * s);
      pos[k * 3 + 1] = static_cast<float>(rec.pivot.y + corners[k][0] * s + corners[k][1] * c);
      pos[k * 3 + 2] = 0.0f;
      tex[k * 2 + 0] = uv[k][0];
      tex[k * 2 + 1] = uv[k][1];
    }
    // Corner numbers must fit 16 bits, which holds for up to 16384 placed points; beyond that the
    // cast would wrap. Point 1 starts at 4 and gets 4, 5, 6, 4, 6, 7.
    const uint16_t b = static_cast<uint16_t>(i * kPointCornersPerPoint);
    uint16_t* idx = &m_indexes[i * kPointTrianglesPerPoint * kPointIndexesPerTriangle];
    const uint16_t pattern[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t k = 0; k < 6; ++k) idx[k] = static_cast<uint16_t>(b + pattern[k]);
  }
}

bool CPointPolylineBuilder::finish() {
  // With no pending run nothing is computed and m_built keeps its value.
  if (m_run.empty()) return true;
  resampleRun();
  computeAngles();
  if (!m_placed.empty()) fillBuffers();
  // Emptied so that a following moveTo doesn't resample this run again.
  m_run.clear();
  m_built = true;
  return true;
}

// The size comes from m_placed while the data comes from the buffers, so the two agree only after
// finish. A nonzero mesh leaves `bytes` unchanged when points were placed.
const uint8_t* CPointPolylineBuilder::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  if (m_placed.empty()) {
    bytes = 0;
    return nullptr;
  }
  if (mesh != 0) return nullptr;
  const int32_t n = static_cast<int32_t>(m_placed.size());
  if (type == kRouteStreamPosition) {
    if (m_positions.empty()) return nullptr;
    bytes = kPointPositionBytes * n;
    return reinterpret_cast<const uint8_t*>(m_positions.data());
  }
  if (type == kRouteStreamTexcoord) {
    if (m_texcoords.empty()) return nullptr;
    bytes = kPointTexcoordBytes * n;
    return reinterpret_cast<const uint8_t*>(m_texcoords.data());
  }
  return nullptr;
}

// `bytes` is written for mesh 0 even when the result is null.
const uint16_t* CPointPolylineBuilder::getIndexes(int32_t& bytes, int32_t mesh) const {
  if (mesh != 0) return nullptr;
  bytes = kPointIndexBytes * m_triangleCount;
  return m_indexes.empty() ? nullptr : m_indexes.data();
}

int32_t CPointPolylineBuilder::getVertexCount(int32_t mesh) const {
  return mesh == 0 ? static_cast<int32_t>(m_placed.size()) : 0;
}

int32_t CPointPolylineBuilder::getIndexCount(int32_t mesh) const { return mesh == 0 ? m_triangleCount : 0; }

void CPointPolylineBuilder::moveTo(bool startCap, float x, float y, float z) { moveTo(x, y, z, startCap, 0u, 0.0f); }

void CPointPolylineBuilder::lineTo(float x, float y, float z) { lineTo(x, y, z, 0u, 0.0f); }

// Drops the built arrays but keeps the placed points, angles and m_built; the zero m_placedCount
// makes getMeshCount return 0.
void CPointPolylineBuilder::clear() {
  m_positions.clear();
  m_texcoords.clear();
  m_indexes.clear();
  m_triangleCount = 0;
  m_placedCount = 0;
}

void CPointPolylineBuilder::moveTo(double x, double y, double z, bool first, uint32_t status, float distance) {
  // The pending run must be resampled before its points are dropped, or its marks would be lost.
  // `first` has no effect on the geometry.
  if (!m_run.empty()) {
    resampleRun();
    m_run.clear();
  }
  VELD_ROUTE_POINT_LOG(kRouteBuilderLogTag, "[this=%p]moveTo %lf,%lf,%lf isFirstSeg:%d,status:%u,Dist:%f\n",
                       static_cast<void*>(this), x, y, z, first ? 1 : 0, status, static_cast<double>(distance));
  m_run.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void CPointPolylineBuilder::lineTo(double x, double y, double z, uint32_t status, float distance) {
  VELD_ROUTE_POINT_LOG(kRouteBuilderLogTag, "[this=%p]lineTo %lf,%lf,%lf status:%d,Dist:%f\n", static_cast<void*>(this),
                       x, y, z, static_cast<int32_t>(status), static_cast<double>(distance));
  m_run.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

}  // namespace veld
