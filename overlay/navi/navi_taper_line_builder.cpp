/*
 * Strokes the line in the plane through the base builder, then edits the finished vertices in
 * place. Points pass through buildPoint on their way in, and moveTo and lineTo keep the first and
 * last in that same scaled space, so taper can project built vertices onto the line between them.
 * The globe mode has to be set before the first point, because its scale is applied as points
 * arrive and undone per vertex in placeOnGlobe. The taper runs before that step, while positions
 * are still planar.
 */
#include "overlay/navi/navi_taper_line_builder.h"

#include <math.h>
#include <string.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/line/polyline_constants.h"
#include "overlay/line/route_line_constants.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {
constexpr char kTaperLogTag[] = "overlay.navi";
// An even line within this of a ratio of 1 is left as built.
constexpr float kTaperRatioTolerance = 1e-6f;
// A line shorter than this has no direction to taper along.
constexpr float kTaperMinLengthSquared = 1e-12f;
// The step (level-20 world units) of the differences that give the ground
// directions of the world's x and y at a point.
constexpr double kTangentStep = 1.0;

struct Ecef {
  double v[3] = {0.0, 0.0, 0.0};
};

// The earth-centred point of level-20 world point (x, y) at `height`
// metres.
Ecef EcefOf(double x, double y, double height) {
  double lon = 0.0;
  double lat = 0.0;
  PixelToLonLat(maco::kLineWorldLevel, x, y, lon, lat);
  Ecef out;
  LonLatToSphere(lon, lat, height, kEarthRadius, out.v[0], out.v[1], out.v[2]);
  return out;
}

// (b - a) / |b - a| into `out`; false for a direction of no length.
bool UnitBetween(const Ecef& a, const Ecef& b, double out[3]) {
  double length = 0.0;
  for (int k = 0; k < 3; ++k) {
    out[k] = b.v[k] - a.v[k];
    length += out[k] * out[k];
  }
  length = sqrt(length);
  if (!(length > 0.0) || !isfinite(length)) return false;
  for (int k = 0; k < 3; ++k) out[k] /= length;
  return true;
}

}  // namespace

NaviTaperLineBuilder::NaviTaperLineBuilder(bool flat) : PolylineLineBuilder(flat) {
  m_pieces.coord_mode = maco::kLineCoordPlane;
  m_pieces.subdivide = true;
  m_pieces.max_piece_length = kLineGlobePieceLength;
}

void NaviTaperLineBuilder::reset() {
  PolylineLineBuilder::reset();
  m_hasFirst = false;
}

// The scale is the straight distance from the origin to the point one step along the world's x. A
// failed call returns before any member is written, so the earlier mode, origin and scale stay in
// force.
bool NaviTaperLineBuilder::setGlobeMode(bool on, double originX, double originY) {
  if (!on) {
    m_globe = false;
    m_metresPerUnit = 1.0;
    return true;
  }
  if (!isfinite(originX) || !isfinite(originY)) return false;
  double east[3];
  const Ecef origin = EcefOf(originX, originY, 0.0);
  const Ecef step = EcefOf(originX + kTangentStep, originY, 0.0);
  double length = 0.0;
  for (int k = 0; k < 3; ++k) {
    east[k] = step.v[k] - origin.v[k];
    length += east[k] * east[k];
  }
  length = sqrt(length) / kTangentStep;
  if (!(length > 0.0) || !isfinite(length)) return false;
  m_globe = true;
  m_originX = originX;
  m_originY = originY;
  m_metresPerUnit = length;
  return true;
}

// Only x and y are scaled; z is already a height in metres. At 0.15 metres per unit, (200, 40, 3)
// becomes (30, 6, 3).
vitrel::Vector3f NaviTaperLineBuilder::buildPoint(const vitrel::Vector3f& raw) const {
  if (!m_globe) return raw;
  const double s = m_metresPerUnit;
  return vitrel::Vector3f(static_cast<float>(raw.x * s), static_cast<float>(raw.y * s), raw.z);
}

void NaviTaperLineBuilder::moveTo(bool startCap, float x, float y, float z) {
  vitrel::Vector3f raw(x, y, z);
  if (m_globe) {
    vitrel::Vector3f stored;
    m_pieces.Begin(x, y, z, stored);
  }
  const vitrel::Vector3f p = buildPoint(raw);
  // A later moveTo starts a new strip but keeps m_first, so one taper runs across all strips up to
  // the last point given.
  if (!m_hasFirst) {
    m_first = p;
    m_hasFirst = true;
  }
  m_last = p;
  PolylineLineBuilder::moveTo(startCap, p.x, p.y, p.z);
}

void NaviTaperLineBuilder::lineTo(float x, float y, float z) {
  if (!m_globe) {
    m_last = vitrel::Vector3f(x, y, z);
    PolylineLineBuilder::lineTo(x, y, z);
    return;
  }
  // Without a strip the point is dropped, as in the plane.
  if (!m_hasFirst) return;
  // Cutting happens before the scaling, so max_piece_length is a length in world units, not in
  // metres.
  m_pieces.Pieces(x, y, z, m_piecePoints, m_pieceParams);
  m_pieces.Commit(x, y, z);
  for (const vitrel::Vector3f& piece : m_piecePoints) {
    const vitrel::Vector3f p = buildPoint(piece);
    PolylineLineBuilder::lineTo(p.x, p.y, p.z);
  }
  m_last = buildPoint(vitrel::Vector3f(x, y, z));
}

bool NaviTaperLineBuilder::finish() {
  if (m_globe && vertexMode() != kLineVertexMode32) {
    // Positions without a height cannot hold earth-centred points.
    VELD_LOGW(kTaperLogTag, "[this=%p]navigation line: the globe mode needs 32-byte vertices, not built",
              static_cast<void*>(this));
    clear();
    return false;
  }
  const bool built = PolylineLineBuilder::finish();
  if (!built) return false;
  if (m_hasFirst && fabsf(m_ratio - 1.0f) > kTaperRatioTolerance) {
    for (int32_t mesh = 0; mesh < getMeshCount(); ++mesh) taper(mesh);
  }
  if (m_globe) {
    for (int32_t mesh = 0; mesh < getMeshCount(); ++mesh) placeOnGlobe(mesh);
  }
  return built;
}

// Does nothing when the mesh has no vertices or lacks either stream. The floats are copied out and
// back with memcpy because the buffer is raw bytes, whose offsets need not be aligned for float
// access.
template <class Change>
void NaviTaperLineBuilder::changeVertices(int32_t mesh, Change change) {
  uint8_t* vertices = mutableVertices(mesh);
  const int32_t positions = streamOffset(kLineStreamPosition);
  const int32_t extrusions = streamOffset(kLineStreamAttributes);
  const int32_t stride = getStride();
  if (vertices == nullptr || positions < 0 || extrusions < 0 || stride <= 0) return;
  const int32_t count = getVertexCount(mesh);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* v = vertices + static_cast<size_t>(i) * static_cast<size_t>(stride);
    float p[3];
    float e[3];
    memcpy(p, v + positions, sizeof p);
    memcpy(e, v + extrusions, sizeof e);
    change(p, e);
    memcpy(v + positions, p, sizeof p);
    memcpy(v + extrusions, e, sizeof e);
  }
}

void NaviTaperLineBuilder::taper(int32_t mesh) {
  const vitrel::Vector3f d = m_last - m_first;
  const float lengthSquared = d.x * d.x + d.y * d.y;
  // Ends that coincide in x and y, as in a closed loop, give no direction, so the line stays even.
  // The negated test also catches NaN and guards the division below.
  if (!(lengthSquared > kTaperMinLengthSquared)) return;
  changeVertices(mesh, [this, d, lengthSquared](float p[3], float e[3]) {
    // From (0, 0) to (100, 0) with a ratio of 4, a vertex at x = 25 has t = 0.25 and its extrusion
    // is multiplied by 1.75. Vertices beyond the ends, such as x = -3, are clamped to the width of
    // the nearer end.
    float t = ((p[0] - m_first.x) * d.x + (p[1] - m_first.y) * d.y) / lengthSquared;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float factor = 1.0f + (m_ratio - 1.0f) * t;
    for (int k = 0; k < 3; ++k) e[k] *= factor;
  });
}

void NaviTaperLineBuilder::placeOnGlobe(int32_t mesh) {
  changeVertices(mesh, [this](float p[3], float e[3]) {
    // Back to world units, the origin added in double precision.
    const double x = m_originX + static_cast<double>(p[0]) / m_metresPerUnit;
    const double y = m_originY + static_cast<double>(p[1]) / m_metresPerUnit;
    // The directions are measured on the ground, while the position also carries the vertex's
    // height.
    const Ecef ground = EcefOf(x, y, 0.0);
    const Ecef point = EcefOf(x, y, static_cast<double>(p[2]));
    double ux[3];
    double uy[3];
    double up[3];
    const Ecef centre;
    if (!UnitBetween(ground, EcefOf(x + kTangentStep, y, 0.0), ux) ||
        !UnitBetween(ground, EcefOf(x, y + kTangentStep, 0.0), uy) || !UnitBetween(centre, ground, up)) {
      // Zero directions make the extrusion zero, so the vertex collapses onto its position instead
      // of carrying NaN.
      for (double* u : {ux, uy, up}) u[0] = u[1] = u[2] = 0.0;
    }
    // Each component reads all three of e, so the result is gathered here before e is overwritten.
    float ge[3];
    for (int k = 0; k < 3; ++k) ge[k] = static_cast<float>(ux[k] * e[0] + uy[k] * e[1] + up[k] * e[2]);
    for (int k = 0; k < 3; ++k) {
      p[k] = static_cast<float>(point.v[k]);
      e[k] = ge[k];
    }
  });
}

}  // namespace veld
