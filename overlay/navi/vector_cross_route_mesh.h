// The junction view's route line tessellator over the solid 3D arrow mesh
// builder: the junction overlay hands it to the junction with its overlay
// record, and the junction's navigation line, segments and arrow ranges
// become raised arrows (walls and top) like the turn arrows of the map.
#pragma once

#include <memory>

#include "junction/cross_route_mesh.h"

namespace veld {

class IArrow3DMeshBuilder;

class CVectorCrossRouteMesh : public CrossRouteMeshGenerator {
 public:
  CVectorCrossRouteMesh();
  ~CVectorCrossRouteMesh() override;

  // The arrow's width is twice the half width, its top raised by `height`
  // pixels (times unitsPerPixel); the flags switch the bottom edges, the
  // corner features, the top edges and the progress coordinates.
  void Reset(const CrossRouteMeshParams& params) override;
  void SetTextureRects(const CrossRouteTextureRect& body, const CrossRouteTextureRect& tail,
                       const CrossRouteTextureRect& head) override;
  void Begin(double x, double y, double z) override;
  void Add(double x, double y, double z) override;
  bool Build() override;
  // Drawn positions (centre + extrusion) of the walls or the top, the top's
  // texture coordinates, the indexes; false for an empty or unknown mesh or
  // parts whose sizes do not agree.
  bool ReadMesh(int32_t mesh, CrossRouteMesh* out) const override;

 private:
  std::unique_ptr<IArrow3DMeshBuilder> builder_;
};

// Makes one CVectorCrossRouteMesh per call.
CrossRouteMeshFactory VectorCrossRouteMeshFactory();

}  // namespace veld
