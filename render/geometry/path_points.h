// The points and vertices of flattened vector paths, with the command,
// cap, join and flag codes they carry: what the path builder and the join
// and cap geometry share.
#pragma once

#include <stdint.h>

namespace vitrel {

// Command codes of the command buffer (stored as floats).
inline constexpr int32_t kPathCommandMove = 0;
inline constexpr int32_t kPathCommandLine = 1;
inline constexpr int32_t kPathCommandBezier = 2;
inline constexpr int32_t kPathCommandClose = 3;
inline constexpr int32_t kPathCommandWinding = 4;

// Path windings and arc directions.
inline constexpr int32_t kPathCounterClockwise = 1;
inline constexpr int32_t kPathClockwise = 2;

// Line caps (any other value draws no cap) and line joins.
inline constexpr int32_t kLineCapButt = 0;
inline constexpr int32_t kLineCapRound = 1;
inline constexpr int32_t kLineCapSquare = 2;
inline constexpr int32_t kLineJoinRound = 1;
inline constexpr int32_t kLineJoinBevel = 3;
inline constexpr int32_t kLineJoinMiter = 4;

// Fill rules of the interior.
inline constexpr int32_t kFillRuleOdd = 0;
inline constexpr int32_t kFillRuleNonZero = 1;

// Build flags: bit 0 asks for the fill, bit 1 for the stroke.
inline constexpr uint32_t kPathBuildFill = 1;
inline constexpr uint32_t kPathBuildStroke = 2;

// Point flags.
inline constexpr uint8_t kPathPointCorner = 1;
inline constexpr uint8_t kPathPointLeft = 2;
inline constexpr uint8_t kPathPointBevel = 4;
inline constexpr uint8_t kPathPointInnerBevel = 8;

// A flattened point: its unit direction and distance to the next point of
// its path, the scaled mean of its two segment normals, and its flags.
struct PathPoint {
  float x = 0, y = 0;
  float dx = 0, dy = 0;
  float len = 0;
  float dmx = 0, dmy = 0;
  uint8_t flags = 0;
};

// u runs across the outline (0 outer, 1 inner edge, 0.5 on the outline
// itself); v is 1.
struct PathVertex {
  float x = 0, y = 0, u = 0, v = 0;
};

}  // namespace vitrel
