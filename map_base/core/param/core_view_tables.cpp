/*
 * Fills and reads a view's keyed tables, and forwards a few values to a state machine that the
 * caller passes in. Some setters only write to that state machine, while others also keep a copy
 * here for later readers.
 */
#include "map_base/core/param/core_view_tables.h"

#include "map_base/core/param/core_user_parameter_ids.h"
#include "render/base/state_machine.h"

namespace {

// The colour-pick table's default colour.
constexpr float kDefaultPickColor[4] = {0.0f, 0.0f, 0.0f, 0.3f};

}  // namespace

CoreViewTables::CoreViewTables() : m_shadowSplits(1) { InitColorPickTable(); }

void CoreViewTables::InitColorPickTable() {
  ColorPickEntry entry;
  for (int32_t i = 0; i < 4; ++i) entry.rgba[i] = kDefaultPickColor[i];
  entry.layoutNodeId = kDefaultColorPickNode;
  m_colorPicks[kDefaultColorPickKey] = entry;
}

const ColorPickEntry* CoreViewTables::FindColorPick(int32_t key) const {
  auto found = m_colorPicks.find(key);
  return found != m_colorPicks.end() ? &found->second : nullptr;
}

void CoreViewTables::SetMountainLabel(vitrel::StateMachine* states, bool on) {
  if (states != nullptr) states->SetBool(maco::kBoolStateMountainLabel, on);
}

void CoreViewTables::SetCloudSwitch(vitrel::StateMachine* states, const CloudSwitchRecord& record) {
  if (states == nullptr) return;
  states->SetBool(maco::kBoolStateCloudSwitch, record.enabled);
  // A disabled record ends here, so floats 66 and 67 keep whatever they held before.
  if (!record.enabled) return;
  states->SetFloat(maco::kFloatStateCloudFirst, record.first);
  states->SetFloat(maco::kFloatStateCloudSecond, record.second);
}

void CoreViewTables::SetSixFloatRecord(vitrel::StateMachine* states, const SixFloatRecord& record) {
  // Stored before the null check, so the getter returns the new record even without a state
  // machine.
  m_sixFloats = record;
  if (states != nullptr) states->SetFloat(maco::kFloatStateSixFloatFirst, record.values[0]);
}

// With firstStep {5: 9} and secondStep {9: 40}, id 5 gives 40; without the 9 entry it gives -1.
int32_t CoreViewTables::LookupTwoStep(int32_t id) const {
  auto first = m_keyedB.firstStep.find(id);
  if (first == m_keyedB.firstStep.end()) return -1;
  auto second = m_keyedB.secondStep.find(first->second);
  return second != m_keyedB.secondStep.end() ? second->second : -1;
}

void CoreViewTables::SetFogSettings(FogSettings settings) {
  m_fogSettings = std::move(settings);
  // The release store pairs with the acquire load in GetPublishedFogType.
  m_publishedFogType.store(m_fogSettings.fogType, std::memory_order_release);
}
