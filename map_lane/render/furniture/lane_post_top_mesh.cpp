#include "map_lane/render/furniture/lane_post_top_mesh.h"

#include <math.h>

namespace lane {
namespace {

// The cap: a ring at the block's top, a ring part way up drawn in, and the
// apex; each ring closes on a repeated first point for the texture seam.
constexpr uint32_t kCapRingPoints = 8;
// The outer ring passes through the block's top corners (at the eighth
// turns).
constexpr float kCapOuterShare = kLanePostTopCapSpread;
constexpr float kCapInnerShare = 0.8f;
constexpr float kCapInnerRise = 0.06f;
// The reflector plates: two on each face along the line, between these
// heights above the foot (as shares of the block's height) and across the
// middle of the face.
constexpr float kPlateBands[2][2] = {{0.72f, 0.82f}, {0.86f, 0.96f}};
constexpr float kPlateHalfAcross = 0.05f;
constexpr double kTurn = 6.283185307179586;

void AddVertex(LanePostTopMesh& mesh, float x, float y, float z, float s, float t) {
  mesh.positions.push_back(LaneVec3f{x, y, z});
  mesh.texcoords.push_back({s, t, 1.0f});
}

uint32_t Count(const LanePostTopMesh& mesh) { return static_cast<uint32_t>(mesh.positions.size()); }

void AddCapRing(LanePostTopMesh& mesh, float share, float z, float t) {
  for (uint32_t j = 0; j <= kCapRingPoints; ++j) {
    const double angle = kTurn * (j % kCapRingPoints) / kCapRingPoints;
    const double x = kLanePostTopHalfAlong * share * cos(angle);
    const double y = kLanePostTopHalfAcross * share * sin(angle);
    AddVertex(mesh, static_cast<float>(x), static_cast<float>(y), z, static_cast<float>(j) / kCapRingPoints, t);
  }
}

LanePostTopMesh BuildPostTopMesh() {
  LanePostTopMesh mesh;
  const float a = kLanePostTopHalfAlong;
  const float b = kLanePostTopHalfAcross;
  const float foot = kLanePostTopFoot;
  const float top = kLanePostTopTop;
  // Foot and top of the block.
  AddVertex(mesh, -a, -b, foot, 0.0f, 1.0f);
  AddVertex(mesh, a, -b, foot, 1.0f, 1.0f);
  AddVertex(mesh, a, b, foot, 1.0f, 0.0f);
  AddVertex(mesh, -a, b, foot, 0.0f, 0.0f);
  AddVertex(mesh, -a, -b, top, 0.0f, 1.0f);
  AddVertex(mesh, a, -b, top, 1.0f, 1.0f);
  AddVertex(mesh, a, b, top, 1.0f, 0.0f);
  AddVertex(mesh, -a, b, top, 0.0f, 0.0f);
  mesh.indexes = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

  // The sides: a ring at the foot and one at the top, as the rail posts.
  const float ring[5][2] = {{-a, -b}, {a, -b}, {a, b}, {-a, b}, {-a, -b}};
  const float ringS[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  const uint32_t sides = Count(mesh);
  for (int i = 0; i < 5; ++i) AddVertex(mesh, ring[i][0], ring[i][1], foot, ringS[i], 1.0f);
  for (int i = 0; i < 5; ++i) AddVertex(mesh, ring[i][0], ring[i][1], top, ringS[i], 0.0f);
  for (uint32_t j = 0; j < 4; ++j) {
    const uint32_t p = sides + j;
    mesh.indexes.insert(mesh.indexes.end(), {p, p + 5, p + 1, p + 5, p + 6, p + 1});
  }

  // The cap.
  const uint32_t cap = Count(mesh);
  AddCapRing(mesh, kCapOuterShare, top, 0.1f);
  AddCapRing(mesh, kCapInnerShare, top + kCapInnerRise, 0.05f);
  AddVertex(mesh, 0.0f, 0.0f, top + kLanePostTopCapHeight, 0.5f, 0.0f);
  const uint32_t ringSize = kCapRingPoints + 1;
  const uint32_t apex = cap + 2 * ringSize;
  for (uint32_t j = 0; j < kCapRingPoints; ++j) {
    const uint32_t p = cap + j;
    const uint32_t q = p + ringSize;
    mesh.indexes.insert(mesh.indexes.end(), {p, p + 1, q + 1, p, q + 1, q});
  }
  for (uint32_t j = 0; j < kCapRingPoints; ++j) {
    const uint32_t q = cap + ringSize + j;
    mesh.indexes.insert(mesh.indexes.end(), {q, q + 1, apex});
  }

  // The reflector plates, standing off the faces that look along the line.
  const float height = top - foot;
  for (const float side : {1.0f, -1.0f}) {
    const float x = side * (a + kLanePostTopPlateOffset);
    for (const auto& band : kPlateBands) {
      const uint32_t first = Count(mesh);
      const float low = foot + band[0] * height;
      const float high = foot + band[1] * height;
      AddVertex(mesh, x, -side * kPlateHalfAcross, low, 0.8f, 0.2f);
      AddVertex(mesh, x, side * kPlateHalfAcross, low, 1.0f, 0.2f);
      AddVertex(mesh, x, side * kPlateHalfAcross, high, 1.0f, 0.0f);
      AddVertex(mesh, x, -side * kPlateHalfAcross, high, 0.8f, 0.0f);
      mesh.indexes.insert(mesh.indexes.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
  }
  return mesh;
}

}  // namespace

const LanePostTopMesh& LaneBuiltInPostTopMesh() {
  static const LanePostTopMesh mesh = BuildPostTopMesh();
  return mesh;
}

}  // namespace lane
