/*
 * Fills the render styles of vector components with colours, textures, stripes and window
 * settings. Update picks the source: subtype 300, or a style with a sort key, looks up a style
 * record for ReadRecord, while the others pass their kept animation attribute to ReadAnimation.
 * ApplyAnimation therefore has to hand over a key or an attribute before Update has anything to
 * read for subtypes 301 to 303. Colour sets A and B are written together, with equal values. The
 * attribute is kept as a plain pointer, so it must stay alive while a style without a key is
 * updated.
 */
#include "map_base/areas/effect/vector_component_render_style.h"

#include "map_base/core/param/view_services.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

// Colour entries of kind-7 records into sets A and B: entry n -> index.
constexpr int32_t kVectorColorTargets[4] = {0, 1, 3, 2};
// Kind-14 sub-key colour entries 1..3 -> index.
constexpr int32_t kMultiColorTargets[3] = {3, 1, 2};

// Without a framework or state machine the mode counts as 0, which makes Update read data set 0.
int32_t MapMode(vitrel::Framework* framework) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(kIntStateMapMode) : 0;
}

// The index is not checked; it must lie below kSubKeyColorCount, the length of both sets.
void SetPair(RgbaColor* a, RgbaColor* b, int32_t index, const RgbaColor& color) {
  a[index] = color;
  b[index] = color;
}

}  // namespace

VectorComponentRenderStyleBase::VectorComponentRenderStyleBase(int32_t subtype) { subtype_ = subtype; }

VectorComponentRenderStyleBase::~VectorComponentRenderStyleBase() = default;

// Covers indexes 0 to 3 of the five; index 4 keeps its value in both sets.
void VectorComponentRenderStyleBase::SetAllColors(const RgbaColor& color) {
  for (int32_t i = 0; i < 4; ++i) SetPair(colors_a_, colors_b_, i, color);
}

// Only a query of true looks at the height scale and the ready word; false is answered by
// RenderStyle. A height scale of 0, below 0 or NaN counts as not visible.
bool VectorComponentRenderStyleBase::IsVisibleAndReady(bool query) {
  if (!query) return RenderStyle::IsReady(false);
  return height_scale_ > 0.0f && ready_ != 0;
}

// Subtypes 302 and 303 use this version, so their height scale has no say in readiness.
bool VectorComponentRenderStyleBase::IsReady(bool query) { return RenderStyle::IsReady(query); }

// Subtype 300 keeps this empty version, as its data comes from records alone.
void VectorComponentRenderStyleBase::ApplyAnimation(const VectorAnimationAttributeSet& attributes) { (void)attributes; }

void VectorComponentRenderStyleBase::ApplyAnimationScale(const VectorAnimationAttributeSet& attributes) {
  (void)attributes;
}

void VectorComponentRenderStyleBase::Update(const RenderStyleUpdateContext& context) {
  const bool keyed = subtype_ == kVectorComponentSubtype || HasSortKey();
  // A style with neither key nor attribute returns with record_found_ and all its values as they
  // were, whereas a failed record lookup below sets record_found_ to 0.
  if (!keyed) {
    // From the kept animation attribute, its data set by map mode.
    if (animation_ == nullptr) return;
    // Mode 0 takes set 0 and any other value takes set 1, so mode 2 also reads set 1 and the index
    // stays within the two sets.
    const VectorAnimationData& data = animation_->sets[MapMode(context.framework) == 0 ? 0 : 1];
    ReadAnimation(data, context);
    record_found_ = 1;
    return;
  }
  // Stays at -1 when a keyed style has no style source, and the test before the lookup turns that
  // into "not found".
  int32_t table = -1;
  // Subtype 300 does not resolve a table: its keys and table id are copied from the context on
  // each update, replacing the keys it had.
  if (subtype_ == kVectorComponentSubtype) {
    sort_key_a_ = context.sort_key_a;
    sort_key_b_ = context.sort_key_b;
    table = context.table_id;
  } else if (context.styles != nullptr) {
    table = context.styles->ResolveTable(GetSortKey(), kStyleRecordKindVectorColors);
  }
  RenderStyleRecord record;
  // Only subtype 303 has records by level. For the others a context level of 17 is looked up as
  // level 0.
  const int32_t level = subtype_ == kVectorComponentMultiColorSubtype ? context.level : 0;
  if (context.styles == nullptr || table < 0 ||
      !context.styles->FindRecord(table, context.record_index, level, &record)) {
    record_found_ = 0;
    return;
  }
  // A record of the wrong kind ends like a missing one. The readers check the kind before they
  // write, so the earlier values stay.
  if (!ReadRecord(record, context)) {
    record_found_ = 0;
    return;
  }
  record_found_ = 1;
}

// The slot is written only after every step has worked. A reload that fails therefore goes on with
// the earlier texture, and an empty name does not clear it.
void VectorComponentRenderStyleBase::LoadTexture(vitrel::Framework* framework, const std::string& name,
                                                 int32_t trace_id, vitrel::SmartPtr<vitrel::RefCounted>* slot) {
  if (name.empty() || slot == nullptr) return;
  TextureManagerComponent* textures = GetTextureManagerComponent(framework);
  if (textures == nullptr) return;
  TextureRequest request;
  request.name = name;
  vitrel::SmartPtr<vitrel::RefCounted> texture = textures->RequestTexture(kVectorTextureLoadCode, request);
  if (!texture || !textures->HasSourceData(texture.Get())) return;
  vitrel::SmartPtr<vitrel::RefCounted> wrapper =
      WrapStyleTexture(framework, texture.Get(), trace_id, kStyleTextureGraphId, kVectorTextureSamplerPreset);
  if (wrapper) *slot = wrapper;
}

// Subtype 300.

VectorComponentRenderStyle::VectorComponentRenderStyle() : VectorComponentRenderStyleBase(kVectorComponentSubtype) {}

bool VectorComponentRenderStyle::ReadRecord(const RenderStyleRecord& record, const RenderStyleUpdateContext&) {
  if (record.kind != kStyleRecordKindVectorColors) return false;
  // Entries 2 and 3 change places on the way: record colour 2 goes to index 3 and colour 3 to
  // index 2.
  for (int32_t i = 0; i < 4; ++i) SetPair(colors_a_, colors_b_, kVectorColorTargets[i], record.colors[i].ToRgba());
  return true;
}

// Update treats subtype 300 as keyed whatever its sort key, so it does not come here.
void VectorComponentRenderStyle::ReadAnimation(const VectorAnimationData&, const RenderStyleUpdateContext&) {}

// Subtype 301.

VectorComponentFocusRenderStyle::VectorComponentFocusRenderStyle()
    : VectorComponentRenderStyleBase(kVectorComponentFocusSubtype) {}

// Needs at least three colours and two texture names, for neither array is checked. Colour 0 fills
// the sets, 1 and 2 are top and bottom.
void VectorComponentFocusRenderStyle::ReadColors(const PackedColor* colors, const std::string* textures,
                                                 vitrel::Framework* framework) {
  SetAllColors(colors[0].ToRgba());
  top_color = colors[1].ToRgba();
  bottom_color = colors[2].ToRgba();
  LoadTexture(framework, textures[0], kVectorFocusColorTraceId, &color_texture);
  LoadTexture(framework, textures[1], kVectorFocusNormalTraceId, &normal_texture);
}

bool VectorComponentFocusRenderStyle::ReadRecord(const RenderStyleRecord& record,
                                                 const RenderStyleUpdateContext& context) {
  if (record.kind != kStyleRecordKindModel) return false;
  stripe_ratio = record.ratio;
  // Here the switch follows from the ratio. With a ratio of 0 the switch is 0, and the bottom
  // ratio and stripe colour keep their earlier values.
  stripe_switch = stripe_ratio > 0.0f ? 1 : 0;
  if (stripe_switch != 0) {
    bottom_ratio = record.bottom_ratio;
    stripe_color = record.colors[3].ToRgba();
  }
  ReadColors(record.colors, record.textures, context.framework);
  return true;
}

void VectorComponentFocusRenderStyle::ReadAnimation(const VectorAnimationData& data,
                                                    const RenderStyleUpdateContext& context) {
  // The stripe values are not read here: ApplyAnimation has already taken them from set 0, while
  // these colours and textures follow the map mode.
  ReadColors(data.colors, data.textures, context.framework);
}

void VectorComponentFocusRenderStyle::ApplyAnimation(const VectorAnimationAttributeSet& attributes) {
  const VectorAnimationAttribute* attribute = attributes.component;
  if (attribute == nullptr || attribute->id != kVectorComponentFocusSubtype) return;
  stripe_height = attribute->stripe_height;
  stripe_index = attribute->stripe_index;
  if (attribute->sort_key != 0) {
    // The low half goes first: a key of 0x0000000200000001 is set as 1 and 2. Update then reads a
    // record, so the attribute's own sets are not needed.
    SetSortKey(static_cast<int32_t>(attribute->sort_key & 0xFFFFFFFFu),
               static_cast<int32_t>(attribute->sort_key >> 32));
    return;
  }
  SetSortKey(kRenderStyleNoKey, kRenderStyleNoKey);
  animation_ = attribute;
  animation_link_ = attribute;
  const VectorAnimationData& data = attribute->sets[0];
  stripe_switch = data.stripe_switch;
  stripe_ratio = data.stripe_ratio;
  bottom_ratio = data.bottom_ratio;
  stripe_color = data.colors[3].ToRgba();
}

// Subtype 302.

VectorComponentWindowRenderStyle::VectorComponentWindowRenderStyle()
    : VectorComponentRenderStyleBase(kVectorComponentWindowSubtype) {}

void VectorComponentWindowRenderStyle::ReadColors(const PackedColor* colors, const std::string* textures,
                                                  const RenderStyleUpdateContext& context) {
  LoadTexture(context.framework, textures[1], kVectorWindowTextureTraceId, &window_textures[0]);
  LoadTexture(context.framework, textures[2], kVectorWindowTextureTraceId + 1, &window_textures[1]);
  // Only an empty name brings in the default texture. A name whose image cannot be loaded leaves
  // slot 2 as it was.
  if (!textures[0].empty()) {
    LoadTexture(context.framework, textures[0], kVectorWindowTextureTraceId + 2, &window_textures[2]);
  } else if (context.default_texture != nullptr) {
    window_textures[2] = context.default_texture;
  }
  window_color = colors[0].ToRgba();
  SetAllColors(window_color);
}

bool VectorComponentWindowRenderStyle::ReadRecord(const RenderStyleRecord& record,
                                                  const RenderStyleUpdateContext& context) {
  if (record.kind != kStyleRecordKindModel) return false;
  ReadColors(record.colors, record.textures, context);
  return true;
}

void VectorComponentWindowRenderStyle::ReadAnimation(const VectorAnimationData& data,
                                                     const RenderStyleUpdateContext& context) {
  ReadColors(data.colors, data.textures, context);
}

namespace {

// The link is written only when the attribute has no key. With a key it keeps its old value, and
// Update goes by the key instead.
void KeyFromAttribute(RenderStyle* style, const VectorAnimationAttribute* attribute,
                      const VectorAnimationAttribute** link) {
  if (attribute->sort_key != 0) {
    style->SetSortKey(static_cast<int32_t>(attribute->sort_key & 0xFFFFFFFFu),
                      static_cast<int32_t>(attribute->sort_key >> 32));
    return;
  }
  style->SetSortKey(kRenderStyleNoKey, kRenderStyleNoKey);
  *link = attribute;
}

void ApplyWindowScale(const VectorAnimationAttributeSet& attributes, float* scale) {
  WindowScaleAttribute* attribute = attributes.window_scale;
  if (attribute == nullptr) return;
  if ((attribute->flags[1] & kWindowScaleValueFlag) != 0) *scale = attribute->value;
  // Both flag bytes are cleared in the attribute itself, so a value is taken once: a second style
  // given the same attribute finds no flag and keeps its scale.
  attribute->flags[0] = 0;
  attribute->flags[1] = 0;
}

}  // namespace

void VectorComponentRenderStyleBase::KeepOwnAnimation(const VectorAnimationAttributeSet& attributes) {
  const VectorAnimationAttribute* attribute = attributes.component;
  // An attribute for another subtype is ignored, so a style of 302 handed one with id 303 keeps
  // its present key and link.
  if (attribute == nullptr || attribute->id != subtype_) return;
  KeyFromAttribute(this, attribute, &animation_);
  animation_link_ = animation_;
}

void VectorComponentWindowRenderStyle::ApplyAnimation(const VectorAnimationAttributeSet& attributes) {
  KeepOwnAnimation(attributes);
}

void VectorComponentWindowRenderStyle::ApplyAnimationScale(const VectorAnimationAttributeSet& attributes) {
  ApplyWindowScale(attributes, &window_scale);
}

// Subtype 303.

VectorComponentMultiColorRenderStyle::VectorComponentMultiColorRenderStyle()
    : VectorComponentRenderStyleBase(kVectorComponentMultiColorSubtype) {}

bool VectorComponentMultiColorRenderStyle::ReadRecord(const RenderStyleRecord& record,
                                                      const RenderStyleUpdateContext&) {
  if (record.kind != kStyleRecordKindMultiColor) return false;
  // Entries 0, 1 and 2 go to indexes 3, 1 and 2. Indexes 0 and 4 are not written.
  for (int32_t i = 0; i < 3; ++i) SetPair(colors_a_, colors_b_, kMultiColorTargets[i], record.colors[i].ToRgba());
  return true;
}

void VectorComponentMultiColorRenderStyle::ReadAnimation(const VectorAnimationData& data,
                                                         const RenderStyleUpdateContext&) {
  // Uses the same index table as the records, so both sources fill the same places.
  for (int32_t i = 0; i < 3; ++i) SetPair(colors_a_, colors_b_, kMultiColorTargets[i], data.colors[i].ToRgba());
}

void VectorComponentMultiColorRenderStyle::ApplyAnimation(const VectorAnimationAttributeSet& attributes) {
  KeepOwnAnimation(attributes);
}

void VectorComponentMultiColorRenderStyle::ApplyAnimationScale(const VectorAnimationAttributeSet& attributes) {
  ApplyWindowScale(attributes, &window_scale);
}

RenderStyle* CreateVectorComponentRenderStyle(int32_t subtype) {
  switch (subtype) {
    case kVectorComponentFocusSubtype:
      return new VectorComponentFocusRenderStyle();
    case kVectorComponentWindowSubtype:
      return new VectorComponentWindowRenderStyle();
    case kVectorComponentMultiColorSubtype:
      return new VectorComponentMultiColorRenderStyle();
    default:
      return new VectorComponentRenderStyle();
  }
}

}  // namespace maco
