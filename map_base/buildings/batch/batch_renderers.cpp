/*
 * Feeds the building batch and window-wall renderers: it moves values from a light block into a
 * renderer's state, maps state fields to shader uniforms through constant row tables, and narrows
 * a draw to one index range. Refresh does the copying and leaves the state alone when the block is
 * of another type. For the batch renderers, IsReady turns the selection word into a range and
 * writes it to the render command, so the state and the range are updated by separate calls. The
 * window-wall renderer has no range step here and packs some of its uniforms through small
 * functions at upload.
 */
#include "map_base/buildings/batch/batch_renderers.h"

#include <string.h>

#include <type_traits>

#include "map_base/areas/effect/light_param_block.h"
#include "render/math/math.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

using vitrel::TechniquePass;

// The light-block values every batch state takes (after its matrices).
void CopyLightValues(const LightParamBlock& block, BatchRendererState* state) {
  // The copy sizes come from the state's fields, so each light-block field has to be at least as
  // large as its counterpart. The world and combined matrices are not handled here; Refresh sets
  // them before this call.
  state->switch_3d = block.switch_3d;
  memcpy(state->normal_matrix, block.normal_matrix.m, sizeof state->normal_matrix);
  state->build_scale = block.build_scale;
  state->height_2d = block.height_2d;
  memcpy(state->reduce_heights, block.reduce_heights, sizeof state->reduce_heights);
  memcpy(state->reduce_scales, block.reduce_scales, sizeof state->reduce_scales);
  CopyFarFade(state, block);
}

// The vertex block and the short pixel block of both batch renderers (the
// far-fade block besides).
constexpr UniformRow kBatchCommonRows[] = {
    Array<&BatchRendererState::sub_key_colors>(kVertexStage, "m_uSubKeycolors"),
    Array<&BatchRendererState::sub_key_bloom_colors>(kVertexStage, "m_uSubKeyBloomcolors"),
    Scalar<&BatchRendererState::switch_3d>(kVertexStage, "m_is3dView"),
    Mat4<&BatchRendererState::normal_matrix>(kVertexStage, "m_g_normalRTS"),
    Scalar<&BatchRendererState::build_scale>(kVertexStage, "m_g_build_scale"),
    Scalar<&BatchRendererState::height_2d>(kVertexStage, "m_g_2d_height"),
    Scalar<&BatchRendererState::normal_z>(kVertexStage, "m_g_normalZ"),
    Vec4<&BatchRendererState::reduce_heights>(kVertexStage, "m_reduce_heights"),
    Vec4<&BatchRendererState::reduce_scales>(kVertexStage, "m_reduce_scales"),
    Scalar<&BatchRendererState::alpha_ratio>(kPixelStage, "m_g_alphaRatio"),
    Scalar<&BatchRendererState::emissive_switch>(kPixelStage, "m_g_useEmissiveChannel"),
    Scalar<&BatchRendererState::wall_color_texture_switch>(kPixelStage, "m_g_useWallColorTex"),
    Scalar<&BatchRendererState::normal_map_switch>(kPixelStage, "m_g_useNormalMap"),
    Scalar<&BatchRendererState::normal_intensity>(kPixelStage, "m_g_normalIntersity"),
};
// These rows read fields of LitBatchRendererState, so they may be listed just in a material row
// whose renderer has that state. kLitBatchRow adds them after the common rows; kBatchRow leaves
// them out.
constexpr UniformRow kLitBatchRows[] = {
    Vec4<&LitBatchRendererState::rim_color>(kPixelStage, "m_u_rimColor"),
    Scalar<&LitBatchRendererState::rim_power>(kPixelStage, "m_u_rimPower"),
    Scalar<&LitBatchRendererState::rim_strength>(kPixelStage, "m_u_rimStrength"),
    Vec4<&LitBatchRendererState::spec_color>(kPixelStage, "m_u_specColor"),
    Scalar<&LitBatchRendererState::spec_strength>(kPixelStage, "m_u_specStrength"),
};

// The window terms: a and b, then c, d, e and the emission intensity (as
// float bits), the matrices, then the colour (as float bits).
const WindowWallRendererState& AsWall(const MaterialParam& state) {
  // The cast is unchecked. It holds because the functions using it appear in kWindowWallRows
  // alone, which belongs to the renderer whose state is WindowWallRendererState.
  return static_cast<const WindowWallRendererState&>(state);
}
// Packs (a, c, d, e) into one vector: a is the first of window_pair and the other three are the
// first words of words_a. The words hold float bits, so they are copied with memcpy; a plain
// assignment would convert their integer values instead.
const void* WindowParams(const MaterialParam& state, UniformScratch* scratch) {
  const WindowWallRendererState& wall = AsWall(state);
  scratch->floats[0] = wall.window_pair[0];
  memcpy(scratch->floats + 1, wall.words_a, 3 * sizeof(float));
  return scratch->floats;
}
// Carries b, the second of window_pair, in the first component. The other three are written as
// zero so that no leftovers of the scratch reach the shader.
const void* WindowParams2(const MaterialParam& state, UniformScratch* scratch) {
  const float params[4] = {AsWall(state).window_pair[1], 0.0f, 0.0f, 0.0f};
  memcpy(scratch->floats, params, sizeof params);
  return scratch->floats;
}
const void* WindowColour(const MaterialParam& state, UniformScratch* scratch) {
  // The assertion ties the word array to the four floats of the vector uniform, so resizing the
  // array stops the build instead of uploading a wrong amount.
  static_assert(sizeof(WindowWallRendererState::words_b) == 4 * sizeof(float), "window words");
  memcpy(scratch->floats, AsWall(state).words_b, sizeof(WindowWallRendererState::words_b));
  return scratch->floats;
}
// The emission intensity is the fourth word of words_a, the one WindowParams leaves out. It is
// uploaded as a scalar, so a single float of the scratch is filled.
const void* WindowEmission(const MaterialParam& state, UniformScratch* scratch) {
  static_assert(sizeof(WindowWallRendererState::words_a) == 4 * sizeof(float), "window words");
  memcpy(scratch->floats, &AsWall(state).words_a[3], sizeof(float));
  return scratch->floats;
}
// The two matrices are read straight from the state. The computed rows need a function because
// their values are split over several fields or stored as float bits.
constexpr UniformRow kWindowWallRows[] = {
    Mat4<&WindowWallRendererState::model_view>(kVertexStage, "m_u_modelviewMatrix"),
    Mat4<&WindowWallRendererState::normal_matrix>(kVertexStage, "m_u_normalMatrix"),
    Computed(kVertexStage, "m_u_vecParam", UniformForm::kVector4, &WindowParams),
    Computed(kVertexStage, "m_u_vecParam2", UniformForm::kVector4, &WindowParams2),
    Computed(kPixelStage, "m_u_color", UniformForm::kVector4, &WindowColour),
    Computed(kPixelStage, "m_u_emissionIntersity", UniformForm::kScalar, &WindowEmission),
};

constexpr MaterialRow kWindowWallRow = {
    EffectKind(&vitrel::renderer_tech::TECH_WALL_WINDOW_LIGHT, kWindowWallStreams, true), {Uniforms(kWindowWallRows)}};

// Sets draw part 0 of `renderer` to the range; false (nothing set) when it
// holds no whole primitive.
bool DrawSelectedRange(const DrawRange* range, vitrel::Renderer* renderer) {
  if (range == nullptr) return false;
  // The range counts indexes while the geometry wants primitives. Lines take 2 indexes and
  // everything else is treated as triangles with 3; the division drops a remainder, so 7 triangle
  // indexes draw 2 triangles and 2 indexes draw nothing.
  const uint32_t per_primitive = range->primitive == vitrel::kPrimitiveLines ? 2 : 3;
  const uint32_t primitives = range->count / per_primitive;
  if (primitives == 0) return false;
  if (renderer->GetRenderCommand() != nullptr) {
    SetSinglePartRange(renderer->GetRenderCommand()->GetOrCreateRenderGeometry(), range->primitive, range->first,
                       primitives);
  }
  return true;
}

}  // namespace

void SetSinglePartRange(vitrel::RenderGeometry* geometry, int32_t primitive, uint32_t first, uint32_t primitives) {
  if (geometry == nullptr) return;
  if (geometry->PartCount() != 1) {
    // The textures are held by value, not by reference, because changing the part count may
    // rebuild the parts; they are put back so that the narrowed draw keeps the textures of the
    // first part.
    const std::vector<vitrel::SmartPtr<vitrel::Texture>> kept = geometry->Part(0).textures;
    geometry->SetPartCount(1);
    geometry->Part(0).textures = kept;
  }
  geometry->SetIndexRange(primitive, 0, first, primitives, 0);
}

// Turns two flag bits into an index from 0 to 2. The second bit wins over the third: with mask 7,
// second bit 2 and third bit 4, word 6 gives 1, word 4 gives 2 and word 1 gives 0. A word without
// a mask bit gives 0 whatever else is set.
uint32_t SelectionIndex(uint32_t word, uint32_t group_mask, uint32_t second_bit, uint32_t third_bit) {
  if ((word & group_mask) == 0) return 0;
  if ((word & second_bit) != 0) return 1;
  if ((word & third_bit) != 0) return 2;
  return 0;
}

// Picks a list and then a range in it, using separate bit groups of the same word. An index past
// the end falls back to the last entry, so index 2 with two lists takes list 1. Null means there
// is nothing to draw. The result points into range_lists_ and is valid until those lists change.
const DrawRange* BatchRangeCarrier::SelectRange(uint32_t selection_word) const {
  if (range_lists_.empty()) return nullptr;
  uint32_t list = SelectionIndex(selection_word, kSelectListMask, kSelectListSecond, kSelectListThird);
  if (list >= range_lists_.size()) list = static_cast<uint32_t>(range_lists_.size() - 1);
  const std::vector<DrawRange>& ranges = range_lists_[list];
  if (ranges.empty()) return nullptr;
  uint32_t index = SelectionIndex(selection_word, kSelectRangeMask, kSelectRangeSecond, kSelectRangeThird);
  if (index >= ranges.size()) index = static_cast<uint32_t>(ranges.size() - 1);
  return &ranges[index];
}

// --- render states ---------------------------------------------------------------------

BatchRendererState::BatchRendererState() {
  // Identity values let a state that no light block has reached yet still transform sensibly.
  SetIdentityMatrix(height_scale_matrix);
  SetIdentityMatrix(normal_matrix);
}
BatchRendererState::~BatchRendererState() {}

RangedBatchRendererState::RangedBatchRendererState() { SetIdentityMatrix(scaled_model_view); }
RangedBatchRendererState::~RangedBatchRendererState() {}

LitBatchRendererState::LitBatchRendererState() {}
LitBatchRendererState::~LitBatchRendererState() {}

WindowWallRendererState::WindowWallRendererState() {
  SetIdentityMatrix(matrix);
  SetIdentityMatrix(model_view);
  SetIdentityMatrix(normal_matrix);
}
WindowWallRendererState::~WindowWallRendererState() {}

// --- batch renderers ----------------------------------------------------------------------

const MaterialRow kLitBatchRow = {
    EffectKind(&vitrel::renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH, kBatchRendererStreams, true),
    {Uniforms(kBatchCommonRows), kFarFade, Uniforms(kLitBatchRows)}};
// The same streams and common rows as the lit row, but with another technique and without the rim
// and specular uniforms.
const MaterialRow kBatchRow = {
    EffectKind(&vitrel::renderer_tech::TECH_COLOR_TEXTURE_BATCH, kBatchRendererStreams, true),
    {Uniforms(kBatchCommonRows), kFarFade}};

// Ready means that the selection word leads to a range with at least one whole primitive. The
// range is written here, so a changed selection word takes effect at the next call.
template <class State>
bool BatchRangeRenderer<State>::IsReady(vitrel::RenderDrawParameter* parameter) {
  EffectRenderer::IsReady(parameter);
  return DrawSelectedRange(this->SelectRange(this->GetSelectionWord()), this);
}

template <class State>
bool BatchRangeRenderer<State>::Refresh(const veld::RenderEffectParamBlock& block) {
  const auto* light = dynamic_cast<const LightParamBlock*>(&block);
  if (light == nullptr) return true;
  State* state = this->GetState();
  SetLocalMatrices(state, state->height_scale_matrix, light->model, light->mvp);
  // A state type not derived from RangedBatchRendererState need not have scaled_model_view; `if
  // constexpr` leaves the line out for it, where a plain `if` would still have to compile. The
  // product uses height_scale_matrix, so it comes after SetLocalMatrices.
  if constexpr (std::is_base_of<RangedBatchRendererState, State>::value) {
    MultiplyInto(state->scaled_model_view, state->height_scale_matrix, light->model_view);
  }
  CopyLightValues(*light, state);
  return true;
}

// The member bodies live in this source, so other sources can link just the state types
// instantiated here; a new state type needs its own line.
template class BatchRangeRenderer<LitBatchRendererState>;
template class BatchRangeRenderer<RangedBatchRendererState>;

LitBatchRenderer::LitBatchRenderer() : BatchRangeRenderer(kLitBatchRow, nullptr) {}
LitBatchRenderer::~LitBatchRenderer() {}

// --- window-wall renderer ----------------------------------------------------------------

WindowWallRenderer::WindowWallRenderer() : StateRenderer(kWindowWallRow, nullptr) {}
WindowWallRenderer::~WindowWallRenderer() {}

// Unlike the batch renderers, this one takes the world and combined matrices unchanged, with no
// height scaling.
bool WindowWallRenderer::Refresh(const veld::RenderEffectParamBlock& block) {
  const auto* light = dynamic_cast<const LightParamBlock*>(&block);
  if (light == nullptr) return true;
  WindowWallRendererState* state = GetWallState();
  memcpy(state->world_matrix, light->model.m, sizeof state->world_matrix);
  memcpy(state->mvp_matrix, light->mvp.m, sizeof state->mvp_matrix);
  memcpy(state->model_view, light->model_view.m, sizeof state->model_view);
  vitrel::Matrix4x4f normal;
  // The normal matrix goes through a Matrix4x4f because LightNormalMatrix writes to that type.
  // Loading the old values first means that an element it does not write keeps the state's value
  // rather than an undefined one.
  memcpy(normal.m, state->normal_matrix, sizeof normal.m);
  LightNormalMatrix(light->model_view, &normal);
  memcpy(state->normal_matrix, normal.m, sizeof state->normal_matrix);
  return true;
}

}  // namespace maco
