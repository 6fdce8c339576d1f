#include "map_base/core/util/polygon_triangulation.h"

#include <GL/glu.h>
#include <math.h>
#include <stdint.h>

#include <memory>

namespace maco {

namespace {

// What the tessellator's callbacks fill: the vertices (the contour's, then
// those the tessellator adds) and the indexes of the triangles.
struct TessOutput {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  bool failed = false;
  // A vertex beyond what 16-bit indexes address was made.
  bool tooManyVertices = false;
};

constexpr uintptr_t kMaxIndex = TriangulatedPolygon::kMaxVertices - 1;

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
  static_cast<TessOutput*>(polygonData)->indices.push_back(static_cast<uint16_t>(DataAsIndex(vertexData)));
}

void GLAPIENTRY OnCombine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** outData,
                          void* polygonData) {
  (void)vertexData;
  (void)weight;
  TessOutput* output = static_cast<TessOutput*>(polygonData);
  const size_t index = output->vertices.size() / TriangulatedPolygon::kFloatsPerVertex;
  if (index > kMaxIndex) output->tooManyVertices = true;
  for (int32_t i = 0; i < TriangulatedPolygon::kFloatsPerVertex; ++i) {
    output->vertices.push_back(static_cast<float>(coords[i]));
  }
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

// The calling thread's output buffers, reused from polygon to polygon: the
// tessellator makes many small allocations, and fresh output buffers of each
// polygon in between them would cost a tenth of the time. Buffers grown
// beyond kScratchKeepFloats floats are let go after the polygon.
thread_local TessOutput t_output;
constexpr size_t kScratchKeepFloats = 3 * 4096;

// After a failure the tessellator may still be inside the failed polygon, and
// would report that (to the failed polygon's output, gone by then) when used
// or deleted: it is deleted without its error callback and made anew next
// time.
void DropThreadTessellator() {
  if (!t_tess) return;
  gluTessCallback(t_tess.get(), GLU_TESS_ERROR_DATA, nullptr);
  t_tess.reset();
}

}  // namespace

void TriangulatedPolygon::AppendPoint(float x, float y, float z) {
  contour_.push_back(x);
  contour_.push_back(y);
  contour_.push_back(z);
  ++contourCount_;
}

void TriangulatedPolygon::EndContour() {
  const int32_t begin = contourEnds_.empty() ? 0 : contourEnds_.back();
  if (contourCount_ > begin) contourEnds_.push_back(contourCount_);
}

int32_t TriangulatedPolygon::GetRingCount() const {
  const int32_t begin = contourEnds_.empty() ? 0 : contourEnds_.back();
  return static_cast<int32_t>(contourEnds_.size()) + (contourCount_ > begin ? 1 : 0);
}

void TriangulatedPolygon::Clear() { *this = TriangulatedPolygon(); }

bool TriangulatePolygon(TriangulatedPolygon* polygon) {
  if (polygon == nullptr) return false;
  const std::vector<float>& contour = polygon->contour_;
  const size_t points = contour.size() / TriangulatedPolygon::kFloatsPerVertex;
  if (points > static_cast<size_t>(TriangulatedPolygon::kMaxVertices)) return false;
  for (size_t i = 0; i < points; ++i) {
    const float* point = &contour[i * TriangulatedPolygon::kFloatsPerVertex];
    if (!isfinite(point[0]) || !isfinite(point[1])) return false;
  }

  GLUtesselator* tessellator = ThreadTessellator();
  if (tessellator == nullptr) return false;

  // The contours' points become the first vertices, in the plane z = 0.
  TessOutput& output = t_output;
  output.vertices.clear();
  output.indices.clear();
  output.failed = false;
  output.tooManyVertices = false;
  for (size_t i = 0; i < points; ++i) {
    output.vertices.push_back(contour[i * TriangulatedPolygon::kFloatsPerVertex]);
    output.vertices.push_back(contour[i * TriangulatedPolygon::kFloatsPerVertex + 1]);
    output.vertices.push_back(0.0f);
  }
  gluTessBeginPolygon(tessellator, &output);
  size_t begin = 0;
  for (size_t c = 0; c <= polygon->contourEnds_.size() && begin < points; ++c) {
    const size_t end = c < polygon->contourEnds_.size() ? static_cast<size_t>(polygon->contourEnds_[c]) : points;
    if (end - begin >= 3) {
      gluTessBeginContour(tessellator);
      for (size_t i = begin; i < end; ++i) {
        // The tessellator copies the coordinates.
        GLdouble coords[3] = {contour[i * TriangulatedPolygon::kFloatsPerVertex],
                              contour[i * TriangulatedPolygon::kFloatsPerVertex + 1], 0.0};
        gluTessVertex(tessellator, coords, IndexAsData(i));
      }
      gluTessEndContour(tessellator);
    }
    begin = end;
  }
  gluTessEndPolygon(tessellator);
  const bool done = !output.failed && !output.tooManyVertices;
  if (output.failed) DropThreadTessellator();
  if (done) {
    // Copied into the polygon's own buffers (which keep their capacity when
    // a polygon is triangulated again).
    polygon->vertices_.assign(output.vertices.begin(), output.vertices.end());
    polygon->indices_.assign(output.indices.begin(), output.indices.end());
    polygon->vertexCount_ = static_cast<int32_t>(output.vertices.size() / TriangulatedPolygon::kFloatsPerVertex);
    polygon->indexCount_ = static_cast<int32_t>(output.indices.size());
  }
  if (output.vertices.capacity() > kScratchKeepFloats) output = TessOutput();
  return done;
}

}  // namespace maco
