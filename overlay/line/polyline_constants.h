// Named values of the polyline item and its line builders, shared by the
// item, its layout, the builders and their tests.
#pragma once

#include <stdint.h>

namespace veld {

// Log tags of the polyline item.
inline constexpr char kPolylineLogTag[] = "RouteLine";
inline constexpr char kPolylineThemeLogTag[] = "overlay.polyline";

// Item defaults.
inline constexpr double kPolylineDefaultExtraDistance = 150.0;
inline constexpr float kPolylineDefaultWidthScale = 1.0f;
inline constexpr float kPolylineDefaultAvoidanceZoomMin = 17.0f;
inline constexpr float kPolylineDefaultAvoidanceZoomMax = 20.0f;
inline constexpr int32_t kPolylineDefaultAvoidancePriority = 3;
inline constexpr int32_t kPolylineNoTexture = -1;
// A shown length that draws the whole line.
inline constexpr double kPolylineShowWhole = -1.0;

// A width-scale change above this invalidates the mesh.
inline constexpr double kPolylineWidthScaleEpsilon = 1e-8;
// Avoidance areas are off this far outside their zoom range.
inline constexpr float kPolylineAvoidanceZoomMargin = 0.3f;

// An empty item bound starts from these.
inline constexpr double kPolylineBoundEmptyMin = 2147483647.0;
inline constexpr double kPolylineBoundEmptyMax = -2147483647.0;

// Flag bits of `_pointsFlag`: bit 1 keeps a point through thinning; with
// bits 0 and 1 clear a point drops at low zoom.
inline constexpr uint8_t kPolylinePointFlagLowZoom = 0x1;
inline constexpr uint8_t kPolylinePointFlagKeep = 0x2;
// Skip-flag value of a point that thinning dropped.
inline constexpr uint8_t kPolylinePointSkipped = 1;

// Line builder vertex format: 32-byte interleaved vertices with the
// position at 0, the line attributes at 12, the texture coordinates at 24.
inline constexpr int32_t kLineVertexStride = 32;
inline constexpr int32_t kLineVertexStrideFlat = 24;
inline constexpr int32_t kLineStreamOffsetPosition = 0;
inline constexpr int32_t kLineStreamOffsetAttributes = 12;
inline constexpr int32_t kLineStreamOffsetTexcoord = 24;
// In the 24-byte layout the texture coordinates sit at 16.
inline constexpr int32_t kLineStreamOffsetTexcoordFlat = 16;
inline constexpr int32_t kLineIndexSize = 2;

// Stream types of getStream.
inline constexpr int32_t kLineStreamPosition = 1;
inline constexpr int32_t kLineStreamAttributes = 2;
inline constexpr int32_t kLineStreamTexcoord = 3;
inline constexpr int32_t kLineStreamNone = 4;

// Vertex modes of the builders (setVertexMode 1 selects the 32-byte mode).
inline constexpr int32_t kLineVertexMode24 = 0;
inline constexpr int32_t kLineVertexMode32 = 2;

// The cap style of the line mesh builder that switches end pieces on.
inline constexpr int32_t kLineCapStyleEnds = 1;

// The factor of the line mesh builder's vertex generation that the flat
// builder switches off.
inline constexpr float kLineNarrowFactor = 0.6f;

// No mesh holds more vertices than 16-bit indexes reach: 0..65,534.
inline constexpr int32_t kLineMeshMaxVertices = 65535;

// Points per strip of a built line.
inline constexpr int32_t kPolylineStripMaxPoints = 2000;

}  // namespace veld
