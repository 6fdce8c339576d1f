/*
 * Holds the drawing values of area styles and refreshes them from style records and textures.
 * Update copies an area entry into the style, moves the old texture aside for a gradual change
 * and, when asked, sets up a second colour for a colour or opacity transition. MarkReady then
 * turns a filled, untextured style into one that ends at zero alpha. The multi-area style keeps
 * one such style per pair of sort keys and forwards these calls to them.
 */
#include "map_base/areas/effect/area_render_style.h"

#include <algorithm>

#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"

namespace maco {

namespace {

RgbaColor WithZeroAlpha(RgbaColor color) {
  color.a = 0.0f;
  return color;
}

}  // namespace

AreaRenderStyle::AreaRenderStyle() = default;

AreaRenderStyle::~AreaRenderStyle() {
  current_texture_ = nullptr;
  previous_texture_ = nullptr;
}

// Copies field by field, so a member added to the class must be added here as well or the copy
// keeps its old value.
void AreaRenderStyle::CopyFrom(const AreaRenderStyle& other) {
  ready_ = other.ready_;
  pattern_ = other.pattern_;
  sort_key_a_ = other.sort_key_a_;
  sort_key_b_ = other.sort_key_b_;
  second_opacity_ = other.second_opacity_;
  flags_ = other.flags_;
  feature_class_ = other.feature_class_;
  AssignLightStyle(other.GetLightStyleObject());
  current_texture_ = other.current_texture_;
  previous_texture_ = other.previous_texture_;
  has_texture_ = other.has_texture_;
  water_ = other.water_;
  pattern_source_ = other.pattern_source_;
  stencil_switch_ = other.stencil_switch_;
  stencil_reference_ = other.stencil_reference_;
  color_mode_ = other.color_mode_;
  fill_ = other.fill_;
  far_fade_ = other.far_fade_;
  far_fade_enable_ = other.far_fade_enable_;
  alpha_scale_ = other.alpha_scale_;
  second_ = other.second_;
}

void AreaRenderStyle::Update(const RenderStyleUpdateContext& context) {
  sort_key_a_ = context.sort_key_a;
  sort_key_b_ = context.sort_key_b;
  pattern_source_ = context.pattern_source;
  feature_class_ = context.feature_class;
  // The sort keys, pattern source and feature class above are taken in any case; without an area
  // entry the colours, textures and mode keep their earlier values.
  const RenderStyleRecord* entry = context.area_entry;
  if (entry == nullptr || entry->kind != kStyleRecordKindArea) return;

  water_ = entry->water;
  alpha_scale_ = entry->alpha_scale;
  fill_.Set(entry->colors[0].ToRgba(), context.gradual != 0);
  far_fade_.Set(entry->far_fade_color.ToRgba(), context.second_gradual != 0);
  far_fade_enable_ = entry->far_fade_enable;

  // Stays null without a texture name or a texture manager, and the assignment below then clears
  // the current texture too.
  vitrel::SmartPtr<vitrel::RefCounted> texture;
  if (!context.texture_name.empty()) {
    if (TextureManagerComponent* textures = GetTextureManagerComponent(context.framework)) {
      TextureRequest request;
      request.name = context.texture_name;
      texture = textures->RequestTexture(kAreaTextureLoadKind, request);
    }
  }
  // Must come before current_texture_ is overwritten. When the change is not gradual,
  // previous_texture_ is left as it was.
  if (context.gradual != 0) previous_texture_ = current_texture_;
  current_texture_ = texture;
  has_texture_ = current_texture_ ? 1 : 0;

  // Runs last because UpdateColorMode derives the second colour from the fill_ set above.
  if (context.mode_byte != 0) UpdateColorMode(context);
}

// Failed lookups and unmet conditions return early and leave the earlier colour mode in force.
void AreaRenderStyle::UpdateColorMode(const RenderStyleUpdateContext& context) {
  RenderStyleSource* styles = context.styles;
  if (styles == nullptr) return;
  RenderStyleRecord record;
  if (context.mode_source == kAreaColorModeSecond) {
    // Looks one level ahead up to kAreaModeLookupMaxLevel and at the same level beyond it. If the
    // next level has no record, the current level is tried.
    const int32_t above = context.level <= kAreaModeLookupMaxLevel ? context.level + 1 : context.level;
    bool found = styles->FindRecord(context.table_id, context.record_index, above, &record);
    if (!found) found = styles->FindRecord(context.table_id, context.record_index, context.level, &record);
    if (!found) return;
    // A fill-only record brings no second colour of its own, so the style's fill is used instead.
    if (record.kind == kStyleRecordKindFillOnly) {
      second_.Set(fill_.Evaluate(1.0f), context.gradual != 0);
    } else if (record.kind == kStyleRecordKindArea) {
      second_.Set(record.colors[0].ToRgba(), context.gradual != 0);
    }
    color_mode_ = kAreaColorModeSecond;
    return;
  }
  if (context.mode_source == kAreaColorModeOpacity) {
    int32_t min_level = 0;
    int32_t mode = 0;
    if (!styles->GetTableLevels(context.table_id, &min_level, &mode)) return;
    // Applies at one level exactly: with entry level 12 and table minimum 14 the result is 14, so
    // a context at level 13 or 15 returns unchanged.
    const int32_t level = std::max(context.entry_level, min_level);
    if (level != context.level || mode != kAreaModeTableMode) return;
    if (!styles->FindRecord(context.table_id, context.record_index, level, &record)) return;
    if (record.kind != kStyleRecordKindArea || record.flag == 0) return;
    // The pattern byte carries the level number, and the effects treat a value above 0 as pattern
    // on.
    pattern_ = static_cast<uint8_t>(level);
    second_opacity_ = context.opacity;
    second_.Set(fill_.Evaluate(1.0f), false);
    color_mode_ = kAreaColorModeOpacity;
  }
}

void AreaRenderStyle::MarkReady(const ColorTransition* transition) {
  // Must be worked out before the textures are shifted, as that clears current_texture_. A
  // textured style or one with a zero fill is not ready, yet its textures are shifted all the
  // same.
  const bool ready = !current_texture_ && !fill_.current.IsZero();
  ready_ = ready ? 1 : 0;
  previous_texture_ = current_texture_;
  current_texture_ = nullptr;
  if (!ready) return;
  // Saves the colours shown so far before the zero-alpha targets replace them. Without a
  // transition, a fill of (0.2, 0.4, 0.6, 1.0) stays in previous and current becomes (0.2, 0.4,
  // 0.6, 0.0).
  fill_.previous = fill_.current;
  second_.previous = second_.current;
  if (transition != nullptr) {
    const RgbaColor target = WithZeroAlpha(transition->Evaluate(1.0f));
    fill_.current = target;
    second_.current = target;
  } else {
    fill_.current = WithZeroAlpha(fill_.current);
    second_.current = WithZeroAlpha(second_.current);
  }
}

uint64_t MultiAreaKey(int32_t a, int32_t b) {
  // The casts to uint32_t stop a negative value from spreading its sign into the other half: a =
  // -1, b = 2 gives 0x00000002FFFFFFFF.
  return static_cast<uint64_t>(static_cast<uint32_t>(a)) | (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32);
}

MultiAreaRenderStyle::MultiAreaRenderStyle() { styles_.max_load_factor(1.0f); }

MultiAreaRenderStyle::~MultiAreaRenderStyle() = default;

AreaRenderStyle* MultiAreaRenderStyle::Find(uint64_t key) const {
  auto it = styles_.find(key);
  return it != styles_.end() ? it->second.Get() : nullptr;
}

void MultiAreaRenderStyle::Update(const RenderStyleUpdateContext& context) {
  const uint64_t key = MultiAreaKey(context.sort_key_a, context.sort_key_b);
  // The lookup inserts an empty slot for a new key, which the next line fills at once; later
  // updates with the same sort keys reuse that style.
  vitrel::SmartPtr<AreaRenderStyle>& slot = styles_[key];
  if (!slot) slot = vitrel::MakeSmart<AreaRenderStyle>();
  slot->Update(context);
}

void MultiAreaRenderStyle::MarkReady(const ColorTransition* transition) {
  for (auto& entry : styles_) entry.second->MarkReady(transition);
}

void MultiAreaRenderStyle::ClearReady() {
  for (auto& entry : styles_) entry.second->ClearReady();
}

// With query false this is a reset that answers false. With query true a single unready style
// makes the answer false, and an empty map answers true.
bool MultiAreaRenderStyle::IsReady(bool query) {
  if (!query) {
    ClearReady();
    return false;
  }
  for (auto& entry : styles_) {
    if (!entry.second->IsReady(true)) return false;
  }
  return true;
}

void MultiAreaRenderStyle::SetFeatureLightStyle(uint64_t key, LightStyle* style) {
  // An unknown key is ignored; no style is created for it.
  AreaRenderStyle* mapped = Find(key);
  if (mapped != nullptr) mapped->SetLightStyle(style);
}

void MultiAreaRenderStyle::TakeFirstStyleSettings() {
  if (styles_.empty()) return;
  // Takes whichever style the map yields first, so the result stands for the whole tile just when
  // the styles agree on these settings.
  const AreaRenderStyle* first = styles_.begin()->second.Get();
  pattern_ = first->GetPatternByte();
  second_opacity_ = first->GetSecondOpacity();
  color_mode_ = first->GetColorMode();
}

// The caller receives a newly allocated style as a raw pointer and has to take charge of it.
RenderStyle* CreateAreaRenderStyle(int32_t argument) {
  if (argument == kMultiAreaStyleArgument) return new MultiAreaRenderStyle();
  return new AreaRenderStyle();
}

}  // namespace maco
