/*
 * Cuts a contour into separate triangles with the GLU tessellator. Points gathered by AppendPoint
 * are fed in order to a local TessOutput, which the callbacks receive as their polygon data and
 * fill with triangle indexes and added vertices. Only a run without errors and within the vertex
 * limit is copied into the polygon.
 */
#include "map_base/util/polygon_triangulation.h"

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
  std::vector<uint32_t> indices;
  bool failed = false;
};

// The tessellator's per-vertex data is the vertex's index.
void* IndexAsData(size_t index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index)); }
uint32_t DataAsIndex(void* data) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)); }

// The type can be ignored because the registered edge flag callback makes GLU emit plain
// triangles, so each three consecutive indexes form one.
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
  static_cast<TessOutput*>(polygonData)->indices.push_back(DataAsIndex(vertexData));
}

// GLU calls this where edges cross or vertices merge, and reports an error if it is absent. The
// new vertex goes to the end: with four vertices stored, 12 floats / 3 gives it index 4.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** outData,
                          void* polygonData) {
  (void)vertexData;
  (void)weight;
  TessOutput* output = static_cast<TessOutput*>(polygonData);
  const size_t index = output->vertices.size() / TriangulatedPolygon::kFloatsPerVertex;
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

}  // namespace

// The z value is kept and must be finite, but triangulation replaces it with 0.
void TriangulatedPolygon::AppendPoint(float x, float y, float z) {
  contour_.push_back(x);
  contour_.push_back(y);
  contour_.push_back(z);
  ++contourCount_;
}

void TriangulatedPolygon::Clear() { *this = TriangulatedPolygon(); }

// On false the polygon's earlier vertices and indexes stay as they were. The contour is only read,
// so the call can be repeated after more points are appended.
bool TriangulatePolygon(TriangulatedPolygon* polygon) {
  if (polygon == nullptr) return false;
  const std::vector<float>& contour = polygon->contour_;
  const size_t points = contour.size() / TriangulatedPolygon::kFloatsPerVertex;
  if (points > static_cast<size_t>(TriangulatedPolygon::kMaxVertices)) return false;
  for (size_t i = 0; i < points * TriangulatedPolygon::kFloatsPerVertex; ++i) {
    if (!isfinite(contour[i])) return false;
  }

  std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
  if (!tess) return false;
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&OnBegin));
  gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&OnEdgeFlag));
  gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&OnVertex));
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&OnCombine));
  gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&OnError));

  // The contour's points become the first vertices, in the plane z = 0.
  TessOutput output;
  // A quarter more room is kept for added vertices: 8 points reserve 10. A simple polygon gives
  // points - 2 triangles, so 8 points need 18 indexes; the test for more than 2 stops the unsigned
  // subtraction from wrapping.
  output.vertices.reserve((points + points / 4) * TriangulatedPolygon::kFloatsPerVertex);
  output.indices.reserve(points > 2 ? (points - 2) * 3 : 0);
  gluTessBeginPolygon(tess.get(), &output);
  gluTessBeginContour(tess.get());
  for (size_t i = 0; i < points; ++i) {
    const float x = contour[i * TriangulatedPolygon::kFloatsPerVertex];
    const float y = contour[i * TriangulatedPolygon::kFloatsPerVertex + 1];
    // Pushed in contour order, so point i is vertex i, which is the index handed to GLU below.
    output.vertices.push_back(x);
    output.vertices.push_back(y);
    output.vertices.push_back(0.0f);
    // The tessellator copies the coordinates.
    GLdouble coords[3] = {x, y, 0.0};
    gluTessVertex(tess.get(), coords, IndexAsData(i));
  }
  gluTessEndContour(tess.get());
  gluTessEndPolygon(tess.get());
  // Triangles and errors may arrive as late as gluTessEndPolygon, so the flag is read after it.
  if (output.failed) return false;

  const size_t vertexCount = output.vertices.size() / TriangulatedPolygon::kFloatsPerVertex;
  // Checked again because OnCombine may have added vertices beyond the input's count.
  if (vertexCount > static_cast<size_t>(TriangulatedPolygon::kMaxVertices)) return false;
  polygon->indices_.assign(output.indices.begin(), output.indices.end());
  polygon->vertices_ = std::move(output.vertices);
  polygon->vertexCount_ = static_cast<int32_t>(vertexCount);
  polygon->indexCount_ = static_cast<int32_t>(polygon->indices_.size());
  return true;
}

}  // namespace maco
