#include "render/geometry/contour_tessellator.h"

#include <GL/glu.h>
#include <math.h>

#include <memory>

namespace vitrel {

namespace {

// What the callbacks fill for one call.
struct TessOutput {
  std::vector<float>* vertices = nullptr;
  std::vector<uint32_t>* indices = nullptr;
  size_t max_vertices = 0;
  bool failed = false;
};

// The tessellator's per-vertex data is the vertex's index.
void* IndexAsData(size_t index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index)); }
uintptr_t DataAsIndex(void* data) { return reinterpret_cast<uintptr_t>(data); }

void GLAPIENTRY OnBegin(GLenum type, void* polygonData) {
  (void)type;
  (void)polygonData;
}

// Present so that the tessellator gives separate triangles only (no fans or
// strips).
void GLAPIENTRY OnEdgeFlag(GLboolean flag, void* polygonData) {
  (void)flag;
  (void)polygonData;
}

void GLAPIENTRY OnVertex(void* vertexData, void* polygonData) {
  static_cast<TessOutput*>(polygonData)->indices->push_back(static_cast<uint32_t>(DataAsIndex(vertexData)));
}

void GLAPIENTRY OnCombine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** outData,
                          void* polygonData) {
  (void)vertexData;
  (void)weight;
  TessOutput* output = static_cast<TessOutput*>(polygonData);
  const size_t index = output->vertices->size() / 2;
  if (index >= output->max_vertices) output->failed = true;
  output->vertices->push_back(static_cast<float>(coords[0]));
  output->vertices->push_back(static_cast<float>(coords[1]));
  *outData = IndexAsData(index);
}

void GLAPIENTRY OnError(GLenum error, void* polygonData) {
  (void)error;
  static_cast<TessOutput*>(polygonData)->failed = true;
}

struct TessDeleter {
  void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};

using TessCallback = void(GLAPIENTRY*)();

// The calling thread's tessellator, made and set up on first use and kept
// for the thread's life: making one per polygon would cost about a third of
// the triangulation.
thread_local std::unique_ptr<GLUtesselator, TessDeleter> t_tess;

// Null when it cannot be made.
GLUtesselator* ThreadTessellator() {
  std::unique_ptr<GLUtesselator, TessDeleter>& tess = t_tess;
  if (tess) return tess.get();
  tess.reset(gluNewTess());
  if (!tess) return nullptr;
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&OnBegin));
  gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&OnEdgeFlag));
  gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&OnVertex));
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&OnCombine));
  gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&OnError));
  return tess.get();
}

// After a failure the tessellator may still be inside the failed polygon, and
// would report that (to the failed call's output, gone by then) when used or
// deleted: it is deleted without its error callback and made anew next time.
void DropThreadTessellator() {
  if (!t_tess) return;
  gluTessCallback(t_tess.get(), GLU_TESS_ERROR_DATA, nullptr);
  t_tess.reset();
}

}  // namespace

namespace {

bool TessellateContours(const ContourSet& contours, size_t max_vertices, GLdouble winding, std::vector<float>* vertices,
                        std::vector<uint32_t>* indices) {
  if (vertices == nullptr || indices == nullptr || contours.stride < 2) return false;
  if (contours.point_count > 0 && contours.points == nullptr) return false;
  if (contours.contour_count > 0 && contours.contour_ends == nullptr) return false;
  const size_t points = contours.point_count;
  if (points > max_vertices) return false;
  size_t previous_end = 0;
  for (size_t c = 0; c < contours.contour_count; ++c) {
    const int32_t end = contours.contour_ends[c];
    if (end < 0 || static_cast<size_t>(end) > points || static_cast<size_t>(end) < previous_end) return false;
    previous_end = static_cast<size_t>(end);
  }
  vertices->clear();
  indices->clear();
  vertices->reserve(points * 2);
  for (size_t i = 0; i < points; ++i) {
    const float* point = contours.points + i * contours.stride;
    if (!isfinite(point[0]) || !isfinite(point[1])) return false;
    vertices->push_back(point[0]);
    vertices->push_back(point[1]);
  }

  GLUtesselator* tessellator = ThreadTessellator();
  if (tessellator == nullptr) return false;
  gluTessProperty(tessellator, GLU_TESS_WINDING_RULE, winding);
  TessOutput output;
  output.vertices = vertices;
  output.indices = indices;
  output.max_vertices = max_vertices;
  gluTessBeginPolygon(tessellator, &output);
  size_t begin = 0;
  for (size_t c = 0; c <= contours.contour_count && begin < points; ++c) {
    const size_t end = c < contours.contour_count ? static_cast<size_t>(contours.contour_ends[c]) : points;
    if (end >= begin + 3) {
      gluTessBeginContour(tessellator);
      for (size_t i = begin; i < end; ++i) {
        // The tessellator copies the coordinates.
        GLdouble coords[3] = {contours.points[i * contours.stride], contours.points[i * contours.stride + 1], 0.0};
        gluTessVertex(tessellator, coords, IndexAsData(i));
      }
      gluTessEndContour(tessellator);
    }
    begin = end;
  }
  gluTessEndPolygon(tessellator);
  if (output.failed) {
    DropThreadTessellator();
    return false;
  }
  return indices->size() % 3 == 0;
}

}  // namespace

bool TessellateContoursOdd(const ContourSet& contours, size_t max_vertices, std::vector<float>* vertices,
                           std::vector<uint32_t>* indices) {
  return TessellateContours(contours, max_vertices, GLU_TESS_WINDING_ODD, vertices, indices);
}

bool TessellateContoursNonZero(const ContourSet& contours, size_t max_vertices, std::vector<float>* vertices,
                               std::vector<uint32_t>* indices) {
  return TessellateContours(contours, max_vertices, GLU_TESS_WINDING_NONZERO, vertices, indices);
}

}  // namespace vitrel
