/*
 * Turns a road line's style and vertex ranges into renderers in two stages. PlanLayout works out
 * plain LinePassItem values (widths, colours, index ranges, order), and MakeRenderer binds
 * buffers, textures and render state for each of them. LayoutFields drives both: it takes the
 * style from the tile record, reads the engine state once, and repeats plan and build for each
 * drawable batch. The stages share data_, style_ and highlight_, so these must be set before a
 * stage runs. The free functions hold the width rule and its inverse.
 */
#include "map_base/roads/effect/line_render_effect.h"

#include <algorithm>

#include "map_base/core/item/batch_layout.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/line_param_blocks.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"

namespace maco {

namespace {

// Texture code -> texture id of a 504 part (code - 2 in 0..16 and not in
// the excluded set).
struct TextureCodeEntry {
  int32_t code;
  int32_t id;
};
// A code without an entry yields -1 from TexturedLineTextureId, which EnsureTexture refuses unless
// the style's slot is already filled.
constexpr TextureCodeEntry kTextureCodes[] = {{2, 3}, {3, 5},  {4, 4},  {5, 7},   {8, 6},
                                              {9, 6}, {11, 6}, {12, 6}, {17, 16}, {18, 15}};

// The colour of an out-of-table pattern entry.
constexpr RgbaColor kPatternFallbackColor{0.95f, 0.95f, 0.95f, 1.0f};

// t is not clamped: 0 gives from, 1 gives to, and a value outside that range extrapolates.
float Lerp(float from, float to, float t) { return from + (to - from) * t; }

void CopyColor(const RgbaColor& color, float out[4]) {
  out[0] = color.r;
  out[1] = color.g;
  out[2] = color.b;
  out[3] = color.a;
}

// Taking the larger of the two widths keeps a casing at least as wide as the fill LineFillWidth
// gives for the same style widths. An outer width of 0 means no casing.
float CasingWidth(float w_in, float w_out, float s) {
  if (w_out <= 0) return 0;
  return std::max(w_in, w_out) * kLineWidthUnit * s;
}

}  // namespace

// The fill is the larger width shrunk by the relative gap g on each side, not simply the inner
// width. For inner 6 and outer 10 with a positive factor, g is 4 / 20 = 0.2 and the fill is 10 /
// 1.4, about 7.14 units, as long as the gap limit is not below 0.2. Without a gap or with a factor
// of 0 or less, g stays 0 and the fill is as wide as the larger width.
float LineFillWidth(float w_in, float w_out, float factor, float s) {
  if (w_in <= 0) return 0;
  const float m = std::max(w_in, w_out);
  float g = 0;
  if (w_in < w_out && w_out > 0 && factor > 0) g = (w_out - w_in) / (2.0f * m);
  return m * kLineWidthUnit / (1.0f + 2.0f * std::min(g, kLineFillGapLimit)) * s;
}

int32_t TexturedLineTextureId(int32_t code) {
  for (const TextureCodeEntry& entry : kTextureCodes) {
    if (entry.code == code) return entry.id;
  }
  return -1;
}

// Inverse of CasingWidth and LineFillWidth: finds the style widths that make the rule draw the
// wanted fill and casing. It assumes a positive width factor at drawing time, since LineFillWidth
// ignores the gap otherwise.
LineStyleWidths LineStyleWidthsFor(float fill, float casing, float s) {
  LineStyleWidths widths;
  // Written as a negation so that NaN is refused along with 0 and negative scales; the result is
  // then the default widths.
  if (!(s > 0)) return widths;
  // A planned half width is the style width x 0.1 x s.
  const float per_width = 2 * kLineWidthUnit * s;
  fill = std::max(fill, 0.0f);
  casing = std::max(casing, 0.0f);
  if (fill <= 0 || casing <= fill) {
    // One width: the casing alone, the fill alone, or a fill over a casing
    // as wide.
    widths.outer = casing / per_width;
    widths.inner = fill > 0 ? std::max(fill, casing) / per_width : 0;
    return widths;
  }
  // The rule's fill is outer / (1 + 2g) with g = (outer - inner) / (2 x
  // outer), g at most kLineFillGapLimit: inner = outer x (2 - casing /
  // fill).
  const float widest = fill * (1 + 2 * kLineFillGapLimit);
  // Beyond the gap limit the rule would widen the fill together with the casing, so the casing is
  // cut back to keep the fill exact. Fill 10 and casing 12 fit when the limit is at least 0.1:
  // outer is 12, inner is 12 x (2 - 1.2) = 9.6 in drawn units, and the rule gives back 12 / 1.2 =
  // 10.
  const float drawn_casing = std::min(casing, widest);
  widths.outer = drawn_casing / per_width;
  widths.inner = widths.outer * (2 - drawn_casing / fill);
  return widths;
}

LineRenderEffect::LineRenderEffect(int32_t type, bool lit) : type_(type), lit_(lit) {}

LineRenderEffect::~LineRenderEffect() = default;

void LineRenderEffect::Layout(vitrel::LayoutParameter* parameter) { LayoutFields(GetEffectLayoutFields(parameter)); }

// Returns without adding anything when the record is absent, the render data is not ready or no
// line style is found. The optional out list receives the renderers in addition to their normal
// finishing.
void LineRenderEffect::LayoutFields(EffectLayoutFields* fields, std::vector<vitrel::SmartPtr<EffectRenderer>>* out) {
  if (fields == nullptr || fields->record == nullptr) return;
  if (render_data_ != nullptr && !render_data_->IsLayoutReady()) return;
  TileBatchRecord* record = fields->record;
  // The style is looked up once and then kept for later layouts. The const is cast away because
  // planning fills the style's texture slots. A record with another kind of style casts to null
  // and ends the layout below.
  if (!style_) {
    // The style the layer recorded for the tile.
    style_ = const_cast<LineRenderStyle*>(dynamic_cast<const LineRenderStyle*>(record->render_style));
  }
  if (!style_) return;
  LineLayoutInput input;
  input.pass_kind = fields->pass_kind;
  if (vitrel::StateMachine* states = fields->framework ? fields->framework->GetStateMachine() : nullptr) {
    input.engine_float2 = states->GetFloat(kFloatParamLineScale);
    input.engine_float5 = states->GetFloat(kFloatParamLineStyleProgress);
    input.engine_float10 = states->GetFloat(kFloatParamPatternScale);
    input.engine_state7 = states->GetInt(kIntStateTokenBits);
    input.engine_state136 = states->GetBool(vitrel::kBoolStateTmc);
    input.engine_state63 = states->GetInt(kIntStateLineLodRange);
  }
  input.token_word = record->token_word;
  input.layer_word = record->layer_word;
  input.layout_flags = record->layout_flags;
  input.grid_key = record->grid_key;
  input.has_parameter_buffer = fields->param_buffer != nullptr;
  if (vitrel::StateMachine* states = fields->framework ? fields->framework->GetStateMachine() : nullptr) {
    input.second_scale = states->GetFloat(kFloatParamLineSecondScale);
  }

  // One layout per batch of the render data (its vertex stream and first
  // draw range), else the line data set on the effect.
  const LineRenderData kept = data_;
  std::vector<LineRenderData> datas;
  if (render_data_ != nullptr && !render_data_->batches.empty()) {
    for (const auto& batch : render_data_->batches) {
      if (!batch || !DrawRangeList::HasDrawable(batch->ranges)) continue;
      LineRenderData d = kept;
      d.vertex_stride = static_cast<int32_t>(batch->vertex_stride);
      d.vertex_offset = static_cast<int32_t>(batch->vertex_offset);
      d.index_size = 2;
      // Ranges count indexes while the line data counts bytes. With 2-byte indexes a first of 30
      // becomes byte 60, and the planner divides by index_size to get 30 back.
      d.indexes.byte_start = static_cast<int32_t>(batch->ranges[0].first * 2);
      d.indexes.byte_count = static_cast<int32_t>(batch->ranges[0].count * 2);
      datas.push_back(d);
    }
  } else {
    datas.push_back(kept);
  }
  EffectRenderData no_data;
  const EffectRenderData& box_data = render_data_ != nullptr ? *render_data_ : no_data;
  for (const LineRenderData& d : datas) {
    data_ = d;
    for (const LinePassItem& item : PlanLayout(input)) {
      vitrel::SmartPtr<EffectRenderer> renderer = MakeRenderer(*fields, item);
      if (!renderer) continue;
      ItemFinish finish;
      // The planner added the shifted sort key to the order. It is taken off again here, leaving
      // the base of the line type, because the key is passed separately as sort_a. Both places
      // must use the same shift.
      finish.base_order =
          static_cast<int32_t>(item.order - (static_cast<int64_t>(style_->GetSortKeyA()) << kLineSortKeyShift));
      finish.sort_a = style_->GetSortKeyA();
      finish.sort_b = style_->GetSortKeyB();
      finish.token_flags = item.token_flags;
      FinishRenderItem(this, renderer.Get(), *fields, box_data, finish);
      if (out) out->push_back(renderer);
    }
  }
  data_ = kept;
  // Set once the loop has run, even if no item was planned; the early returns above leave the
  // record unmarked.
  if (type_ == kLineTypeFixed) record->laid_out = 1;
}

// Needs style_ and fields.record to be set, which LayoutFields checks first. It also reads data_,
// so the item must come from the batch that is in data_ now. Null comes back when the thin line's
// material cannot be acquired.
vitrel::SmartPtr<EffectRenderer> LineRenderEffect::MakeRenderer(const EffectLayoutFields& fields,
                                                                const LinePassItem& item) {
  LineRenderStyle* style = style_.Get();
  vitrel::SmartPtr<EffectRenderer> renderer;
  if (type_ == kLineTypeThin) {
    const int32_t id = lit_ ? kMaterialLitColor : kMaterialLowColor;
    const uint16_t capacity = lit_ ? kMaterialCapacityLitThinLine : kMaterialCapacity;
    if (!AcquireMaterialData(&thin_material_, fields.framework, id, capacity)) return nullptr;
    if (lit_) {
      renderer = vitrel::MakeSmart<LitColorRenderer>(thin_material_.Get());
    } else {
      renderer = vitrel::MakeSmart<LowColorRenderer>(thin_material_.Get());
    }
  } else if (data_.three_d) {
    renderer = vitrel::MakeSmart<Line3DRenderer>(nullptr);
  } else if (lit_) {
    renderer = vitrel::MakeSmart<LitLineRenderer>(nullptr);
  } else {
    renderer = vitrel::MakeSmart<PipelineLineRenderer>(nullptr);
    renderer->SetSecondFlags(renderer->GetSecondFlags() | kSecondFlagUnlitFade);
  }
  renderer->Initialize(fields.render_system);

  RenderBatchSet* set = fields.record->buffer_set;
  vitrel::VertexBuffer* vertices = set != nullptr ? set->GetVertexBuffer() : nullptr;
  vitrel::IndexBuffer* indexes = set != nullptr ? set->GetIndexBuffer() : nullptr;
  if (vitrel::RenderCommand* command = renderer->GetRenderCommand()) {
    vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
    // The streams are views of the same vertex buffer at different offsets. Just the slots the
    // geometry has are bound, so a renderer with fewer streams is not given extra ones.
    const uint8_t streams = geometry->Streams().Count();
    const uint32_t offset = static_cast<uint32_t>(item.vertex_offset);
    const uint32_t stride = static_cast<uint32_t>(item.vertex_stride);
    // In the 3D layout the first two streams step by their own fixed stride, and the third steps
    // by the stride of the item.
    if (type_ != kLineTypeThin && data_.three_d) {
      if (streams >= 1) geometry->Streams().SetStream(vertices, kLine3DStreamStride, offset, 0);
      if (streams >= 2)
        geometry->Streams().SetStream(vertices, kLine3DStreamStride, offset + kLineStreamOffset3DFirst, 1);
      if (streams >= 3) geometry->Streams().SetStream(vertices, stride, offset + kLineStreamOffset3DSecond, 2);
    } else {
      if (streams >= 1) geometry->Streams().SetStream(vertices, stride, offset, 0);
      if (type_ != kLineTypeThin && streams >= 2) {
        geometry->Streams().SetStream(vertices, stride, offset + kLineStreamOffsetFlat, 1);
      }
    }
    geometry->Indices().SetIndexBuffer(indexes);
    const DrawRange range{item.primitive, static_cast<uint32_t>(item.first), static_cast<uint32_t>(item.count)};
    DrawRangeList::ApplyTo({range}, renderer.Get());
  }

  if (type_ == kLineTypeThin) {
    auto* color = static_cast<ColorEffectRenderer*>(renderer.Get());
    CopyColor(item.color, color->GetAreaState()->color);
  } else {
    // The outer part of a textured line draws with the second texture, which PlanTexturedParts
    // loaded into that slot. Wide lines and the inner part use the default one.
    vitrel::RefCounted* held =
        (type_ == kLineTypeTextured && item.casing) ? style->second_texture.Get() : style->default_texture.Get();
    // Style textures are held as the texture component hands them out: a
    // render texture over the GPU texture.
    auto* holder = dynamic_cast<vitrel::RenderTexture*>(held);
    // If the held object is not a render texture or has no GPU texture, the renderer keeps the
    // textures it already has.
    if (holder != nullptr && holder->GetTexture() != nullptr) {
      vitrel::Texture* textures[1] = {holder->GetTexture()};
      renderer->SetTextures(textures, 1);
    }
    auto* line = static_cast<LineEffectRenderer*>(renderer.Get());
    // An unfilled transition may hold a mode without matching widths or colours, so it is not
    // copied.
    if (item.transition_filled) line->transition = item.transition;
    LineEffectMaterial* state = line->GetLineState();
    if (state != nullptr) {
      state->width_param[0] = item.width;
      // The width factor goes into this slot when there is no parameter buffer; with one, the slot
      // is left as the state has it.
      if (fields.param_buffer == nullptr) state->width_param[1] = style->width_factor;
      if (type_ == kLineTypeTextured) {
        state->width_param[2] = item.v_scale;
        state->width_param[3] = item.v_offset;
      }
      CopyColor(item.color, state->color);
      state->value_b = item.color.a;
    }
  }

  RenderStateOverrides overrides;
  if (item.stencil) {
    // The overrides take a pointer, so the description lives in the effect rather than on the
    // stack. Each stencilled item overwrites it, using the reference of the same style.
    stencil_ = MakeStencilDescription(style->stencil_reference, 0, 0, kLineStencilDepthFunc);
    overrides.depth_stencil = &stencil_;
  }
  // The preset is set first so that the overrides are applied on top of it.
  renderer->GetStateDescr().SetBlendPreset(kLineBlendPreset);
  renderer->SetOverrideFlags(ApplyRenderStateOverrides(&renderer->GetStateDescr(), overrides));
  return renderer;
}

// Blends from the previous style width to the current one before applying the rule. With a
// previous inner width of 4, a current one of 8 and a progress of 0.25, the rule sees 5.
float LineRenderEffect::ComputeWidth(const LineLayoutInput& input, bool casing) const {
  const LineRenderStyle* style = style_.Get();
  if (!style) return 0;
  const float t = input.engine_float5;
  const float s = input.engine_float2;
  const float w_in = Lerp(style->previous_inner_width, style->inner_width, t);
  const float w_out = Lerp(style->previous_outer_width, style->outer_width, t);
  return casing ? CasingWidth(w_in, w_out, s) : LineFillWidth(w_in, w_out, style->width_factor, s);
}

// Gives the least width that keeps a line visible on screen, in the units of ComputeWidth; 0 means
// no floor. It depends on the second scale: at 0.25 one pixel is 0.5 / 0.25 = 2 units.
float LineRenderEffect::WidthFloor(const LineLayoutInput& input, bool casing) const {
  if (!input.has_parameter_buffer || !(input.second_scale > 0)) return 0;
  // The planned width of a line one pixel across.
  const float pixel = 0.5f / input.second_scale;
  const float fill_floor = kLineMinFillPixels * pixel;
  const float fill = ComputeWidth(input, false);
  if (!casing || fill <= 0) return fill_floor;
  // A casing no wider than its fill shows no edge, so there is no border to keep visible.
  if (fill >= ComputeWidth(input, true)) return 0;
  // Built on the fill after its own floor, with the minimum border added on both sides; measured
  // from the raw fill, a thin line's widened fill could cover its casing.
  return std::max(fill, fill_floor) + 2 * kLineMinCasingPixels * pixel;
}

// Both outputs stay untouched without a style. For a highlight line the given alpha replaces the
// evaluated one while the colour is kept; an alpha of 0 counts as not given.
void LineRenderEffect::Colors(const LineLayoutInput& input, RgbaColor* inner, RgbaColor* outer) const {
  const LineRenderStyle* style = style_.Get();
  if (!style) return;
  *inner = style->inner_color.Evaluate(input.engine_float5);
  *outer = style->outer_color.Evaluate(input.engine_float5);
  if (type_ == kLineTypeHighlight && highlight_ && input.highlight_alpha > 0) {
    inner->a = input.highlight_alpha;
    outer->a = input.highlight_alpha;
  }
}

// Mode 1 goes from the current width and colour to the style's second set. Mode 0 grows the line
// from a fraction of its width: with width 0.8 and ratio 0.5 it runs from 0.4 to 0.8. Other modes
// give no transition. The mode is written before some of the refusals, so callers must go by the
// result, not by the contents of out.
bool LineRenderEffect::FillLineTransition(const LineLayoutInput& input, LineTransition* out, const RgbaColor& current,
                                          bool casing, float width) const {
  const LineRenderStyle* style = style_.Get();
  if (!style || !out) return false;
  if (type_ == kLineTypeHighlight && highlight_) return false;
  const float s = input.engine_float2;
  out->mode = style->color_mode;
  if (type_ == kLineTypeTextured) {
    if (style->color_mode == 1) {
      // Relies on width_scale_, which PlanTexturedParts sets for the current data before it calls
      // this.
      out->width_target = (casing ? style->second_outer_width : style->second_inner_width) * width_scale_;
      out->width_source = width;
      CopyColor(current, out->from_color);
      CopyColor(casing ? style->second_outer_color : style->second_inner_color, out->to_color);
      return true;
    }
    if (style->color_mode == 0) {
      RgbaColor from = current;
      // Textured lines carry the starting opacity in the from colour, as this branch returns
      // before the separate alpha fields are written.
      from.a = style->GetSecondOpacity();
      CopyColor(from, out->from_color);
      out->width_target = width;
      out->width_source = width * style->second_width_ratio;
      return true;
    }
    return false;
  }
  if (style->color_mode == 1) {
    CopyColor(casing ? style->second_outer_color : style->second_inner_color, out->to_color);
    out->width_target =
        casing ? CasingWidth(style->second_inner_width, style->second_outer_width, s)
               : LineFillWidth(style->second_inner_width, style->second_outer_width, style->width_factor, s);
    out->width_source = width;
  } else if (style->color_mode == 0) {
    const int32_t pattern = style->GetPatternByte();
    if (pattern < kLinePatternFirst || pattern > kLinePatternLast) return false;
    out->state_number = static_cast<uint8_t>(pattern);
    // The pattern must lie inside both the size the caller gave and the fixed table size;
    // otherwise the fallback colour is used.
    CopyColor((input.color_table && pattern < input.color_table_size && pattern < kLineColorTableSize)
                  ? input.color_table[pattern]
                  : kPatternFallbackColor,
              out->to_color);
    out->width_target = width;
    out->width_source = width * style->second_width_ratio;
  } else {
    return false;
  }
  out->alpha_target = current.a;
  out->alpha_source = style->GetSecondOpacity();
  CopyColor(current, out->from_color);
  return true;
}

// Decides which passes one layout call plans. A casing is listed before its fill, so its renderer
// is made first. An empty list means the line draws nothing in this pass.
std::vector<int32_t> LineRenderEffect::Passes(const LineLayoutInput& input) const {
  const int32_t kind = data_.line_kind;
  const int32_t pass = input.pass_kind;
  const bool cased_pass = pass == kLinePassCasing || pass == kLinePassFill;
  if (type_ == kLineTypeFixed) {
    if (kind == kLineKindSingle0 || kind == kLineKindCased4) return {pass};
    // The fixed type plans both passes from a single call: kind 2 on the fill pass, kind 1 on the
    // casing pass. The opposite pass gives nothing, so the pair is not drawn twice.
    if (kind == kLineKindCased2 && pass == kLinePassFill) return {kLinePassCasing, kLinePassFill};
    if (kind == kLineKindSingle1 && pass == kLinePassCasing) return {kLinePassCasing, kLinePassFill};
    return {};
  }
  if (kind == kLineKindSingle0 || kind == kLineKindSingle1) return {pass};
  if ((kind == kLineKindCased2 || kind == kLineKindCased4) && cased_pass) return {kLinePassCasing, kLinePassFill};
  return {};
}

// Packs the low 11 bits afresh and keeps the token word above them: low bit in bit 0, layout flags
// in 1-2, engine state in 3-4, layer in 5-8, with 9 and 10 left at 0. Layer 3, state 2, layout
// flags 1 and low bit 1 give 96 + 16 + 2 + 1 = 115.
int64_t LineRenderEffect::TokenFlags(const LineLayoutInput& input, uint32_t low_bit) const {
  constexpr uint32_t kTokenLowBits = 0x7FF;
  const uint32_t flags = (input.token_word & ~kTokenLowBits) | (input.layer_word & 0xF) << 5 |
                         (static_cast<uint32_t>(input.engine_state7) & 3) << 3 | (input.layout_flags & 3) << 1 |
                         (low_bit & 1);
  // Going through int32_t extends the sign, so a token word with its top bit set gives a negative
  // result.
  return static_cast<int64_t>(static_cast<int32_t>(flags));
}

// The slot belongs to the style, so a loaded texture is reused by later items and the id is no
// longer looked at. A failed load leaves the slot empty and is tried again on the next call.
bool LineRenderEffect::EnsureTexture(vitrel::SmartPtr<vitrel::RefCounted>* slot, int32_t id) {
  if (slot->Get()) return true;
  if (id < 0 || !textures_) return false;
  *slot = textures_(id);
  return slot->Get() != nullptr;
}

// All refusals come before the first write to item, so a refused pass leaves it at its defaults.
bool LineRenderEffect::PlanWidePass(const LineLayoutInput& input, int32_t pass, LinePassItem* item) {
  LineRenderStyle* style = style_.Get();
  const bool casing = pass == kLinePassCasing;
  const float rule_width = ComputeWidth(input, casing);
  // Tested before the floor is applied; otherwise the floor would bring back a line whose style
  // width is 0.
  if (rule_width <= 0) return false;
  const float floor = WidthFloor(input, casing);
  const float width = std::max(rule_width, floor);
  if (!EnsureTexture(&style->default_texture, kDefaultLineTextureId)) return false;
  if (data_.vertex_stride != kLineStride3D && data_.vertex_stride != kLineStrideFlat) return false;
  item->pass_kind = pass;
  item->casing = casing;
  item->width = width;
  item->vertex_stride = data_.vertex_stride;
  item->vertex_offset = data_.vertex_offset;
  item->primitive = 0;
  const int32_t size = data_.index_size;
  // The size check avoids a division by zero; without an index size the item gets an empty range.
  item->first = size > 0 ? data_.indexes.byte_start / size : 0;
  item->count = size > 0 ? data_.indexes.byte_count / size : 0;
  // Level of detail narrows the range for states 0 and 1; another state keeps the full range.
  if (type_ == kLineTypeFixed && input.engine_state136) {
    if (input.engine_state63 == 0) {
      item->count = data_.lod_counts[0];
    } else if (input.engine_state63 == 1) {
      item->first += 2 * data_.lod_counts[0];
      item->count = data_.lod_counts[1];
    }
  }
  item->texture_id = kDefaultLineTextureId;
  item->stencil = style->stencil_switch != 0;
  RgbaColor inner, outer;
  Colors(input, &inner, &outer);
  item->color = casing ? outer : inner;
  // The transition gets the width with the floor already applied, so the end that stands for the
  // current state matches what the item draws.
  item->transition_filled = FillLineTransition(input, &item->transition, item->color, casing, width);
  if (item->transition_filled) {
    // The widths a transition draws between keep the same floor (one that
    // fades the line out keeps its 0).
    for (float* end : {&item->transition.width_source, &item->transition.width_target}) {
      if (*end > 0) *end = std::max(*end, floor);
    }
  }
  const int64_t base = type_ == kLineTypeFixed ? kLineOrderBaseFixed : kLineOrderBase;
  item->order = (static_cast<int64_t>(style->GetSortKeyA()) << kLineSortKeyShift) + base;
  item->level = style->GetSortKeyB();
  item->token_flags = TokenFlags(input, casing ? 0u : 1u);
  return true;
}

// Plans up to two items, both on the fill pass, so a casing pass adds nothing. Each part has its
// own width, texture code and index range, and one that cannot be drawn is skipped without
// dropping the other.
void LineRenderEffect::PlanTexturedParts(const LineLayoutInput& input, std::vector<LinePassItem>* items) {
  LineRenderStyle* style = style_.Get();
  if (input.pass_kind != kLinePassFill || style->width_factor == 0) return;
  float inner, outer;
  // A highlighted line takes its own widths directly, with no blending from the previous style.
  if (highlight_) {
    inner = style->highlight_width_inner * kHighlightWidthScale;
    outer = style->highlight_width_outer * kHighlightWidthScale;
  } else {
    const float t = input.engine_float5;
    inner = Lerp(style->previous_inner_width, style->inner_width, t);
    outer = Lerp(style->previous_outer_width, style->outer_width, t);
  }
  if (inner <= 0 && outer <= 0) return;
  // Must be set before the loop, because both the part widths and the transition targets use it.
  width_scale_ = data_.width_scale_base * input.engine_float2 * kLineWidthUnit;
  RgbaColor inner_color, outer_color;
  Colors(input, &inner_color, &outer_color);
  for (int part = 0; part < 2; ++part) {
    const bool outer_part = part == 0;
    const float width = (outer_part ? outer : inner) * width_scale_;
    if (width <= 0) continue;
    const int32_t code = data_.texture_code[part];
    auto* slot = outer_part ? &style->second_texture : &style->default_texture;
    if (!EnsureTexture(slot, TexturedLineTextureId(code))) continue;
    const LineIndexRange& range = outer_part ? data_.casing_part : data_.fill_part;
    LinePassItem item;
    item.pass_kind = input.pass_kind;
    item.casing = outer_part;
    item.width = width;
    item.vertex_stride = data_.vertex_stride;
    item.vertex_offset = data_.vertex_offset;
    const int32_t size = data_.index_size;
    item.first = size > 0 ? range.byte_start / size : 0;
    item.count = size > 0 ? range.byte_count / size : 0;
    item.texture_id = TexturedLineTextureId(code);
    if (code == kPlainTextureCode) {
      item.v_scale = 0;
      item.v_offset = kPlainTextureVOffset;
    } else {
      // The scale is inverse to the width factor and the engine's pattern scale: doubling either
      // one halves it.
      const float divisor = style->width_factor * kPatternVScaleFactor * input.engine_float10;
      // A zero divisor (engine float 10 unset) gives an unscaled pattern
      // instead of an infinite one.
      item.v_scale = divisor != 0 ? kPatternVScaleNumerator / divisor : 0.0f;
      item.v_offset = 0;
    }
    item.color = outer_part ? outer_color : inner_color;
    item.transition_filled = FillLineTransition(input, &item.transition, item.color, outer_part, width);
    item.order = (static_cast<int64_t>(style->GetSortKeyA()) << kLineSortKeyShift) + kLineOrderBaseTextured;
    item.level = style->GetSortKeyB();
    // Here the low bit tells patterned parts from plain ones, whereas in PlanWidePass it tells
    // fill from casing.
    item.token_flags = TokenFlags(input, code != kPlainTextureCode ? 1u : 0u);
    items->push_back(item);
  }
}

// Uses style_ unchecked, relying on the test in PlanLayout. A thin line has no width and no
// casing, so the casing pass is refused and just the inner colour is evaluated.
bool LineRenderEffect::PlanThin(const LineLayoutInput& input, LinePassItem* item) {
  LineRenderStyle* style = style_.Get();
  if (input.pass_kind == kLinePassCasing) return false;
  item->pass_kind = input.pass_kind;
  item->primitive = 2;
  item->vertex_stride = kThinLineStride;
  item->vertex_offset = data_.vertex_offset;
  // Thin lines are divided by a fixed 2 bytes per index, whatever index_size says.
  item->first = data_.indexes.byte_start / 2;
  item->count = data_.indexes.byte_count / 2;
  item->stencil = style->stencil_switch != 0;
  item->color = style->inner_color.Evaluate(input.engine_float5);
  item->order = (static_cast<int64_t>(style->GetSortKeyA()) << kLineSortKeyShift) + kLineOrderBaseThin;
  item->level = style->GetSortKeyB();
  item->token_flags = TokenFlags(input, 1u);
  return true;
}

std::vector<LinePassItem> LineRenderEffect::PlanLayout(const LineLayoutInput& input) {
  std::vector<LinePassItem> items;
  if (!style_.Get()) return items;
  // Refreshed before any planning, since the widths, colours and transitions below depend on it.
  if (type_ == kLineTypeHighlight || type_ == kLineTypeTextured) highlight_ = input.highlighted ? 1 : 0;
  if (type_ == kLineTypeTextured) {
    PlanTexturedParts(input, &items);
    return items;
  }
  if (type_ == kLineTypeThin) {
    LinePassItem item;
    if (PlanThin(input, &item)) items.push_back(item);
    return items;
  }
  for (int32_t pass : Passes(input)) {
    LinePassItem item;
    // Each pass stands alone: a line whose casing is refused can still get its fill.
    if (PlanWidePass(input, pass, &item)) items.push_back(item);
  }
  return items;
}

}  // namespace maco
