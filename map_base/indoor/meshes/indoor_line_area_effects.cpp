/*
 * Lays out indoor lines and indoor areas as render items and commits them to the frame's
 * committer. Both paths take the tile batch record from the layout fields, check data and style,
 * fill renderers with geometry, colour and transform, give them a sort token and pass them to
 * CommitItem. Lines build one renderer by hand over a material the effect keeps; areas let
 * PlainAreaBatchLayout produce the items and then finish each one. The lit line effect replaces
 * just the renderer creation, while the area path branches on IsLit. A missing input ends a layout
 * early with nothing committed.
 */
#include "map_base/indoor/meshes/indoor_line_area_effects.h"

#include <string.h>

#include <vector>

#include "map_base/areas/effect/area_render_style.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/item/batch_layout.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/indoor/meshes/indoor_effect_constants.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"

namespace maco {

namespace {

// The GPU texture of texture data as the texture component hands it out (a
// render texture or a texture resource), or null.
vitrel::Texture* GpuTextureOf(vitrel::RefCounted* held) {
  // A cast that fails, also for null, falls through to AreaTextureOf.
  if (auto* render_texture = dynamic_cast<vitrel::RenderTexture*>(held)) return render_texture->GetTexture();
  return AreaTextureOf(held);
}

void CopyRecordMatrices(const TileBatchRecord& record, MaterialParam* state) {
  memcpy(state->world_matrix, record.model_matrix, sizeof(state->world_matrix));
  memcpy(state->mvp_matrix, record.mvp_matrix, sizeof(state->mvp_matrix));
}

void CommitItem(EffectRenderer* renderer, const EffectLayoutFields& fields) {
  // Without a committer the item is dropped. The parameter buffer is optional, and its update is
  // queued after the item.
  if (fields.committer == nullptr) return;
  fields.committer->Commit(renderer);
  if (fields.param_buffer != nullptr) fields.committer->AddUpdate(fields.param_buffer);
}

}  // namespace

IndoorLineRenderData::IndoorLineRenderData() = default;
IndoorLineRenderData::~IndoorLineRenderData() = default;

// --- line effects ----------------------------------------------------------------------

IndoorLineRenderEffectGeneral::IndoorLineRenderEffectGeneral() = default;
IndoorLineRenderEffectGeneral::~IndoorLineRenderEffectGeneral() = default;

vitrel::SmartPtr<EffectRenderer> IndoorLineRenderEffectGeneral::MakeOverMaterial(vitrel::Framework* framework,
                                                                                 int32_t id, bool lit) {
  // Starts from the material the effect already holds, if there is one. The first successful call
  // stores it in the effect, so later layouts reuse it; a failed acquire returns null and
  // LayoutFields then stops.
  vitrel::SmartPtr<MaterialData> held(static_cast<MaterialData*>(GetMaterial()));
  if (!AcquireMaterialData(&held, framework, id, kIndoorMaterialCapacity)) return nullptr;
  if (GetMaterial() == nullptr) SetMaterial(held.Get());
  if (lit) return vitrel::SmartPtr<EffectRenderer>(vitrel::MakeSmart<IndoorLitLineRenderer>(held.Get()));
  vitrel::SmartPtr<EffectRenderer> renderer(vitrel::MakeSmart<IndoorPipelineLineRenderer>(held.Get()));
  // Adds the bit to the flags already present, so those are kept.
  renderer->SetSecondFlags(renderer->GetSecondFlags() | kSecondFlagUnlitFade);
  return renderer;
}

vitrel::SmartPtr<EffectRenderer> IndoorLineRenderEffectGeneral::CreateLineRenderer(vitrel::Framework* framework) {
  return MakeOverMaterial(framework, kMaterialIndoorLine, false);
}

void IndoorLineRenderEffectGeneral::Layout(vitrel::LayoutParameter* parameter) {
  LayoutFields(GetEffectLayoutFields(parameter));
}

void IndoorLineRenderEffectGeneral::LayoutFields(EffectLayoutFields* fields) {
  const auto* data = dynamic_cast<const IndoorLineRenderData*>(render_data_);
  if (fields == nullptr || fields->record == nullptr || data == nullptr) return;
  if (data->vertex_count == 0 || data->index_count == 0) return;
  const TileBatchRecord& record = *fields->record;
  auto* style = const_cast<LineRenderStyle*>(dynamic_cast<const LineRenderStyle*>(record.render_style));
  if (style == nullptr) return;
  // The texture is looked up on first use and stored in the style itself, which is why the const
  // is cast away above. Later layouts with this style skip the look-up; while no GPU texture is
  // available the line is not drawn.
  if (!style->default_texture && textures_) style->default_texture = textures_(kIndoorLineTextureId);
  vitrel::Texture* texture = GpuTextureOf(style->default_texture.Get());
  if (texture == nullptr) return;

  vitrel::SmartPtr<EffectRenderer> renderer = CreateLineRenderer(fields->framework);
  if (!renderer) return;
  const float* transform = fields->transform;
  // The two renderer classes each have their own local_transform, so the concrete type must be
  // found first. With a null transform the renderer keeps the one it was made with.
  if (auto* pipeline = dynamic_cast<IndoorPipelineLineRenderer*>(renderer.Get())) {
    if (transform != nullptr) memcpy(pipeline->local_transform, transform, sizeof(pipeline->local_transform));
  } else if (auto* lit = dynamic_cast<IndoorLitLineRenderer*>(renderer.Get())) {
    if (transform != nullptr) memcpy(lit->local_transform, transform, sizeof(lit->local_transform));
  }
  renderer->Initialize(fields->render_system);
  renderer->SetBoundingBox(vitrel::AABBox3d(vitrel::Vector3d(data->box[0], data->box[1], data->box[2]),
                                            vitrel::Vector3d(data->box[3], data->box[4], data->box[5])));

  RenderBatchSet* buffers = record.buffer_set;
  vitrel::VertexBuffer* vertices = buffers != nullptr ? buffers->GetVertexBuffer() : nullptr;
  vitrel::IndexBuffer* indexes = buffers != nullptr ? buffers->GetIndexBuffer() : nullptr;
  // Falls back to two-byte indexes when there is no index buffer or it reports a size of 0, which
  // also keeps the division below from dividing by zero.
  const uint32_t index_size = indexes != nullptr && indexes->GetIndexSize() != 0 ? indexes->GetIndexSize() : 2;
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
    const uint8_t streams = geometry->Streams().Count();
    // Both streams read the same vertex buffer with the same stride; the second one starts
    // kIndoorLineSecondStream further on.
    if (streams >= 1) geometry->Streams().SetStream(vertices, kIndoorLineStride, data->vertex_offset, 0);
    if (streams >= 2) {
      geometry->Streams().SetStream(vertices, kIndoorLineStride, data->vertex_offset + kIndoorLineSecondStream, 1);
    }
    geometry->Indices().SetIndexBuffer(indexes);
    vitrel::Texture* textures[1] = {texture};
    renderer->SetTextures(textures, 1);
    // Turns the byte offset into an index position and the index count into triangles: offset 1200
    // with two-byte indexes starts at 600, and 36 indexes make 12 triangles.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, data->index_offset / index_size, data->index_count / 3, 0);
  }
  renderer->SetParamBuffer(fields->param_buffer);
  renderer->GetStateDescr().SetBlendPreset(kIndoorBlendPreset);
  renderer->GetStateDescr().SetDepthStencilPreset(kIndoorLineDepthPreset);
  renderer->SetOverrideFlags(kOverrideBlend | kOverrideDepthStencil);

  // The cast is unchecked, so an override of CreateLineRenderer must return a LineEffectRenderer
  // or null.
  auto* line = static_cast<LineEffectRenderer*>(renderer.Get());
  if (LineEffectMaterial* state = line->GetLineState()) {
    // The record's matrices are copied into the material state when no parameter buffer is
    // attached to the item.
    if (fields->param_buffer == nullptr) CopyRecordMatrices(record, state);
    // Comes out as the style's inner width: previous 2 and inner 6 give 2 + (6 - 2) = 6. The two
    // engine parameters and the constant factor then scale it.
    const float width = style->previous_inner_width + (style->inner_width - style->previous_inner_width);
    state->width_param[0] = FrameworkFloatState(fields->framework, kIndoorFloatParamLineScale) *
                            FrameworkFloatState(fields->framework, kIndoorFloatParamLineFactor) *
                            kIndoorLineWidthFactor * width;
    const RgbaColor& color = style->inner_color.current;
    state->color[0] = color.r;
    state->color[1] = color.g;
    state->color[2] = color.b;
    state->color[3] = color.a;
    state->base_alpha = color.a;
  }
  ApplyLightStyle(renderer.Get(), style);
  renderer->SetFlagWord(renderer->GetFlagWord() & ~kItemFlagCleared);

  // Bit 0 marks the pass kind, bits 1 and 2 hold the low layout flags, bits 3 and 4 the low two
  // bits of the floor code; what is left of order_word is merged in. Floor code 2, layout flags 1
  // and a matching pass give 16 + 2 + 1 = 19 when order_word adds nothing.
  const uint32_t flags = (record.indoor.order_word & ~kIndoorLineOrderLowBits) |
                         ((static_cast<uint32_t>(record.indoor.floor_code) & 3u) << 3) |
                         ((record.layout_flags & 3u) << 1) | (fields->pass_kind == kIndoorLinePassKindBit ? 1u : 0u);
  renderer->SetCommandToken(MakeTileItemToken(record.grid_key, style->GetSortKeyA(),
                                              style->GetSortKeyB() + kIndoorLevelRaise, kIndoorLineOrder,
                                              static_cast<int64_t>(flags)));
  CommitItem(renderer.Get(), *fields);
}

IndoorLineLightRenderEffectGeneral::IndoorLineLightRenderEffectGeneral() = default;
IndoorLineLightRenderEffectGeneral::~IndoorLineLightRenderEffectGeneral() = default;

vitrel::SmartPtr<EffectRenderer> IndoorLineLightRenderEffectGeneral::CreateLineRenderer(vitrel::Framework* framework) {
  return MakeOverMaterial(framework, kMaterialIndoorLitLine, true);
}

// --- area effects ----------------------------------------------------------------------

IndoorAreaRenderEffectGeneral::IndoorAreaRenderEffectGeneral() : PolygonRenderEffect(false) {
  // These settings live in the effect because the layout passes their address to the batch layout,
  // which needs them valid throughout Run.
  depth_stencil_.depth_test = 1;
  depth_stencil_.depth_write = 1;
  depth_stencil_.depth_compare = 2;
}

IndoorAreaRenderEffectGeneral::~IndoorAreaRenderEffectGeneral() = default;

void IndoorAreaRenderEffectGeneral::Layout(vitrel::LayoutParameter* parameter) {
  IndoorLayoutFields(GetEffectLayoutFields(parameter));
}

void IndoorAreaRenderEffectGeneral::IndoorLayoutFields(EffectLayoutFields* fields) {
  if (fields == nullptr || fields->record == nullptr || render_data_ == nullptr) return;
  if (!render_data_->IsLayoutReady()) return;
  const TileBatchRecord& record = *fields->record;
  const auto* style = dynamic_cast<const AreaRenderStyle*>(record.render_style);
  if (style == nullptr) return;

  AreaLayoutParams params;
  // IsLit decides three things in this method: the effect table, the order value in the token and
  // whether the light style is applied.
  params.table = IsLit() ? EffectTable::kLit : EffectTable::kUnlit;
  const RgbaColor fill =
      style->GetFillColor().Evaluate(FrameworkFloatState(fields->framework, kIndoorFloatParamProgress));
  params.fill_color[0] = fill.r;
  params.fill_color[1] = fill.g;
  params.fill_color[2] = fill.b;
  // The record's scale fades the whole area: a fill alpha of 0.8 with a scale of 0.5 gives 0.4.
  params.fill_color[3] = fill.a * record.indoor.alpha_scale;
  if (fields->transform != nullptr) memcpy(params.local_transform, fields->transform, sizeof(params.local_transform));
  params.overrides.depth_stencil = &depth_stencil_;

  BatchLayoutInput input;
  input.framework = fields->framework;
  input.buffer_set = record.buffer_set;
  input.render_system = fields->render_system;
  input.render_data = render_data_;
  std::vector<vitrel::SmartPtr<EffectRenderer>> items;
  PlainAreaBatchLayout layout;
  layout.Run(input, params, &items);

  const int32_t order = IsLit() ? kIndoorLitAreaOrder : kIndoorAreaOrder;
  // The mask leaves four bits of the floor code, in bits 2 to 5, above the two layout flag bits.
  // Floor code 5 with layout flags 2 gives 20 + 2 = 22; code 17 wraps to the same bits as code 1.
  // The area code is added from kIndoorAreaCodeShift upward.
  const uint32_t flags = ((static_cast<uint32_t>(record.indoor.floor_code) << 2) & 0x3Fu) | (record.layout_flags & 3u) |
                         (record.indoor.area_code << kIndoorAreaCodeShift);
  const vitrel::AABBox3d box(vitrel::Vector3d(render_data_->box[0], render_data_->box[1], render_data_->box[2]),
                             vitrel::Vector3d(render_data_->box[3], render_data_->box[4], render_data_->box[5]));
  // All items of one area get the same box, parameter buffer and token. An empty list commits
  // nothing.
  for (vitrel::SmartPtr<EffectRenderer>& item : items) {
    item->SetBoundingBox(box);
    item->SetParamBuffer(fields->param_buffer);
    // As with lines, the matrices go into the item's own state when there is no parameter buffer
    // to attach.
    if (fields->param_buffer == nullptr) CopyRecordMatrices(record, item->GetOrCreateRenderState());
    if (IsLit()) {
      ApplyLightStyle(item.Get(), style);
      item->SetFlagWord(item->GetFlagWord() & ~kItemFlagCleared);
    }
    item->SetCommandToken(MakeTileItemToken(record.grid_key, style->GetSortKeyA(),
                                            style->GetSortKeyB() + kIndoorLevelRaise, order,
                                            static_cast<int64_t>(flags)));
    CommitItem(item.Get(), *fields);
  }
}

IndoorAreaLightRenderEffectGeneral::IndoorAreaLightRenderEffectGeneral() = default;
IndoorAreaLightRenderEffectGeneral::~IndoorAreaLightRenderEffectGeneral() = default;

}  // namespace maco
