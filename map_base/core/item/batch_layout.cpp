/*
 * Turns the batches of a tile's render data into renderers that are ready to draw, then completes
 * each one from the tile's record. Run drives the loop and calls back into the kind twice: Make
 * picks the renderer class, and SetValues fills it once its geometry is bound. Fade values stored
 * here are only inputs, which the renderer mixes later when it refreshes from its parameter
 * buffer. FinishRenderItem is a separate step after Run, because it needs the record and the sort
 * keys, and its commit comes after its other writes to the renderer.
 */
#include "map_base/core/item/batch_layout.h"

#include <string.h>

#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/system/render_geometry.h"

namespace maco {

namespace {

// Streams a kind reads from the shared vertex buffer. Run binds a second stream only for kinds
// that ask for two.
constexpr int32_t kLayoutOneStream = 1;
constexpr int32_t kLayoutTwoStreams = 2;

void CopyColor(float* out, const float* in) { memcpy(out, in, 4 * sizeof(float)); }

// The single-texture item's colour: its technique multiplies the texel by
// it, so white draws the texture as it is, as the fade kind (whose
// technique has no colour) does.
const float kTexelColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The plain and blur kinds' transition values.
void SetTransition(RendererTransition* transition, const AreaLayoutParams& params) {
  // The mode decides which stored values a refresh reads. A colour fade mixes from_color into
  // to_color, while an alpha fade uses the state number and alpha pair, which this helper leaves
  // alone.
  transition->mode = params.color_mode;
  CopyColor(transition->from_color, params.color_a);
  memcpy(transition->unit_factors, params.unit_factors, sizeof(transition->unit_factors));
  CopyColor(transition->to_color, params.color_b);
  transition->progress = params.progress;
  // A refresh multiplies the block's matrices by this one, so the default identity leaves the item
  // where the block puts it.
  memcpy(transition->local_transform, params.local_transform, sizeof(transition->local_transform));
}

// Null keeps the matrix the state already has. FinishRenderItem writes the same matrix from the
// record, so a transform that has to last past that step must also be in the layout fields.
void SetTransform(MaterialParam* state, const float* transform) {
  if (transform != nullptr) memcpy(state->mvp_matrix, transform, sizeof(state->mvp_matrix));
}

}  // namespace

BatchLayout::BatchLayout(int32_t stream_count) : stream_count_(stream_count) {}
BatchLayout::~BatchLayout() {}

// The member holds the reference and the caller gets a bare pointer, so the pointer is good only
// while the layout lives and material_ is not replaced.
MaterialData* BatchLayout::Material(vitrel::Framework* framework, int32_t id, uint16_t capacity) {
  if (!AcquireMaterialData(&material_, framework, id, capacity)) return nullptr;
  return material_.Get();
}

void BatchLayout::Run(const BatchLayoutInput& input, const AreaLayoutParams& params,
                      std::vector<vitrel::SmartPtr<EffectRenderer>>* out) {
  if (input.render_data == nullptr || out == nullptr) return;
  // Fetched once, since the batches differ only in stride, offset and ranges. Without a buffer set
  // both pointers are null and the loop still makes renderers.
  vitrel::VertexBuffer* vertices = input.buffer_set != nullptr ? input.buffer_set->GetVertexBuffer() : nullptr;
  vitrel::IndexBuffer* indexes = input.buffer_set != nullptr ? input.buffer_set->GetIndexBuffer() : nullptr;
  for (const vitrel::SmartPtr<RenderBatch>& entry : input.render_data->batches) {
    if (!entry) continue;
    // The layout's own reference while it works on the batch (a dead batch
    // stops the process here).
    vitrel::SmartPtr<RenderBatch> batch = entry;
    // Tested before Make, so an empty batch costs neither a renderer nor a material lookup.
    if (!DrawRangeList::HasDrawable(batch->ranges)) continue;
    vitrel::SmartPtr<EffectRenderer> renderer = Make(input, params);
    if (!renderer) continue;
    // Appended before it is filled in. A renderer that turns out to have no render command
    // therefore stays in the list, with its values set but no geometry bound.
    out->push_back(renderer);
    renderer->Initialize(input.render_system);
    vitrel::RenderCommand* command = renderer->GetRenderCommand();
    if (command != nullptr) {
      vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
      // The geometry's own stream count limits the binding, so no stream is set that it does not
      // have.
      const uint8_t streams = geometry->Streams().Count();
      if (streams >= 1) geometry->Streams().SetStream(vertices, batch->vertex_stride, batch->vertex_offset, 0);
      // Both the kind and the geometry must have two streams. They share one interleaved buffer
      // and one stride, and stream 1 starts 12 bytes into the vertex: a batch at offset 2400 gets
      // stream 0 at 2400 and stream 1 at 2412.
      if (stream_count_ >= kLayoutTwoStreams && streams >= 2) {
        geometry->Streams().SetStream(vertices, batch->vertex_stride, batch->vertex_offset + kSecondStreamOffset, 1);
      }
      geometry->Indices().SetIndexBuffer(indexes);
      DrawRangeList::ApplyTo(batch->ranges, renderer.Get());
    }
    // Textures go through the render command, so a renderer without one loses them here while its
    // other values are still written.
    SetValues(renderer.Get(), params);
    // Applied after the kind's values. FinishRenderItem reads the depth test from this same state
    // description, so the overrides have to be in place before it runs.
    renderer->SetOverrideFlags(ApplyRenderStateOverrides(&renderer->GetStateDescr(), params.overrides));
  }
}

// --- plain ---------------------------------------------------------------------------------

PlainAreaBatchLayout::PlainAreaBatchLayout() : BatchLayout(kLayoutOneStream) {}
PlainAreaBatchLayout::~PlainAreaBatchLayout() {}

vitrel::SmartPtr<EffectRenderer> PlainAreaBatchLayout::Make(const BatchLayoutInput& input,
                                                            const AreaLayoutParams& params) {
  const bool lit = params.table == EffectTable::kLit;
  // Ripple wins over the plain colour members. Its renderers are made without material data, so
  // this path does not need the framework.
  if (params.ripple != 0) {
    if (lit) return vitrel::MakeSmart<LitWaterRippleRenderer>();
    return vitrel::MakeSmart<WaterRippleRenderer>();
  }
  return MakeLitOrLow<LitColorRenderer, LowColorRenderer>(input.framework, lit, kMaterialLitColor, kMaterialLowColor);
}

void PlainAreaBatchLayout::SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) {
  // The cast is unchecked and relies on Make returning only classes derived from
  // ColorEffectRenderer. Another base class there would corrupt memory instead of failing.
  auto* color = static_cast<ColorEffectRenderer*>(renderer);
  RendererTransition& transition = color->transition;
  SetTransition(&transition, params);
  // The alpha fade runs only while the block carries this same state number. With second_opacity
  // 0.2 and fill_alpha 0.8, a block progress of 0.5 gives alpha 0.5.
  if (params.pattern > 0) {
    transition.state_number = params.pattern;
    transition.alpha_target = params.fill_alpha;
    transition.alpha_source = params.second_opacity;
  }
  AreaColorMaterial* state = color->GetAreaState();
  // This is the colour drawn when no fade is active. An alpha fade replaces only its fourth
  // channel, so the red, green and blue still come from here.
  CopyColor(state->color, params.fill_color);
  if (params.ripple != 0) {
    // Parked in the transition, because WaterRippleRenderer copies these values into the state at
    // each refresh and scales the third by the block.
    memcpy(transition.ripple_offset, params.ripple_offset, sizeof(transition.ripple_offset));
    memcpy(transition.ripple, params.ripple_values, sizeof(transition.ripple));
    vitrel::Texture* textures[1] = {params.ripple_texture};
    if (params.ripple_texture != nullptr) color->SetTextures(textures, 1);
  }
}

// --- textured ---------------------------------------------------------------------------------

TexturedAreaBatchLayout::TexturedAreaBatchLayout() : BatchLayout(kLayoutTwoStreams) {}
TexturedAreaBatchLayout::~TexturedAreaBatchLayout() {}

vitrel::SmartPtr<EffectRenderer> TexturedAreaBatchLayout::Make(const BatchLayoutInput& input,
                                                               const AreaLayoutParams& params) {
  return MakeLitOrLow<LitTextureRenderer, LowTextureRenderer>(input.framework, params.table == EffectTable::kLit,
                                                              kMaterialLitTexture, kMaterialLowTexture);
}

void TexturedAreaBatchLayout::SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) {
  vitrel::Texture* textures[1] = {params.texture};
  renderer->SetTextures(textures, 1);
  auto* state = static_cast<TextureMaterial*>(renderer->GetOrCreateRenderState());
  CopyColor(state->color, kTexelColor);
  SetTransform(state, params.transform);
}

// --- fade ---------------------------------------------------------------------------------------

FadeTexturedAreaBatchLayout::FadeTexturedAreaBatchLayout() : BatchLayout(kLayoutTwoStreams) {}
FadeTexturedAreaBatchLayout::~FadeTexturedAreaBatchLayout() {}

vitrel::SmartPtr<EffectRenderer> FadeTexturedAreaBatchLayout::Make(const BatchLayoutInput& input,
                                                                   const AreaLayoutParams& params) {
  const bool lit = params.table == EffectTable::kLit;
  vitrel::SmartPtr<EffectRenderer> renderer = MakeLitOrLow<LitDoubleTextureRenderer, DoubleTextureRenderer>(
      input.framework, lit, kMaterialLitDoubleTexture, kMaterialDoubleTexture);
  // The renderer is null when the material could not be had, so it is tested first. The bit is
  // added to the word, which keeps the others.
  if (renderer && !lit) renderer->SetSecondFlags(renderer->GetSecondFlags() | kSecondFlagUnlitFade);
  return renderer;
}

void FadeTexturedAreaBatchLayout::SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) {
  vitrel::Texture* textures[2] = {params.texture, params.previous_texture};
  renderer->SetTextures(textures, 2);
  auto* state = static_cast<TextureMaterial*>(renderer->GetOrCreateRenderState());
  // The texture refresh writes only matrices and far-fade values, so this fade factor and the mix
  // switch below stay as set here until something writes them again.
  state->gradient_alpha = params.fade;
  SetTransform(state, params.transform);
  state->use_extra_mix_factor = 1;
}

// --- blur -----------------------------------------------------------------------------------------

BlurAreaBatchLayout::BlurAreaBatchLayout() : BatchLayout(kLayoutTwoStreams) {}
BlurAreaBatchLayout::~BlurAreaBatchLayout() {}

vitrel::SmartPtr<EffectRenderer> BlurAreaBatchLayout::Make(const BatchLayoutInput& input,
                                                           const AreaLayoutParams& params) {
  (void)params;
  // The effect table is not consulted: this kind has one renderer, and its row is a lit one.
  MaterialData* material = Material(input.framework, kMaterialBlurColor, kMaterialCapacity);
  if (material == nullptr) return nullptr;
  return vitrel::MakeSmart<BlurColorRenderer>(material);
}

void BlurAreaBatchLayout::SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) {
  auto* blur = static_cast<BlurColorRenderer*>(renderer);
  // The pattern is not read for this kind, so the transition's state number and alpha pair keep
  // their initial values.
  SetTransition(&blur->transition, params);
  CopyColor(blur->GetAreaState()->color, params.fill_color);
  blur->SetBlur(params.blur);
  vitrel::Texture* textures[2] = {params.framework_blur_texture, params.blur_texture};
  blur->SetTextures(textures, 2);
}

// --- per-feature colours ------------------------------------------------------------------------------

FeatureColorBatchLayout::FeatureColorBatchLayout() : BatchLayout(kLayoutOneStream) {}
FeatureColorBatchLayout::~FeatureColorBatchLayout() {}

vitrel::SmartPtr<EffectRenderer> FeatureColorBatchLayout::Make(const BatchLayoutInput& input,
                                                               const AreaLayoutParams& params) {
  (void)input;
  if (params.table == EffectTable::kLit) return vitrel::MakeSmart<LitPolygonBatchRenderer>();
  return vitrel::MakeSmart<PolygonBatchRenderer>();
}

void FeatureColorBatchLayout::SetValues(EffectRenderer* renderer, const AreaLayoutParams& params) {
  (void)renderer;
  (void)params;
}

// --- post-processing -----------------------------------------------------------------------------------

void FinishRenderItem(RenderEffectBase* effect, EffectRenderer* renderer, const EffectLayoutFields& fields,
                      const EffectRenderData& data, const ItemFinish& finish) {
  if (renderer == nullptr || fields.record == nullptr) return;
  const TileBatchRecord& record = *fields.record;
  // Only x is shifted, and by the same amount for both corners, so the box keeps its width. A
  // shift of -100 turns x from 20 to 60 into -80 to -40.
  const double dx = TileBoxShift(record.grid_key, record.origin_x);
  const vitrel::AABBox3d box(vitrel::Vector3d(data.box[0] + dx, data.box[1], data.box[2]),
                             vitrel::Vector3d(data.box[3] + dx, data.box[4], data.box[5]));
  renderer->SetBoundingBox(box);
  renderer->SetParamBuffer(fields.param_buffer);
  // These matrices serve until a refresh finds a published block, which then rewrites both of
  // them.
  MaterialParam* state = renderer->GetOrCreateRenderState();
  memcpy(state->world_matrix, record.model_matrix, sizeof(state->world_matrix));
  memcpy(state->mvp_matrix, record.mvp_matrix, sizeof(state->mvp_matrix));
  if (fields.transform != nullptr) memcpy(state->mvp_matrix, fields.transform, sizeof(state->mvp_matrix));
  if (effect != nullptr) effect->ApplyLightStyle(renderer, record.render_style);
  // Both bits are dropped first and depth-off is then worked out afresh, so an old value cannot
  // linger. A word of 0x122 becomes 0x002 with depth testing on and 0x022 with it off.
  uint32_t flags = renderer->GetFlagWord() & ~(kItemFlagDepthOff | kItemFlagCleared);
  if (GetDepthStencilDescription(renderer->GetStateDescr()).depth_test == 0) flags |= kItemFlagDepthOff;
  renderer->SetFlagWord(flags);
  renderer->SetCommandToken(
      MakeTileItemToken(record.grid_key, finish.sort_a, finish.sort_b, finish.base_order, finish.token_flags));
  // Without a committer the item is fully prepared but not submitted here.
  if (fields.committer != nullptr) {
    fields.committer->Commit(renderer);
    // The buffer's render-thread acquire rides on the committer's update
    // list (queued once per frame however many items share it).
    if (fields.param_buffer != nullptr) fields.committer->AddUpdate(fields.param_buffer);
  }
}

}  // namespace maco
