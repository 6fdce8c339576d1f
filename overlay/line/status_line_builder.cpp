/*
 * Feeds points with a status and a distance to the status line mesh and reads its vertex streams
 * back. Points enter through moveTo and lineTo, the base class's finish() builds the mesh, and
 * getStream then points into its vertices. Both distance-carrying calls share one conversion, so
 * equal distances reach the mesh as equal integers.
 */
#include "overlay/line/status_line_builder.h"

#include <math.h>

#include <limits>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {
constexpr char kStatusBuilderLogTag[] = "overlay.route";
}  // namespace

uint32_t RouteDistanceToUnsigned(float distance) {
  if (!(distance > 0.0f)) return 0;  // negative, zero or not a number
  // As a float the limit rounds up to 4294967296, so whatever passes this test fits the cast
  // below, which is undefined for values out of range.
  if (distance >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(distance);
}

StatusLineBuilder::StatusLineBuilder()
    : SingleMeshLineBuilder(kStatusBuilderLogTag, "status line", maco::kStatusMeshMaxVertices) {}

StatusLineBuilder::~StatusLineBuilder() = default;

void StatusLineBuilder::setVertexMode(int32_t mode) {
  mesh()->SetVertexMode(mode == kRouteVertexModeRequestSolid ? maco::kStatusVertexModeSolid
                                                             : maco::kStatusVertexModeFlat);
}

const uint8_t* StatusLineBuilder::getStream(int32_t type, int32_t& bytes, int32_t mesh) const {
  // The streams interleave in one buffer, so `bytes` runs from the stream's offset to the buffer's
  // end: status at 32 in three 40-byte vertices gives 88.
  static constexpr StreamOffset kStreams[] = {{kRouteStreamPosition, maco::kStatusOffsetPosition},
                                              {kRouteStreamAttributes, maco::kStatusOffsetExtrusion},
                                              {kRouteStreamTexcoord, maco::kStatusOffsetTexcoord},
                                              {kRouteStreamStatus, maco::kStatusOffsetStatus},
                                              {kRouteStreamValue, maco::kStatusOffsetDistance}};
  return layoutStream(kStreams, kStatusLineStride, type, bytes, mesh);
}

void StatusLineBuilder::moveTo(bool startCap, float x, float y, float z) { mesh()->MoveTo(startCap, 0, 0, x, y, z); }

void StatusLineBuilder::lineTo(float x, float y, float z) { mesh()->LineTo(0, 0, x, y, z); }

void StatusLineBuilder::setModeSwitch(bool mode3D) { mesh()->SetMode3D(mode3D); }

void StatusLineBuilder::moveTo(bool first, int32_t status, float distance, double x, double y, double z) {
  // Narrowing to float costs precision: near 219000000 neighbouring floats lie 16 apart.
  mesh()->MoveTo(first, status, RouteDistanceToUnsigned(distance), static_cast<float>(x), static_cast<float>(y),
                 static_cast<float>(z));
}

void StatusLineBuilder::lineTo(int32_t status, float distance, double x, double y, double z) {
  mesh()->LineTo(status, RouteDistanceToUnsigned(distance), static_cast<float>(x), static_cast<float>(y),
                 static_cast<float>(z));
}

}  // namespace veld
