// The line mesh builder whose vertices also carry a status code and the
// along-route distance of the input point they belong to: 40-byte
// vertices (position, extrusion, texture coordinate, status, distance; the
// last two as floats, which is how the route shaders read them).
//
// The owner resets it, sets widths, flags, vertex mode and texture
// mapping, feeds runs with MoveTo/LineTo (each point with its status and
// distance), calls Build and reads the mesh. Every vertex of every build
// has the 40-byte layout, whatever the vertex mode: the flat mode's
// 24-byte miter path and the round-join fans (whose vertices belong to no
// single input point) are not taken, the mitred 3D path is.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/geometry/line/point_line_mesh_builder.h"

namespace maco {

// Vertex layout of the status line mesh.
inline constexpr int32_t kStatusVertexBytes = 40;
inline constexpr int32_t kStatusOffsetPosition = 0;
inline constexpr int32_t kStatusOffsetExtrusion = 12;
inline constexpr int32_t kStatusOffsetTexcoord = 24;
inline constexpr int32_t kStatusOffsetStatus = 32;
inline constexpr int32_t kStatusOffsetDistance = 36;
// Vertex modes of SetVertexMode.
inline constexpr int32_t kStatusVertexModeFlat = 0;
inline constexpr int32_t kStatusVertexModeSolid = 2;
// Coordinate modes: plane (world units) and globe (earth-centred metres).
inline constexpr int32_t kStatusCoordPlane = kLineCoordPlane;
inline constexpr int32_t kStatusCoordGlobe = kLineCoordGlobe;
// No built mesh holds more vertices than 16-bit indexes reach.
inline constexpr int32_t kStatusMeshMaxVertices = 65535;
// A point within this of the last one in x and y only updates the last
// point's status and distance.
inline constexpr float kStatusDuplicateTolerance = 1e-8f;
// A turn whose normals' cosine is at most this starts a new run.
inline constexpr float kStatusSplitCosine = 0.1f;

class StatusLineMeshBuilder : public PointValueLineMeshBuilder {
 public:
  StatusLineMeshBuilder();
  ~StatusLineMeshBuilder() override;

  // LineMeshBuilder's Reset; the statuses and distances emptied.
  void Reset() override;

  // Starts a run at the point; `first` is the run's start-cap flag. A point
  // that is not finite starts no run: the following LineTo calls are
  // rejected until the next MoveTo.
  void MoveTo(bool first, int32_t status, uint32_t distance, float x, float y, float z);
  // Appends the point (kAddPoint* results of the base): a point within
  // kStatusDuplicateTolerance of the last only takes over its status and
  // distance (kAddPointDuplicate); a sharp turn (with split_sharp_turns)
  // starts a new run that repeats the corner with its old values. Points
  // that are not finite, or without a run, are rejected. In globe mode, or
  // with subdivision on, the segment is cut into pieces (converted to
  // earth-centred points on the globe) whose distances are interpolated
  // from the last point's and whose status is the new point's.
  int32_t LineTo(int32_t status, uint32_t distance, float x, float y, float z);
  bool HasMesh() const { return HasVertices(); }

  // 0 flat, 2 solid (kStatusVertexMode*): stored; the vertices are 40-byte
  // in both.
  void SetVertexMode(int32_t mode) { vertex_mode = mode; }
  // Off: every point's z is taken as 0 (a flat line); on: kept.
  void SetMode3D(bool on) { mode_3d = on; }

  // The status and the distance of input point `index`; 0 outside the
  // points.
  int32_t StatusOf(int32_t index) const;
  uint32_t DistanceOf(int32_t index) const;

  std::vector<int32_t> point_statuses;
  std::vector<uint32_t> point_distances;
  int32_t vertex_mode = kStatusVertexModeFlat;
  bool mode_3d = false;

 protected:
  void EmitPointVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                       const vitrel::Vector2f& texcoord, int32_t point, bool segment_end) override;

 private:
  bool HasPointValues() const override { return !point_statuses.empty(); }
  void RepeatLastValues() override;
  void KeepPieceStart() override { piece_start_ = point_distances.back(); }
  // The status is the new point's; the distance is interpolated.
  void PushPointValues(double t) override;
  void SetLastPointValues() override;

  // The status and distance being added, and the distance the pieces of a
  // cut segment start from.
  int32_t status_ = 0;
  uint32_t distance_ = 0;
  uint32_t piece_start_ = 0;
};

}  // namespace maco
