// Globe-mode stroking of the line meshes. The builders stroke in their x-y
// plane; earth-centred points seen in that plane are foreshortened (an
// east-west leg at latitude phi keeps only sin(phi) of its width on the
// ground, and its side offsets tilt out of the ground; a north-south leg
// on the equator has no x-y extent at all). So before a globe-mode build
// every run is developed into the plane: its points keep their segment
// lengths and the turn each one makes in its own tangent plane, and the
// builder strokes that true shape. Each emitted vertex is then carried
// back by the isometry between the plane and the tangent plane at its
// point: the side offset comes out perpendicular to the segment and to the
// local up, as long on the ground as in plane mode.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/mesh/mesh_vertex_array.h"
#include "render/math/math.h"

namespace maco {

class LineGlobeDevelopment {
 public:
  // Keeps the runs' earth-centred points and replaces them in `points` by
  // their development (each run starting at the origin along +x).
  void Develop(MeshVertexArray& points, const std::vector<int32_t>& starts, const std::vector<int32_t>& counts);
  // Puts the earth-centred points back; the development stays readable
  // for ToGlobe until the next Develop or Clear.
  void Restore(MeshVertexArray& points) const;
  void Clear();
  bool Active() const { return !frames_.empty(); }

  // A vertex of the developed plane whose position lies at point `hint` or
  // at a neighbour of it in the same run, carried onto the globe: the
  // position relative to the nearest of those points and the extrusion
  // are turned into that point's tangent frame (plane z along the up).
  void ToGlobe(int32_t hint, vitrel::Vector3f& position, vitrel::Vector3f& extrusion) const;

 private:
  // The isometry at one point: plane x, y and z go to `x_axis`, `y_axis`
  // and `up`; the developed point goes to the earth-centred one.
  struct Frame {
    vitrel::Vector3d globe;
    vitrel::Vector3f plane;
    vitrel::Vector3d x_axis;
    vitrel::Vector3d y_axis;
    vitrel::Vector3d up;
    int32_t run = 0;
  };

  void DevelopRun(MeshVertexArray& points, int32_t start, int32_t count, int32_t run);

  std::vector<Frame> frames_;
  // Scratch of DevelopRun: the tangent directions leaving and reaching
  // each point (zero where the segment has none).
  std::vector<vitrel::Vector3d> leaving_;
  std::vector<vitrel::Vector3d> reaching_;
};

}  // namespace maco
