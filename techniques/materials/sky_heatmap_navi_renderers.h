// The sky dome, heat map and navigation marker material renderers
// (techniques/materials/material_renderer.h for the protocol): the
// environment scene's animated or static sky, the smart-map heat map, and
// the navigation overlay's exploration ring and shield. Each has one vertex
// stream and a parameter object of its own; the bindings below are
// (block, member index) of the technique's stages, V.n the vertex stage's
// own block, P.n the pixel stage's.
#pragma once

#include <stdint.h>

#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {

// --- sky ----------------------------------------------------------------------------------

// A float (0), the view and projection matrices (identity) and the sun
// (0, 0, 0, 1).
class SkyMaterialParam : public maco::MaterialParam {
 public:
  SkyMaterialParam();
  ~SkyMaterialParam() override;

  float value = 0.0f;
  float view_matrix[16];
  float projection_matrix[16];
  float sun[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// TECH_STATICSKY when the static-sky flag is set at Initialize, TECH_SKY
// otherwise; the flag is read once there, so setting it later keeps the
// technique. Bindings: V.0 mViewMatrix <- view matrix; V.1 mProjectMatrix
// <- projection matrix; P.0 fsun <- sun, only while the flag is clear.
class SkyMaterialRenderer : public ParamMaterialRenderer<SkyMaterialParam> {
 public:
  SkyMaterialRenderer();
  ~SkyMaterialRenderer() override;

  void SetStaticSky(uint8_t flag) { static_sky_ = flag; }
  uint8_t GetStaticSky() const { return static_sky_; }

  // The protocol's Initialize with the technique chosen from the flag.
  bool Initialize(RenderSystem* render_system) override;
  SkyMaterialParam* GetSkyParam() { return TypedParam(); }

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;

 private:
  uint8_t static_sky_ = 0;
};

// --- heat map -------------------------------------------------------------------------

// Every field starts at 0: heat parameters (height, maximum radius,
// columns, rows), the position box, the height Bezier control points, the
// eight gradient stops (r, g, b, position) and the slope alphas.
class HeatMapMaterialParam : public maco::MaterialParam {
 public:
  static constexpr int kGradientStops = 8;

  HeatMapMaterialParam();
  ~HeatMapMaterialParam() override;

  float heat_params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float position_box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float height_bezier[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float gradient[kGradientStops][4] = {};
  float slope_alpha[2] = {0.0f, 0.0f};
};

// TECH_HEATMAP. Bindings: V.0 params <- heat parameters; V.1 positionBox;
// V.2 heightBezier; V.3 g_mvpMatrix <- mvp; P.0 gradient <- the eight stops
// (128 bytes); P.1 slopeAlpha.
//
// The grid's vertices are spaced by box size / (columns - 1) and
// / (rows - 1), so a grid of fewer than two columns or two rows has no
// spacing: such a renderer is not ready and draws nothing (a fresh one
// included, until its creator sets the grid).
class HeatMapMaterialRenderer : public ParamMaterialRenderer<HeatMapMaterialParam> {
 public:
  HeatMapMaterialRenderer();
  ~HeatMapMaterialRenderer() override;

  // False while the grid has fewer than 2 columns or 2 rows.
  bool IsReady(RenderDrawParameter* parameter) override;
  HeatMapMaterialParam* GetHeatMapParam() { return TypedParam(); }

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// --- navigation markers ---------------------------------------------------------------

// The exploration ring: its own model-view-projection matrix (identity);
// ring, inner and middle radius, animation alpha, wave period, amplitude
// and ratio, time (all 1); highlight and base colour (0).
class NaviExploreMaterialParam : public maco::MaterialParam {
 public:
  NaviExploreMaterialParam();
  ~NaviExploreMaterialParam() override;

  float ring_mvp_matrix[16];
  float ring_radius = 1.0f;
  float inner_radius = 1.0f;
  float middle_radius = 1.0f;
  float animation_alpha = 1.0f;
  float wave_period = 1.0f;
  float wave_amp = 1.0f;
  float wave_ratio = 1.0f;
  float time = 1.0f;
  float highlight_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float base_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// TECH_NAVI_EXPLORE; held object, recording release. Bindings: V.0
// g_mvpMatrix <- the ring's matrix; P.0 g_ringRadius; P.1 g_innerRadius;
// P.2 g_middleRadius; P.3 g_animationAlpha; P.4 g_wavePeriod; P.5
// g_waveAmp; P.6 g_waveRatio; P.7 g_time; P.8 g_highLightColor; P.9
// g_baseColor.
class NaviExploreMaterialRenderer : public ParamMaterialRenderer<NaviExploreMaterialParam> {
 public:
  explicit NaviExploreMaterialRenderer(RefCounted* held);
  ~NaviExploreMaterialRenderer() override;

  NaviExploreMaterialParam* GetExploreParam() { return TypedParam(); }

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// The shield: model matrix and model-view-projection matrix (identity);
// main colour, highlight colour, camera direction (0); inner width, time,
// animation alpha (1); height 0.18, upper height 0.32, under height 0.4.
class NaviShieldMaterialParam : public maco::MaterialParam {
 public:
  NaviShieldMaterialParam();
  ~NaviShieldMaterialParam() override;

  float model_matrix[16];
  float shield_mvp_matrix[16];
  float main_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float highlight_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float camera_dir[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float inner_width = 1.0f;
  float time = 1.0f;
  float animation_alpha = 1.0f;
  float height = 0.18f;
  float upper_height = 0.32f;
  float under_height = 0.4f;
};

// TECH_NAVI_SHIELD; held object, recording release. Bindings: V.0
// g_mvpMatrix <- the shield's matrix; V.1 g_modelMatrix <- model matrix;
// P.0 g_time; P.1 g_innerWidth; P.2 g_animationAlpha; P.3 g_mainColor; P.4
// g_highLightColor; P.5 g_camerDir; P.6 g_height; P.7 g_upperHeight; P.8
// g_underHeight.
class NaviShieldMaterialRenderer : public ParamMaterialRenderer<NaviShieldMaterialParam> {
 public:
  explicit NaviShieldMaterialRenderer(RefCounted* held);
  ~NaviShieldMaterialRenderer() override;

  NaviShieldMaterialParam* GetShieldParam() { return TypedParam(); }

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

}  // namespace vitrel
