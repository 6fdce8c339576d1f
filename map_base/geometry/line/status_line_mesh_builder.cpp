#include "map_base/geometry/line/status_line_mesh_builder.h"

#include <math.h>

#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/mesh/line_builder_constants.h"
#include "map_base/mesh/mesh_constants.h"

namespace maco {

using vitrel::Vector2f;
using vitrel::Vector3f;
using line_math::kSideLeft;
using line_math::kSideRight;
using line_math::kTexModeRunning;

static_assert(kStatusVertexBytes == kVertexBytes40, "the status vertex is the 40-byte vertex");

namespace {
// A split cosine no turn reaches.
constexpr float kStatusNeverSplit = -2.0f;
// Vertices of the hooks: the join emits five, the quads four.
constexpr int32_t kStatusJoinVertices = 5;
constexpr int32_t kStatusQuadVertices = 4;
// The first two vertices of a join or an end quad belong to the earlier
// point.
constexpr int32_t kStatusNearVertices = 2;
}  // namespace

StatusLineMeshBuilder::StatusLineMeshBuilder() {
  // Every vertex has the status layout: a vertex of any other size in the
  // mesh is a programming error the mesh stops on.
  mesh.vertex_stride = kStatusVertexBytes;
  SetVertexLayoutId(kVertexLayout3dExtrusionUv);
}

StatusLineMeshBuilder::~StatusLineMeshBuilder() = default;

void StatusLineMeshBuilder::Reset() {
  LineMeshBuilder::Reset();
  point_statuses.clear();
  point_distances.clear();
  too_large_ = false;
  run_open_ = false;
}

void StatusLineMeshBuilder::SyncValues(int32_t old_count, int32_t status, uint32_t distance_value) {
  // A new run repeats the corner: the repeat keeps the corner's values.
  for (int32_t k = old_count; k < points.count; ++k) {
    const bool repeat = k + 1 < points.count && !point_statuses.empty();
    point_statuses.push_back(repeat ? point_statuses.back() : status);
    point_distances.push_back(repeat ? point_distances.back() : distance_value);
  }
}

void StatusLineMeshBuilder::MoveTo(bool first, int32_t status, uint32_t distance_value, float x, float y, float z) {
  run_open_ = false;
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return;
  Vector3f stored;
  if (!input.Begin(x, y, mode_3d ? z : 0.0f, stored)) return;
  run_open_ = true;
  const int32_t old_count = points.count;
  BeginLine(first ? 1 : 0, stored.x, stored.y, stored.z);
  SyncValues(old_count, status, distance_value);
}

int32_t StatusLineMeshBuilder::LineTo(int32_t status, uint32_t distance_value, float x, float y, float z) {
  if (!run_open_) return kAddPointRejected;
  if (input.Active()) return AddPieces(status, distance_value, x, y, mode_3d ? z : 0.0f);
  const int32_t old_count = points.count;
  const int32_t result = AddPointWithRules(x, y, mode_3d ? z : 0.0f, kStatusDuplicateTolerance,
                                           split_sharp_turns != 0 ? kStatusSplitCosine : kStatusNeverSplit);
  if (result == kAddPointDuplicate && !point_statuses.empty()) {
    point_statuses.back() = status;
    point_distances.back() = distance_value;
  } else if (result == kAddPointAppended || result == kAddPointNewLine) {
    SyncValues(old_count, status, distance_value);
  }
  return result;
}

int32_t StatusLineMeshBuilder::AddPieces(int32_t status, uint32_t distance_value, float x, float y, float z) {
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return kAddPointRejected;
  if (line_counts.empty() || points.count == 0 || point_statuses.empty()) return kAddPointRejected;
  if (input.IsDuplicate(x, y, kStatusDuplicateTolerance)) {
    point_statuses.back() = status;
    point_distances.back() = distance_value;
    return kAddPointDuplicate;
  }
  input.Pieces(x, y, z, piece_points_, piece_params_);
  const Vector3f last = points.points[points.count - 1];
  bool split = false;
  if (split_sharp_turns != 0 && line_counts.back() >= 2) {
    const Vector3f before = points.points[points.count - 2];
    const Vector3f& next = piece_points_.front();
    float c = 0;
    if (input.Globe()) {
      c = LineGlobeTurnCosine(before, last, next);
    } else {
      const Vector3f n1 = line_math::NormalOf(last - before);
      const Vector3f n2 = line_math::NormalOf(next - last);
      c = Vector3f::Dot(n1, n2);
    }
    if (!vitrel::Mathf::isValid(c)) return kAddPointRejected;
    split = c <= kStatusSplitCosine;
  }
  input.Commit(x, y, z);
  const uint32_t last_distance = point_distances.back();
  if (split) {
    // The corner repeats with its old values.
    StartLine(1);
    AppendToLine(last.x, last.y, last.z);
    point_statuses.push_back(point_statuses.back());
    point_distances.push_back(last_distance);
  }
  for (size_t k = 0; k < piece_points_.size(); ++k) {
    const Vector3f& p = piece_points_[k];
    AppendToLine(p.x, p.y, p.z);
    const double t = piece_params_[k];
    const double d = static_cast<double>(last_distance) + (static_cast<double>(distance_value) - last_distance) * t;
    point_statuses.push_back(status);
    point_distances.push_back(t >= 1.0 ? distance_value : static_cast<uint32_t>(d));
  }
  return split ? kAddPointNewLine : kAddPointAppended;
}

bool StatusLineMeshBuilder::Build() {
  return BuildRuns(input.Globe() ? &globe_ : nullptr, kStatusMeshMaxVertices, &too_large_);
}

int32_t StatusLineMeshBuilder::StatusOf(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= point_statuses.size()) return 0;
  return point_statuses[static_cast<size_t>(index)];
}

uint32_t StatusLineMeshBuilder::DistanceOf(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= point_distances.size()) return 0;
  return point_distances[static_cast<size_t>(index)];
}

void StatusLineMeshBuilder::BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  // The round-join fans carry no point: the mitred line is built instead.
  BuildMitredLine3D(start, count, line_flag, line_index);
}

void StatusLineMeshBuilder::BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  // The flat miter path writes 24-byte vertices; this mesh has one layout.
  BuildLine3D(start, count, line_flag, line_index);
}

void StatusLineMeshBuilder::EmitOne(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                    int32_t point_index) {
  Vector3f p = position;
  Vector3f e = extrusion;
  if (globe_.Active()) globe_.ToGlobe(point_index, p, e);
  mesh.addVertex40(p, texcoord, e, static_cast<uint32_t>(StatusOf(point_index)),
                   static_cast<int32_t>(DistanceOf(point_index)));
}

void StatusLineMeshBuilder::EmitJoinVertices(const Vector3f* positions, const Vector3f* extrusions,
                                             const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kStatusJoinVertices; ++i) {
    EmitOne(positions[i], extrusions[i], texcoords[i], i < kStatusNearVertices ? point_index : point_index + 1);
  }
}

void StatusLineMeshBuilder::EmitEndQuadVertices(const Vector3f* positions, const Vector3f* extrusions,
                                                const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kStatusQuadVertices; ++i) {
    EmitOne(positions[i], extrusions[i], texcoords[i], i < kStatusNearVertices ? point_index : point_index + 1);
  }
}

void StatusLineMeshBuilder::EmitVertices(const Vector3f* positions, const Vector3f* extrusions,
                                         const Vector2f* texcoords, int32_t point_index, int32_t count_a,
                                         int32_t count_b, int32_t count_c, int32_t back) {
  const int32_t n = count_a + count_b + count_c;
  for (int32_t i = 0; i < n; ++i) {
    EmitOne(positions[i], extrusions[i], texcoords[i], i < count_a ? point_index - back : point_index + 1);
  }
}

void StatusLineMeshBuilder::EmitQuadVertices(const Vector3f* positions, const Vector3f* extrusions,
                                             const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kStatusQuadVertices; ++i) EmitOne(positions[i], extrusions[i], texcoords[i], point_index);
}

void StatusLineMeshBuilder::BuildSteppedLine(int32_t start, int32_t count, bool) {
  BuildRunningSteppedLine(start, count);
}

}  // namespace maco
