// Named values of the route line builders (status, point, coloured and
// plain route builders) and their meshes, shared by the builders, the
// route items and their tests.
#pragma once

#include <stdint.h>

namespace veld {

// Log tag of the point builder's per-point lines.
inline constexpr char kRouteBuilderLogTag[] = "overlay.route";
// The longest piece of a globe-mode segment (level-20 world units, about
// 2.4 km at the equator): a longer chord would sink into the sphere.
inline constexpr double kLineGlobePieceLength = 16384.0;

// Attribute numbers of getStream.
inline constexpr int32_t kRouteStreamPosition = 1;
inline constexpr int32_t kRouteStreamAttributes = 2;
inline constexpr int32_t kRouteStreamTexcoord = 3;
inline constexpr int32_t kRouteStreamColorA = 4;
inline constexpr int32_t kRouteStreamColorB = 5;
inline constexpr int32_t kRouteStreamValue = 6;
inline constexpr int32_t kRouteStreamStatus = 7;

// Status line builder: 40-byte vertices.
inline constexpr int32_t kStatusLineStride = 40;
inline constexpr int32_t kStatusLineOffsetStatus = 32;
inline constexpr int32_t kStatusLineOffsetDistance = 36;

// Shared offsets of the solid route layouts.
inline constexpr int32_t kRouteOffsetPosition = 0;
inline constexpr int32_t kRouteOffsetAttributes = 12;
inline constexpr int32_t kRouteOffsetTexcoord = 24;

// Plain route builder: 36-byte vertices, the value at 32.
inline constexpr int32_t kRouteLineStride = 36;
inline constexpr int32_t kRouteLineOffsetValue = 32;

// Coloured line meshes: 64-byte vertices (two colours), and 68 with the
// value.
inline constexpr int32_t kColorLineStride = 64;
inline constexpr int32_t kColorRouteLineStride = 68;
inline constexpr int32_t kColorRouteOffsetColorA = 32;
inline constexpr int32_t kColorRouteOffsetColorB = 48;
inline constexpr int32_t kColorRouteOffsetValue = 64;

// 16-bit indexes.
inline constexpr int32_t kRouteIndexSize = 2;
// No mesh holds more vertices than 16-bit indexes reach.
inline constexpr int32_t kRouteMeshMaxVertices = 65535;

// Vertex mode: setVertexMode(1) selects the solid mode 2, anything else
// the flat mode 0.
inline constexpr int32_t kRouteVertexModeRequestSolid = 1;
inline constexpr int32_t kRouteVertexModeSolid = 2;
inline constexpr int32_t kRouteVertexModeFlat = 0;

// Coloured line meshes: a point within this of the last recolours it; a
// turn whose normals' cosine is at most the split cosine starts a
// continuation run.
inline constexpr float kColorLineDuplicateTolerance = 1e-8f;
inline constexpr float kColorLineSplitCosine = 0.1f;
// Range handling of the coloured route mesh: 1 confines the texture to
// the distance ranges.
inline constexpr int32_t kColorRangeHandlingOff = 0;
inline constexpr int32_t kColorRangeHandlingOn = 1;
inline constexpr int32_t kColorRangeNone = -1;

// Point-polyline builder.
inline constexpr int32_t kPointRunInitialCapacity = 2000;
inline constexpr int32_t kPointPositionBytes = 48;  // four corners x, y, z
inline constexpr int32_t kPointTexcoordBytes = 32;  // four u, v pairs
inline constexpr int32_t kPointIndexBytes = 6;      // one triangle, 16-bit
inline constexpr int32_t kPointPositionFloats = 12;
inline constexpr int32_t kPointTexcoordFloats = 8;
inline constexpr int32_t kPointIndexesPerTriangle = 3;
inline constexpr int32_t kPointTrianglesPerPoint = 2;
inline constexpr int32_t kPointCornersPerPoint = 4;
// Four corners per placed point under 16-bit indexes: 16,383 points keep
// the vertices at 65,532.
inline constexpr int32_t kPointMaxPlaced = 16383;
// The point template: rotation about the pivot, a centred rectangle.
inline constexpr int32_t kPointTemplateRotateMode = 3;
inline constexpr int32_t kPointTemplateCornerMode = 4;
// Angle maths.
inline constexpr double kPointRadToDeg = 57.29577951308232;
inline constexpr double kPointDegToRad = 0.017453292519943;
inline constexpr double kPointDirectionMinSquared = 1e-8;
inline constexpr double kPointAngleZero = 1e-8;

}  // namespace veld
