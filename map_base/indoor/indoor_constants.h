// Named numbers of the indoor meshes, their floor data and the polygon
// batch nodes.
#pragma once

#include <stdint.h>

namespace maco {

// --- 16-bit indexes ---------------------------------------------------------------------

// Highest value a 16-bit index holds: an index plus its base must stay at or
// below it (no wrap).
inline constexpr uint32_t kIndoorMaxIndex16 = 0xFFFF;
// A floor mesh holds fewer vertices than this, so its 16-bit indexes stay
// within 0..65,534.
inline constexpr uint32_t kIndoorMeshVertexLimit = 65535;

// --- ring sets ---------------------------------------------------------------------------

// Point kind of a ring set whose points are three floats (x, y, z); any
// other kind means two floats (x, y).
inline constexpr uint16_t kIndoorPointKind3D = 3;
inline constexpr uint32_t kIndoorFloatsPerPoint3D = 3;
inline constexpr uint32_t kIndoorFloatsPerPoint2D = 2;
// Indexes per triangle, per line segment and per wall quad.
inline constexpr uint32_t kIndexesPerTriangle = 3;
inline constexpr uint32_t kIndexesPerSegment = 2;
inline constexpr uint32_t kIndexesPerWallQuad = 6;

// --- indoor building meshes -----------------------------------------------------------

// Bytes per vertex of the roof (x, y, z) and of the walls (x, y, z, texture
// value, wall height, normal x, normal y).
inline constexpr uint16_t kIndoorRoofStride = 12;
inline constexpr uint16_t kIndoorWallStride = 28;
inline constexpr uint32_t kIndoorWallFloats = 7;
// Wall vertices: four per edge without smoothing normals; a strip start
// adds four, a continuation two.
inline constexpr uint32_t kIndoorWallVerticesPerEdge = 4;
inline constexpr uint32_t kIndoorWallVerticesPerPair = 2;
// World units per texture repeat along a wall.
inline constexpr float kIndoorWallTextureLength = 64.0f;
// A smoothing normal whose x and y are both within this of 0 marks a hard
// corner.
inline constexpr float kIndoorHardCornerEpsilon = 1e-6f;
// Group value of a mesh or record without a group.
inline constexpr int64_t kIndoorNoGroup = -1;

// --- floor data -------------------------------------------------------------------------

// Style request modes: colour overrides by piece id, shop styles by piece
// id, shop styles by group value.
inline constexpr int32_t kIndoorStyleModeColor = 1;
inline constexpr int32_t kIndoorStyleModeShopByPiece = 2;
inline constexpr int32_t kIndoorStyleModeShopByGroup = 3;
// Colour entries of a floor record (numbered 1 to 5) and shop-style colours.
inline constexpr int32_t kIndoorColorEntries = 5;
// A colour component that differs from another by more than this counts as
// changed; an entry with a component beyond it counts as present.
inline constexpr float kIndoorColorEpsilon = 1e-8f;
// Seed of the colour-key hash (djb2).
inline constexpr uint32_t kIndoorColorKeySeed = 5381;
// Index blocks of the floor data.
inline constexpr int32_t kIndoorBlockFill = 0;
inline constexpr int32_t kIndoorBlockSecond = 1;
inline constexpr int32_t kIndoorBlockLine = 2;
inline constexpr int32_t kIndoorBlockArea = 3;
inline constexpr int32_t kIndoorBlockCount = 4;
// First index of a block not yet in the tile's shared index buffer.
inline constexpr int32_t kIndoorNotUploaded = -1;
// Byte sizes of the fill block are rounded up to a multiple of this.
inline constexpr uint32_t kIndoorFillBlockAlign = 16;
inline constexpr uint8_t kIndoorIndexSize = 2;

// --- geometry parts ---------------------------------------------------------------------

// Kind byte of a part added without a kind.
inline constexpr uint8_t kGeometryPartNoKind = 255;
// Usage flags and trace id of a part's own GPU buffers.
inline constexpr uint32_t kGeometryPartBufferUsage = 0x800000;
inline constexpr int32_t kGeometryPartTraceId = 0x7FFFFFFF;

}  // namespace maco
