// The mesh parts of a solid 3D turn arrow as the arrow mesh builder
// (arrow_mesh_builder.h) hands them out and the arrow part renderers draw
// them: the part ids, their vertex formats and the attribute ids with their
// byte offsets. Plain constants; no state.
#pragma once

#include <stdint.h>

namespace veld {

// Part ids. 5 and 8 name the same buffer (the flat arrow).
inline constexpr int32_t kArrowPartTop = 1;           // raised top surface, mapping B, triangles
inline constexpr int32_t kArrowPartTopEdges = 2;      // top edge lines at 1.01 x height, line pairs
inline constexpr int32_t kArrowPartWalls = 3;         // side walls from z 0 to the height, triangles
inline constexpr int32_t kArrowPartCornerLines = 4;   // vertical corner lines, line pairs
inline constexpr int32_t kArrowPartFlat = 5;          // flat arrow, mapping A, triangles
inline constexpr int32_t kArrowPartBottomEdges = 6;   // bottom edge lines at -0.01 x height, line pairs
inline constexpr int32_t kArrowPartHeadEdges = 7;     // top edge lines of the head outline, line pairs
inline constexpr int32_t kArrowPartFlatAlias = 8;     // the flat arrow again
inline constexpr int32_t kArrowPartHalo = 9;          // halo border, coloured vertices, triangles
inline constexpr int32_t kArrowPartGlow = 10;         // glow bands and corner columns, coloured vertices, triangles
inline constexpr int32_t kArrowPartEdgeRibbons = 11;  // bottom edge lines as ribbons, triangles
inline constexpr int32_t kArrowPartFirst = 1;
inline constexpr int32_t kArrowPartLast = 11;

// Vertex formats. Extruded: centre position (3 floats), extrusion (3),
// texture coordinate (2), progress (1). Coloured: centre position,
// extrusion, texture coordinate, colour A (r, g, b, a), colour B, progress.
// The drawn position is centre + extrusion. Indexes are 16-bit.
inline constexpr int32_t kArrowExtrudedVertexBytes = 36;
inline constexpr int32_t kArrowColoredVertexBytes = 68;
inline constexpr int32_t kArrowIndexBytes = 2;
// The most vertices one part may hold: 16-bit indexes 0 to 65,534.
inline constexpr int32_t kArrowMaxPartVertices = 65535;

// Vertex stride of a part: coloured for the halo and the glow, extruded for
// every other id (known or not).
constexpr int32_t ArrowPartVertexStride(int32_t part_id) {
  return part_id == kArrowPartHalo || part_id == kArrowPartGlow ? kArrowColoredVertexBytes : kArrowExtrudedVertexBytes;
}

// Attribute ids of the builder's getPartAttribute.
inline constexpr int32_t kArrowAttributeCentre = 1;
inline constexpr int32_t kArrowAttributeExtrusion = 2;
inline constexpr int32_t kArrowAttributeTexCoord = 3;
inline constexpr int32_t kArrowAttributeColorA = 4;  // coloured vertices only
inline constexpr int32_t kArrowAttributeNone = 5;    // no vertex has it
inline constexpr int32_t kArrowAttributeProgress = 6;

// Byte offsets of the attributes in a vertex.
inline constexpr int32_t kArrowCentreOffset = 0;
inline constexpr int32_t kArrowExtrusionOffset = 12;
inline constexpr int32_t kArrowTexCoordOffset = 24;
inline constexpr int32_t kArrowColorAOffset = 32;
inline constexpr int32_t kArrowColorBOffset = 48;
inline constexpr int32_t kArrowExtrudedProgressOffset = 32;
inline constexpr int32_t kArrowColoredProgressOffset = 64;

// Progress of a vertex that takes no part in the flow effect.
inline constexpr float kArrowNoProgress = -1.0f;

}  // namespace veld
