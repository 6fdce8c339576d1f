/*
 * Builds line meshes whose points carry two packed colours, and in the derived mesh also an
 * integer value that selects texture coordinates by ranges. MoveTo and LineTo first record the
 * values of the point being added and only then pass its position to the base builder, because the
 * point-value methods read those recorded values. These methods keep the colour and value lists
 * parallel, one entry per point, also when a piece is interpolated or a point repeated.
 * EmitPointVertex reads the lists by point index and writes the vertex in the format of its class,
 * which must agree with the stride set in the constructor.
 */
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
// The side flag of texCoordAt for the first (left) side.
constexpr int32_t kColorSideFirst = 1;
constexpr int32_t kColorSideOther = 0;
}  // namespace

// ---------------------------------------------------------------------------
// ColorLineMesh

ColorLineMesh::ColorLineMesh() : PointValueLineMeshBuilder(kRouteMeshMaxVertices) {
  mesh.vertex_stride = kColorLineStride;
  SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
}

ColorLineMesh::~ColorLineMesh() = default;

void ColorLineMesh::Reset() {
  PointValueLineMeshBuilder::Reset();
  // The converted_ cache is deliberately absent here: it is keyed by the colour values and not by
  // point indices, so it stays correct for the next line.
  colors_a.clear();
  colors_b.clear();
}

// Only the first colour decides; a change of the second alone goes unnoticed. With first colours
// {A, A, B} the answer is true at index 2 only, and index 0 or an index past the end gives false.
bool ColorLineMesh::ColorChangesAt(int32_t index) const {
  if (index < 1 || static_cast<size_t>(index) >= colors_a.size()) return false;
  return colors_a[static_cast<size_t>(index)] != colors_a[static_cast<size_t>(index - 1)];
}

void ColorLineMesh::MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  SetAddedValues(color_a, color_b, 0);
  BeginValuedRun(new_run, x, y, z);
}

int32_t ColorLineMesh::LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  SetAddedValues(color_a, color_b, 0);
  return AddValuedPoint(x, y, z, kColorLineDuplicateTolerance, kColorLineSplitCosine);
}

// The lists must not be empty, since back() needs an element. Pushing a vector's own last element
// is well defined even when the push reallocates.
void ColorLineMesh::RepeatLastValues() {
  colors_a.push_back(colors_a.back());
  colors_b.push_back(colors_b.back());
}

// Has to run before the values of a piece are pushed: each push changes back(), while the
// interpolation needs the colours at the start of the piece.
void ColorLineMesh::KeepPieceStart() {
  start_a_ = colors_a.back();
  start_b_ = colors_b.back();
}

// t is the fraction of the way from the kept start to the added point. From 1 on the added colours
// are taken as they are, so the end point has no rounding error. Interpolating from the start
// rather than from the previous push keeps errors from adding up.
void ColorLineMesh::PushPointValues(double t) {
  colors_a.push_back(t >= 1.0 ? added_a_ : maco::LineLerpColor(start_a_, added_a_, t));
  colors_b.push_back(t >= 1.0 ? added_b_ : maco::LineLerpColor(start_b_, added_b_, t));
}

void ColorLineMesh::SetLastPointValues() {
  colors_a.back() = added_a_;
  colors_b.back() = added_b_;
}

void ColorLineMesh::EmitPointVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                    int32_t point, bool segment_end) {
  WriteColorVertex(position, extrusion, texcoord, ColorPoint(point, segment_end), point);
}

void ColorLineMesh::WriteColorVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                     int32_t color_point, int32_t value_point) {
  Vector3f p = position;
  Vector3f e = extrusion;
  PlaceVertex(value_point, p, e);
  const uint32_t a = ColorA(color_point);
  const uint32_t b = ColorB(color_point);
  ConvertedColors& c = converted_;
  // Converts only when the pair differs from that of the previous vertex. `made` is needed because
  // an unused cache could otherwise match a pair that equals its initial a and b.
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

// ---------------------------------------------------------------------------
// ColorRangeLineMesh

ColorRangeLineMesh::ColorRangeLineMesh() {
  // Runs after the base constructor and replaces its stride, because this class writes its
  // vertices with addVertex68 instead of addVertex64Params.
  mesh.vertex_stride = kColorRouteLineStride;
  split_sharp_turns = 0;
  round_joins = 1;
}

ColorRangeLineMesh::~ColorRangeLineMesh() = default;

void ColorRangeLineMesh::Reset() {
  ColorLineMesh::Reset();
  values.clear();
  // The ranges go too, so SetRanges has to be called after Reset and not before it.
  ranges.clear();
  current_range = kColorRangeNone;
  ranges_finished = false;
}

void ColorRangeLineMesh::SetRanges(const std::vector<std::pair<int32_t, int32_t>>& list) {
  ranges = list;
  // The old index belongs to the previous list and might lie outside the new one, so the choice
  // starts afresh.
  current_range = kColorRangeNone;
  ranges_finished = false;
}

int32_t ColorRangeLineMesh::ValueOf(int32_t index) const { return maco::PointValueAt(values, index); }

void ColorRangeLineMesh::RepeatLastValues() {
  ColorLineMesh::RepeatLastValues();
  values.push_back(values.back());
}

void ColorRangeLineMesh::KeepPieceStart() {
  ColorLineMesh::KeepPieceStart();
  start_value_ = values.back();
}

void ColorRangeLineMesh::PushPointValues(double t) {
  ColorLineMesh::PushPointValues(t);
  if (t >= 1.0) {
    values.push_back(added_value_);
    return;
  }
  // Computed in double, so the difference of two large int32 values cannot overflow. The cast then
  // drops the fraction: from 10 to 15 at t = 0.5 gives 12.5, stored as 12.
  const double v = static_cast<double>(start_value_) + (static_cast<double>(added_value_) - start_value_) * t;
  values.push_back(static_cast<int32_t>(v));
}

void ColorRangeLineMesh::MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  MoveTo(new_run, color_a, color_b, x, y, z, 0);
}

int32_t ColorRangeLineMesh::LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z) {
  return LineTo(color_a, color_b, x, y, z, 0);
}

void ColorRangeLineMesh::MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z,
                                int32_t value) {
  SetAddedValues(color_a, color_b, value);
  BeginValuedRun(new_run, x, y, z);
}

int32_t ColorRangeLineMesh::LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z, int32_t value) {
  SetAddedValues(color_a, color_b, value);
  return AddValuedPoint(x, y, z, kColorLineDuplicateTolerance, kColorLineSplitCosine);
}

// Picks the first range at or after `from` whose end reaches the value, or else the last range.
// With (0, 10) and (20, 30), 15 picks index 1, and so does 40. An empty list would leave -1, so
// InsideRange returns before calling this.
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

// A range excludes its start and includes its end: in (0, 10), 0 is outside and 10 inside. The
// current range only moves forward until Reset or SetRanges, so values are expected in rising
// order along the line. The call that moves on to another range answers false itself.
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
  // InsideRange must run before current_range is used as an index, as it makes the first choice.
  // For the range (100, 300), value 150 gives t = 0.25, a quarter of the way from tex_v0 to
  // tex_v1.
  if (InsideRange(value)) {
    const std::pair<int32_t, int32_t>& r = ranges[static_cast<size_t>(current_range)];
    const double length = static_cast<double>(r.second) - r.first;
    const double t = length > 0 ? (static_cast<double>(value) - r.first) / length : 0.0;
    return Vector2f{texcoord.x, static_cast<float>(tex_v0 + t * (tex_v1 - tex_v0))};
  }
  const float u = side == kColorSideFirst ? tex_u0 : tex_u1;
  // Compared with the start of the first range only, so a value in a gap between two ranges takes
  // tex_v1, just like one past the last range.
  const bool beyond = !ranges.empty() && value > ranges.front().first;
  return Vector2f{u, beyond ? tex_v1 : tex_v0};
}

void ColorRangeLineMesh::EmitPointVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                         int32_t point, bool segment_end) {
  const int32_t color_point = ColorPoint(point, segment_end);
  const int32_t value_point = point;
  const int32_t value = ValueOf(value_point);
  // The side of a vertex: the left side's texture u.
  const int32_t side = texcoord.x == distance.u_left ? kColorSideFirst : kColorSideOther;
  // This call can advance the current range, so the order in which vertices are emitted affects
  // their texture coordinates.
  const Vector2f uv = RangeTexCoord(value, side, texcoord);
  Vector3f p = position;
  Vector3f e = extrusion;
  PlaceVertex(value_point, p, e);
  // The packed colours are passed on directly, so the converted_ cache of the base class plays no
  // part here.
  mesh.addVertex68(p, uv, e, ColorA(color_point), ColorB(color_point), value);
}

}  // namespace veld
