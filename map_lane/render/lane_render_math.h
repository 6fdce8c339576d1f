// The vector and matrix operations of the lane geometry creators. Their
// results are exact to the bit: the operation order below and the fused
// multiply-adds are part of what the creators' output depends on, and the
// lane modules compile with -ffp-contract=off so that the compiler fuses
// nothing on its own. A sum of three products fuses innermost first: the
// second product plainly, then the first fused onto it, then the third.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <cstring>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "render/math/math.h"

namespace lane {

// Level-20 world units per metre (heights and metre lengths of the lane
// geometry become world units with it).
inline constexpr double kLaneWorldUnitsPerMetre = 6.6983242478998;

// A double pair that sorts by x, then y.
struct LaneVec2d {
  double x, y;
};

// Below this angle (1e-8 as a float, widened) a rotation is the identity.
constexpr double kLaneRotationEpsilon = static_cast<double>(1e-8f);

namespace LaneMath {

inline double Distance(const veld::lnds::LaneVec3d& a, const veld::lnds::LaneVec3d& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double dz = a.z - b.z;
  return sqrt(std::fma(dz, dz, std::fma(dx, dx, dy * dy)));
}

inline float Distance(const LaneVec3f& a, const LaneVec3f& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return sqrtf(std::fma(dz, dz, std::fma(dx, dx, dy * dy)));
}

inline void SubtractInPlace(veld::lnds::LaneVec3d& p, const veld::lnds::LaneVec3d& q) {
  p.x -= q.x;
  p.y -= q.y;
  p.z -= q.z;
}

inline void AddInPlace(veld::lnds::LaneVec3d& p, const LaneVec3f& q) {
  p.x += static_cast<double>(q.x);
  p.y += static_cast<double>(q.y);
  p.z += static_cast<double>(q.z);
}

// Strict weak order: by x, then by y.
inline bool PairLess(const LaneVec2d& a, const LaneVec2d& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// The rotation about Z by `angle` radians, column by column: c, s, 0, 0,
// -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1. The identity for |angle| at or below
// kLaneRotationEpsilon.
inline void RotationZ(double angle, double out[16]) {
  double c = 1.0;
  double s = 0.0;
  if (fabs(angle) > kLaneRotationEpsilon) {
    s = sin(angle);
    c = cos(angle);
  }
  const double values[16] = {c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  memcpy(out, values, sizeof(values));
}

// Row `r` of m times (x, y, z) plus the row's constant; the bottom row is
// not read.
inline float TransformRow(const float* m, int r, float x, float y, float z) {
  return std::fma(m[8 + r], z, std::fma(m[r], x, m[4 + r] * y)) + m[12 + r];
}

inline LaneVec3f TransformPoint(const LaneVec3f& p, const vitrel::Matrix4x4f& m) {
  return {TransformRow(m.m, 0, p.x, p.y, p.z), TransformRow(m.m, 1, p.x, p.y, p.z),
          TransformRow(m.m, 2, p.x, p.y, p.z)};
}

// For each of `count` points: w = 1 / (bottom row . (x, y, z, 1)) and the
// destination (w * row 0, w * row 1, w * row 2). Strides are in bytes and
// independent, so the points may sit inside larger vertex records; the
// source and destination may be the same buffer.
inline void TransformPointsDivide(void* destination, size_t destinationStride, const void* source, size_t sourceStride,
                                  const vitrel::Matrix4x4f& m, size_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < count; ++i) {
    float p[3];
    memcpy(p, in + i * sourceStride, sizeof(p));
    const float w = 1.0f / TransformRow(m.m, 3, p[0], p[1], p[2]);
    const float q[3] = {w * TransformRow(m.m, 0, p[0], p[1], p[2]), w * TransformRow(m.m, 1, p[0], p[1], p[2]),
                        w * TransformRow(m.m, 2, p[0], p[1], p[2])};
    memcpy(out + i * destinationStride, q, sizeof(q));
  }
}

}  // namespace LaneMath
}  // namespace lane
