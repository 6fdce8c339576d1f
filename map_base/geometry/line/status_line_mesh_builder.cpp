/*
 * Keeps a status and a distance per input point in two parallel lists and writes them into the
 * vertices of that point. MoveTo and LineTo park the new values in members before calling the
 * base, whose hooks then append, repeat or overwrite list entries. While building, a vertex's
 * point index looks its values up.
 */
#include "map_base/geometry/line/status_line_mesh_builder.h"

#include <math.h>

#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/mesh/line_builder_constants.h"
#include "map_base/mesh/mesh_constants.h"

namespace maco {

using vitrel::Vector2f;
using vitrel::Vector3f;

static_assert(kStatusVertexBytes == kVertexBytes40, "the status vertex is the 40-byte vertex");

StatusLineMeshBuilder::StatusLineMeshBuilder() : PointValueLineMeshBuilder(kStatusMeshMaxVertices) {
  // Every vertex has the status layout: a vertex of any other size in the
  // mesh is a programming error the mesh stops on.
  mesh.vertex_stride = kStatusVertexBytes;
  SetVertexLayoutId(kVertexLayout3dExtrusionUv);
}

StatusLineMeshBuilder::~StatusLineMeshBuilder() = default;

void StatusLineMeshBuilder::Reset() {
  PointValueLineMeshBuilder::Reset();
  point_statuses.clear();
  point_distances.clear();
}

void StatusLineMeshBuilder::MoveTo(bool first, int32_t status, uint32_t distance_value, float x, float y, float z) {
  status_ = status;
  distance_ = distance_value;
  BeginValuedRun(first, x, y, mode_3d ? z : 0.0f);
}

int32_t StatusLineMeshBuilder::LineTo(int32_t status, uint32_t distance_value, float x, float y, float z) {
  status_ = status;
  distance_ = distance_value;
  return AddValuedPoint(x, y, mode_3d ? z : 0.0f, kStatusDuplicateTolerance, kStatusSplitCosine);
}

// Needs at least one stored point, as back() on an empty vector is undefined.
void StatusLineMeshBuilder::RepeatLastValues() {
  point_statuses.push_back(point_statuses.back());
  point_distances.push_back(point_distances.back());
}

void StatusLineMeshBuilder::PushPointValues(double t) {
  point_statuses.push_back(status_);
  if (t >= 1.0) {
    point_distances.push_back(distance_);
    return;
  }
  // Subtracting as doubles lets distances fall without unsigned wrap-around: from 100 to 40 at t =
  // 0.25 gives 85. The cast below drops fractions, so 12.5 becomes 12.
  const double d = static_cast<double>(piece_start_) + (static_cast<double>(distance_) - piece_start_) * t;
  point_distances.push_back(static_cast<uint32_t>(d));
}

// Overwrites in place, so the lists grow no longer than the points.
void StatusLineMeshBuilder::SetLastPointValues() {
  point_statuses.back() = status_;
  point_distances.back() = distance_;
}

int32_t StatusLineMeshBuilder::StatusOf(int32_t index) const { return PointValueAt(point_statuses, index); }

uint32_t StatusLineMeshBuilder::DistanceOf(int32_t index) const { return PointValueAt(point_distances, index); }

// The segment-end flag is ignored: both ends of a segment use their own point's values.
void StatusLineMeshBuilder::EmitPointVertex(const Vector3f& position, const Vector3f& extrusion,
                                            const Vector2f& texcoord, int32_t point, bool) {
  // PlaceVertex changes its arguments, so it gets copies.
  Vector3f p = position;
  Vector3f e = extrusion;
  PlaceVertex(point, p, e);
  mesh.addVertex40(p, texcoord, e, static_cast<uint32_t>(StatusOf(point)), static_cast<int32_t>(DistanceOf(point)));
}

}  // namespace maco
