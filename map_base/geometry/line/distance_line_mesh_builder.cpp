/*
 * Keeps one whole-unit running length per input point and writes it into the vertices that the
 * base builder emits for that point. Points come in through AddPoint, one of the two compute
 * methods then fills point_distances, and EmitPointVertex reads it by point index during the
 * build. The table must therefore be filled before building, and Reset empties it so that the next
 * set of lines gets its own lengths.
 */
#include "map_base/geometry/line/distance_line_mesh_builder.h"

#include <math.h>

#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/mesh/line_builder_constants.h"

namespace maco {

using vitrel::Vector2f;
using vitrel::Vector3f;
using line_math::kFanQuadIndexes;

namespace {
// A split cosine no turn reaches.
constexpr float kNeverSplit = -2.0f;

double Distance3(const Vector3f& a, const Vector3f& b) {
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double dz = static_cast<double>(b.z) - a.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

DistanceLineMeshBuilder::DistanceLineMeshBuilder()
    : PointLineMeshBuilder(false), duplicate_tolerance(kDistanceLineDuplicateTolerance) {
  // Every vertex of this builder has the distance layout: a vertex of any
  // other size in its mesh is a programming error.
  mesh.vertex_stride = kVertexBytes36;
}

DistanceLineMeshBuilder::~DistanceLineMeshBuilder() = default;

void DistanceLineMeshBuilder::Reset() {
  LineMeshBuilder::Reset();
  point_distances.clear();
}

int32_t DistanceLineMeshBuilder::AddPoint(float x, float y, float z) {
  const bool split = split_sharp_turns != 0 && split_on_reversal != 0;
  return AddPointWithRules(x, y, z, duplicate_tolerance, split ? kDistanceLineSplitCosine : kNeverSplit);
}

void DistanceLineMeshBuilder::ComputePointDistances() {
  // A filled table is left alone, so once one compute method has run the other does nothing, and
  // points added later get no entry until Reset.
  if (!point_distances.empty()) return;
  point_distances.assign(static_cast<size_t>(points.count), 0);
  for (int32_t i = 0; i < LineCount(); ++i) {
    double sum = 0;
    const int32_t first = line_starts[i];
    for (int32_t j = first; j < first + line_counts[i]; ++j) {
      if (j > first) sum += Distance3(Point(j - 1), Point(j));
      // Truncation touches only the stored copy, so fractions are not lost along the line: two
      // segments of 1.6 give 0, 1 and 3, not 0, 1 and 2.
      point_distances[static_cast<size_t>(j)] = static_cast<int32_t>(sum);
    }
  }
}

void DistanceLineMeshBuilder::ComputePointDistancesContinuous() {
  if (!point_distances.empty()) return;
  point_distances.assign(static_cast<size_t>(points.count), 0);
  double sum = 0;
  int32_t previous_end = -1;  // last point of the latest line of two or more points
  for (int32_t i = 0; i < LineCount(); ++i) {
    const int32_t first = line_starts[i];
    // The gap between lines counts as length: a line of 10 followed by a gap of 5 makes the next
    // line start at 15.
    if (previous_end >= 0) sum += Distance3(Point(previous_end), Point(first));
    for (int32_t j = first; j < first + line_counts[i]; ++j) {
      if (j > first) sum += Distance3(Point(j - 1), Point(j));
      point_distances[static_cast<size_t>(j)] = static_cast<int32_t>(sum);
    }
    if (line_counts[i] >= 2) previous_end = first + line_counts[i] - 1;
  }
}

int32_t DistanceLineMeshBuilder::DistanceOf(int32_t index) const { return PointValueAt(point_distances, index); }

// The value depends on the point alone, so the left and right vertices of one point carry the same
// distance.
void DistanceLineMeshBuilder::EmitPointVertex(const Vector3f& position, const Vector3f& extrusion,
                                              const Vector2f& texcoord, int32_t point, bool) {
  mesh.addVertex36Distance(position, texcoord, extrusion, DistanceOf(point));
}

}  // namespace maco
