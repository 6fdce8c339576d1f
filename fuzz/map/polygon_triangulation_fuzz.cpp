// Area polygons from outside bytes through the area triangulation
// (maco::TriangulatePolygon) and the shared ear clipper (the roofs' form,
// ring 0 outer and the others holes). Every index must address a vertex,
// and the area triangulation must fill what GLU's sweep tessellator fills
// with the odd winding rule: the ear clipper takes only rings that neither
// cross nor touch, and must then cover their area exactly.
//
// Input: ring count (byte, 1-6), point form (byte: even = points on a small
// integer grid, two signed bytes each, so that points touch, repeat and line
// up often; odd = two floats each), then per ring a point count (byte, at
// most 63) and its points (zeros once the bytes run out).
#include <GL/glu.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_base/core/util/earcut.h"
#include "map_base/core/util/polygon_triangulation.h"

namespace {

constexpr uint32_t kMaxPolygonRings = 6;
constexpr uint32_t kMaxPolygonRingPoints = 63;

struct SweepArea {
  std::vector<double> corners;  // x, y per triangle corner
  std::vector<double> added;    // points the tessellator adds, x, y, z
  bool failed = false;
};

void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEdge(GLboolean, void*) {}
void GLAPIENTRY OnVertex(void* vertex, void* data) {
  const GLdouble* c = static_cast<const GLdouble*>(vertex);
  static_cast<SweepArea*>(data)->corners.push_back(c[0]);
  static_cast<SweepArea*>(data)->corners.push_back(c[1]);
}
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  SweepArea* sweep = static_cast<SweepArea*>(data);
  // Reserved for every crossing before the polygon: the storage stays put.
  if (sweep->added.size() + 3 > sweep->added.capacity()) {
    sweep->failed = true;
    *out = nullptr;
    return;
  }
  sweep->added.insert(sweep->added.end(), coords, coords + 3);
  *out = &sweep->added[sweep->added.size() - 3];
}
void GLAPIENTRY OnError(GLenum, void* data) { static_cast<SweepArea*>(data)->failed = true; }

// The area GLU's triangles cover (odd winding), or -1 when it fails.
double SweepCoveredArea(const std::vector<std::vector<float>>& rings) {
  using Callback = void(GLAPIENTRY*)();
  SweepArea sweep;
  size_t points = 0;
  for (const auto& ring : rings) points += ring.size() / 2;
  sweep.added.reserve(3 * (points * points + 8));
  std::vector<GLdouble> coords(points * 3);
  GLUtesselator* tess = gluNewTess();
  if (tess == nullptr) return -1.0;
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdge));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
  gluTessBeginPolygon(tess, &sweep);
  size_t at = 0;
  for (const auto& ring : rings) {
    if (ring.size() < 6) continue;
    gluTessBeginContour(tess);
    for (size_t i = 0; i + 1 < ring.size(); i += 2) {
      GLdouble* c = &coords[at++ * 3];
      c[0] = ring[i];
      c[1] = ring[i + 1];
      c[2] = 0.0;
      gluTessVertex(tess, c, c);
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  if (sweep.failed) return -1.0;
  double area = 0.0;
  for (size_t t = 0; t + 5 < sweep.corners.size(); t += 6) {
    const double* p = &sweep.corners[t];
    area += fabs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1])) / 2.0;
  }
  return area;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader in(data, size);
  const uint32_t ring_count = in.Take<uint8_t>() % kMaxPolygonRings + 1;
  const bool grid = (in.Take<uint8_t>() & 1) == 0;
  std::vector<std::vector<float>> rings(ring_count);
  double magnitude = 0.0;
  for (std::vector<float>& ring : rings) {
    const uint32_t count = in.Take<uint8_t>() % (kMaxPolygonRingPoints + 1);
    for (uint32_t i = 0; i < 2 * count; ++i) {
      const float v = grid ? static_cast<float>(in.Take<int8_t>() % 16) : in.Take<float>();
      if (!isfinite(v) || fabs(v) > 1e6f) return 0;
      magnitude = fmax(magnitude, fabs(v));
      ring.push_back(v);
    }
  }

  maco::TriangulatedPolygon polygon;
  for (const std::vector<float>& ring : rings) {
    for (size_t i = 0; i + 1 < ring.size(); i += 2) polygon.AppendPoint(ring[i], ring[i + 1]);
    polygon.EndContour();
  }
  // False only when the sweep fails or its crossings need more vertices
  // than 16-bit indexes address.
  if (!maco::TriangulatePolygon(&polygon)) return 0;
  if (polygon.GetIndexCount() % 3 != 0) __builtin_trap();
  const std::vector<float>& vertices = polygon.GetVertices();
  double covered = 0.0;
  const std::vector<uint16_t>& indices = polygon.GetIndices();
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    for (size_t k = 0; k < 3; ++k) {
      if (indices[t + k] >= polygon.GetVertexCount()) __builtin_trap();
    }
    const float* a = &vertices[indices[t] * 3u];
    const float* b = &vertices[indices[t + 1] * 3u];
    const float* c = &vertices[indices[t + 2] * 3u];
    covered += fabs((static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
                    (static_cast<double>(c[0]) - a[0]) * (static_cast<double>(b[1]) - a[1])) /
               2.0;
  }
  // Compared where no crossing point was added (the ear clipper's rings,
  // or the sweep's without crossings): no rounded point then moves an edge.
  if (polygon.GetVertexCount() == polygon.GetContourCount()) {
    const double swept = SweepCoveredArea(rings);
    if (swept >= 0.0 && fabs(covered - swept) > 1e-6 * swept + 1e-9 * magnitude * magnitude + 1e-12) {
      __builtin_trap();
    }
  }

  // The roofs' form: ring 0 outer, the others holes.
  std::vector<const maco::EarcutPoint2f*> points(ring_count);
  std::vector<uint32_t> sizes(ring_count);
  uint32_t total = 0;
  for (uint32_t r = 0; r < ring_count; ++r) {
    points[r] = reinterpret_cast<const maco::EarcutPoint2f*>(rings[r].data());
    sizes[r] = static_cast<uint32_t>(rings[r].size() / 2);
    total += sizes[r];
  }
  maco::Earcut<maco::EarcutPoint2f, uint16_t> earcut;
  earcut.Run(points.data(), sizes.data(), ring_count);
  if (earcut.indices().size() % 3 != 0) __builtin_trap();
  for (uint16_t index : earcut.indices()) {
    if (index >= total) __builtin_trap();
  }
  return 0;
}
