/*
 * Turns an area tile's record, render style and engine state into queued render items. A layout
 * call first drops passes without the area bit and records whose style is of another type, then
 * fills a parameter block from the style and runs a batch layout over the bound render data. The
 * items that come back get their colour or far-fade state and are finished with the record's sort
 * keys. One effect serves tiles with a single style; the other looks colours up per feature in a
 * table reached through the layout fields. Both keep their blend and stencil descriptions as
 * members, because the parameter block stores just the addresses.
 */
#include "map_base/areas/effect/area_render_effects.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/core/effect/view_parameters.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/pipeline/render_targets.h"
#include "render/resources/texture_resource.h"
#include "render/scene/material_param.h"
#include "render/system/texture.h"

namespace maco {

namespace {

// Compares exact class codes, so a new water class gets no ripple until it is added to
// kWaterAreaClasses.
bool IsWaterClass(uint32_t code) {
  for (uint32_t water : kWaterAreaClasses) {
    if (water == code) return true;
  }
  return false;
}

void CopyColor(const RgbaColor& color, float out[4]) {
  out[0] = color.r;
  out[1] = color.g;
  out[2] = color.b;
  out[3] = color.a;
}

// Both effects build this once in their constructor and keep it as a member, since the render
// state overrides take a pointer to it.
BlendSource OpaqueBlend() {
  // Blend off, operation 0, factors (1, 0): the opaque blend of area items.
  BlendSource blend;
  blend.enable = 0;
  blend.op = 0;
  blend.src = 1;
  blend.dst = 0;
  return blend;
}

// The render data's batches as the tile record's buffer set holds them.
BatchLayoutInput InputOf(const EffectLayoutFields& fields, EffectRenderData* data) {
  BatchLayoutInput input;
  input.framework = fields.framework;
  input.buffer_set = fields.record != nullptr ? fields.record->buffer_set : nullptr;
  input.render_system = fields.render_system;
  input.render_data = data;
  return input;
}

// The finish of an item laid out for the record: `base_order` and the
// record's render style's sort keys (0 without a style).
ItemFinish FinishOf(const EffectLayoutFields& fields, int32_t base_order) {
  // The record must not be null here; both LayoutFields methods return early without one.
  const RenderStyle* style = fields.record->render_style;
  ItemFinish finish;
  finish.base_order = base_order;
  finish.sort_a = style != nullptr ? style->GetSortKeyA() : 0;
  finish.sort_b = style != nullptr ? style->GetSortKeyB() : 0;
  return finish;
}

// kNone, or a value outside the enum, leaves the switch and gives null, which RunLayout takes as
// nothing to draw. A new layout kind needs a case here or its tiles vanish without a message.
std::unique_ptr<BatchLayout> MakeBatchLayout(AreaLayoutKind kind) {
  switch (kind) {
    case AreaLayoutKind::kFadeTextured:
      return std::make_unique<FadeTexturedAreaBatchLayout>();
    case AreaLayoutKind::kTextured:
      return std::make_unique<TexturedAreaBatchLayout>();
    case AreaLayoutKind::kPlain:
      return std::make_unique<PlainAreaBatchLayout>();
    case AreaLayoutKind::kBlur:
      return std::make_unique<BlurAreaBatchLayout>();
    case AreaLayoutKind::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

// A null argument fails both casts and so gives null, which lets callers pass an empty texture
// slot straight in.
vitrel::Texture* AreaTextureOf(vitrel::RefCounted* texture) {
  if (auto* resource = dynamic_cast<vitrel::TextureResource*>(texture)) return resource->GetTexture().Get();
  // The map core's numbered textures come as render textures.
  auto* numbered = dynamic_cast<vitrel::RenderTexture*>(texture);
  return numbered != nullptr ? numbered->GetTexture() : nullptr;
}

// PolygonRenderEffect

PolygonRenderEffect::PolygonRenderEffect(bool table_b) : table_b_(table_b), opaque_blend_(OpaqueBlend()) {}

PolygonRenderEffect::~PolygonRenderEffect() {
  noise_.Release();
  ripple_.Release();
}

// GetEffectLayoutFields may hand back null; LayoutFields tests for it.
void PolygonRenderEffect::Layout(vitrel::LayoutParameter* parameter) { LayoutFields(GetEffectLayoutFields(parameter)); }

void PolygonRenderEffect::LayoutFields(EffectLayoutFields* fields) {
  // The early returns leave laid_out and the far-fade members as they were, so after a skipped
  // layout the getters still answer the values of the last one that ran.
  if (fields == nullptr || fields->record == nullptr || render_data_ == nullptr) return;
  // The pass kind is a bit mask: 3 has the area bit and goes on, 2 lacks it and is refused.
  if (!render_data_->IsLayoutReady() || (fields->pass_kind & kAreaPassBit) == 0) return;
  TileBatchRecord* record = fields->record;
  // The cast gives null both for a record without a style and for a style of another type, such as
  // the multi-area one, so one test covers both.
  const auto* style = dynamic_cast<const AreaRenderStyle*>(record->render_style);
  if (style == nullptr) return;
  vitrel::Framework* framework = fields->framework;

  AreaLayoutParams params;
  params.table = table_b_ ? EffectTable::kLit : EffectTable::kUnlit;
  for (float& factor : params.unit_factors) factor = 1.0f;
  params.transform = fields->transform;

  // Ripple of the water classes.
  if (IsWaterClass(style->GetFeatureClass().code) && ripple_.Load(framework)) {
    // The class test comes first in the condition, so Load is not called for dry areas. If loading
    // fails, ripple keeps its default and the tile is still drawn.
    params.ripple = 1;
    // Reads float states 49 to 52 into values 0 to 3. State 51 is also kFloatParamRipplePeriod, so
    // it arrives both as value 2 and as the period given to ComputeRippleOffset.
    for (int32_t i = 0; i < kRippleValueCount; ++i) {
      params.ripple_values[i] = FrameworkFloatState(framework, kFloatParamRippleFirst + i);
    }
    ComputeRippleOffset(static_cast<int32_t>(record->origin_x), static_cast<int32_t>(record->origin_y),
                        FrameworkFloatState(framework, kFloatParamRipplePeriod), params.ripple_offset);
    params.ripple_texture = AreaTextureOf(ripple_.Get());
  }

  // Read once and used for the texture choice, the fade and the colours, so that one layout works
  // with a single progress value.
  const float t = FrameworkFloatState(framework, kFloatParamStyleProgress);
  const bool alpha_scale = FrameworkBoolState(framework, vitrel::kBoolStateTmc);
  params.progress = t;

  // Textures: the current one first, the previous one only while fading;
  // a single texture is used twice.
  bool textured = render_data_->textured != 0;
  AreaLayoutTextures pair;
  vitrel::RefCounted** textures = pair.textures;
  int32_t& count = pair.count;
  if (textured) {
    // With both textures present, progress 0.4 gives {current, previous} and a count of 2, while
    // progress 1.0 takes the current one alone. If the current texture is missing during a fade,
    // the previous one moves into slot 0.
    if (style->GetCurrentTexture() != nullptr) textures[count++] = style->GetCurrentTexture();
    if (t < 1.0f && style->GetPreviousTexture() != nullptr) textures[count++] = style->GetPreviousTexture();
    // Fills slot 1 as well, because the fade layout below reads textures[1]. A fade with no
    // previous texture therefore blends the current one with itself.
    if (count == 1) textures[count++] = textures[0];
    if (count == 0) {
      // Not fatal: the tile goes on as an untextured area and is drawn with the style's fill
      // colour.
      AreaEffectLog(kAreaLogLevelStyleError, kAreaLogTagStyle, __func__, __LINE__,
                    "[this=%p]Error! Polygon Render texture not found! texCount:%d", static_cast<void*>(this), count);
      textured = false;
    }
  }
  if (FrameworkBoolState(framework, kBoolStateTextureGate) && alpha_scale) textured = false;
  // Clears the pointers and the count together, so an override of RunLayout sees an empty pair for
  // an untextured tile, even when textures were collected above.
  if (!textured) pair = AreaLayoutTextures();

  if (style->GetStencilSwitch()) {
    // Kept in a member because the overrides store its address, which has to stay valid while
    // RunLayout uses params.
    stencil_ = MakeStencilDescription(style->GetStencilReference(), 0, 0, 1);
    params.overrides.depth_stencil = &stencil_;
  }

  AreaLayoutKind kind = AreaLayoutKind::kPlain;
  if (textured) {
    // Textured areas take the opaque blend whatever the fill alpha is; just the record's
    // no_blend_override holds it back. Untextured ones must also pass the alpha test in
    // FillUntextured.
    if (record->no_blend_override == 0) params.overrides.blend = &opaque_blend_;
    params.texture = AreaTextureOf(textures[0]);
    if (t >= 1.0f) {
      kind = AreaLayoutKind::kTextured;
    } else {
      kind = AreaLayoutKind::kFadeTextured;
      params.previous_texture = AreaTextureOf(textures[1]);
      params.fade = t;
    }
  } else {
    FillUntextured(*style, *fields, t, alpha_scale, &params, &kind);
  }

  // Set before the batch layout runs, so the record counts as laid out even if no item comes back.
  record->laid_out = 1;

  // Far fade of the items: record 2 of the user parameters and the style's
  // far-fade colour. Without the record the items keep their render
  // state's far-fade defaults: zero ramps would clamp every alpha to 0.
  far_fade_found_ = ReadFarFadeBlock(framework, &far_fade_);
  // The far-fade members must be set before RunLayout, which copies them from this object into the
  // render state of the items.
  far_fade_color_ = style->GetFarFadeColor().Evaluate(1.0f);
  far_fade_enable_ = style->GetFarFadeEnable() ? 1 : 0;
  RunLayout(kind, params, pair, *fields);
}

// Fills the colour part of the block and chooses between the plain and the blur layout. The colour
// mode decides what color_a and color_b hold and which alphas must be high for the opaque blend.
void PolygonRenderEffect::FillUntextured(const AreaRenderStyle& style, const EffectLayoutFields& fields, float t,
                                         bool alpha_scale, AreaLayoutParams* params, AreaLayoutKind* kind) {
  RgbaColor fill = style.GetFillColor().Evaluate(t);
  // Scaling comes before the copies and the opacity tests, so they see the final alpha: 1.0 with a
  // scale of 0.5 becomes 0.5, and the area is no longer opaque.
  if (alpha_scale) fill.a *= style.GetAlphaScale();
  CopyColor(fill, params->fill_color);
  params->fill_alpha = fill.a;
  params->color_mode = style.GetColorMode();
  params->pattern = style.GetPatternByte();
  params->second_opacity = style.GetSecondOpacity();
  bool opaque = false;
  if (style.GetColorMode() == kTransitionColor) {
    // Both end colours must pass the test, since a translucent one at either end needs blending
    // during the transition.
    const RgbaColor second = style.GetSecondColor().Evaluate(t);
    CopyColor(fill, params->color_a);
    CopyColor(second, params->color_b);
    opaque = fill.a > kOpaqueAlpha && second.a > kOpaqueAlpha;
  } else if (style.GetColorMode() == kTransitionAlpha) {
    // Both ends share the fill's red, green and blue and differ in alpha alone. With a second
    // opacity of 0.5 and a fill alpha of 1.0, color_a has 0.5 and color_b 1.0, so the opaque blend
    // is not set.
    RgbaColor first = fill;
    first.a = style.GetSecondOpacity();
    CopyColor(first, params->color_a);
    CopyColor(fill, params->color_b);
    opaque = fill.a > kOpaqueAlpha && style.GetSecondOpacity() > kOpaqueAlpha;
  } else {
    opaque = fill.a > kOpaqueAlpha;
  }
  if (opaque && fields.record->no_blend_override == 0) params->overrides.blend = &opaque_blend_;

  BackGroundBlurParam blur;
  // The helper is asked before table_b_ is tested, so the call is made for table A too, though its
  // result is then unused.
  if (noise_.GetBackgroundBlur(kAreaBlurEntry, style.GetLightStyle(), &blur, fields.framework) && table_b_) {
    params->blur_texture = AreaTextureOf(noise_.GetBlurTexture());
    memcpy(params->blur, blur.values, sizeof params->blur);
    *kind = AreaLayoutKind::kBlur;
  } else {
    // Table A has no blur layout: such tiles get the plain layout.
    *kind = AreaLayoutKind::kPlain;
  }
}

// Runs the chosen layout and gives the items this effect's far-fade values before finishing them.
// The far-fade members must already belong to this layout.
void PolygonRenderEffect::RunLayout(AreaLayoutKind kind, const AreaLayoutParams& params,
                                    const AreaLayoutTextures& textures, const EffectLayoutFields& fields) {
  (void)textures;
  std::unique_ptr<BatchLayout> layout = MakeBatchLayout(kind);
  if (!layout || render_data_ == nullptr) return;
  std::vector<vitrel::SmartPtr<EffectRenderer>> items;
  layout->Run(InputOf(fields, render_data_), params, &items);
  ItemFinish finish = FinishOf(fields, kPolygonBaseOrder);
  for (vitrel::SmartPtr<EffectRenderer>& item : items) {
    // An item that yields no render state skips the far-fade values but is still finished.
    if (MaterialParam* state = item->GetOrCreateRenderState()) {
      if (far_fade_found_) {
        memcpy(state->far_fade_anchor, far_fade_.anchor, sizeof far_fade_.anchor);
        memcpy(state->far_fade_vec, far_fade_.vec, sizeof far_fade_.vec);
        memcpy(state->far_fade_param, far_fade_.param, sizeof far_fade_.param);
        memcpy(state->far_fade_color_param, far_fade_.color_param, sizeof far_fade_.color_param);
      }
      // Colour and flag come from the style, so they are written even when the far-fade record was
      // not found.
      CopyColor(far_fade_color_, state->far_fade_color);
      state->far_fade_flag = far_fade_enable_;
    }
    FinishRenderItem(this, item.Get(), fields, *render_data_, finish);
  }
}

// FeatureColorTable

int32_t FeatureColorTable::IndexOf(uint64_t key) const {
  // A linear search in list order: if a key occurs twice, the first entry wins.
  for (const auto& entry : feature_map) {
    if (entry.first == key) return entry.second;
  }
  return -1;
}

// FeatureColorAreaEffect

FeatureColorAreaEffect::FeatureColorAreaEffect(bool table_b) : table_b_(table_b), opaque_blend_(OpaqueBlend()) {}

FeatureColorAreaEffect::~FeatureColorAreaEffect() = default;

void FeatureColorAreaEffect::Layout(vitrel::LayoutParameter* parameter) {
  LayoutFields(GetEffectLayoutFields(parameter));
}

void FeatureColorAreaEffect::LayoutFields(EffectLayoutFields* fields) {
  if (fields == nullptr || fields->record == nullptr || render_data_ == nullptr) return;
  if (!render_data_->IsLayoutReady() || (fields->pass_kind & kAreaPassBit) == 0) return;
  TileBatchRecord* record = fields->record;
  const auto* style = dynamic_cast<const MultiAreaRenderStyle*>(record->render_style);
  // A static_cast checks nothing at run time, so feature_colors must point to a FeatureColorTable
  // whenever it is set.
  auto* table = static_cast<FeatureColorTable*>(fields->feature_colors);
  if (style == nullptr || table == nullptr) return;
  vitrel::Framework* framework = fields->framework;
  const float t = FrameworkFloatState(framework, kFloatParamStyleProgress);
  const bool alpha_scale = FrameworkBoolState(framework, vitrel::kBoolStateTmc);

  // A record with layer word 0 rebuilds the table, and records with other layer words reuse what
  // it left there. The layer 0 record must therefore be laid out first, or the others draw with
  // old or empty colours.
  if (record->layer_word == 0) {
    const size_t size = table->FeatureCount();
    // Resets the three arrays to one length, so that one index fits them all and a feature without
    // a style keeps the default values instead of those of an earlier layout.
    table->colors.assign(size, RgbaColor());
    table->far_fade_colors.assign(size, RgbaColor());
    table->far_fade_enables.assign(size, 0);
    for (const auto& entry : style->GetStyles()) {
      const int32_t index = table->IndexOf(entry.first);
      // Styles whose key is not in the map give -1 and are skipped. The upper test protects the
      // arrays from a mapped index beyond the entry count: with 3 entries, index 3 is refused.
      if (index < 0 || static_cast<size_t>(index) >= size) continue;
      const AreaRenderStyle& feature = *entry.second;
      RgbaColor fill = feature.GetFillColor().Evaluate(t);
      if (alpha_scale) fill.a *= feature.GetAlphaScale();
      table->colors[static_cast<size_t>(index)] = fill;
      table->far_fade_colors[static_cast<size_t>(index)] = feature.GetFarFadeColor().Evaluate(t);
      table->far_fade_enables[static_cast<size_t>(index)] = feature.GetFarFadeEnable() ? 1 : 0;
    }
  }

  FeatureColorParams params;
  if (style->GetStencilSwitch()) {
    stencil_ = MakeStencilDescription(style->GetStencilReference(), 0, 0, 1);
    params.overrides.depth_stencil = &stencil_;
  }
  params.colors = table->colors;
  params.far_fade_colors = table->far_fade_colors;
  params.far_fade_enables = table->far_fade_enables;
  params.pattern = style->GetPatternByte();
  params.second_opacity = style->GetSecondOpacity();
  params.color_mode = style->GetColorMode();
  params.progress = t;
  bool opaque = true;
  if (params.color_mode == kTransitionColor) {
    params.from_colors = table->colors;
    // Starts from opaque white, so an entry without a style has a defined target, and its alpha of
    // 1 does not make the opacity test below fail.
    params.to_colors.assign(table->colors.size(), RgbaColor{1.0f, 1.0f, 1.0f, 1.0f});
    for (const auto& entry : style->GetStyles()) {
      const int32_t index = table->IndexOf(entry.first);
      if (index < 0 || static_cast<size_t>(index) >= params.to_colors.size()) continue;
      params.to_colors[static_cast<size_t>(index)] = entry.second->GetSecondColor().Evaluate(t);
    }
  } else if (params.color_mode == kTransitionAlpha) {
    params.from_colors = table->colors;
    // The start colours are the table's own with the alpha replaced, so just the opacity changes
    // on the way to to_colors.
    for (RgbaColor& color : params.from_colors) color.a = params.second_opacity;
    params.to_colors = table->colors;
  }
  // One batch has one blend state, so a single translucent feature makes the whole batch blend:
  // alphas 1.0, 1.0 and 0.5 give false. Empty lists leave opaque true.
  if (params.color_mode == kTransitionColor || params.color_mode == kTransitionAlpha) {
    for (const RgbaColor& color : params.from_colors) opaque = opaque && color.a >= kOpaqueAlpha;
    for (const RgbaColor& color : params.to_colors) opaque = opaque && color.a >= kOpaqueAlpha;
  } else {
    for (const RgbaColor& color : table->colors) opaque = opaque && color.a >= kOpaqueAlpha;
  }
  params.opaque = opaque;
  if (opaque && record->no_blend_override == 0) params.overrides.blend = &opaque_blend_;
  RunLayout(params, *fields);
}

void FeatureColorAreaEffect::RunLayout(const FeatureColorParams& params, const EffectLayoutFields& fields) {
  if (render_data_ == nullptr) return;
  AreaLayoutParams layout_params;
  layout_params.table = table_b_ ? EffectTable::kLit : EffectTable::kUnlit;
  // The overrides are copied, but the blend and stencil they point to remain members of this
  // effect.
  layout_params.overrides = params.overrides;
  layout_params.color_mode = params.color_mode;
  layout_params.progress = params.progress;
  layout_params.pattern = params.pattern;
  layout_params.second_opacity = params.second_opacity;
  for (float& factor : layout_params.unit_factors) factor = 1.0f;
  FeatureColorBatchLayout layout;
  std::vector<vitrel::SmartPtr<EffectRenderer>> items;
  layout.Run(InputOf(fields, render_data_), layout_params, &items);
  ItemFinish finish = FinishOf(fields, kFeatureColorBaseOrder);
  for (vitrel::SmartPtr<EffectRenderer>& item : items) {
    // An item of another renderer type gets no colours here but is still finished below.
    auto* polygon = dynamic_cast<PolygonBatchRenderer*>(item.Get());
    if (polygon != nullptr) {
      RendererTransition& transition = polygon->transition;
      transition.mode = params.color_mode;
      // The transition has room for one pair of colours, so it takes those of entry 0; the
      // emptiness tests cover modes that leave the lists unfilled.
      if (!params.from_colors.empty()) CopyColor(params.from_colors[0], transition.from_color);
      if (!params.to_colors.empty()) CopyColor(params.to_colors[0], transition.to_color);
      // The colour tables go into the render state; the table holds at most
      // kColorTableSize entries.
      const size_t count = std::min(params.colors.size(), static_cast<size_t>(kColorTableSize));
      if (ColorTableMaterial* table = polygon->GetTableState()) {
        for (size_t i = 0; i < count; ++i) {
          CopyColor(params.colors[i], table->colors[i]);
          // The far-fade lists are tested separately because their lengths may differ from that of
          // the colours.
          if (i < params.far_fade_colors.size()) CopyColor(params.far_fade_colors[i], table->far_fade_colors[i]);
          if (i < params.far_fade_enables.size())
            table->far_fade_enables[i] = params.far_fade_enables[i] != 0 ? 1.0f : 0.0f;
        }
      }
      if (params.pattern > 0) {
        transition.state_number = params.pattern;
        // Cleared first so the pairs line up with the colour table: pair i belongs to colour i.
        transition.alpha_pairs.clear();
        for (size_t i = 0; i < count; ++i)
          transition.alpha_pairs.emplace_back(params.colors[i].a, params.second_opacity);
      }
    }
    FinishRenderItem(this, item.Get(), fields, *render_data_, finish);
  }
}

RenderEffectBase* CreateAreaRenderEffect(bool table_b, int32_t argument) {
  // Any other argument gives the polygon effect, so an unknown value is not reported.
  if (argument == kFeatureColorEffectArgument) return new FeatureColorAreaEffect(table_b);
  return new PolygonRenderEffect(table_b);
}

}  // namespace maco
