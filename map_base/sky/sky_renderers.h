// The renderers the sky layouts queue besides the static-sky band: a
// textured quad (the transparent band and the fog plane) and a plain colour
// quad (the sky quad and the ground plane). Both blend by the texel's or the
// colour's alpha, so the colour (1, 0, 0, 0) of the sky quad and the ground
// plane leaves the picture as it is and only takes part in depth.
//
// Threads: made on the logic thread; a new renderer each frame, because the
// one queued the frame before may still be drawing.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace maco {

// The textured quad's parameters: the matrix (mvp_matrix of the base), the
// colour the texel is multiplied by, the texture coordinate's scale and
// offset, and the alpha at or below which a texel is dropped.
class SkyTextureMaterialParam : public ColorMaterialParam {
 public:
  SkyTextureMaterialParam();
  ~SkyTextureMaterialParam() override;

  float texture_scale[2] = {1.0f, 1.0f};
  float texture_offset[2] = {0.0f, 0.0f};
  float discard_alpha = 0.0f;
};

// TECH_TEX_COMMON with two streams (position, texture coordinate).
// Bindings: V.0 g_mvpMatrix; V.1 texspeed <- offset; V.2 texscale; P.0
// g_color; P.1 g_discardAlpha.
class SkyTextureMaterialRenderer : public vitrel::MaterialRendererBase {
 public:
  SkyTextureMaterialRenderer();
  ~SkyTextureMaterialRenderer() override;

  MaterialParam* CreateRenderState() override;
  SkyTextureMaterialParam* GetTextureParam();

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// One quad of the sky: `vertexCount` vertices, `indexCount` 16-bit indices
// (null: a triangle strip over the vertices), the matrix and the colour.
struct SkyQuadDraw {
  const float* vertices = nullptr;  // (x, y, z) or, textured, (x, y, z, u, v)
  int32_t vertexCount = 0;
  const uint16_t* indices = nullptr;
  int32_t indexCount = 0;
  const float* matrix = nullptr;  // column-major; null: identity
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t drawKey = 0;
};

// A textured quad over `texture` (interleaved position and texture
// coordinate); null when the render system, the texture or the vertices are
// missing or a buffer cannot be made.
vitrel::SmartPtr<SkyTextureMaterialRenderer> MakeSkyTextureQuad(vitrel::RenderSystem* rs, vitrel::Texture* texture,
                                                                const SkyQuadDraw& draw);
// A plain colour quad (positions only); null as above.
vitrel::SmartPtr<vitrel::MaterialRenderer> MakeSkyColorQuad(vitrel::RenderSystem* rs, const SkyQuadDraw& draw);

}  // namespace maco
