#include "map_base/sky/sky_build_plane_layout.h"

#include "map_base/sky/sky_renderers.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

namespace {

constexpr uint16_t kGroundIndices[6] = {0, 2, 1, 2, 1, 3};
// The world's height axis.
constexpr int kHeightAxis = 2;

}  // namespace

void ComputeGroundPlaneVertices(const SkyCameraFrame& camera, float out[12]) {
  for (int corner = 0; corner < 4; ++corner) {
    for (int axis = 0; axis < 3; ++axis) {
      const double v = camera.ground[corner][axis] - camera.mapCenter[axis];
      out[corner * 3 + axis] = static_cast<float>(axis == kHeightAxis ? -v : v);
    }
  }
}

MapSkyBuildPlaneLayout::MapSkyBuildPlaneLayout(SkyLayoutSource* source) : source_(source) {}

MapSkyBuildPlaneLayout::~MapSkyBuildPlaneLayout() = default;

void MapSkyBuildPlaneLayout::DoLayout(vitrel::LayoutParameter* lp) {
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
  SkyQuadDraw draw;
  draw.vertices = vertices;
  draw.vertexCount = 4;
  draw.indices = kGroundIndices;
  draw.indexCount = 6;
  draw.matrix = camera.viewProjection;
  const float color[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  for (int n = 0; n < 4; ++n) draw.color[n] = color[n];
  draw.drawKey = kGroundPlaneDrawKey;
  vitrel::SmartPtr<vitrel::MaterialRenderer> plane = MakeSkyColorQuad(source_->GetRenderSystem(), draw);
  if (plane == nullptr) return false;
  lp->AddRenderer(plane.Get());
  return true;
}

}  // namespace maco
