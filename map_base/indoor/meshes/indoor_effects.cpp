/*
 * Finds the style record of each indoor sub-resource and builds its draw queue, keeping both in
 * the sub-resource's holder. ApplyStyle fills in the level, list, record and renderer ids; Prepare
 * later takes a frame, has the virtual Render rebuild the queue when it is stale, and reports
 * whether there is one. The side and batch effects may restyle inside Prepare, ahead of the shared
 * check for a record. One effect object serves many sub-resources, so whatever differs between
 * them has to live in the holder.
 */
#include "map_base/indoor/meshes/indoor_effects.h"

#include <math.h>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_base/indoor/indoor_shop_batch.h"

namespace maco {

namespace {

// Style mode of the moded look-up with the mode flag set.
constexpr int32_t kIndoorModedStyleMode = 1;

// Rounds down before the cast, which alone would cut towards zero: 17.9 gives 17, and -0.5 gives
// -1 instead of 0.
int32_t LevelOfZoom(float zoom) { return static_cast<int32_t>(floorf(zoom)); }

}  // namespace

// The index receives the row only together with a returned list and is -1 on every failure. An
// entry of another type counts as missing, since the dynamic_cast then gives null.
StyleRecordTable* FindIndoorStyleList(StyleManager* style_manager, uint64_t style_key, int32_t slot, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (style_manager == nullptr || style_manager->GetRecordSet() == nullptr) return nullptr;
  StyleRecordRegistry* registry = style_manager->GetRecordSet();
  const int32_t row = registry->FindIndex(style_key);
  if (row == kStyleNoIndex) return nullptr;
  auto* list = dynamic_cast<StyleRecordTable*>(registry->GetAt(row, slot));
  // The view's style framework files the style file records in the main
  // set alone: a slot without the record reads that set.
  if (list == nullptr && slot != kStyleRecordSetMain) {
    list = dynamic_cast<StyleRecordTable*>(registry->GetAt(row, kStyleRecordSetMain));
  }
  if (list != nullptr && index != nullptr) *index = row;
  return list;
}

IndoorSubResourceEffect::~IndoorSubResourceEffect() = default;

bool IndoorSubResourceEffect::StyleHolder(IndoorEffectHolder* holder, StyleManager* style_manager, uint64_t key,
                                          int32_t type, int32_t level) {
  StyleRecordTable* list = FindIndoorStyleList(style_manager, key, kIndoorLookupSlot0);
  // A list of the wrong type is treated like a missing record, so TakeStyle resets the holder in
  // both cases.
  StyleItem* record = (list != nullptr && list->GetType() == type) ? list->GetRecord(level) : nullptr;
  return TakeStyle(holder, list, record);
}

bool IndoorSubResourceEffect::TakeStyle(IndoorEffectHolder* holder, StyleRecordTable* list, StyleItem* record) {
  if (record == nullptr) {
    holder->ResetStyle();
    return false;
  }
  holder->list = list;
  holder->record = record;
  return true;
}

// Queues are cleared and the level stored before the look-up, so a failed look-up leaves no queue
// built from the former style. The renderer id changes only on success.
bool IndoorSubResourceEffect::ApplyOwnStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level,
                                            int32_t type, int32_t renderer_id) {
  IndoorEffectHolder* holder = sub_resource->Holder();
  holder->ClearQueues();
  holder->level = level;
  if (!StyleHolder(holder, style_manager, holder->StyleKey(), type, level)) return false;
  holder->renderer_id = renderer_id;
  return true;
}

bool IndoorSubResourceEffect::NeedsRefresh(const IndoorSubResource& sub_resource,
                                           const IndoorEffectFrame& frame) const {
  return frame.grid_refresh || frame.force_rebuild || frame.rebuild_state || !sub_resource.Holder()->HasQueue();
}

bool IndoorSubResourceEffect::Prepare(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) {
  IndoorEffectHolder* holder = sub_resource->Holder();
  // Only a styled holder draws.
  if (!holder->record) return false;
  if (NeedsRefresh(*sub_resource, frame)) {
    holder->ClearQueues();
    Render(sub_resource, frame);
  }
  return holder->HasQueue();
}

void IndoorSubResourceEffect::Render(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) {
  (void)frame;
  IndoorEffectHolder* holder = sub_resource->Holder();
  holder->queue.clear();
  for (const auto& item : sub_resource->Items()) holder->queue.push_back(item.Get());
  // Set even when the sub-resource has no items.
  holder->queue_built = true;
}

bool IndoorRegionEffect::ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) {
  return ApplyOwnStyle(sub_resource, style_manager, level, kIndoorStyleTypeArea, kIndoorRendererArea);
}

bool IndoorRoadEffect::ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) {
  return ApplyOwnStyle(sub_resource, style_manager, level, kIndoorStyleTypeLine, kIndoorRendererLine);
}

void IndoorRoadEffect::Render(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) {
  IndoorEffectHolder* holder = sub_resource->Holder();
  // The comparison is with the last stored value, not the last frame's, so small steps add up
  // until they pass the epsilon. It runs only when the queue is rebuilt.
  if (frame.has_line_value && fabsf(frame.line_value - holder->line_value) > kIndoorLineValueEpsilon) {
    holder->line_value = frame.line_value;
  }
  IndoorSubResourceEffect::Render(sub_resource, frame);
}

bool IndoorShopEffect::ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) {
  if (!ApplyOwnStyle(sub_resource, style_manager, level, kIndoorStyleTypeBuilding, kIndoorRendererParts)) return false;
  sub_resource->Holder()->technique_id = kIndoorTechniqueParts;
  return true;
}

uint64_t IndoorSideEffect::SideStyleKey(const IndoorEffectHolder& holder) {
  if (holder.mode_flag || holder.moded_lookup) return holder.StyleKey();
  // The cast widens the key before the shift, which moves it into the upper half: a main key of 5
  // gives 0x500000000 combined with the sub key.
  return (static_cast<uint64_t>(holder.main_key) << 32) | kIndoorSideSubKey;
}

bool IndoorSideEffect::ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) {
  IndoorEffectHolder* holder = sub_resource->Holder();
  holder->ClearQueues();
  holder->level = level;
  const uint64_t key = SideStyleKey(*holder);
  if (!holder->moded_lookup) {
    if (!StyleHolder(holder, style_manager, key, kIndoorStyleTypeBuilding, level)) return false;
  } else {
    StyleRecordTable* list = FindIndoorStyleList(style_manager, key, kIndoorLookupSlot0);
    StyleItem* record = nullptr;
    if (list != nullptr && list->GetType() == kIndoorStyleTypeBuilding) {
      // The record in the flag's mode, falling back to mode 0; the list's
      // own mode is restored afterwards.
      const int32_t mode = list->GetMode();
      const uint8_t sub_mode = list->GetSubMode();
      const bool fall_back = list->GetFallBack();
      list->SetMode(holder->mode_flag ? kIndoorModedStyleMode : 0, 0, true);
      record = list->GetRecord(level);
      // The mode belongs to the list, which comes from the style manager's registry; left changed,
      // it would affect later look-ups by other holders.
      list->SetMode(mode, sub_mode, fall_back);
    }
    if (!TakeStyle(holder, list, record)) return false;
  }
  holder->renderer_id = kIndoorRendererParts;
  holder->technique_id = kIndoorTechniqueParts;
  return true;
}

bool IndoorSideEffect::Prepare(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) {
  IndoorEffectHolder* holder = sub_resource->Holder();
  const bool mode = frame.mode_switch_a && frame.mode_switch_b;
  if (mode != holder->mode_flag) {
    // Stored before restyling because ApplyStyle reads the flag for both the style key and the
    // list mode.
    holder->mode_flag = mode;
    if (!ApplyStyle(sub_resource, frame.style_manager, LevelOfZoom(frame.zoom))) holder->ResetStyle();
  }
  return IndoorSubResourceEffect::Prepare(sub_resource, frame);
}

// Styles each member on its own, then gives the holder the list and record of the last member that
// found one. The result is true only when every member succeeded: with three members and no record
// for the second, the holder takes the third's style and the call still returns false. Without
// members the record stays null, and the holder is reset.
bool IndoorShopBatchEffect::ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) {
  IndoorEffectHolder* holder = sub_resource->Holder();
  holder->ClearQueues();
  holder->level = level;
  bool all = !holder->members.empty();
  StyleItem* last = nullptr;
  StyleRecordTable* last_list = nullptr;
  for (const auto& member : holder->members) {
    member->ResetStyle();
    member->level = level;
    if (!StyleHolder(member.Get(), style_manager, member->StyleKey(), kIndoorStyleTypeBuilding, level)) {
      all = false;
      continue;
    }
    last = member->record.Get();
    last_list = member->list.Get();
  }
  if (!TakeStyle(holder, last_list, last)) return false;
  holder->renderer_id = kIndoorRendererParts;
  holder->technique_id = kIndoorTechniqueParts;
  return all;
}

bool IndoorShopBatchEffect::Prepare(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) {
  // The unchecked cast relies on IndoorEffectFor, which picks this effect only when IsBatch is
  // true.
  auto* batch = static_cast<IndoorShopBatchSubResource*>(sub_resource);
  if (batch->OverridesChanged()) {
    batch->SetOverridesChanged(false);
    // A member without a record leaves the others styled; without any the
    // holder has no style (ApplyStyle resets it).
    ApplyStyle(sub_resource, frame.style_manager, LevelOfZoom(frame.zoom));
  }
  return IndoorSubResourceEffect::Prepare(sub_resource, frame);
}

void IndoorShopBatchEffect::Render(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) {
  (void)frame;
  auto* batch = static_cast<IndoorShopBatchSubResource*>(sub_resource);
  IndoorEffectHolder* holder = sub_resource->Holder();
  // Created at the first render and kept in the holder; later renders update the same material.
  if (!holder->material) holder->material = vitrel::MakeSmart<IndoorShopBatchMaterial>();
  static_cast<IndoorShopBatchMaterial*>(holder->material.Get())->Update(*holder, batch->BatchIfMade());
  // Renderers made from the earlier colours are made again.
  ++holder->material_version;
  // The queue is left empty but marked as built, because a batch draws through its material and
  // the base Render, which would add the items, is not called.
  holder->queue.clear();
  holder->queue_built = true;
}

// The batch test comes before the switch, so a batch gets the batch effect whatever its kind.
// Kinds outside the switch give null, which the caller has to handle.
IndoorSubResourceEffect* IndoorEffectFor(const IndoorSubResource& sub_resource) {
  static IndoorRegionEffect region;
  static IndoorRoadEffect road;
  static IndoorShopEffect shop;
  static IndoorSideEffect side;
  static IndoorShopBatchEffect batch;
  if (sub_resource.IsBatch()) return &batch;
  switch (sub_resource.Kind()) {
    case kIndoorKindFloor:
    case kIndoorKindRoof:
      return &region;
    case kIndoorKindRoad:
      return &road;
    case kIndoorKindShop:
      return &shop;
    case kIndoorKindSide:
      return &side;
    default:
      return nullptr;
  }
}

}  // namespace maco
