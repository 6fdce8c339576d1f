/*
 * Builds the marking mesh in code and keeps one copy for its callers. Three parts are appended in
 * a fixed order: flat base and top rectangles, a rounded body of elliptical rings, and a collar of
 * quads around the foot. The parts share no vertices, so each has its own normals and texture
 * coordinates. The totals follow from the ring and quad counts and have to agree with the header's
 * constants: 8 + 114 + 180 = 302 vertices and 12 + 570 + 270 = 852 indexes.
 */
#include "map_lane/render/lines/lane_marking_mesh.h"

#include <math.h>

namespace lane {
namespace {

// The body: rings of an ellipse from the base to the top, closed around.
constexpr uint32_t kMeshRings = 6;
constexpr uint32_t kMeshRingPoints = 19;
// A flat collar of separate quads around the foot of the body.
constexpr uint32_t kMeshCollarQuads = 45;
constexpr float kMeshCollarInner = 0.9f;
// The top's share of the base's size.
constexpr float kMeshTopShare = 0.18f;
constexpr double kMeshQuarterTurn = 1.5707963267948966;
constexpr double kMeshTurn = 6.283185307179586;

// Keeps the three vertex arrays the same length, so that one index addresses position, texture
// pair and normal.
void AddMeshVertex(LaneMarkingMesh& mesh, float x, float y, float z, float s, float t, LaneVec3f normal) {
  mesh.positions.push_back(LaneVec3f{x, y, z});
  mesh.texcoords.push_back({s, t, 0.0f, 0.0f});
  mesh.normals.push_back(normal);
}

LaneVec3f MeshNormal(double x, double y, double z) {
  const double length = sqrt(x * x + y * y + z * z);
  // A zero vector has no direction; straight up is used, which avoids a division by zero.
  if (length <= 0.0) return LaneVec3f{0.0f, 0.0f, 1.0f};
  return LaneVec3f{static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

LaneMarkingMesh BuildMarkingMesh() {
  LaneMarkingMesh mesh;
  const float a = kLaneMarkingMeshHalfX;
  const float b = kLaneMarkingMeshHalfY;
  const float low = kLaneMarkingMeshLowZ;
  const float high = kLaneMarkingMeshHighZ;
  const LaneVec3f down{0.0f, 0.0f, -1.0f};
  const LaneVec3f up{0.0f, 0.0f, 1.0f};
  // Base and top.
  AddMeshVertex(mesh, -a, -b, low, 0.0f, 0.0f, down);
  AddMeshVertex(mesh, a, -b, low, 1.0f, 0.0f, down);
  AddMeshVertex(mesh, a, b, low, 1.0f, 1.0f, down);
  AddMeshVertex(mesh, -a, b, low, 0.0f, 1.0f, down);
  const float ta = a * kMeshTopShare;
  const float tb = b * kMeshTopShare;
  AddMeshVertex(mesh, -ta, -tb, high, 0.0f, 0.0f, up);
  AddMeshVertex(mesh, ta, -tb, high, 1.0f, 0.0f, up);
  AddMeshVertex(mesh, ta, tb, high, 1.0f, 1.0f, up);
  AddMeshVertex(mesh, -ta, tb, high, 0.0f, 1.0f, up);
  // These numbers are absolute, so the eight vertices above must stay the first in the mesh.
  mesh.indexes = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

  // The body.
  const uint32_t bodyStart = static_cast<uint32_t>(mesh.positions.size());
  for (uint32_t r = 0; r < kMeshRings; ++r) {
    // Runs from 0 on the first ring to 1 on the last. The ring shrinks by cosine from full size to
    // 0.18 while the height rises by sine: ring 2 has t = 0.4, scale about 0.84 and z about 0.77.
    const double t = static_cast<double>(r) / (kMeshRings - 1);
    const double scale = kMeshTopShare + (1.0 - kMeshTopShare) * cos(t * kMeshQuarterTurn);
    const double z = low + (high - low) * sin(t * kMeshQuarterTurn);
    for (uint32_t j = 0; j < kMeshRingPoints; ++j) {
      const double angle = kMeshTurn * j / kMeshRingPoints;
      const double x = a * scale * cos(angle);
      const double y = b * scale * sin(angle);
      // The normal of the ellipsoid through the ring.
      const LaneVec3f n = MeshNormal(x / (a * a), y / (b * b), sin(t * kMeshQuarterTurn) / (high - low));
      AddMeshVertex(mesh, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                    static_cast<float>(j) / kMeshRingPoints, static_cast<float>(t), n);
    }
  }
  for (uint32_t r = 0; r + 1 < kMeshRings; ++r) {
    for (uint32_t j = 0; j < kMeshRingPoints; ++j) {
      const uint32_t p = bodyStart + r * kMeshRingPoints + j;
      // The last point's neighbour wraps to the ring's first (j = 18 gives 0), which closes the
      // body without a repeated vertex.
      const uint32_t q = bodyStart + r * kMeshRingPoints + (j + 1) % kMeshRingPoints;
      mesh.indexes.insert(mesh.indexes.end(), {p, q, q + kMeshRingPoints, p, q + kMeshRingPoints, p + kMeshRingPoints});
    }
  }

  // The collar.
  for (uint32_t k = 0; k < kMeshCollarQuads; ++k) {
    const double a0 = kMeshTurn * k / kMeshCollarQuads;
    const double a1 = kMeshTurn * (k + 1) / kMeshCollarQuads;
    // Each quad has four vertices of its own, with t going from 0 on the inner edge, at 0.9 of the
    // ellipse, to 1 on its outline.
    const uint32_t first = static_cast<uint32_t>(mesh.positions.size());
    const float s0 = static_cast<float>(k) / kMeshCollarQuads;
    const float s1 = static_cast<float>(k + 1) / kMeshCollarQuads;
    AddMeshVertex(mesh, static_cast<float>(a * kMeshCollarInner * cos(a0)),
                  static_cast<float>(b * kMeshCollarInner * sin(a0)), low, s0, 0.0f, up);
    AddMeshVertex(mesh, static_cast<float>(a * cos(a0)), static_cast<float>(b * sin(a0)), low, s0, 1.0f, up);
    AddMeshVertex(mesh, static_cast<float>(a * cos(a1)), static_cast<float>(b * sin(a1)), low, s1, 1.0f, up);
    AddMeshVertex(mesh, static_cast<float>(a * kMeshCollarInner * cos(a1)),
                  static_cast<float>(b * kMeshCollarInner * sin(a1)), low, s1, 0.0f, up);
    mesh.indexes.insert(mesh.indexes.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  return mesh;
}

}  // namespace

const LaneMarkingMesh& LaneBuiltInMarkingMesh() {
  // A local static is built on the first call, concurrent first calls wait for it, and the
  // reference stays valid until the program exits.
  static const LaneMarkingMesh mesh = BuildMarkingMesh();
  return mesh;
}

}  // namespace lane
