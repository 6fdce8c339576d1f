/*
 * Turns the style records of polygon sub-resources into queued render items in two stages.
 * UpdateStyleData works for one level: it empties the queue set, installs the record, area style
 * and light, and drops the render effect. Apply works every frame: it rebuilds the items when
 * needed, refreshes the tile's parameters and flushes the queue set. A rebuild passes through
 * BuildRenderItems, PrepareStyle, which finds a dropped effect again, and LayoutChunk. The batch
 * rule does this per style pair, and its style stage leaves the merged index ranges in the
 * sub-resource's visible list for the drawing stage.
 */
#include "map_base/areas/polygon/polygon_layout_rules.h"

#include <mutex>

#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/style/light_shadow_style.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_queue.h"

namespace maco {

namespace {

constexpr char kLogTagStandard[] = "standard";

std::mutex g_area_creator_lock;
// Read and written under the lock above. While it is null NewAreaStyle returns null, and a polygon
// render style made then has no area style.
PolygonAreaStyleCreator g_area_creator = nullptr;

RenderStyle* NewAreaStyle(int32_t variant) {
  PolygonAreaStyleCreator creator;
  {
    // The lock covers only the copy of the pointer. The creator itself runs unlocked, so slow work
    // in it blocks no other thread here. The result is a raw pointer that the callers adopt.
    std::lock_guard<std::mutex> guard(g_area_creator_lock);
    creator = g_area_creator;
  }
  return creator != nullptr ? creator(variant) : nullptr;
}

// Packs both light values into one key, the first in the upper half. The casts to 32 unsigned bits
// stop sign extension: values 1 and -1 give 0x00000001FFFFFFFF, while a plainly widened -1 would
// set the upper half as well.
uint64_t LightKeyOf(const LayoutStyleRecord* record) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(record->light_values[0])) << 32) |
         static_cast<uint32_t>(record->light_values[1]);
}

// The area entry of a record of a polygon style table, or null.
const RenderStyleRecord* AreaEntryOf(const MapStyleParameter& parameter) {
  const auto* table = dynamic_cast<const PolygonStyleTable*>(parameter.table.Get());
  return table != nullptr ? table->AreaEntryOf(parameter.record) : nullptr;
}

// A style installed while a style change runs keeps the colours shown
// before it as the ones the change blends from.
bool StyleChangeRuns(vitrel::Framework* framework) { return FrameworkBoolState(framework, kBoolStyleChangeRuns); }

void UpdateAreaStyle(RenderStyle* area, const MapStyleParameter& parameter, uint64_t pair) {
  if (area == nullptr) return;
  RenderStyleUpdateContext context;
  context.framework = parameter.framework;
  const bool gradual = StyleChangeRuns(parameter.framework);
  context.gradual = gradual ? 1 : 0;
  context.second_gradual = gradual ? 1 : 0;
  // The two halves of the pair become the sort keys: pair 0x0000000500000007 gives 5 and 7. The
  // plain style passes its whole style key here, the batch style the pair being updated.
  context.sort_key_a = static_cast<int32_t>(pair >> 32);
  context.sort_key_b = static_cast<int32_t>(pair & 0xFFFFFFFFu);
  context.level = parameter.level;
  context.entry_level = parameter.level;
  // Null when the table is no polygon style table; the area style is still updated, without an
  // entry.
  context.area_entry = AreaEntryOf(parameter);
  area->Update(context);
}

// Two area entries draw the same: both missing, or the same kind and
// first colour.
bool SameAreaLook(const RenderStyleRecord* a, const RenderStyleRecord* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->kind == b->kind && a->colors[0].argb == b->colors[0].argb &&
         a->colors[0].intensity == b->colors[0].intensity;
}

StyleObject* LookupLight(vitrel::Framework* framework, LightStyleControler* lights, const LayoutStyleRecord* record,
                         int32_t level) {
  (void)framework;
  if (lights == nullptr || record == nullptr) return nullptr;
  return lights->Lookup(LightKeyOf(record), kPolygonLightMask, level);
}

// The parameter's batch as a `Sub` with a render state, its queue set
// emptied and the state moved to the parameter's level; null when it is
// none, has no state or the level is outside its range.
template <class Sub>
Sub* SubResourceAtLevel(MapStyleParameter& parameter) {
  auto* sub = dynamic_cast<Sub*>(parameter.batch);
  BatchRenderState* state = sub != nullptr ? sub->GetRenderState() : nullptr;
  if (state == nullptr) return nullptr;
  // The level is set and the old items are dropped before the range test, so a sub-resource that
  // has just left its level range keeps nothing queued from the earlier level.
  state->SetLevel(parameter.level);
  state->GetQueueSet().Clear();
  const float level = static_cast<float>(parameter.level);
  // Both bounds belong to the range: with 10 to 14, levels 10 and 14 pass and 15 gives null.
  if (level < sub->GetMinLevel() || level > sub->GetMaxLevel()) return nullptr;
  return sub;
}

}  // namespace

// Takes effect for area styles made from now on; render styles that already hold one keep it.
void SetPolygonAreaStyleCreator(PolygonAreaStyleCreator creator) {
  std::lock_guard<std::mutex> guard(g_area_creator_lock);
  g_area_creator = creator;
}

// ---------------------------------------------------------------------------
// PolygonRenderStyle

PolygonRenderStyle::PolygonRenderStyle(uint64_t style_key, int32_t effect_type, int32_t variant)
    : LayoutRenderStyle(style_key), variant_(variant) {
  SetEffectType(effect_type);
  // Only the plain variant gets its area style here. The batch variant leaves area_style_ null and
  // makes one style per pair in UpdatePair, so UpdateFromParameter has no effect on it.
  if (variant_ == kPolygonEffectVariant) area_style_ = vitrel::SmartPtr<RenderStyle>::Adopt(NewAreaStyle(variant_));
}

PolygonRenderStyle::~PolygonRenderStyle() = default;

void PolygonRenderStyle::UpdateFromParameter(const MapStyleParameter& parameter) {
  UpdateAreaStyle(area_style_.Get(), parameter, GetStyleKey());
}

bool PolygonRenderStyle::IsReady() const {
  if (variant_ == kPolygonEffectVariant) return area_style_ != nullptr;
  for (const auto& entry : pairs_) {
    // Tests the area style and not just the presence of an entry, because SetPairLightStyle, or an
    // UpdatePair without a creator, can leave an entry that has no area style.
    if (entry.second.area) return true;
  }
  return false;
}

void PolygonRenderStyle::UpdatePair(uint64_t pair, const MapStyleParameter& parameter) {
  PairStyle& entry = pairs_[pair];
  // Made once per pair and then kept, so an update during a style change still finds the colours
  // shown before. It is of the plain variant because each pair is drawn like a plain area.
  if (!entry.area) entry.area = vitrel::SmartPtr<RenderStyle>::Adopt(NewAreaStyle(kPolygonEffectVariant));
  entry.entry = AreaEntryOf(parameter);
  UpdateAreaStyle(entry.area.Get(), parameter, pair);
}

RenderStyle* PolygonRenderStyle::GetPairAreaStyle(uint64_t pair) const {
  auto found = pairs_.find(pair);
  return found != pairs_.end() ? found->second.area.Get() : nullptr;
}

const RenderStyleRecord* PolygonRenderStyle::GetPairAreaEntry(uint64_t pair) const {
  auto found = pairs_.find(pair);
  return found != pairs_.end() ? found->second.entry : nullptr;
}

// Creates the entry when the pair is new. A null light replaces the earlier one, and LayoutChunk
// then falls back to the polygon style's light.
void PolygonRenderStyle::SetPairLightStyle(uint64_t pair, StyleObject* light) { pairs_[pair].light = light; }

StyleObject* PolygonRenderStyle::GetPairLightStyle(uint64_t pair) const {
  auto found = pairs_.find(pair);
  return found != pairs_.end() ? found->second.light.Get() : nullptr;
}

// ---------------------------------------------------------------------------
// BmdPolygonLayoutRule

vitrel::RendererQueue* BmdPolygonLayoutRule::Apply(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter != nullptr ? parameter->current_batch : nullptr;
  if (batch == nullptr || batch->GetRenderState() == nullptr) return nullptr;
  vitrel::RefQueueSet& set = batch->GetRenderState()->GetQueueSet();
  RebuildWhenNeeded(parameter, &set);
  // Every frame, built or kept, the items' parameters follow the camera.
  if (auto* sub = dynamic_cast<BmdPolygonSubResource*>(batch)) sub->UpdateAreaParams(parameter->GetFramework());
  // Counted after the rebuild, so it covers both fresh and kept items. An empty set reports not
  // drawn and skips the flush, but its queue is still returned.
  const bool queued = set.Count() != 0;
  if (parameter->state != nullptr) parameter->state->drawn = queued ? 1 : 0;
  if (queued) set.FlushTo(parameter);
  return set.GetQueue();
}

// Adds two reasons to those of the base rule: a style change, and a redraw of the special styles.
// At progress 0.4 each frame rebuilds, and PrepareStyle notes that the items were built during a
// change. At progress 1 that note forces one more rebuild, in which PrepareStyle clears it, and
// after that the items are kept.
bool BmdPolygonLayoutRule::NeedsRebuild(MapLayoutParameter* parameter) {
  if (LayoutRule::NeedsRebuild(parameter)) return true;
  RuleBatch* batch = parameter != nullptr ? parameter->current_batch : nullptr;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return false;
  auto* style = dynamic_cast<PolygonRenderStyle*>(state->GetRenderStyle());
  // The area effects blend the old style's colours into the new ones at
  // the style-change progress when they lay the items out: while the change
  // runs the items follow the progress frame by frame, and the first frame
  // after it settles them on the new colours.
  if (style != nullptr &&
      (style->WasBuiltInStyleChange() || GetFloatState(parameter->GetFramework(), kFloatStyleProgress) < 1.0f)) {
    return true;
  }
  if (!GetBoolState(parameter->GetFramework(), kBoolRedrawSpecialStyles)) return false;
  if (style == nullptr || !style->GetRedrawFlag()) return false;
  // The special styles are the two water styles (animated, redrawn on
  // request).
  for (uint32_t id : kEdgeStyleIds) {
    if (style->GetStyleId() == id) return true;
  }
  return false;
}

bool BmdPolygonLayoutRule::UpdateStyleData(MapStyleParameter& parameter) {
  auto* sub = SubResourceAtLevel<BmdPolygonSubResource>(parameter);
  if (sub == nullptr) return false;
  BatchRenderState* state = sub->GetRenderState();
  vitrel::SmartPtr<LayoutStyleTable> table = sub->FindStyleTable(kPolygonStyleLookupValue);
  if (!table) return false;
  // Without a table or a record for the level the method stops before it touches the installed
  // style, though the queue set has been emptied already.
  const LayoutStyleRecord* record = table->GetRecord(parameter.level);
  if (record == nullptr) return false;
  state->SetStyle(table.Get(), record);
  auto* style = dynamic_cast<PolygonRenderStyle*>(state->GetRenderStyle());
  // The render style is reused while the effect type stays the same, which keeps its area style
  // and the colours to blend from. Another effect type needs a new object, because the type is
  // given at construction and selects the effect.
  if (style == nullptr || style->GetEffectType() != record->effect_type) {
    state->SetRenderStyle(
        vitrel::MakeSmart<PolygonRenderStyle>(sub->GetStyleKey(), record->effect_type, kPolygonEffectVariant).Get());
    // Read back from the state, which holds the style now; the smart pointer that made it ended
    // with the statement above.
    style = static_cast<PolygonRenderStyle*>(state->GetRenderStyle());
    style->SetStyleId(sub->StyleId());
  }
  // Record and table must be in the parameter before UpdateFromParameter, which finds the area
  // entry through both of them.
  parameter.record = record;
  parameter.table = table;
  sub->GetAttributeWords(parameter.attributes);
  style->UpdateFromParameter(parameter);
  style->SetLightStyle(LookupLight(parameter.framework, FindLightStyles(parameter.framework), record, parameter.level));
  // Dropping the effect makes PrepareStyle look it up again at the next build.
  style->SetRenderEffect(nullptr);
  return true;
}

PolygonRenderStyle* BmdPolygonLayoutRule::PrepareStyle(MapLayoutParameter* parameter, BmdPolygonSubResource* sub,
                                                       int32_t variant) {
  BatchRenderState* state = sub->GetRenderState();
  auto* style = state != nullptr ? dynamic_cast<PolygonRenderStyle*>(state->GetRenderStyle()) : nullptr;
  vitrel::Framework* framework = parameter->GetFramework();
  const bool in_change = GetFloatState(framework, kFloatStyleProgress) < 1.0f;
  if (style == nullptr || !IsStyleReady(sub, in_change)) return nullptr;
  // Noted only once the style has passed the readiness test. If the build stops before this, the
  // earlier note stays, and one left by a style change goes on asking for a rebuild.
  style->SetBuiltInStyleChange(in_change);
  (void)variant;
  if (style->GetRenderEffect() == nullptr) {
    style->SetRenderEffect(
        CZvBmdPolygonMerge::FindEffect(framework, style->GetEffectType(), kPolygonEffectArgument).Get());
  }
  // The cast cuts off the fraction, so zoom 15.9 is prepared as 15.
  const int32_t zoom = static_cast<int32_t>(GetFloatState(framework, kFloatStateZoom));
  sub->PrepareLayout(parameter, style, zoom);
  return style;
}

void BmdPolygonLayoutRule::ApplyLight(MapLayoutParameter* parameter, PolygonRenderStyle* style,
                                      StyleObject* candidate) {
  // A null candidate keeps the light already on the style. The plain rule relies on this, since
  // its UpdateStyleData has installed the record's light.
  if (candidate != nullptr) style->SetLightStyle(candidate);
  SetLightStyle(parameter, style);
}

void BmdPolygonLayoutRule::LayoutChunk(MapLayoutParameter* parameter, BmdPolygonSubResource* sub,
                                       PolygonRenderStyle* style, vitrel::RefCounted* effect_object, size_t batch,
                                       const StyleKeyIboInfo* range) {
  auto* effect = dynamic_cast<RenderEffectBase*>(effect_object);
  const PolygonBatch* chunk = sub->GetPolygonBatch(batch);
  if (effect == nullptr || chunk == nullptr || chunk->merged == 0) return;
  EffectRenderData data;
  // With a range only its slice of the chunk's indexes is drawn, given by start and count; without
  // one the whole chunk is.
  const bool filled = range != nullptr ? sub->FillRenderData(batch, range->first_start, range->first_count, &data)
                                       : sub->FillRenderData(batch, &data);
  RenderStyle* area = range != nullptr ? style->GetPairAreaStyle(range->style_pair) : style->GetAreaStyle();
  if (!filled || area == nullptr || sub->BatchSet() == nullptr) return;

  // The area style draws with the light effects (shadow, reflection,
  // occlusion) that the layer's light style gave the polygon style.
  // The area's own flags stay; its light style is the pair's, else the
  // polygon style's, so its renderers take the light style's reflection
  // strength, light mask and material.
  const uint32_t own_flags = area->GetFlags();
  StyleObject* light = range != nullptr ? style->GetPairLightStyle(range->style_pair) : nullptr;
  if (light == nullptr) light = style->GetLightStyle();
  // A light object of another kind casts to null, which leaves the area style without a light
  // style.
  area->SetLightStyle(dynamic_cast<LightShadowStyle*>(light));
  // The light bits are replaced, not added, so bits from an earlier layout do not pile up. With a
  // mask of 0x6, say, own flags 0x0B and style flags 0x04 give 0x09 | 0x04 = 0x0D.
  area->SetFlags((own_flags & ~kRenderStyleLightEffectFlags) | (style->GetFlagWord() & kRenderStyleLightEffectFlags));
  TileBatchRecord record;
  record.origin_x = sub->OriginX();
  record.origin_y = sub->OriginY();
  record.buffer_set = sub->BatchSet();
  record.render_style = area;
  record.grid_key = sub->GridResource() != nullptr ? sub->GridResource()->GetGuid() : 0;
  BatchRenderState* state = sub->GetRenderState();
  // A queue set given by the layout parameter comes first; the sub-resource's own set is the
  // fallback.
  vitrel::RefQueueSet* set =
      parameter->current_queue_set != nullptr ? parameter->current_queue_set : &state->GetQueueSet();
  QueueSetCommitter committer(parameter->GetFramework(), set);
  EffectLayoutFields fields;
  fields.committer = &committer;
  fields.record = &record;
  // The items read the camera's matrices for the tile from the tile's
  // parameter buffer, which the layout refreshes every frame.
  fields.param_buffer = sub->AreaParamBuffer();
  fields.pass_kind = parameter->pass;
  fields.framework = parameter->GetFramework();
  fields.render_system = parameter->GetFramework() != nullptr ? parameter->GetFramework()->GetRenderSystem() : nullptr;
  if (parameter->state != nullptr) parameter->state->entry_index = static_cast<int32_t>(batch);
  // The fields, the record and the committer live on this stack frame, so the parameter may point
  // to them only during the layout. The earlier fields are put back below.
  EffectLayoutFields* previous = SetEffectLayoutFields(parameter, &fields);
  effect->SetRenderData(&data);
  effect->Layout(parameter);
  // The effect outlives this call but `data` does not, so its pointer is taken back.
  effect->SetRenderData(nullptr);
  SetEffectLayoutFields(parameter, previous);
}

void BmdPolygonLayoutRule::BuildRenderItems(MapLayoutParameter* parameter) {
  auto* sub = dynamic_cast<BmdPolygonSubResource*>(parameter->current_batch);
  if (sub == nullptr) return;
  PolygonRenderStyle* style = PrepareStyle(parameter, sub, kPolygonEffectVariant);
  if (style == nullptr) return;
  // Must come before the chunks are laid out, because LayoutChunk copies the style's light and
  // light flags to the area style.
  ApplyLight(parameter, style, nullptr);
  if (style->GetRenderEffect() == nullptr) return;
  for (size_t i = 0; i < sub->GetPolygonBatchCount(); ++i) {
    LayoutChunk(parameter, sub, style, style->GetRenderEffect(), i, nullptr);
  }
}

// ---------------------------------------------------------------------------
// BmdPolygonBatchLayoutRule

bool BmdPolygonBatchLayoutRule::UpdateStyleData(MapStyleParameter& parameter) {
  auto* sub = SubResourceAtLevel<BmdPolygonBatchSubResource>(parameter);
  if (sub == nullptr) return false;
  BatchRenderState* state = sub->GetRenderState();
  const std::vector<StyleKeyIboInfo>* entries = sub->StyleRanges();
  if (entries == nullptr) return false;
  std::vector<StyleKeyIboInfo>& visible = sub->VisibleRanges();
  visible.clear();
  // The previous range is a pointer into the visible list: it must not
  // move while the entries are walked.
  visible.reserve(entries->size());
  StyleObject* previous_light = nullptr;
  StyleKeyIboInfo* previous_range = nullptr;
  int32_t previous_block = -1;
  bool any = false;
  for (const StyleKeyIboInfo& entry : *entries) {
    // The call stands left of the || so that it runs for every entry. With `any` first, the walk
    // would stop installing styles after the first success.
    any = DoUpdateBatchStyleData(parameter, entry.style_pair, sub->FindStylePair(entry.style_pair), &entry,
                                 previous_light, previous_range, previous_block) ||
          any;
  }
  if (any) {
    if (auto* style = dynamic_cast<PolygonRenderStyle*>(state->GetRenderStyle())) style->SetUpdated(true);
  }
  return any;
}

bool BmdPolygonBatchLayoutRule::DoUpdateBatchStyleData(MapStyleParameter& parameter, uint64_t pair,
                                                       const PolygonStyleKeyInfo* key_info,
                                                       const StyleKeyIboInfo* entry, StyleObject*& previous_light,
                                                       StyleKeyIboInfo*& previous_range, int32_t& previous_block) {
  auto* sub = dynamic_cast<BmdPolygonBatchSubResource*>(parameter.batch);
  BatchRenderState* state = sub != nullptr ? sub->GetRenderState() : nullptr;
  if (state == nullptr || entry == nullptr) return false;
  vitrel::SmartPtr<LayoutStyleTable> table = key_info != nullptr ? sub->FindPairTable(pair) : nullptr;
  const LayoutStyleRecord* record = table ? table->GetRecord(parameter.level) : nullptr;
  if (record == nullptr) {
    // An entry without a record at this level ends the run, so the next visible entry starts a
    // range of its own.
    previous_range = nullptr;
    previous_block = entry->buffer_block;
    return false;
  }
  state->SetStyle(table.Get(), record);
  auto* style = dynamic_cast<PolygonRenderStyle*>(state->GetRenderStyle());
  if (style == nullptr || style->GetEffectType() != record->effect_type) {
    state->SetRenderStyle(
        vitrel::MakeSmart<PolygonRenderStyle>(sub->GetStyleKey(), record->effect_type, kPolygonBatchEffectVariant)
            .Get());
    style = static_cast<PolygonRenderStyle*>(state->GetRenderStyle());
    style->SetStyleId(sub->StyleId());
  }
  parameter.record = record;
  parameter.table = table;
  // Has to precede the merge test below, which compares the area entries stored by this call.
  style->UpdatePair(pair, parameter);
  if (style->GetPairAreaStyle(pair) == nullptr) {
    VITREL_LOGI(kLogTagStandard, "[this=%p]newRenderStyle error, style effectType %d, msk: %d, %d",
                static_cast<void*>(this), record->effect_type, record->light_values[0], record->light_values[1]);
    return false;
  }
  StyleObject* light = LookupLight(parameter.framework, FindLightStyles(parameter.framework), record, parameter.level);
  style->SetPairLightStyle(pair, light);

  const float level = static_cast<float>(parameter.level);
  // Both bounds are inclusive. An entry outside its range still gets its styles installed and
  // returns true, but it adds no visible range and ends the run.
  if (entry->min_level <= level && entry->max_level >= level) {
    // Neighbours merge when they share the light style and the buffer
    // block and draw the same area colour (a range draws with one area
    // style).
    if (previous_range != nullptr && light == previous_light && entry->buffer_block == previous_block &&
        previous_range->first_start + previous_range->first_count == entry->first_start &&
        SameAreaLook(style->GetPairAreaEntry(previous_range->style_pair), style->GetPairAreaEntry(pair))) {
      // The range grows in place and keeps its first pair, whose area style draws all of it. Start
      // 0 with count 300, followed by start 300 with count 120, becomes start 0 with count 420.
      // Level bounds widen to cover both: 10 to 14 and 12 to 16 give 10 to 16.
      previous_range->first_count += entry->first_count;
      previous_range->second_count += entry->second_count;
      previous_range->min_level = std::min(previous_range->min_level, entry->min_level);
      previous_range->max_level = std::max(previous_range->max_level, entry->max_level);
    } else {
      // Works on a copy, so later merging changes the visible list and leaves the sub-resource's
      // own entries as they are for the next level.
      StyleKeyIboInfo range = *entry;
      range.light_style = light;
      std::vector<StyleKeyIboInfo>& visible = sub->VisibleRanges();
      visible.push_back(range);
      previous_range = &visible.back();
    }
  } else {
    previous_range = nullptr;
  }
  previous_light = light;
  previous_block = entry->buffer_block;
  style->SetRenderEffect(nullptr);
  return true;
}

void BmdPolygonBatchLayoutRule::BuildRenderItems(MapLayoutParameter* parameter) {
  auto* sub = dynamic_cast<BmdPolygonBatchSubResource*>(parameter->current_batch);
  if (sub == nullptr) return;
  PolygonRenderStyle* style = PrepareStyle(parameter, sub, kPolygonBatchEffectVariant);
  if (style == nullptr || style->GetRenderEffect() == nullptr) return;
  // Filled by the last UpdateStyleData; when no entry was visible at that level the list is empty
  // and nothing is laid out.
  const std::vector<StyleKeyIboInfo>& ranges = sub->VisibleRanges();
  for (size_t i = 0; i < ranges.size(); ++i) {
    const StyleKeyIboInfo& range = ranges[i];
    ApplyLight(parameter, style, range.light_style);
    if (parameter->state != nullptr) parameter->state->entry_index = static_cast<int32_t>(i);
    // buffer_block picks the chunk and the range picks the slice in it, so several ranges can draw
    // from the same chunk.
    LayoutChunk(parameter, sub, style, style->GetRenderEffect(), static_cast<size_t>(range.buffer_block), &range);
  }
}

}  // namespace maco
