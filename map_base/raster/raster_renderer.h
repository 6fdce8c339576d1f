// The renderer of one raster quad: the tile's texture over four corners
// (positions in one stream, texture coordinates in another), drawn with the
// quad index buffer of the frame through the textured modulate technique
// with a white colour.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace maco {

class RasterQuadParam : public ColorMaterialParam {
 public:
  RasterQuadParam();
  ~RasterQuadParam() override;

  float texture_scale[2] = {1.0f, 1.0f};
  float texture_offset[2] = {0.0f, 0.0f};
  float discard_alpha = -1.0f;
};

// Bindings: V.0 g_mvpMatrix; V.1 texspeed <- offset; V.2 texscale; P.0
// g_color; P.1 g_discardAlpha.
class RasterQuadRenderer : public vitrel::MaterialRendererBase {
 public:
  RasterQuadRenderer();
  ~RasterQuadRenderer() override;

  MaterialParam* CreateRenderState() override;
  RasterQuadParam* GetQuadParam();

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// Six 16-bit index values over the four corners of a quad: 0, 1, 3, 2, 0, 3.
vitrel::SmartPtr<vitrel::IndexBuffer> MakeRasterQuadIndices(vitrel::RenderSystem* rs);

// A quad of `texture`: `corners` are four (x, y, z) positions, `uv` four
// (u, v) pairs, in the corner order (0,0), (1,0), (0,1), (1,1); `matrix` the
// view-projection matrix (column-major). Null when the render system, the
// texture or a buffer is missing.
vitrel::SmartPtr<RasterQuadRenderer> MakeRasterQuadRenderer(vitrel::RenderSystem* rs, vitrel::Texture* texture,
                                                            vitrel::IndexBuffer* indices, const float corners[12],
                                                            const float uv[8], const float matrix[16]);

}  // namespace maco
