/*
 * Moves arrow meshes built on the flat map onto the globe and supplies the matrix that draws them.
 * The plane origin has to be set first, since it fixes the earth-centred origin, the up direction
 * and the ground scale that the other steps share. Each vertex is then converted in double, made
 * relative to that origin and stored as float, while its extrusion becomes the matching step on
 * the sphere. The matrix puts the origin back relative to the eye. Setting another plane origin
 * makes streams carried earlier unusable with the new matrix.
 */
#include "overlay/arrow/globe/arrow_globe_mesh.h"

#include <math.h>
#include <string.h>

#include "overlay/line/overlay_line_renderer.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

constexpr int32_t kArrowGlobeLevel = 20;
constexpr double kArrowGlobeWorldWidth = 268435456.0;  // 2^28 level-20 units
constexpr double kArrowGlobeDegrees = 3.14159265358979323846 / 180.0;
// The equator's length divided by the world's width in units. Mercator stretches the map away from
// the equator, so users of this value multiply it by cos(latitude): at 60 degrees a unit covers
// half as many metres.
constexpr double kArrowGlobeMetresPerUnitAtEquator =
    2.0 * 3.14159265358979323846 * kEarthRadius / kArrowGlobeWorldWidth;
// Floats of the flat mesh's positions (centre x, y, extrusion x, y) and of
// the 3D streams.
constexpr uint32_t kFlatFloats = 4;
constexpr uint32_t kSolidFloats = 3;

// The earth-centred point of a level-20 world point, its height in world
// units at its own latitude.
void WorldToSphere(double x, double y, double z, double out[3]) {
  double lon = 0.0;
  double lat = 0.0;
  PixelToLonLat(kArrowGlobeLevel, x, y, lon, lat);
  const double metres = z * kArrowGlobeMetresPerUnitAtEquator * cos(lat * kArrowGlobeDegrees);
  LonLatToSphere(lon, lat, metres, kEarthRadius, out[0], out[1], out[2]);
}

bool StreamHolds(const ArrowPartMesh& mesh, int32_t stream, uint32_t floats) {
  // An empty part needs no data, and the vertexCount - 1 below would wrap around for it.
  if (mesh.vertexCount == 0) return true;
  const int32_t stride = mesh.strides[stream];
  if (mesh.data[stream] == nullptr || stride < static_cast<int32_t>(floats * sizeof(float))) return false;
  // The last vertex needs just its own floats, not a full stride: 3 vertices of 3 floats at stride
  // 20 need 20 * 2 + 12 = 52 bytes. The sum is 64-bit so that large counts cannot wrap and pass.
  const uint64_t need = static_cast<uint64_t>(stride) * (mesh.vertexCount - 1) + floats * sizeof(float);
  return need <= mesh.sizes[stream];
}

void ReadFloats(const ArrowPartMesh& mesh, int32_t stream, uint32_t vertex, uint32_t floats, float* out) {
  const uint8_t* at =
      static_cast<const uint8_t*>(mesh.data[stream]) + static_cast<size_t>(mesh.strides[stream]) * vertex;
  // The copy puts no alignment demand on the stream. Bounds are not checked here; StreamHolds must
  // have accepted the stream first.
  memcpy(out, at, floats * sizeof(float));
}

}  // namespace

void ArrowGlobePlacement::setPlaneOrigin(const vitrel::Vector3d& planeOrigin) {
  m_planeOrigin = planeOrigin;
  WorldToSphere(planeOrigin.x, planeOrigin.y, 0.0, m_origin);
  const double r = sqrt(m_origin[0] * m_origin[0] + m_origin[1] * m_origin[1] + m_origin[2] * m_origin[2]);
  // On a sphere the up direction is the origin's own direction from the centre.
  for (int32_t k = 0; k < 3; ++k) m_up[k] = r > 0.0 ? m_origin[k] / r : 0.0;
  double lon = 0.0;
  double lat = 0.0;
  PixelToLonLat(kArrowGlobeLevel, planeOrigin.x, planeOrigin.y, lon, lat);
  m_metresPerUnit = kArrowGlobeMetresPerUnitAtEquator * cos(lat * kArrowGlobeDegrees);
}

void ArrowGlobePlacement::toGlobe(double x, double y, double z, double out[3]) const {
  WorldToSphere(m_planeOrigin.x + x, m_planeOrigin.y + y, z, out);
  // The subtraction happens in double, before callers narrow to float. At earth-radius distances a
  // float steps by about half a metre, which would make the arrow visibly jagged.
  for (int32_t k = 0; k < 3; ++k) out[k] -= m_origin[k];
}

bool ArrowGlobePlacement::carry(const ArrowPartMesh& plane, bool flat, ArrowGlobePart* out) const {
  // Clearing first means a refusal leaves nothing from an earlier carry, which Carried then turns
  // into an empty part.
  out->positions.clear();
  out->normals.clear();
  if (!StreamHolds(plane, kArrowStreamPosition, flat ? kFlatFloats : kSolidFloats)) return false;
  if (!flat && !StreamHolds(plane, kArrowStreamNormal, kSolidFloats)) return false;
  out->positions.reserve(static_cast<size_t>(plane.vertexCount) * kSolidFloats);
  out->normals.reserve(static_cast<size_t>(plane.vertexCount) * kSolidFloats);
  for (uint32_t v = 0; v < plane.vertexCount; ++v) {
    double p[3] = {0.0, 0.0, 0.0};
    double n[3] = {0.0, 0.0, 0.0};
    if (flat) {
      float f[kFlatFloats];
      ReadFloats(plane, kArrowStreamPosition, v, kFlatFloats, f);
      // A flat vertex keeps a height of 0 for both its centre and its extrusion.
      p[0] = f[0];
      p[1] = f[1];
      n[0] = f[2];
      n[1] = f[3];
    } else {
      float f[kSolidFloats];
      ReadFloats(plane, kArrowStreamPosition, v, kSolidFloats, f);
      for (int32_t k = 0; k < 3; ++k) p[k] = f[k];
      ReadFloats(plane, kArrowStreamNormal, v, kSolidFloats, f);
      for (int32_t k = 0; k < 3; ++k) n[k] = f[k];
    }
    double at[3];
    toGlobe(p[0], p[1], p[2], at);
    double step[3];
    stepAt(p, at, n, step);
    for (int32_t k = 0; k < 3; ++k) {
      out->positions.push_back(static_cast<float>(at[k]));
      out->normals.push_back(static_cast<float>(step[k]));
    }
  }
  return true;
}

void ArrowGlobePlacement::stepAt(const double p[3], const double at[3], const double d[3], double out[3]) const {
  // The shader multiplies the extrusion by the width: the sphere's step for
  // one world unit along it, scaled back to its length.
  const double length = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int32_t k = 0; k < 3; ++k) out[k] = 0.0;
  // Written as a negation so that a NaN length also ends here, with a zero step.
  if (!(length > 0.0) || !isfinite(length)) return;
  double ahead[3];
  // Probing one unit ahead takes the local direction and scale whatever the extrusion's length. An
  // extrusion of 36 units gets the one-unit step times 36, so it stays straight instead of bending
  // with the sphere.
  toGlobe(p[0] + d[0] / length, p[1] + d[1] / length, p[2] + d[2] / length, ahead);
  for (int32_t k = 0; k < 3; ++k) out[k] = (ahead[k] - at[k]) * length;
}

bool ArrowGlobePlacement::carryFine(const void* data, int32_t bytes, std::vector<ArrowFineVertex>* out) const {
  out->clear();
  if (data == nullptr || bytes <= 0 || bytes % static_cast<int32_t>(sizeof(ArrowFineVertex)) != 0) return false;
  const size_t count = static_cast<size_t>(bytes) / sizeof(ArrowFineVertex);
  out->resize(count);
  memcpy(out->data(), data, count * sizeof(ArrowFineVertex));
  for (ArrowFineVertex& v : *out) {
    const double p[3] = {v.position[0], v.position[1], v.position[2]};
    double at[3];
    toGlobe(p[0], p[1], p[2], at);
    for (float* offset : {v.offset1, v.offset2}) {
      const double d[3] = {offset[0], offset[1], offset[2]};
      double step[3];
      stepAt(p, at, d, step);
      for (int32_t k = 0; k < 3; ++k) offset[k] = static_cast<float>(step[k]);
    }
    // The position is replaced after both offsets are converted; they are measured from the plane
    // point saved in p and its carried point.
    for (int32_t k = 0; k < 3; ++k) v.position[k] = static_cast<float>(at[k]);
  }
  return true;
}

ArrowPartMesh ArrowGlobePlacement::Carried(const ArrowPartMesh& plane, const ArrowGlobePart& carried) {
  ArrowPartMesh mesh = plane;
  const uint32_t bytes = static_cast<uint32_t>(carried.positions.size() * sizeof(float));
  // These pointers go stale when the carried part is changed or destroyed, so it must outlive the
  // use of the returned mesh.
  mesh.data[kArrowStreamPosition] = carried.positions.data();
  mesh.sizes[kArrowStreamPosition] = bytes;
  mesh.strides[kArrowStreamPosition] = static_cast<int32_t>(kSolidFloats * sizeof(float));
  mesh.data[kArrowStreamNormal] = carried.normals.data();
  mesh.sizes[kArrowStreamNormal] = static_cast<uint32_t>(carried.normals.size() * sizeof(float));
  mesh.strides[kArrowStreamNormal] = static_cast<int32_t>(kSolidFloats * sizeof(float));
  // A part carried short (refused) draws nothing rather than reading past
  // its streams.
  if (carried.positions.size() < static_cast<size_t>(plane.vertexCount) * kSolidFloats) mesh.vertexCount = 0;
  return mesh;
}

void ArrowGlobePlacement::modelViewProjection(const LineGlobeCamera& camera, double liftUnits, float out[16],
                                              double shiftX, double shiftY) const {
  const double lift = liftUnits * m_metresPerUnit;
  double shift[3] = {0.0, 0.0, 0.0};
  // The shift is a pure translation: the mesh is not turned to the ground at its new place, and
  // the lift still follows the origin's up.
  if (shiftX != 0.0 || shiftY != 0.0) toGlobe(shiftX, shiftY, 0.0, shift);
  double t[3];
  // The large earth-centred values cancel here in double, leaving the offset from the eye that the
  // camera's matrix is multiplied with.
  for (int32_t k = 0; k < 3; ++k) t[k] = m_origin[k] + shift[k] + m_up[k] * lift - camera.eye[k];
  const float* pv = camera.viewProjection;
  for (int32_t r = 0; r < 4; ++r) {
    // Matrices are column by column, and a translation changes just the fourth column, so the
    // first three are copied.
    for (int32_t c = 0; c < 3; ++c) out[c * 4 + r] = pv[c * 4 + r];
    double w = static_cast<double>(pv[12 + r]);
    for (int32_t k = 0; k < 3; ++k) w += static_cast<double>(pv[k * 4 + r]) * t[k];
    out[12 + r] = static_cast<float>(w);
  }
}

bool ArrowGlobePlacement::facesEye(const LineGlobeCamera& camera) const {
  double toEye = 0.0;
  for (int32_t k = 0; k < 3; ++k) toEye += m_up[k] * (camera.eye[k] - m_origin[k]);
  // Positive means the eye is above the tangent plane at the origin. From two earth radii off the
  // centre, that holds up to 60 degrees away from the point below the eye. The mesh's own extent
  // is not considered.
  return toEye > 0.0;
}

}  // namespace veld
