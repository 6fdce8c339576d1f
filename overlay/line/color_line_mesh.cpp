#include "overlay/line/color_line_mesh.h"

#include <math.h>
#include <string.h>

#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/mesh/color_argb.h"
#include "map_base/mesh/line_builder_constants.h"
#include "map_base/mesh/mesh_constants.h"

namespace veld {

using vitrel::Vector2f;
using vitrel::Vector3f;

namespace {
constexpr uint16_t kColorSegmentIndexes[maco::kMeshQuadIndexCount] = {0, 1, 2, 2, 1, 3};
constexpr float kColorNeverSplit = -2.0f;
constexpr int32_t kColorJoinVertices = 5;
constexpr int32_t kColorQuadVertices = 4;
constexpr int32_t kColorNearVertices = 2;
// The side flag of texCoordAt for the first (left) side.
constexpr int32_t kColorSideFirst = 1;
constexpr int32_t kColorSideOther = 0;
}  // namespace

// ---------------------------------------------------------------------------
// ColorLineMesh

ColorLineMesh::ColorLineMesh() {
  mesh.vertex_stride = kColorLineStride;
  SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
}

ColorLineMesh::~ColorLineMesh() = default;

void ColorLineMesh::Reset() {
  maco::LineMeshBuilder::Reset();
  colors_a.clear();
  colors_b.clear();
  too_large_ = false;
  run_open_ = false;
}

bool ColorLineMesh::ColorChangesAt(int32_t index) const {
  if (index < 1 || static_cast<size_t>(index) >= colors_a.size()) return false;
  return colors_a[static_cast<size_t>(index)] != colors_a[static_cast<size_t>(index - 1)];
}

void ColorLineMesh::SyncValues(int32_t old_count, uint32_t color_a, uint32_t color_b, int32_t /*value*/) {
  for (int32_t k = old_count; k < points.count; ++k) {
    const bool repeat = k + 1 < points.count && !colors_a.empty();
    colors_a.push_back(repeat ? colors_a.back() : color_a);
    colors_b.push_back(repeat ? colors_b.back() : color_b);
  }
}

void ColorLineMesh::ReplaceLastValues(uint32_t color_a, uint32_t color_b, int32_t /*value*/) {
  if (colors_a.empty()) return;
  colors_a.back() = color_a;
  colors_b.back() = color_b;
}

void ColorLineMesh::BeginRun(bool new_run, uint32_t color_a, uint32_t color_b, int32_t value, float x, float y,
                             float z) {
  run_open_ = false;
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return;
  Vector3f stored;
  if (!input.Begin(x, y, z, stored)) return;
  run_open_ = true;
  const int32_t old_count = points.count;
  BeginLine(new_run ? 1 : 0, stored.x, stored.y, stored.z);
  SyncValues(old_count, color_a, color_b, value);
}

void ColorLineMesh::MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  BeginRun(new_run, color_a, color_b, 0, x, y, z);
}

int32_t ColorLineMesh::LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  return AddPointValues(color_a, color_b, 0, x, y, z);
}

void ColorLineMesh::PushValues(uint32_t color_a, uint32_t color_b, int32_t /*value*/) {
  colors_a.push_back(color_a);
  colors_b.push_back(color_b);
}

int32_t ColorLineMesh::AddPointValues(uint32_t color_a, uint32_t color_b, int32_t value, float x, float y, float z) {
  if (!run_open_) return maco::kAddPointRejected;
  if (input.Active()) return AddPieces(color_a, color_b, value, x, y, z);
  const int32_t old_count = points.count;
  const int32_t result = AddPointWithRules(x, y, z, kColorLineDuplicateTolerance,
                                           split_sharp_turns != 0 ? kColorLineSplitCosine : kColorNeverSplit);
  if (result == maco::kAddPointDuplicate) {
    ReplaceLastValues(color_a, color_b, value);
  } else if (result == maco::kAddPointAppended || result == maco::kAddPointNewLine) {
    SyncValues(old_count, color_a, color_b, value);
  }
  return result;
}

int32_t ColorLineMesh::AddPieces(uint32_t color_a, uint32_t color_b, int32_t value, float x, float y, float z) {
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return maco::kAddPointRejected;
  if (line_counts.empty() || points.count == 0 || colors_a.empty()) return maco::kAddPointRejected;
  if (input.IsDuplicate(x, y, kColorLineDuplicateTolerance)) {
    ReplaceLastValues(color_a, color_b, value);
    return maco::kAddPointDuplicate;
  }
  input.Pieces(x, y, z, piece_points_, piece_params_);
  const Vector3f last = points.points[points.count - 1];
  bool split = false;
  if (split_sharp_turns != 0 && line_counts.back() >= 2) {
    const Vector3f before = points.points[points.count - 2];
    const Vector3f& next = piece_points_.front();
    float c = 0;
    if (input.Globe()) {
      c = maco::LineGlobeTurnCosine(before, last, next);
    } else {
      c = Vector3f::Dot(maco::line_math::NormalOf(last - before), maco::line_math::NormalOf(next - last));
    }
    if (!vitrel::Mathf::isValid(c)) return maco::kAddPointRejected;
    split = c <= kColorLineSplitCosine;
  }
  input.Commit(x, y, z);
  const uint32_t last_a = colors_a.back();
  const uint32_t last_b = colors_b.back();
  const int32_t last_value = LastValue();
  if (split) {
    // The continuation run starts at the corner with its old values.
    StartLine(1);
    AppendToLine(last.x, last.y, last.z);
    PushValues(last_a, last_b, last_value);
  }
  for (size_t k = 0; k < piece_points_.size(); ++k) {
    const Vector3f& p = piece_points_[k];
    AppendToLine(p.x, p.y, p.z);
    const double t = piece_params_[k];
    if (t >= 1.0) {
      PushValues(color_a, color_b, value);
      continue;
    }
    const double v = static_cast<double>(last_value) + (static_cast<double>(value) - last_value) * t;
    PushValues(maco::LineLerpColor(last_a, color_a, t), maco::LineLerpColor(last_b, color_b, t),
               static_cast<int32_t>(v));
  }
  return split ? maco::kAddPointNewLine : maco::kAddPointAppended;
}

bool ColorLineMesh::Build() { return BuildRuns(input.Globe() ? &globe_ : nullptr, kRouteMeshMaxVertices, &too_large_); }

void ColorLineMesh::BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  // The round-join fans carry no point: the mitred line is built instead.
  BuildMitredLine3D(start, count, line_flag, line_index);
}

void ColorLineMesh::BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  // The flat miter path writes 24-byte vertices; this mesh has one layout.
  BuildLine3D(start, count, line_flag, line_index);
}

void ColorLineMesh::Place(int32_t point, Vector3f& position, Vector3f& extrusion) const {
  if (globe_.Active()) globe_.ToGlobe(point, position, extrusion);
}

void ColorLineMesh::EmitPointVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                    int32_t color_point, int32_t value_point) {
  WriteColorVertex(position, extrusion, texcoord, color_point, value_point);
}

inline void ColorLineMesh::WriteColorVertex(const Vector3f& position, const Vector3f& extrusion,
                                            const Vector2f& texcoord, int32_t color_point, int32_t value_point) {
  Vector3f p = position;
  Vector3f e = extrusion;
  Place(value_point, p, e);
  const uint32_t a = ColorA(color_point);
  const uint32_t b = ColorB(color_point);
  ConvertedColors& c = converted_;
  if (!c.made || c.a != a || c.b != b) {
    float rgba[8];
    ColorARGBToFloat4(a, rgba);
    ColorARGBToFloat4(b, rgba + 4);
    memcpy(c.first, rgba, sizeof c.first);
    memcpy(c.second, rgba + 4, sizeof c.second);
    c.a = a;
    c.b = b;
    c.made = true;
  }
  // The bytes addVertex64Colors writes for the pair.
  mesh.addVertex64Params(p, texcoord, e, c.first, c.second);
}

void ColorLineMesh::EmitJoinVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                     int32_t point_index) {
  for (int32_t i = 0; i < kColorJoinVertices; ++i) {
    const bool near = i < kColorNearVertices;
    Vertex(positions[i], extrusions[i], texcoords[i], near ? point_index : Far(point_index),
           near ? point_index : point_index + 1);
  }
}

void ColorLineMesh::EmitEndQuadVertices(const Vector3f* positions, const Vector3f* extrusions,
                                        const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kColorQuadVertices; ++i) {
    const bool near = i < kColorNearVertices;
    Vertex(positions[i], extrusions[i], texcoords[i], near ? point_index : Far(point_index),
           near ? point_index : point_index + 1);
  }
}

void ColorLineMesh::EmitVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                 int32_t point_index, int32_t count_a, int32_t count_b, int32_t count_c, int32_t back) {
  for (int32_t i = 0; i < count_a; ++i)
    Vertex(positions[i], extrusions[i], texcoords[i], point_index - back, point_index - back);
  for (int32_t i = count_a; i < count_a + count_b; ++i)
    Vertex(positions[i], extrusions[i], texcoords[i], Far(point_index), point_index + 1);
  for (int32_t i = count_a + count_b; i < count_a + count_b + count_c; ++i)
    Vertex(positions[i], extrusions[i], texcoords[i], point_index + 1, point_index + 1);
}

void ColorLineMesh::EmitQuadVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                     int32_t point_index) {
  for (int32_t i = 0; i < kColorQuadVertices; ++i)
    Vertex(positions[i], extrusions[i], texcoords[i], point_index, point_index);
}

void ColorLineMesh::BuildSteppedLine(int32_t start, int32_t count, bool) {
  ResetDistances();
  for (int32_t k = start; k + 1 < start + count; ++k) {
    const Vector3f s = Point(k);
    const Vector3f e = Point(k + 1);
    const Vector3f n = maco::line_math::NormalOf(e - s) * half_width;
    distance.addSegment(s, e);
    const Vector2f t0 = distance.texCoordAt(s, nullptr, kColorSideFirst, maco::line_math::kTexModeRunning);
    const Vector2f t1 = distance.texCoordAt(s, nullptr, kColorSideOther, maco::line_math::kTexModeRunning);
    const Vector2f t2 = distance.texCoordAt(e, nullptr, kColorSideFirst, maco::line_math::kTexModeRunning);
    const Vector2f t3 = distance.texCoordAt(e, nullptr, kColorSideOther, maco::line_math::kTexModeRunning);
    mesh.group_offset = mesh.vertex_count;
    Vertex(s, n, t0, k, k);
    Vertex(s, -n, t1, k, k);
    Vertex(e, n, t2, Far(k), k + 1);
    Vertex(e, -n, t3, Far(k), k + 1);
    mesh.addQuadIndexes(kColorSegmentIndexes);
  }
}

// ---------------------------------------------------------------------------
// ColorRangeLineMesh

ColorRangeLineMesh::ColorRangeLineMesh() {
  mesh.vertex_stride = kColorRouteLineStride;
  own_vertices_ = false;
  split_sharp_turns = 0;
  round_joins = 1;
}

ColorRangeLineMesh::~ColorRangeLineMesh() = default;

void ColorRangeLineMesh::Reset() {
  ColorLineMesh::Reset();
  values.clear();
  ranges.clear();
  current_range = kColorRangeNone;
  ranges_finished = false;
}

void ColorRangeLineMesh::SetRanges(const std::vector<std::pair<int32_t, int32_t>>& list) {
  ranges = list;
  current_range = kColorRangeNone;
  ranges_finished = false;
}

int32_t ColorRangeLineMesh::ValueOf(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= values.size()) return 0;
  return values[static_cast<size_t>(index)];
}

void ColorRangeLineMesh::SyncValues(int32_t old_count, uint32_t color_a, uint32_t color_b, int32_t value) {
  const size_t before = colors_a.size();
  ColorLineMesh::SyncValues(old_count, color_a, color_b, value);
  for (size_t k = before; k < colors_a.size(); ++k) {
    const bool repeat = k + 1 < colors_a.size() && !values.empty();
    values.push_back(repeat ? values.back() : value);
  }
}

void ColorRangeLineMesh::ReplaceLastValues(uint32_t color_a, uint32_t color_b, int32_t /*value*/) {
  // A repeated point recolours; its value stays.
  ColorLineMesh::ReplaceLastValues(color_a, color_b, 0);
}

void ColorRangeLineMesh::MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  MoveTo(new_run, color_a, color_b, x, y, z, 0);
}

int32_t ColorRangeLineMesh::LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  return LineTo(color_a, color_b, x, y, z, 0);
}

void ColorRangeLineMesh::MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z,
                                int32_t value) {
  BeginRun(new_run, color_a, color_b, value, x, y, z);
}

void ColorRangeLineMesh::PushValues(uint32_t color_a, uint32_t color_b, int32_t value) {
  ColorLineMesh::PushValues(color_a, color_b, value);
  values.push_back(value);
}

int32_t ColorRangeLineMesh::LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z, int32_t value) {
  return AddPointValues(color_a, color_b, value, x, y, z);
}

void ColorRangeLineMesh::ChooseRangeFrom(int32_t from, int32_t value) {
  const int32_t last = static_cast<int32_t>(ranges.size()) - 1;
  int32_t chosen = last;
  for (int32_t k = from < 0 ? 0 : from; k <= last; ++k) {
    if (ranges[static_cast<size_t>(k)].second >= value) {
      chosen = k;
      break;
    }
  }
  current_range = chosen;
}

bool ColorRangeLineMesh::InsideRange(int32_t value) {
  if (ranges.empty()) return false;
  if (current_range == kColorRangeNone) ChooseRangeFrom(0, value);
  const std::pair<int32_t, int32_t>& r = ranges[static_cast<size_t>(current_range)];
  if (value <= r.first) return false;
  if (value <= r.second) return true;
  if (ranges_finished) return false;
  if (current_range == static_cast<int32_t>(ranges.size()) - 1) {
    ranges_finished = true;
    return false;
  }
  ChooseRangeFrom(current_range, value);
  return false;
}

Vector2f ColorRangeLineMesh::RangeTexCoord(int32_t value, int32_t side, const Vector2f& texcoord) {
  if (range_handling != kColorRangeHandlingOn) return texcoord;
  if (InsideRange(value)) {
    const std::pair<int32_t, int32_t>& r = ranges[static_cast<size_t>(current_range)];
    const double length = static_cast<double>(r.second) - r.first;
    const double t = length > 0 ? (static_cast<double>(value) - r.first) / length : 0.0;
    return Vector2f{texcoord.x, static_cast<float>(tex_v0 + t * (tex_v1 - tex_v0))};
  }
  const float u = side == kColorSideFirst ? tex_u0 : tex_u1;
  const bool beyond = !ranges.empty() && value > ranges.front().first;
  return Vector2f{u, beyond ? tex_v1 : tex_v0};
}

void ColorRangeLineMesh::EmitPointVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                         int32_t color_point, int32_t value_point) {
  const int32_t value = ValueOf(value_point);
  // The side of a vertex: the left side's texture u.
  const int32_t side = texcoord.x == distance.u_left ? kColorSideFirst : kColorSideOther;
  const Vector2f uv = RangeTexCoord(value, side, texcoord);
  Vector3f p = position;
  Vector3f e = extrusion;
  Place(value_point, p, e);
  mesh.addVertex68(p, uv, e, ColorA(color_point), ColorB(color_point), value);
}

}  // namespace veld
