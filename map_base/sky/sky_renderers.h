// The renderers the sky layouts queue besides the static-sky band: a
// textured quad (the transparent band and the fog plane), a plain colour
// quad (the sky quad and the ground plane) and the scrolling cloud band. Both blend by the texel's or the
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
class LayoutParameter;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace maco {

struct ScrollSkyDraw;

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
// A screen band over `texture`: its four corners (x, y, z each, in
// normalised device coordinates, no matrix) with their texture coordinates
// (u, v each), drawn with the band's two triangles; null as above.
vitrel::SmartPtr<SkyTextureMaterialRenderer> MakeSkyBandTextureQuad(vitrel::RenderSystem* rs, vitrel::Texture* texture,
                                                                    const float corners[12], const float uv[8],
                                                                    int32_t drawKey);
// The colour quads a layout queues every frame, kept for its later frames
// (logic thread). A queued quad is still held through the next two
// layouts, and one more serves a render thread a frame behind: four.
class SkyQuadKeeper {
 public:
  static constexpr int kKept = 4;

  // A kept quad of `rs` that nobody else holds, set back to what a new quad
  // holds after Initialize (flag word, pipeline state, technique key,
  // parameters); null when every kept quad is still held.
  vitrel::SmartPtr<vitrel::MaterialRenderer> TakeFree(vitrel::RenderSystem* rs);
  // Keeps `quad`, just initialised, in a free place (else in the place of
  // the oldest).
  void Keep(const vitrel::SmartPtr<vitrel::MaterialRenderer>& quad, vitrel::RenderSystem* rs);

 private:
  struct Kept {
    vitrel::SmartPtr<vitrel::MaterialRenderer> quad;
    uint64_t technique = 0;
    uint32_t flags = 0;
    vitrel::RenderSystem* rs = nullptr;
  };
  Kept kept_[kKept];
  int next_ = 0;
};

// A plain colour quad (positions only); null as above. With a keeper, a
// free kept quad is laid out again (else a new one is made and kept).
vitrel::SmartPtr<vitrel::MaterialRenderer> MakeSkyColorQuad(vitrel::RenderSystem* rs, const SkyQuadDraw& draw,
                                                            SkyQuadKeeper* keeper = nullptr);
// Adds to `lp` the colour quad (1, 0, 0, 0) over four corners (x, y, z:
// top-left, top-right, bottom-left, bottom-right) under `matrix`, made as
// MakeSkyColorQuad makes it; false when none could be made.
bool LayoutSkyColorQuad(vitrel::LayoutParameter* lp, vitrel::RenderSystem* rs, const float vertices[12],
                        const float* matrix, int32_t drawKey, SkyQuadKeeper* keeper = nullptr);

// The scrolling band's parameters: the matrix (mvp_matrix of the base), the
// weight of the previous sky's texture and the number of textures bound.
class ScrollSkyMaterialParam : public MaterialParam {
 public:
  ScrollSkyMaterialParam();
  ~ScrollSkyMaterialParam() override;

  float blend_weight = 0.0f;
  float texture_count = 1.0f;
};

// TECH_SCROLLSKY with two streams (position, (u, v, fade alpha)) and two
// textures (current, previous). Bindings: V.0 g_mvpMatrix; P.0
// g_blendWeight; P.1 g_textureCount.
class ScrollSkyMaterialRenderer : public vitrel::MaterialRendererBase {
 public:
  ScrollSkyMaterialRenderer();
  ~ScrollSkyMaterialRenderer() override;

  MaterialParam* CreateRenderState() override;
  ScrollSkyMaterialParam* GetScrollParam();

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// The band of `draw` (MapSkyScrollRenderEffect::Layout) over the render
// textures of its two sky textures; null when the render system, the
// geometry or the current texture's render texture is missing, or a buffer
// cannot be made. A previous texture without a render texture shows the
// current one alone.
vitrel::SmartPtr<ScrollSkyMaterialRenderer> MakeScrollSkyRenderer(vitrel::RenderSystem* rs, const ScrollSkyDraw& draw);

}  // namespace maco
