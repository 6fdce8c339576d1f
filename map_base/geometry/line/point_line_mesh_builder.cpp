/*
 * Attaches per-point values to line meshes, at input time and at build time. While points arrive,
 * the value builder keeps one set of values per stored point: BeginValuedRun opens a run, and
 * AddValuedPoint either lets the base rules append points and then syncs the values, or cuts the
 * segment in AddPieces. While the mesh is built, the Emit hooks tell EmitPointVertex which input
 * point each vertex belongs to. Points and values must grow together, since both are addressed by
 * the same point index.
 */
#include "map_base/geometry/line/point_line_mesh_builder.h"

#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/mesh/line_builder_constants.h"

namespace maco {

using vitrel::Vector2f;
using vitrel::Vector3f;

namespace {
// Vertices of the hooks: the join emits five, the quads four; the first two
// of a join or an end quad belong to the earlier point.
constexpr int32_t kPointJoinVertices = 5;
constexpr int32_t kPointQuadVertices = 4;
constexpr int32_t kPointNearVertices = 2;
// A split cosine no turn reaches.
constexpr float kLineNeverSplit = -2.0f;
}  // namespace

PointLineMeshBuilder::~PointLineMeshBuilder() = default;

void PointLineMeshBuilder::BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  if (mitred_only_) {
    BuildMitredLine3D(start, count, line_flag, line_index);
  } else {
    LineMeshBuilder::BuildLine3D(start, count, line_flag, line_index);
  }
}

void PointLineMeshBuilder::BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  // With mitred_only_ set, both entry points end in BuildMitredLine3D, this one by way of
  // BuildLine3D; otherwise each keeps its base behaviour.
  if (mitred_only_) {
    BuildLine3D(start, count, line_flag, line_index);
  } else {
    LineMeshBuilder::BuildLineMiter(start, count, line_flag, line_index);
  }
}

void PointLineMeshBuilder::BuildSteppedLine(int32_t start, int32_t count, bool) {
  BuildRunningSteppedLine(start, count);
}

void PointLineMeshBuilder::EmitJoinVertices(const Vector3f* positions, const Vector3f* extrusions,
                                            const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kPointJoinVertices; ++i) {
    // For point_index 4, vertices 0 and 1 take point 4 and vertices 2 to 4 take point 5 with the
    // flag set.
    const bool near = i < kPointNearVertices;
    EmitPointVertex(positions[i], extrusions[i], texcoords[i], near ? point_index : point_index + 1, !near);
  }
}

void PointLineMeshBuilder::EmitEndQuadVertices(const Vector3f* positions, const Vector3f* extrusions,
                                               const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kPointQuadVertices; ++i) {
    const bool near = i < kPointNearVertices;
    EmitPointVertex(positions[i], extrusions[i], texcoords[i], near ? point_index : point_index + 1, !near);
  }
}

void PointLineMeshBuilder::EmitVertices(const Vector3f* positions, const Vector3f* extrusions,
                                        const Vector2f* texcoords, int32_t point_index, int32_t count_a,
                                        int32_t count_b, int32_t count_c, int32_t back) {
  // The first count_a belong to the earlier point; the next count_b close
  // the segment to the next point, the last count_c start from it.
  for (int32_t i = 0; i < count_a; ++i) {
    EmitPointVertex(positions[i], extrusions[i], texcoords[i], point_index - back, false);
  }
  // With point_index 4, back 1 and counts 2, 2, 2, vertices 0 and 1 take point 3 and vertices 2 to
  // 5 take point 5, but only 2 and 3 carry the closing flag.
  for (int32_t i = count_a; i < count_a + count_b + count_c; ++i) {
    EmitPointVertex(positions[i], extrusions[i], texcoords[i], point_index + 1, i < count_a + count_b);
  }
}

void PointLineMeshBuilder::EmitQuadVertices(const Vector3f* positions, const Vector3f* extrusions,
                                            const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kPointQuadVertices; ++i) {
    // All four corners share one point, so the quad has a single set of values and no blend along
    // it.
    EmitPointVertex(positions[i], extrusions[i], texcoords[i], point_index, false);
  }
}

// ---------------------------------------------------------------------------
// PointValueLineMeshBuilder

PointValueLineMeshBuilder::PointValueLineMeshBuilder(int32_t max_vertices)
    : PointLineMeshBuilder(true), max_vertices_(max_vertices) {}

PointValueLineMeshBuilder::~PointValueLineMeshBuilder() = default;

void PointValueLineMeshBuilder::Reset() {
  LineMeshBuilder::Reset();
  too_large_ = false;
  run_open_ = false;
}

bool PointValueLineMeshBuilder::Build() {
  return BuildRuns(input.Globe() ? &globe_ : nullptr, max_vertices_, &too_large_);
}

void PointValueLineMeshBuilder::PlaceVertex(int32_t point, Vector3f& position, Vector3f& extrusion) const {
  // Without an active globe, position and extrusion stay as the builder computed them.
  if (globe_.Active()) globe_.ToGlobe(point, position, extrusion);
}

// Gives values to the points from old_count on. When a split adds two points, the first is the
// repeated corner and copies the previous values, while the last takes the new ones. The very
// first point has nothing to repeat, so it is pushed directly.
void PointValueLineMeshBuilder::SyncPointValues(int32_t old_count) {
  for (int32_t k = old_count; k < points.count; ++k) {
    if (k + 1 < points.count && HasPointValues()) {
      RepeatLastValues();
    } else {
      PushPointValues(1.0);
    }
  }
}

void PointValueLineMeshBuilder::BeginValuedRun(bool new_run, float x, float y, float z) {
  // Closed first, so a run with an invalid start or a refused mode stays closed and AddValuedPoint
  // rejects its points instead of joining them to the previous run.
  run_open_ = false;
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return;
  Vector3f stored;
  if (!input.Begin(x, y, z, stored)) return;
  run_open_ = true;
  const int32_t old_count = points.count;
  BeginLine(new_run ? 1 : 0, stored.x, stored.y, stored.z);
  SyncPointValues(old_count);
}

int32_t PointValueLineMeshBuilder::AddValuedPoint(float x, float y, float z, float tolerance, float split_cosine) {
  if (!run_open_) return kAddPointRejected;
  // The cosine of a turn lies between -1 and 1, so the -2 used when splitting is off is never
  // reached.
  const float split = split_sharp_turns != 0 ? split_cosine : kLineNeverSplit;
  if (input.Active()) return AddPieces(x, y, z, tolerance, split);
  const int32_t old_count = points.count;
  const int32_t result = AddPointWithRules(x, y, z, tolerance, split);
  if (result == kAddPointDuplicate) {
    // A duplicate adds no point, but its newer values replace those of the last point.
    if (HasPointValues()) SetLastPointValues();
  } else if (result == kAddPointAppended || result == kAddPointNewLine) {
    SyncPointValues(old_count);
  }
  return result;
}

int32_t PointValueLineMeshBuilder::AddPieces(float x, float y, float z, float tolerance, float split_cosine) {
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return kAddPointRejected;
  if (line_counts.empty() || points.count == 0 || !HasPointValues()) return kAddPointRejected;
  // The duplicate does not move the raw point, so small steps add up: with tolerance 1 and x going
  // 0, 0.8, 1.6, the second is dropped and the third is appended.
  if (input.IsDuplicate(x, y, tolerance)) {
    SetLastPointValues();
    return kAddPointDuplicate;
  }
  input.Pieces(x, y, z, piece_points_, piece_params_);
  // Copied, not referenced, because the corner is needed again after StartLine and AppendToLine
  // change the point storage.
  const Vector3f last = points.points[points.count - 1];
  bool split = false;
  // A turn needs an earlier segment in the same run, hence at least two points. The test uses the
  // stored points next to the corner, so on a cut line it compares the adjoining pieces, not the
  // whole segments.
  if (split_sharp_turns != 0 && line_counts.back() >= 2) {
    const Vector3f before = points.points[points.count - 2];
    const Vector3f& next = piece_points_.front();
    float c = 0;
    if (input.Globe()) {
      c = LineGlobeTurnCosine(before, last, next);
    } else {
      c = Vector3f::Dot(line_math::NormalOf(last - before), line_math::NormalOf(next - last));
    }
    // Rejecting here, before Commit and any append, leaves the raw point, the run and its values
    // as they were.
    if (!vitrel::Mathf::isValid(c)) return kAddPointRejected;
    split = c <= split_cosine;
  }
  // Must follow Pieces, which reads the old raw point. From here on the segment is accepted and no
  // path returns early.
  input.Commit(x, y, z);
  KeepPieceStart();
  if (split) {
    // The continuation run starts at the corner with its old values.
    StartLine(1);
    AppendToLine(last.x, last.y, last.z);
    RepeatLastValues();
  }
  // Each append is paired with one push of values at the piece's parameter; three pieces use about
  // 0.33, 0.67 and exactly 1, so the last carries the full new values.
  for (size_t k = 0; k < piece_points_.size(); ++k) {
    const Vector3f& p = piece_points_[k];
    AppendToLine(p.x, p.y, p.z);
    PushPointValues(piece_params_[k]);
  }
  return split ? kAddPointNewLine : kAddPointAppended;
}

}  // namespace maco
