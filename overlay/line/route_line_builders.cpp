#include "overlay/line/route_line_builders.h"

#include <math.h>

#include <limits>

#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/mesh/line_builder_constants.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

using vitrel::Vector2f;
using vitrel::Vector3f;

namespace {
constexpr char kRouteLinesLogTag[] = "overlay.route";
constexpr uint16_t kRouteSegmentIndexes[maco::kMeshQuadIndexCount] = {0, 1, 2, 2, 1, 3};
constexpr int32_t kRouteJoinVertices = 5;
constexpr int32_t kRouteQuadVertices = 4;
constexpr int32_t kRouteNearVertices = 2;

}  // namespace

int32_t RouteDistanceToInt(float distance) {
  if (!vitrel::Mathf::isValid(distance)) return 0;
  if (distance >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (distance <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(distance);
}

// ---------------------------------------------------------------------------
// RouteLineMesh

RouteLineMesh::RouteLineMesh() {
  mesh.vertex_stride = kRouteLineStride;
  SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
}

RouteLineMesh::~RouteLineMesh() = default;

void RouteLineMesh::Reset() {
  maco::LineMeshBuilder::Reset();
  values.clear();
  too_large_ = false;
  run_open_ = false;
}

void RouteLineMesh::MoveTo(bool first, float x, float y, float z, int32_t value) {
  run_open_ = false;
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return;
  run_open_ = true;
  BeginLine(first ? 1 : 0, x, y, z);
  values.push_back(value);
}

int32_t RouteLineMesh::LineTo(float x, float y, float z, int32_t value) {
  if (!run_open_) return maco::kAddPointRejected;
  const int32_t result = AddPoint(x, y, z);
  // A new run repeats the corner with its old value.
  if (result == maco::kAddPointNewLine) values.push_back(values.empty() ? value : values.back());
  if (result == maco::kAddPointNewLine || result == maco::kAddPointAppended) values.push_back(value);
  return result;
}

bool RouteLineMesh::Build() { return BuildRuns(nullptr, kRouteMeshMaxVertices, &too_large_); }

int32_t RouteLineMesh::ValueOf(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= values.size()) return 0;
  return values[static_cast<size_t>(index)];
}

void RouteLineMesh::BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  // The round-join fans carry no point: the mitred line is built instead.
  BuildMitredLine3D(start, count, line_flag, line_index);
}

void RouteLineMesh::BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  // The flat miter path writes 24-byte vertices; this mesh has one layout.
  BuildLine3D(start, count, line_flag, line_index);
}

void RouteLineMesh::EmitJoinVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                     int32_t point_index) {
  for (int32_t i = 0; i < kRouteJoinVertices; ++i)
    mesh.addVertex36Distance(positions[i], texcoords[i], extrusions[i],
                             ValueOf(i < kRouteNearVertices ? point_index : point_index + 1));
}

void RouteLineMesh::EmitEndQuadVertices(const Vector3f* positions, const Vector3f* extrusions,
                                        const Vector2f* texcoords, int32_t point_index) {
  for (int32_t i = 0; i < kRouteQuadVertices; ++i)
    mesh.addVertex36Distance(positions[i], texcoords[i], extrusions[i],
                             ValueOf(i < kRouteNearVertices ? point_index : point_index + 1));
}

void RouteLineMesh::EmitVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                 int32_t point_index, int32_t count_a, int32_t count_b, int32_t count_c, int32_t back) {
  const int32_t n = count_a + count_b + count_c;
  for (int32_t i = 0; i < n; ++i)
    mesh.addVertex36Distance(positions[i], texcoords[i], extrusions[i],
                             ValueOf(i < count_a ? point_index - back : point_index + 1));
}

void RouteLineMesh::EmitQuadVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                     int32_t point_index) {
  for (int32_t i = 0; i < kRouteQuadVertices; ++i)
    mesh.addVertex36Distance(positions[i], texcoords[i], extrusions[i], ValueOf(point_index));
}

void RouteLineMesh::BuildSteppedLine(int32_t start, int32_t count, bool) {
  ResetDistances();
  for (int32_t k = start; k + 1 < start + count; ++k) {
    const Vector3f s = Point(k);
    const Vector3f e = Point(k + 1);
    const Vector3f d = maco::line_math::NormalOf(e - s) * half_width;
    distance.addSegment(s, e);
    const Vector2f t0 = distance.texCoordAt(s, nullptr, maco::line_math::kSideLeft, maco::line_math::kTexModeRunning);
    const Vector2f t1 = distance.texCoordAt(s, nullptr, maco::line_math::kSideRight, maco::line_math::kTexModeRunning);
    const Vector2f t2 = distance.texCoordAt(e, nullptr, maco::line_math::kSideLeft, maco::line_math::kTexModeRunning);
    const Vector2f t3 = distance.texCoordAt(e, nullptr, maco::line_math::kSideRight, maco::line_math::kTexModeRunning);
    mesh.group_offset = mesh.vertex_count;
    mesh.addVertex36Distance(s, t0, d, ValueOf(k));
    mesh.addVertex36Distance(s, t1, -d, ValueOf(k));
    mesh.addVertex36Distance(e, t2, d, ValueOf(k + 1));
    mesh.addVertex36Distance(e, t3, -d, ValueOf(k + 1));
    mesh.addQuadIndexes(kRouteSegmentIndexes);
  }
}

// ---------------------------------------------------------------------------
// RouteLineBuilder

RouteLineBuilder::RouteLineBuilder() : SingleMeshLineBuilder(kRouteLinesLogTag, "route line", kRouteMeshMaxVertices) {}
RouteLineBuilder::~RouteLineBuilder() = default;

void RouteLineBuilder::setVertexMode(int32_t /*mode*/) {
  // Both modes build the one 36-byte layout (see RouteLineMesh); the mode
  // clears the narrowing option of the round parts, as for the polyline.
  mesh()->narrow_round_parts = 0;
}

const uint8_t* RouteLineBuilder::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  static constexpr StreamOffset kStreams[] = {{kRouteStreamPosition, kRouteOffsetPosition},
                                              {kRouteStreamAttributes, kRouteOffsetAttributes},
                                              {kRouteStreamTexcoord, kRouteOffsetTexcoord},
                                              {kRouteStreamValue, kRouteLineOffsetValue},
                                              {kRouteStreamColorA, kNoLayoutStream}};
  return layoutStream(kStreams, kRouteLineStride, type, bytes, mesh);
}

void RouteLineBuilder::moveTo(bool startCap, float x, float y, float z) { mesh()->MoveTo(startCap, x, y, z, 0); }
void RouteLineBuilder::lineTo(float x, float y, float z) { mesh()->LineTo(x, y, z, 0); }

void RouteLineBuilder::moveTo(bool first, double x, double y, double z, float distance) {
  mesh()->MoveTo(first, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                 RouteDistanceToInt(distance));
}

int32_t RouteLineBuilder::lineTo(double x, double y, double z, float distance) {
  return mesh()->LineTo(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                        RouteDistanceToInt(distance));
}

// ---------------------------------------------------------------------------
// ColorRouteLineBuilder

ColorRouteLineBuilder::ColorRouteLineBuilder()
    : SingleMeshLineBuilder(kRouteLinesLogTag, "coloured route", kRouteMeshMaxVertices) {}
ColorRouteLineBuilder::~ColorRouteLineBuilder() = default;

void ColorRouteLineBuilder::setVertexMode(int32_t /*mode*/) {
  // Both modes build the one 68-byte layout (see ColorLineMesh).
}
void ColorRouteLineBuilder::setTextureLayout(float uA, float vA, float uB, float vB, float length) {
  SingleMeshLineBuilder::setTextureLayout(uA, vA, uB, vB, length);
  mesh()->tex_u0 = uA;
  mesh()->tex_v0 = vA;
  mesh()->tex_u1 = uB;
  mesh()->tex_v1 = vB;
}

const uint8_t* ColorRouteLineBuilder::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  static constexpr StreamOffset kStreams[] = {
      {kRouteStreamPosition, kRouteOffsetPosition},  {kRouteStreamAttributes, kRouteOffsetAttributes},
      {kRouteStreamTexcoord, kRouteOffsetTexcoord},  {kRouteStreamColorA, kColorRouteOffsetColorA},
      {kRouteStreamColorB, kColorRouteOffsetColorB}, {kRouteStreamValue, kColorRouteOffsetValue}};
  return layoutStream(kStreams, kColorRouteLineStride, type, bytes, mesh);
}

void ColorRouteLineBuilder::moveTo(bool startCap, float x, float y, float z) {
  mesh()->MoveTo(startCap, 0u, 0u, x, y, z, 0);
}
void ColorRouteLineBuilder::lineTo(float x, float y, float z) { mesh()->LineTo(0u, 0u, x, y, z, 0); }

void ColorRouteLineBuilder::setEndOption(bool on) { mesh()->end_option = on; }
void ColorRouteLineBuilder::setModeSwitch(bool blend) { mesh()->SetBlend(blend); }

void ColorRouteLineBuilder::moveTo(bool first, uint32_t colorA, uint32_t colorB, double x, double y, double z,
                                   float distance) {
  mesh()->MoveTo(first, colorA, colorB, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                 RouteDistanceToInt(distance));
}

int32_t ColorRouteLineBuilder::lineTo(uint32_t colorA, uint32_t colorB, double x, double y, double z, float distance) {
  return mesh()->LineTo(colorA, colorB, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                        RouteDistanceToInt(distance));
}

void ColorRouteLineBuilder::setRangeHandlingOn() { mesh()->SetRangeHandlingOn(); }

void ColorRouteLineBuilder::setRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  mesh()->SetRanges(ranges);
}

}  // namespace veld
