// The material renderers of arc draws: the textured kind with a per-vertex
// alpha (positions and a three-component coordinate whose third component
// scales the texel's alpha) and the kind that fills an arc with a
// three-colour angular gradient. Plain colour draws use the colour kind of
// techniques/materials/material_renderer.h.
#pragma once

#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

// Parameters of the textured kind: the model-view-projection matrix and
// the number of textures the pixel stage reads (arcs read one).
class ArcTextureParam : public maco::MaterialParam {
 public:
  ArcTextureParam();
  ~ArcTextureParam() override;

  // The share of a second texture in the texel (unused with one texture).
  float second_share = 0.0f;
  float texture_count = 1.0f;
};

// TECH_VERTEX_ALPHA over two streams (position; u, v and alpha).
// Bindings: V.0 g_mvpMatrix; P.0 alpha <- second share; P.1 textureNum.
class ArcTextureRenderer : public vitrel::ParamMaterialRenderer<ArcTextureParam> {
 public:
  ArcTextureRenderer();
  ~ArcTextureRenderer() override;

  ArcTextureParam* GetTextureParam() { return TypedParam(); }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;
};

// Parameters of the gradient kind: the colours at the start, the middle and
// the end of the span (r, g, b, a), the arc's centre, the point the span
// starts from (both in the positions' space) and the span in radians.
class ArcGradientParam : public maco::MaterialParam {
 public:
  ArcGradientParam();
  ~ArcGradientParam() override;

  float start_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float mid_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float end_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float centre[2] = {0.0f, 0.0f};
  float start_point[2] = {0.0f, 0.0f};
  float span = 0.0f;
};

// TECH_ARC_COLOR_GRADIENT over one stream (position). Bindings: V.0
// g_mvpMatrix; P.0-P.2 the three colours; P.3 g_centerPos; P.4 g_startPos;
// P.5 g_angle.
class ArcGradientRenderer : public vitrel::ParamMaterialRenderer<ArcGradientParam> {
 public:
  ArcGradientRenderer();
  ~ArcGradientRenderer() override;

  ArcGradientParam* GetGradientParam() { return TypedParam(); }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;
};

}  // namespace veld
