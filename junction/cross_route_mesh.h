// The tessellator of the junction's route lines: turns the points of a
// route line record (the navigation line, its segments between the camera
// keys, the arrow ranges) into the two meshes of a raised guide arrow, its
// walls and its top. The junction view's host hands one in with the overlay
// record (VectorCrossOverlayData::routeMeshFactory), so that the junction
// does not depend on the arrow overlays' mesh generator.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "render/math/math.h"

// The meshes a build gives.
inline constexpr int32_t kCrossRouteMeshWalls = 3;
inline constexpr int32_t kCrossRouteMeshTop = 1;

// What one tessellation is made with.
struct CrossRouteMeshParams {
  int32_t mode = 2;
  // Half the arrow's width (local units).
  float halfWidth = 0.0f;
  // The record's value.
  float value = 0.0f;
  // The top's height in pixels (times unitsPerPixel in local units).
  float height = 1.0f;
  float reserved[2] = {0.0f, 0.0f};
  int32_t reservedWord = 0;
  // The head's angle (degrees).
  float headAngle = 35.0f;
  // The share of the head that is rounded (0: pointed).
  float headRounding = 0.05f;
  double unitsPerPixel = 1.0;
  // Bottom edges, corner features, top edges, progress.
  uint8_t flags[4] = {0, 0, 1, 0};
};

// A texture rectangle of the top: u across, v along the line, v repeating
// every `repeatLength` local units (0: v fixed).
struct CrossRouteTextureRect {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  float repeatLength = 0.0f;
};

// One mesh of a build: drawn positions, texture coordinates (the top only;
// empty for the walls) and 16-bit triangle indexes.
struct CrossRouteMesh {
  std::vector<vitrel::Vector3f> positions;
  std::vector<vitrel::Vector2f> uvs;
  std::vector<uint16_t> indexes;
};

class CrossRouteMeshGenerator {
 public:
  virtual ~CrossRouteMeshGenerator() = default;
  // Drops every point and mesh and takes the parameters of the next build.
  virtual void Reset(const CrossRouteMeshParams& params) = 0;
  // The top's texture rectangles: the body, the tail and the head.
  virtual void SetTextureRects(const CrossRouteTextureRect& body, const CrossRouteTextureRect& tail,
                               const CrossRouteTextureRect& head) = 0;
  virtual void Begin(double x, double y, double z) = 0;
  virtual void Add(double x, double y, double z) = 0;
  // False when the points make no arrow; the meshes are then empty.
  virtual bool Build() = 0;
  // Mesh kCrossRouteMeshWalls or kCrossRouteMeshTop of the last build;
  // false (and `out` emptied) for another id or an empty mesh.
  virtual bool ReadMesh(int32_t mesh, CrossRouteMesh* out) const = 0;
};

using CrossRouteMeshFactory = std::function<std::unique_ptr<CrossRouteMeshGenerator>()>;
