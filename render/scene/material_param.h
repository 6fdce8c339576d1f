// Material parameter objects: the per-renderer records that map-feature code
// fills and that material renderers copy into their technique's uniforms
// right before a draw. Every renderer keeps one (Renderer::GetOrCreateRenderState
// makes it through the renderer's CreateRenderState on first use).
//
// The records are plain reference-counted data with fixed defaults; they are
// written on the logic side while the renderer is not drawn and read on the
// render thread inside the draw (the frame hand-off keeps the two apart).
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace maco {

// Base of every material parameter record: two matrices (the first is the
// renderer's world matrix, the second the model-view-projection matrix) and
// the far-fade block.
class MaterialParam : public vitrel::RefCounted {
 public:
  // Identity matrices; far-fade anchor and vector 0, parameters and colour
  // parameters (300, 600, 1, 0), colour 0, flag 0 (far fade off).
  MaterialParam();
  ~MaterialParam() override;

  float world_matrix[16];
  float mvp_matrix[16];
  // The light-shadow material values a light style writes: metallic,
  // roughness and two further values.
  float light_material[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  // Far fade: where the fade is measured from and along, its distance
  // parameters, the colour fade's parameters and the colour faded to.
  float far_fade_anchor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float far_fade_vec[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float far_fade_param[4] = {300.0f, 600.0f, 1.0f, 0.0f};
  float far_fade_color_param[4] = {300.0f, 600.0f, 1.0f, 0.0f};
  float far_fade_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t far_fade_flag = 0;
};

// One colour with its bloom colour and hdr exponent.
class ColorMaterialParam : public MaterialParam {
 public:
  ColorMaterialParam();
  ~ColorMaterialParam() override;

  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float bloom_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float extra_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float hdr_exponent = 1.0f;
};

// Lines drawn by distance along the line (passed and remaining parts).
class DistanceLineMaterialParam : public MaterialParam {
 public:
  DistanceLineMaterialParam();
  ~DistanceLineMaterialParam() override;

  float width_param[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float texture_param[2] = {0.0f, 0.0f};
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float passed_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float move_speed = 0.0f;
  float hdr_exponent = 1.0f;
  float factor = 1.0f;
  uint8_t border_flag = 0;
};

// Batched buildings: five sub-key colours and bloom colours, the normal
// matrix and the height reduction terms.
class BuildingBatchMaterialParam : public MaterialParam {
 public:
  static constexpr int kSubKeyCount = 5;

  BuildingBatchMaterialParam();
  ~BuildingBatchMaterialParam() override;

  float alpha_ratio = 0.0f;
  float normal_matrix[16];
  uint8_t is_3d_view = 0;
  float build_scale = 0.0f;
  float height_2d = 0.0f;
  float reduce_heights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float reduce_scales[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float normal_z = 0.0f;
  float sub_key_colors[kSubKeyCount][4] = {};
  float sub_key_bloom_colors[kSubKeyCount][4] = {};
};

// Lit wall windows.
class WindowMaterialParam : public MaterialParam {
 public:
  WindowMaterialParam();
  ~WindowMaterialParam() override;

  float window_a = 1.0f;
  float window_b = 20.0f;
  float window_c = 0.0f;
  float window_d = 0.0f;
  float window_e = 0.0f;
  float emission_intensity = 0.0f;
  float matrix[16];
  float model_view_matrix[16];
  float normal_matrix[16];
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Colours picked per vertex from a table of 32 sub-key colours.
class ColorIndexMaterialParam : public ColorMaterialParam {
 public:
  static constexpr int kSubKeyCount = 32;

  ColorIndexMaterialParam();
  ~ColorIndexMaterialParam() override;

  float alpha_ratio = 1.0f;
  float sub_key_colors[kSubKeyCount][4] = {};
  float top_face = 0.0f;
};

// Writes the 4x4 identity into `m` (column-major).
void SetIdentityMatrix(float* m);

}  // namespace maco
