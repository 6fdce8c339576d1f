// The light-parameter block of the building and vector-component render
// items: the camera-dependent matrices of one tile and the light values the
// batch renderers read just before they draw. The logic side updates the
// write block of a tile's LightParamBuffer once per frame and publishes it;
// the renderers read the read block on the render thread.
#pragma once

#include <stdint.h>

#include "map_base/core/item/effect_param_buffer.h"
#include "render/math/math.h"

namespace maco {

// Reduce-height pairs of the style values.
inline constexpr int32_t kLightReducePairs = 4;
// Far-fade record of the user parameters that the block reads (the
// building content type).
inline constexpr int32_t kLightFarFadeRecordId = 0;
// Engine booleans of the 3D switch: the first wins when on, else the second
// gives the value.
inline constexpr int32_t kBoolState3dForced = 133;
inline constexpr int32_t kBoolState3dView = 164;
// Below this magnitude the z scale is replaced by it for the normal matrix,
// so that a flattened model still has an invertible model-view.
inline constexpr float kLightMinNormalZScale = 0.01f;
// At or below this determinant magnitude a matrix counts as singular.
inline constexpr double kLightSingularDeterminant = 1e-8;

// Defaults of a new block.
inline constexpr float kLightDefaultBuildScale = 1.0f;
inline constexpr float kLightDefault2dHeight = 60.0f;
inline constexpr float kLightDefaultReduceHeights[kLightReducePairs] = {20.0f, 60.0f, 100.0f, 150.0f};
inline constexpr float kLightDefaultReduceScales[kLightReducePairs] = {1.0f, 1.0f, 1.0f, 1.0f};

// The optional style values a layer hands the block's Update through
// EffectUpdaterParam::light_style_values.
struct LightStyleValues {
  // Build scale and 2D height.
  float build_scale = kLightDefaultBuildScale;
  float height_2d = kLightDefault2dHeight;
  // Four (reduce height, reduce scale) pairs; null leaves the block's.
  const float (*reduce_pairs)[2] = nullptr;
  // Reads the far-fade record into the block when set.
  bool far_fade = false;
};

class LightParamBlock : public veld::RenderEffectParamBlock {
 public:
  LightParamBlock();
  ~LightParamBlock() override;

  // From the framework's camera, the tile origin, the z scale
  // (param->height_scale) and the optional style values:
  //   M = translation (origin - eye, -eye z) x diag(1, 1, z scale, 1),
  //   P = M x view-projection, model-view = M x view, normal matrix =
  //   transpose(inverse(model-view)) with the z scale raised to 0.01 in
  //   magnitude first (a singular model-view keeps the previous contents,
  //   still transposed), camera offset = eye - target, k = the zoom level
  //   truncated, n = the logic frame count, 3D switch = b133 or b164.
  // With the style values' far-fade switch the far-fade block comes from
  // record 0 (zeros without one), filled as the area blocks fill theirs:
  // anchor z is 1.0 when the colour fade is on, which is what the batch
  // shaders read as "mix the fade colour" (2.0 would switch the mix off).
  // Without style values the build scale and 2D height become (1, 60) and
  // the reduce pairs and far fade stay. Without a parameter or framework
  // nothing changes; without a camera only the values that need none.
  void Update(const EffectUpdaterParam* param) override;

  float build_scale = kLightDefaultBuildScale;
  float height_2d = kLightDefault2dHeight;
  float reduce_heights[kLightReducePairs];
  float reduce_scales[kLightReducePairs];
  float camera_offset[3] = {0.0f, 0.0f, 0.0f};
  vitrel::Matrix4x4f model_view;
  vitrel::Matrix4x4f normal_matrix;
  uint8_t switch_3d = 0;
};

using LightParamBuffer = EffectParamBuffer<LightParamBlock>;

// The creator of the light-parameter table (mode 0); the caller owns the
// reference.
EffectParamBufferBase* CreateLightParamBuffer();

// transpose(inverse(m)) into `normal`; when m is singular (determinant
// magnitude at most 1e-8) the previous contents of `normal` are transposed.
// Answers whether the inverse existed.
bool LightNormalMatrix(const vitrel::Matrix4x4f& m, vitrel::Matrix4x4f* normal);

}  // namespace maco
