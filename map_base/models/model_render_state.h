// The render-state description every model effect carries, the reflection
// pass's state changes and values, and the light-style rules the glTF
// effects apply at the start of each layout.
//
// The reflection pass draws a model once more into a half-size target,
// reflected about the horizontal plane at the model's height, while the
// description's custom states (blend, depth) are in force.
#pragma once

#include <stdint.h>

#include "render/math/math.h"
#include "render/system/render_states.h"

namespace vitrel {
class Renderer;
}

namespace maco {

class LightShadowStyle;

// The render-state description of a model effect (a type of its own,
// apart from the map-core blend descriptor of the render system).
struct ModelRenderStateDesc {
  // The block applied as a custom blend description.
  vitrel::BlendDesc blend;
  vitrel::DepthStencilDesc depth_stencil;
  uint8_t use_custom_states = 0;
  float intensity_factor = 1.0f;
  // Two flags of the base layout's own passes.
  uint8_t base_pass_flags[2] = {0, 0};
  uint8_t reflection_active = 0;
};

// Blend factors and depth compare code of the reflection pass.
inline constexpr uint32_t kReflectionBlendSrc = 4;
inline constexpr uint32_t kReflectionBlendDst = 5;
inline constexpr uint32_t kReflectionDepthCompare = 2;
// Presets and set-flags ApplyReflectionStates gives a renderer.
inline constexpr int32_t kReflectionRasterizerPreset = 1;
inline constexpr uint32_t kReflectionSetRasterizer = 1u << 0;
inline constexpr uint32_t kReflectionSetDepthStencil = 1u << 1;
inline constexpr uint32_t kReflectionSetBlend = 1u << 3;

// Step 1 of a reflection layout: both flags set, blend factors 4/5 on both
// halves (operation 0), depth test and write on with compare 2.
void BeginReflectionState(ModelRenderStateDesc* desc);
// Step 3: both flags, the blend enable word, the depth-test word and both
// stencil enables cleared; the rest stays (applied only while
// use-custom-states is set).
void EndReflectionState(ModelRenderStateDesc* desc);

// The matrix that reflects heights about h (columns (1,0,0,0), (0,1,0,0),
// (0,0,-1,0), (0,0,2h,1)).
vitrel::Matrix4x4f ReflectionMatrix(float h);

// Values ApplyReflection passes to a batch renderer.
struct ReflectionValues {
  float factor = 1.0f;
  float pair[2] = {0.0f, 0.0f};
};

// ApplyReflection's computation: nothing (false) unless the reflection pass
// is active and a light style is given. Otherwise the factor is multiplied
// by the style's reflection intensity, the pair becomes (h, the style's
// reflection height) with h the z translation of `world`, and `model` is
// multiplied with the reflection matrix at h.
bool ComputeReflection(const ModelRenderStateDesc& desc, const LightShadowStyle* style, const float world[16],
                       vitrel::Matrix4x4f* model, ReflectionValues* values);

// When use-custom-states is set: rasterizer preset 1, the description's
// depth-stencil and blend as custom descriptions. Returns the set-flags
// applied (0 when nothing was applied).
uint32_t ApplyReflectionStates(const ModelRenderStateDesc& desc, vitrel::Renderer* renderer);

// True when the style's flags word asks for the reflection pass.
bool StyleNeedsReflection(const LightShadowStyle* style);

// The reflection pass runs for layouts whose view value is not 0, 2, 7
// or 8.
bool ViewValueAllowsReflection(int32_t view_value);

// Who supplies the light style of a picked model: the pick controller's
// result for (id, level), or null.
class ModelLightStyleSource {
 public:
  virtual ~ModelLightStyleSource() = default;
  virtual LightShadowStyle* GetPickResult(int32_t id, int32_t level) = 0;
};

// The light-style rules at the start of a glTF layout. Rule A (kinds 0, 1
// and 3): clear while integer state 25 is 1; else, with a tile batch
// record, the pick result for (record id, the view record's float
// truncated). Rule B (kind 2): the pick result for (record id, integer
// state 39) while integer state 25 has bit 4; else clear.
struct PickStyleInputs {
  int32_t render_effect = 0;  // integer state 25
  int32_t zoom_level = 0;     // integer state 39
  bool has_record = false;
  int32_t record_id = 0;
  float view_float = 0.0f;
};
LightShadowStyle* PickStyleRuleA(const PickStyleInputs& inputs, ModelLightStyleSource* source);
LightShadowStyle* PickStyleRuleB(const PickStyleInputs& inputs, ModelLightStyleSource* source);

}  // namespace maco
