/*
 * Places a quad on the camera's four ground corners and submits it with the view projection of the
 * same camera frame. Nothing is kept between passes: the frame and the camera are read from the
 * source each time.
 */
#include "map_base/sky/sky_build_plane_layout.h"

#include "map_base/sky/sky_renderers.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

namespace {

// The world's height axis.
constexpr int kHeightAxis = 2;

}  // namespace

void ComputeGroundPlaneVertices(const SkyCameraFrame& camera, float out[12]) {
  for (int corner = 0; corner < 4; ++corner) {
    for (int axis = 0; axis < 3; ++axis) {
      // Subtracting in double before narrowing to float keeps the precision that large world
      // coordinates would lose as floats.
      const double v = camera.ground[corner][axis] - camera.mapCenter[axis];
      out[corner * 3 + axis] = static_cast<float>(axis == kHeightAxis ? -v : v);
    }
  }
}

MapSkyBuildPlaneLayout::MapSkyBuildPlaneLayout(SkyLayoutSource* source) : source_(source) {}

MapSkyBuildPlaneLayout::~MapSkyBuildPlaneLayout() = default;

void MapSkyBuildPlaneLayout::DoLayout(vitrel::LayoutParameter* lp) {
  // The result is ignored on purpose of order: the children are laid out even when no plane is
  // drawn.
  LayoutGroundPlane(lp);
  vitrel::LayoutNode::DoLayout(lp);
}

bool MapSkyBuildPlaneLayout::LayoutGroundPlane(vitrel::LayoutParameter* lp) {
  if (source_ == nullptr || lp == nullptr) return false;
  SkyLayoutFrame frame;
  if (!source_->GetSkyLayoutFrame(&frame) || !frame.groundPlane || !frame.skyVisible) return false;
  SkyCameraFrame camera;
  if (!source_->GetSkyCameraFrame(&camera)) return false;
  float vertices[12];
  ComputeGroundPlaneVertices(camera, vertices);
  return LayoutSkyColorQuad(lp, source_->GetRenderSystem(), vertices, camera.viewProjection, kGroundPlaneDrawKey);
}

}  // namespace maco
