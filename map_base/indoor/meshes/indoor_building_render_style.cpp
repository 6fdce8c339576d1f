/*
 * Update resolves the layer's style record and loads its four colours into transitions; BeginFade
 * and IsReady then govern when they may be shown. Update ends by clearing the ready flag, so
 * BeginFade or MarkReady has to follow it before IsReady can answer true. Both depend on the mode
 * Update last took from the framework states.
 */
#include "map_base/indoor/meshes/indoor_building_render_style.h"

#include <math.h>

#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

const IndoorStyleRecord* IndoorStyleTable::Find(int32_t index) const {
  const auto found = records.find(index);
  return found != records.end() ? &found->second : nullptr;
}

IndoorBuildingRenderStyle::IndoorBuildingRenderStyle() = default;

IndoorBuildingRenderStyle::~IndoorBuildingRenderStyle() = default;

void IndoorBuildingRenderStyle::Update(const RenderStyleUpdateContext& context) {
  const IndoorStyleInputs* inputs = context.indoor;
  if (inputs == nullptr) return;
  SetSortKey(inputs->order_info[1], inputs->order_info[0]);

  const IndoorStyleTable* table = inputs->style_table;
  const IndoorStyleRecord* record = nullptr;
  if (table != nullptr) {
    // An index that is set but absent from the table gives null, not the default record.
    record = inputs->layer_info != nullptr && inputs->layer_info->style_index >= 0
                 ? table->Find(inputs->layer_info->style_index)
                 : table->Default();
  }
  // The sort key is already replaced here, while colours, ceiling, mode and ready flag keep their
  // earlier values.
  if (record == nullptr || record->kind != kStyleRecordKindIndoor) {
    SetRecordFound(false);
    return;
  }
  SetRecordFound(true);

  for (int32_t i = 0; i < kIndoorStyleColors; ++i) {
    colors_[i].Set(record->colors[kIndoorStyleRecordEntry[i]].ToRgba(), context.gradual != 0);
  }
  if (table->level_word > 0) {
    // The ceiling never falls: from 17, a level word of 15 leaves 17 and one of 19 gives 19.
    level_ceiling_ = fmaxf(truncf(level_ceiling_), static_cast<float>(table->level_word));
  }
  vitrel::StateMachine* states = context.framework != nullptr ? context.framework->GetStateMachine() : nullptr;
  const bool full =
      states != nullptr && states->GetBool(kBoolStateIndoor3dForced) && states->GetBool(kBoolStateIndoorFullLook);
  plain_mode_ = full ? kIndoorStyleFullMode : kIndoorStylePlainMode;
  ClearReady();
}

void IndoorBuildingRenderStyle::BeginFade(bool begin, const ColorTransition* source) {
  ready_ = 1;
  if (!begin && plain_mode_ != kIndoorStylePlainMode) return;
  for (ColorTransition& color : colors_) {
    color.previous = color.current;
    if (source != nullptr) color.current = source->Evaluate(1.0f);
    // Zeroed after the source is copied, as the source would bring its own alpha along.
    color.current.a = 0.0f;
  }
}

void IndoorBuildingRenderStyle::MarkReady(const ColorTransition* transition) { BeginFade(false, transition); }

bool IndoorBuildingRenderStyle::IsReady(bool flag) {
  if (!ready_) return false;
  if (flag) return true;
  return plain_mode_ == kIndoorStyleFullMode && height_scale_ > 0.0f;
}

}  // namespace maco
