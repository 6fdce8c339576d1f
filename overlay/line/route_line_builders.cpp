/*
 * Turns route points that carry a distance, and for the coloured kind two colours, into one mesh
 * per builder and exposes its vertex data as streams. The builders narrow coordinates to float and
 * distances to int32, then pass each point to their mesh. The plain mesh keeps a value list
 * parallel to the points its base has taken, and looks values up there by point index while
 * vertices are emitted. There a line-to counts only after an accepted move-to.
 */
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

}  // namespace

// The fraction is dropped towards zero: 12.9 gives 12 and -12.9 gives -12.
int32_t RouteDistanceToInt(float distance) {
  if (!vitrel::Mathf::isValid(distance)) return 0;
  // As a float the int32 maximum rounds up to 2147483648, which no longer fits, so the test has to
  // include equality before the cast.
  if (distance >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (distance <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(distance);
}

// ---------------------------------------------------------------------------
// RouteLineMesh

RouteLineMesh::RouteLineMesh() : PointLineMeshBuilder(true) {
  // The stride must match what EmitPointVertex writes: 12 bytes of position, 12 of extrusion, 8 of
  // texture coordinates and 4 of value make 36.
  mesh.vertex_stride = kRouteLineStride;
  SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
}

RouteLineMesh::~RouteLineMesh() = default;

// The values go together with the base's points; leftovers would shift the value of each point of
// the next line.
void RouteLineMesh::Reset() {
  maco::LineMeshBuilder::Reset();
  values.clear();
  too_large_ = false;
  run_open_ = false;
}

// The run is closed before the coordinates are tested, so a refused start cannot leave the
// previous run open for the next line-to.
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
  // One value is added per stored point. With values 0, 50 and a new point of 80, an append gives
  // 0, 50, 80, while a new run gives 0, 50, 50, 80. Other results add nothing, which keeps the
  // indexes in step.
  if (result == maco::kAddPointNewLine || result == maco::kAddPointAppended) values.push_back(value);
  return result;
}

// The vertex limit is what 16-bit indexes can reach; the flag behind TooLarge() is handed along
// for the base to report through.
bool RouteLineMesh::Build() { return BuildRuns(nullptr, kRouteMeshMaxVertices, &too_large_); }

int32_t RouteLineMesh::ValueOf(int32_t index) const { return maco::PointValueAt(values, index); }

void RouteLineMesh::EmitPointVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                    int32_t point, bool) {
  mesh.addVertex36Distance(position, texcoord, extrusion, ValueOf(point));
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
  // Offsets are bytes inside the 36-byte vertex. The first colour is listed without an offset
  // because this layout has none, yet a request for it still gets a definite answer of 0 bytes.
  static constexpr StreamOffset kStreams[] = {{kRouteStreamPosition, kRouteOffsetPosition},
                                              {kRouteStreamAttributes, kRouteOffsetAttributes},
                                              {kRouteStreamTexcoord, kRouteOffsetTexcoord},
                                              {kRouteStreamValue, kRouteLineOffsetValue},
                                              {kRouteStreamColorA, kNoLayoutStream}};
  return layoutStream(kStreams, kRouteLineStride, type, bytes, mesh);
}

void RouteLineBuilder::moveTo(bool startCap, float x, float y, float z) { mesh()->MoveTo(startCap, x, y, z, 0); }
void RouteLineBuilder::lineTo(float x, float y, float z) { mesh()->LineTo(x, y, z, 0); }

// A float has 24 significant bits, so coordinates from 2^27 up move in steps of 16 units. Points
// given relative to a nearby origin keep their detail.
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
  // The base keeps the layout with its repeat length, the mesh its own copy of the rectangle; both
  // are set here so that they cannot disagree.
  SingleMeshLineBuilder::setTextureLayout(uA, vA, uB, vB, length);
  mesh()->tex_u0 = uA;
  mesh()->tex_v0 = vA;
  mesh()->tex_u1 = uB;
  mesh()->tex_v1 = vB;
}

const uint8_t* ColorRouteLineBuilder::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  // Each colour takes 16 bytes, at 32 and 48, so the value lands at 64 and the vertex ends at 68.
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

// Colours and distance belong to the point being added, not to the segment as a whole. The mesh's
// result is passed back unchanged.
int32_t ColorRouteLineBuilder::lineTo(uint32_t colorA, uint32_t colorB, double x, double y, double z, float distance) {
  return mesh()->LineTo(colorA, colorB, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                        RouteDistanceToInt(distance));
}

// This class declares no call that switches the handling off again.
void ColorRouteLineBuilder::setRangeHandlingOn() { mesh()->SetRangeHandlingOn(); }

// Range ends are whole numbers like the stored distances: a point passed at 250.7 is kept as 250.
void ColorRouteLineBuilder::setRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  mesh()->SetRanges(ranges);
}

}  // namespace veld
