/*
 * Turns a batch's style record into a render style and an effect, and has the batch's geometry
 * laid out into cached renderer queues. Style update comes first: UpdateStyleData finds the
 * record, stores it in the batch's BatchRenderState and settles the effect type. Apply then
 * rebuilds the queue set when it is empty or the tile data changed, and otherwise reuses it. Both
 * phases meet in the BatchRenderState, and a style update clears the queues so that the next Apply
 * builds again. The base rule supplies state look-ups, light styles and level filtering, while the
 * line rule keeps separate queues by pass and highlight mode.
 */
#include "map_base/core/layout/layout_rule.h"

#include <math.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/layout/lod_distance_controler.h"
#include "map_base/core/param/core_style_checker.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/light_shadow_style.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/scene/renderer.h"

namespace maco {

namespace {

constexpr char kLayoutLogModule[] = "mapcore";
constexpr char kLogTagStyle[] = "style";
// Group bits of the map core's lines.
constexpr uint32_t kLayoutLogGroup = 2;
constexpr uint32_t kLogLevelInfo = 8;

// The four feature classes of category 67 drawn as flat lines.
constexpr uint32_t kElevatedFlatClasses[] = {2, 4, 5, 6};

// Line categories of data type 18 and the effect types they give.
constexpr int32_t kLineCategoryFirst = 1;
constexpr int32_t kLineCategorySecond = 2;
constexpr int32_t kLineCategoryThird = 3;
constexpr int32_t kLineCategoryFourth = 4;

}  // namespace

// One width beyond the epsilon is enough, and its sign does not matter: widths 0 and -0.5 pass,
// widths 0 and 0.0005 do not.
bool IsDrawableLineStyle(const LayoutStyleRecord* record) {
  if (record == nullptr || record->style_kind != kStyleKindLine) return false;
  return fabsf(record->width) > kLineWidthEpsilon || fabsf(record->second_width) > kLineWidthEpsilon;
}

// Example: 70294692 is 67 * 2^20 + 40100, so the category is 67 and the class is 40100 / 10000 =
// 4, which is in the list. The number 30100 would give class 3 and false.
bool IsElevatedFlatFeature(uint32_t feature_code) {
  if (((feature_code >> kFeatureCategoryShift) & kFeatureCategoryMask) != kFeatureCategoryElevated) return false;
  const uint32_t feature_class = (feature_code & kFeatureNumberMask) / kFeatureClassDivisor;
  for (uint32_t c : kElevatedFlatClasses) {
    if (c == feature_class) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// BatchRenderState

BatchRenderState::~BatchRenderState() = default;

void BatchRenderState::SetLayoutRule(LayoutRule* rule) { rule_ = rule; }

// The static cast relies on rule_ having been stored through SetLayoutRule, which takes a
// LayoutRule.
LayoutRule* BatchRenderState::GetLayoutRule() const { return static_cast<LayoutRule*>(rule_.Get()); }

// The render style object stays for reuse by the next record. Two nulls leave the batch without a
// style, as ReleaseStyle does.
void BatchRenderState::SetStyle(LayoutStyleTable* table, const LayoutStyleRecord* record) {
  table_ = table;
  record_ = record;
  // The light style belonged to the former record. LayoutRule::SetLightStyle looks one up only
  // while none is set, so a kept one would stick.
  if (render_style_) render_style_->SetLightStyle(nullptr);
}

// Keeps the entries in ascending sort order with one entry per record, the one with the smallest
// value. With A at 3 and B at 5, adding B with 7 changes nothing, while adding B with 1 gives B at
// 1, then A at 3.
void BatchRenderState::AddStyleEntry(const LayoutStyleRecord* record, uint16_t sort_value) {
  if (record == nullptr) return;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->record != record) continue;
    if (it->sort_value <= sort_value) return;
    // The loop must end after the erase, because the iterator is no longer valid. No second entry
    // of this record can follow.
    entries_.erase(it);
    break;
  }
  // Entries of equal value are passed over, so they keep the order in which they were added.
  auto at = entries_.begin();
  while (at != entries_.end() && at->sort_value <= sort_value) ++at;
  entries_.insert(at, StyleEntry{record, sort_value});
}

// ---------------------------------------------------------------------------
// LayoutRule

LightStyleControler* LayoutRule::FindLightStyles(vitrel::Framework* framework) {
  // The cast gives null both for missing services and for services of another type, so callers
  // have to test the result.
  auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework));
  return core != nullptr ? core->GetRenderEffects().GetLightStyleControler() : nullptr;
}

bool LayoutRule::AcceptedByStyleChecker(const MapStyleParameter& parameter) {
  // Without its view a parameter has nothing to be drawn in.
  auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(parameter.framework));
  // The checker works on the core services' own framework. Without core services the parameter is
  // refused.
  return core != nullptr && CoreStyleChecker(core->GetFramework()).Accept(parameter);
}

// A missing framework or state machine reads as 0, so callers need no test of their own but cannot
// tell that case from a stored 0. The bool and float readers below do the same with false and 0.0.
int32_t LayoutRule::GetIntState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(id) : 0;
}

bool LayoutRule::GetBoolState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

float LayoutRule::GetFloatState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

void LayoutRule::QueueItem(MapLayoutParameter* parameter, vitrel::Renderer* renderer) {
  parameter->AddRenderer(renderer);
}

// Follows batch, render state, style and effect in turn. A missing link, or an effect that is no
// LayoutEffect, makes the call do nothing.
void LayoutRule::UpdateEffectFrame(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter != nullptr ? parameter->current_batch : nullptr;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  LayoutRenderStyle* style = state != nullptr ? state->GetRenderStyle() : nullptr;
  auto* effect = style != nullptr ? dynamic_cast<LayoutEffect*>(style->GetRenderEffect()) : nullptr;
  if (effect != nullptr) effect->UpdateFrame(batch, parameter);
}

int32_t LayoutRule::LevelOf(vitrel::Framework* framework, vitrel::Renderer* renderer, int32_t set_index) {
  vitrel::SmartPtr<LodDistanceControler> lod = LodDistanceControler::Find(framework);
  // Near has the lowest filter limit, so without a controller the filter holds back the fewest
  // items.
  if (!lod) return kLodLevelNear;
  const vitrel::AABBox3d& box = renderer->GetBoundingBox();
  return lod->GetLevel(box.minimum, box.maximum, set_index);
}

// own_state must not be null when the base is a map parameter that has a state, since that state
// is copied into it.
void MapLayoutParameter::AdoptBase(vitrel::LayoutParameter* base, MapLayoutState* own_state) {
  state = own_state;
  if (base == nullptr) return;
  CopyState(*base);
  SetQueues(base->GetQueue(0), base->GetQueue(1));
  SetUserData(base->GetUserData());
  if (auto* map = dynamic_cast<MapLayoutParameter*>(base)) {
    first_word = map->first_word;
    item_parent = map->item_parent;
    current_queue_set = map->current_queue_set;
    pass = map->pass;
    // Copied by value: later changes to this parameter's state do not reach the base's.
    if (map->state != nullptr) *own_state = *map->state;
  }
}

// A mode set on the parameter wins over the engine's. A null parameter or a missing state table
// gives 0, which is not the highlighted mode.
int32_t StyleModeOf(const MapLayoutParameter* parameter) {
  if (parameter == nullptr) return 0;
  if (parameter->style_mode != kStyleModeFromEngine) return parameter->style_mode;
  vitrel::Framework* framework = parameter->GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? states->GetInt(kIntStateStyleMode) : 0;
}

void LayoutRule::RebuildWhenNeeded(MapLayoutParameter* parameter, vitrel::RefQueueSet* set) {
  if (!NeedsRebuild(parameter)) return;
  // Cleared before the build, so that old items do not stay beside the new ones.
  set->Clear();
  // BuildRenderItems gets no set as an argument, so the target has to be named here before the
  // call.
  parameter->current_queue_set = set;
  BuildRenderItems(parameter);
}

// Gives null without a batch or render state, and an empty queue when the build made nothing. The
// items are not queued on the parameter here, unlike in the line rule's Apply.
vitrel::RendererQueue* LayoutRule::Apply(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  if (batch == nullptr || batch->GetRenderState() == nullptr) return nullptr;
  vitrel::RefQueueSet& set = batch->GetRenderState()->GetQueueSet();
  RebuildWhenNeeded(parameter, &set);
  return set.GetQueue();
}

bool LayoutRule::IsStyleReady(RuleBatch* batch, bool flag) {
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  LayoutRenderStyle* style = state != nullptr ? state->GetRenderStyle() : nullptr;
  if (style == nullptr || !style->IsEnabled()) return false;
  if (state->GetStyleRecord() != nullptr && state->GetStyleTable() != nullptr) return true;
  // Reached while the record or its table is missing. A false flag then also clears the style's
  // change flag, so this test can alter the style.
  return style->TestChange(flag);
}

bool LayoutRule::NeedsRebuild(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  if (batch == nullptr || batch->GetRenderState() == nullptr) return false;
  if (batch->HasTileDataChanged()) return true;
  // An empty set counts as not built. A batch that yields no items is therefore tried again on
  // each Apply.
  return batch->GetRenderState()->GetQueueSet().Count() == 0;
}

// Example: flags 0x60 pass at near (0x20 < 0x60) and middle (0x40 < 0x60) but not at far (0x80).
// Flags with 0x20 alone pass at no level, since the comparison is strict.
bool PassesLodFilter(uint32_t flags, int32_t level) {
  const uint32_t bits = flags & kLodFilterMask;
  if (bits == 0) return true;
  // Keeps the index inside the limit table; an unknown level counts as near.
  if (level < 0 || level >= kLodLevelCount) level = kLodLevelNear;
  return kLodFilterLimit[level] < bits;
}

void LayoutRule::FilterRenderItems(MapLayoutParameter* parameter, vitrel::RefQueueSet* queue_set) {
  if (queue_set == nullptr) return;
  vitrel::RendererQueue* queue = queue_set->GetQueue();
  for (size_t i = 0; i < queue->Size(); ++i) {
    vitrel::Renderer* item = queue->GetAt(i);
    const uint32_t flags = item->GetFlagWord();
    // Testing the bits first spares unfiltered items the controller look-up and the bounding box.
    // PassesLodFilter would let them through at any level.
    if ((flags & kLodFilterMask) != 0 &&
        !PassesLodFilter(flags, LevelOf(parameter->GetFramework(), item, kLodSetFilter))) {
      continue;
    }
    QueueItem(parameter, item);
  }
}

void LayoutRule::ReleaseStyle(RuleBatch* batch, bool flag) {
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return;
  if (LayoutRenderStyle* style = state->GetRenderStyle()) {
    if (state->GetStyleRecord() != nullptr && state->GetStyleTable() != nullptr) {
      style->ReleaseStyleResources(flag);
    } else {
      style->Reset();
    }
  }
  // Comes last, because the record and table decide above whether the style releases its resources
  // or is reset.
  state->SetStyle(nullptr, nullptr);
}

void LayoutRule::ResetRenderStyle(RuleBatch* batch) {
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state != nullptr && state->GetRenderStyle() != nullptr) state->GetRenderStyle()->Reset();
}

void LayoutRule::ClearQueue(RuleBatch* batch) {
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state != nullptr) state->GetQueueSet().Clear();
}

// Settles the light style first and the flags word after it, because the effect bits are taken
// from the light style finally in place.
void LayoutRule::SetLightStyle(MapLayoutParameter* parameter, LayoutRenderStyle* style) {
  if (style == nullptr) return;
  vitrel::Framework* framework = parameter->GetFramework();
  // A level of 1 has bit 0x10 clear and ends here without a light style; a level of 0x11 goes on.
  if ((GetIntState(framework, kIntStateRenderEffect) & kPipelineLevelAdvancedBit) == 0) {
    style->SetLightStyle(nullptr);
    CarryLightEffectFlags(style);
    return;
  }
  MapLayoutState* state = parameter->state;
  // A light style already found by the batch's style key is kept; the layout state is the
  // fallback.
  if (style->GetLightStyle() == nullptr && state != nullptr) {
    LightStyleControler* lights = FindLightStyles(framework);
    // The cast cuts the fraction off, so zoom 15.8 looks up level 15.
    const int32_t zoom = static_cast<int32_t>(GetFloatState(framework, kFloatStateZoom));
    // A record in the state takes precedence over the state's light style id.
    if (state->light_style_record != nullptr) {
      style->SetLightStyle(state->light_style_record->LookupSubStyle(zoom));
    } else if (lights != nullptr) {
      style->SetLightStyle(lights->LookupById(state->light_style_id, zoom));
    }
  }
  CarryLightEffectFlags(style);
  if (state != nullptr && state->light_flag != 0) style->SetFlagWord(style->GetFlagWord() | kRenderStyleLightFlag);
}

// The old effect bits are removed before the new ones go in, so none linger from a former light
// style, and other bits stay. Example: word 0x110 with light flags 0x201 keeps 0x10, takes 0x200
// and becomes 0x210.
void LayoutRule::CarryLightEffectFlags(LayoutRenderStyle* style) {
  if (style == nullptr) return;
  // No light style, or one of another type, leaves the effect bits at 0.
  const auto* light = dynamic_cast<const LightShadowStyle*>(style->GetLightStyle());
  const uint32_t effects = light != nullptr ? light->GetFlags() & kRenderStyleLightEffectFlags : 0u;
  style->SetFlagWord((style->GetFlagWord() & ~kRenderStyleLightEffectFlags) | effects);
}

vitrel::SmartPtr<vitrel::RefCounted> LayoutRule::CreateEffect(vitrel::Framework* framework,
                                                              const LayoutStyleRecord* record, int32_t flag) {
  // Callers must expect null, both for a missing record and for a framework without a creator.
  if (record == nullptr) return nullptr;
  vitrel::SmartPtr<StyleObjectCreator> creator = StyleObjectCreator::Find(FindComponentTable(framework));
  if (!creator) return nullptr;
  return creator->CreateEffect(record->effect_type, flag, 0);
}

vitrel::SmartPtr<vitrel::RefCounted> LayoutRule::DispatchEffect(vitrel::Framework* framework,
                                                                const LayoutStyleRecord* record, int32_t flag) {
  vitrel::SmartPtr<EffectDispatchComponent> dispatcher = EffectDispatchComponent::Find(FindComponentTable(framework));
  if (!dispatcher || record == nullptr) return nullptr;
  // Unlike CreateEffect, this passes the framework and the whole record along, not just the effect
  // type.
  return dispatcher->Dispatch(record->effect_type, framework, record, flag);
}

// ---------------------------------------------------------------------------
// LineLayoutRule

vitrel::RefQueueSet* LineLayoutRule::GetQueueSet(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return nullptr;
  const bool second_pass = parameter->pass == kPassSecond;
  // Each pair of mode and pass has its own set, so switching between them shows another set and
  // leaves the first one built.
  if (StyleModeOf(parameter) == kStyleModeHighlight) {
    return second_pass ? &state->GetHighlightPass2QueueSet() : &state->GetHighlightQueueSet();
  }
  return second_pass ? &state->GetPass2QueueSet() : &state->GetQueueSet();
}

void LineLayoutRule::DropItemsOfOtherProgress(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return;
  const float progress = GetFloatState(parameter->GetFramework(), vitrel::kFloatStateTransition);
  // Exact comparison is enough here, because the stored value is a copy of an earlier reading. Any
  // other progress makes the planned items stale.
  if (state->GetPlannedProgress() == progress) return;
  ClearQueue(batch);
  state->SetPlannedProgress(progress);
}

bool LineLayoutRule::NeedsRebuild(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  if (batch == nullptr) return false;
  // Must run before the count below: it may empty the sets, and the empty set is what then asks
  // for the rebuild.
  DropItemsOfOtherProgress(parameter);
  if (batch->HasTileDataChanged()) return true;
  vitrel::RefQueueSet* set = GetQueueSet(parameter);
  return set != nullptr && set->Count() == 0;
}

// Covers the sets of both passes and both modes, since a change of style or progress makes them
// stale together.
void LineLayoutRule::ClearQueue(RuleBatch* batch) {
  LayoutRule::ClearQueue(batch);
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return;
  state->GetPass2QueueSet().Clear();
  state->GetHighlightQueueSet().Clear();
  state->GetHighlightPass2QueueSet().Clear();
}

vitrel::RendererQueue* LineLayoutRule::Apply(MapLayoutParameter* parameter) {
  vitrel::RefQueueSet* set = GetQueueSet(parameter);
  if (set == nullptr) return nullptr;
  RebuildWhenNeeded(parameter, set);
  if (set->Count() != 0) {
    if (parameter->state != nullptr) parameter->state->drawn = 1;
    // Built or kept, the items follow the camera of this frame.
    UpdateEffectFrame(parameter);
    vitrel::RendererQueue* queue = set->GetQueue();
    // Done for kept items too, as a set that was not rebuilt must still hand its items to this
    // parameter.
    for (size_t i = 0; i < queue->Size(); ++i) QueueItem(parameter, queue->GetAt(i));
  }
  return set->GetQueue();
}

void LineLayoutRule::BuildWithStyle(MapLayoutParameter* parameter, LayoutRenderStyle* style,
                                    const std::function<bool(size_t)>& skip) {
  RuleBatch* batch = parameter->current_batch;
  vitrel::Framework* framework = parameter->GetFramework();
  const int32_t zoom = static_cast<int32_t>(GetFloatState(framework, kFloatStateZoom));
  // Made on first need. ProcessRenderStyleInner drops the effect, so a changed effect type gets a
  // new one here.
  if (style->GetRenderEffect() == nullptr) {
    vitrel::SmartPtr<StyleObjectCreator> creator = StyleObjectCreator::Find(FindComponentTable(framework));
    // The raw pointer is good because the temporary lives to the end of the statement, by which
    // time the style's smart pointer holds the effect.
    if (creator) style->SetRenderEffect(creator->CreateEffect(style->GetEffectType(), kEffectArgumentLine, 0).Get());
  }
  SetLightStyle(parameter, style);
  batch->PrepareLayout(parameter, style, zoom);
  if (parameter->state != nullptr) parameter->state->render_style = style;
  parameter->first_word = 0;
  auto* effect = dynamic_cast<LayoutEffect*>(style->GetRenderEffect());
  if (effect != nullptr) {
    const int32_t entry_index = parameter->state != nullptr ? parameter->state->entry_index : 0;
    parameter->item_parent = effect->PrepareItemParent(framework, entry_index, style->GetEffectType());
    const size_t groups = batch->GetGeometryGroupCount();
    for (size_t i = 0; i < groups; ++i) {
      // An empty function tests false, so a null skip lays out every group.
      if (skip && skip(i)) continue;
      effect->LayoutGroup(batch, i, parameter);
    }
  }
  // Runs without an effect as well, so that PrepareLayout above is matched in either case.
  batch->FinishLayout(parameter);
}

void LineLayoutRule::BuildRenderItems(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  if (batch == nullptr || batch->GetRenderState() == nullptr || !batch->HasGeometryGroups()) return;
  // With this engine parameter off, a batch lacking its record or table is not built, and its
  // change flag is cleared.
  if (!IsStyleReady(batch, GetBoolState(parameter->GetFramework(), kBoolStateStyleChangeTest))) return;
  LayoutRenderStyle* style = batch->GetRenderState()->GetRenderStyle();
  BuildWithStyle(parameter, style, nullptr);
}

// The outputs count only when the answer is true; on failure the table may already be filled in
// while the record is null.
bool LineLayoutRule::FindLineStyle(MapStyleParameter& parameter, vitrel::SmartPtr<LayoutStyleTable>* table,
                                   const LayoutStyleRecord** record) {
  RuleBatch* batch = parameter.batch;
  if (batch == nullptr || batch->GetRenderState() == nullptr) return false;
  if (!AcceptedByStyleChecker(parameter)) return false;
  // From here on the old items are gone even if the look-up below fails, whereas a refusal by the
  // checker leaves them in place.
  ClearQueue(batch);
  const float level = static_cast<float>(parameter.level);
  // Both bounds are inclusive: a range of 10 to 14 takes levels 10 and 14 and refuses 15.
  if (level < batch->GetMinLevel() || level > batch->GetMaxLevel()) return false;
  *table = batch->FindStyleTable(kFallbackStyleId);
  if (!*table) return false;
  *record = (*table)->GetRecord(parameter.level);
  return *record != nullptr;
}

bool LineLayoutRule::UpdateStyleData(MapStyleParameter& parameter) {
  vitrel::SmartPtr<LayoutStyleTable> table;
  const LayoutStyleRecord* record = nullptr;
  if (!FindLineStyle(parameter, &table, &record)) return false;
  // Returns before SetStyle, so an undrawable record does not replace the one in the state.
  if (!IsDrawableLineStyle(record)) return false;
  RuleBatch* batch = parameter.batch;
  BatchRenderState* state = batch->GetRenderState();
  // Must precede ProcessRenderStyleInner, which reads the table back from the state and sets a
  // light style that this call would clear.
  state->SetStyle(table.Get(), record);
  if (state->GetRenderStyle() == nullptr) {
    // Made once per render state and reused for later records.
    state->SetRenderStyle(vitrel::MakeSmart<LineRenderStyle>(batch->GetStyleKey()).Get());
  }
  return ProcessRenderStyleInner(parameter, state->GetRenderStyle(), record);
}

bool LineLayoutRule::ProcessRenderStyleInner(MapStyleParameter& parameter, LayoutRenderStyle* style,
                                             const LayoutStyleRecord* record) {
  RuleBatch* batch = parameter.batch;
  if (style == nullptr || batch == nullptr) return false;
  if (parameter.camera_flag != 0) style->SetCameraValue(parameter.zoom);
  if (LightStyleControler* lights = FindLightStyles(parameter.framework)) {
    // Looks up by the batch's style key alone. If that finds nothing, the style has no light style
    // yet and SetLightStyle can fall back to the layout state during the build.
    style->SetLightStyle(lights->LookupSubStyle(batch->GetStyleKey(), kNoLightStyleId, parameter.level));
  }
  // Record, table and attributes are filled in before UpdateFromParameter, because the style takes
  // its data from the parameter.
  parameter.record = record;
  parameter.table = batch->GetRenderState()->GetStyleTable();
  batch->GetAttributeWords(parameter.attributes);
  style->UpdateFromParameter(parameter);
  const int32_t effect_type = GetEffectType(parameter.attributes, record, parameter.data_type);
  // Refused before the effect type and effect are replaced, though the style has already been
  // updated from the parameter.
  if (effect_type == kEffectTypeStyleError) {
    if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
      const uint64_t key = batch->GetStyleKey();
      // The 64-bit key is logged as two halves, upper first: 0x0000000500000007 appears as 5,7.
      logger->Log(kLogLevelInfo, 0, kLayoutLogGroup, kLayoutLogModule, kLogTagStyle, __PRETTY_FUNCTION__, __LINE__,
                  "[this=%p]styleerror, center=%f,%f, zoom=%f, dataType=%d, subResourceType=%d, effecttype=%d, "
                  "msk=%d,%d",
                  static_cast<void*>(this), parameter.center_x, parameter.center_y, static_cast<double>(parameter.zoom),
                  parameter.data_type, batch->GetSubResourceType(), record != nullptr ? record->effect_type : 0,
                  static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xFFFFFFFFu));
    }
    return false;
  }
  style->SetEffectType(effect_type);
  // The old effect may be of another type; BuildWithStyle creates the next one from the type just
  // set.
  style->SetRenderEffect(nullptr);
  return true;
}

// The record's own type stands except for data type 18, where the line category decides. A null
// record gives 0.
int32_t LineLayoutRule::GetEffectType(const uint32_t attributes[3], const LayoutStyleRecord* record,
                                      int32_t data_type) {
  if (record == nullptr) return 0;
  if (data_type != kDataTypeLineCategory) return record->effect_type;
  const int32_t category = record->line_category;
  // Splits category 3: feature category 67 with class 2, 4, 5 or 6 goes on to the switch and gives
  // 513, anything else gives 511 here.
  if (category == kLineCategoryThird && !IsElevatedFlatFeature(attributes[0])) return kEffectTypeOrdinary3DRoad;
  switch (category) {
    case kLineCategoryFirst:
      return kEffectTypeCategory1;
    // Shares its result with unknown categories: 0, not the record's own effect type.
    case kLineCategorySecond:
      return 0;
    case kLineCategoryThird:
      return kEffectTypeCategory3;
    case kLineCategoryFourth:
      return kEffectTypeCategory4;
    default:
      return 0;
  }
}

}  // namespace maco
