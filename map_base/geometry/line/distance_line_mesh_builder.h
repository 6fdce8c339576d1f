// The line mesh builder whose vertices also carry the along-line distance of
// the input point they belong to (36-byte vertices of addVertex36Distance),
// measured over each line or over all lines, whatever the quads the line
// is cut into.
//
// The owner adds the lines, calls ComputePointDistances or
// ComputePointDistancesContinuous, sets the mesh's index base, vertex
// layout 2, the cap style and the half widths, builds with BuildJoined,
// takes the mesh and calls Reset.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/geometry/line/point_line_mesh_builder.h"

namespace maco {

class DistanceLineMeshBuilder : public PointLineMeshBuilder {
 public:
  DistanceLineMeshBuilder();
  ~DistanceLineMeshBuilder() override;

  // LineMeshBuilder's Reset, and the point distances emptied.
  void Reset() override;
  // As the base's AddPoint with duplicateTolerance, and a new line only at
  // a turn whose cosine is at most -0.5 (with splitSharpTurns and
  // splitOnReversal).
  int32_t AddPoint(float x, float y, float z) override;

  // Per line: 0 at its first point, then the running 3D length, truncated
  // to whole units. Nothing when distances are already there.
  void ComputePointDistances();
  // One running length over all lines; a line after the first continues
  // from the last point of the latest line of two or more points.
  void ComputePointDistancesContinuous();

  // The distance of input point `index`; 0 for a point without one (the
  // distances were not computed).
  int32_t DistanceOf(int32_t index) const;

  std::vector<int32_t> point_distances;
  float duplicate_tolerance;
  uint8_t split_on_reversal = 1;

 protected:
  void EmitPointVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                       const vitrel::Vector2f& texcoord, int32_t point, bool segment_end) override;
};

}  // namespace maco
