/*
 * Answers yes-or-no questions about the view by matching integer, float and bool values read from
 * the state machine against lists and switches held here. The setters replace those lists, and the
 * const queries read them afresh on each call, so a new list takes effect at the next query. The
 * three mode rule lists share one matcher, and their callers differ in the extra switch they
 * require. The static queries use no stored lists and depend on their arguments alone.
 */
#include "map_modules/config/zv_mode_rules.h"

#include <algorithm>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

// The first match wins, so order matters among rules with equal mode and state. With zoom limits
// 10 then 15, a zoom of 12 skips the first and takes the second; were 15 listed first, the 10 rule
// could never be reached. The pointer handed out refers into the caller's vector and holds only
// until that list is replaced.
bool CZvModeRules::MatchesRuleList(const vitrel::StateMachine* states, const std::vector<ModeRule>& rules,
                                   const ModeRule** found) {
  if (states == nullptr) return false;
  const int32_t mode = states->GetInt(vitrel::kIntStateMapMode);
  const int32_t state = states->GetInt(vitrel::kIntStateMapState);
  const float zoom = states->GetFloat(vitrel::kFloatStateRuleZoom);
  for (const ModeRule& rule : rules) {
    if (rule.mode == mode && rule.state == state && zoom <= rule.zoom) {
      if (found != nullptr) *found = &rule;
      return true;
    }
  }
  return false;
}

bool CZvModeRules::MatchesModeRule(const vitrel::StateMachine* states) const {
  if (states == nullptr || !states->GetBool(vitrel::kBoolStateModeRules)) return false;
  return MatchesRuleList(states, m_modeRules[0], nullptr);
}

bool CZvModeRules::MatchesModeRuleWithSwitch(const vitrel::StateMachine* states) const {
  if (states == nullptr) return false;
  return MatchesRuleList(states, m_modeRules[1], nullptr) && states->GetBool(vitrel::kBoolStateModeRuleSwitch);
}

// On false the outputs are left untouched, so callers must initialise them. Null outputs are
// skipped.
bool CZvModeRules::GetModeRuleValues(const vitrel::StateMachine* states, int32_t* out1, int32_t* out2,
                                     int32_t* out3) const {
  const ModeRule* rule = nullptr;
  if (!MatchesRuleList(states, m_modeRules[2], &rule)) return false;
  if (out1 != nullptr) *out1 = rule->values[0];
  if (out2 != nullptr) *out2 = rule->values[1];
  if (out3 != nullptr) *out3 = rule->values[2];
  return true;
}

bool CZvModeRules::ReachesMinimumLevel(const vitrel::StateMachine* states, int32_t level) const {
  // This mode never reads the state machine, so it also answers for a null one.
  if (m_levelRuleMode == 1) return level >= m_minimumLevel;
  if (m_levelRuleMode != 2) return false;
  if (states == nullptr) return false;
  const int32_t mode = states->GetInt(vitrel::kIntStateMapMode);
  const int32_t state = states->GetInt(vitrel::kIntStateMapState);
  const int32_t time = states->GetInt(vitrel::kIntStateMapTime);
  int32_t threshold = m_minimumLevel;
  bool matched = false;
  for (const LevelRule& rule : m_levelRules) {
    if (rule.mode != mode || rule.state != state || rule.time != time) continue;
    matched = true;
    // The scan does not stop at a match, so the last matching rule with a level other than 30
    // decides. With a minimum of 3, matches of 12 then 30 give threshold 12, while a lone 30
    // leaves 3.
    if (rule.level != 30) threshold = rule.level;  // 30: keep the previous threshold
  }
  return matched && level >= threshold;
}

bool CZvModeRules::IsPoiClickFiltered(const vitrel::StateMachine* states, int32_t source, bool navi) const {
  if (states == nullptr) return false;
  // Source 1 depends only on the navigation switch and map state; the name lists are not
  // consulted.
  if (source == 1) {
    if (m_naviClickSwitch == 0) return false;
    const int32_t state = states->GetInt(vitrel::kIntStateMapState);
    return state == 0 || (state == 10 && navi);
  }
  if (m_poiClickFilter == 0 || !states->GetBool(vitrel::kBoolStateCloudLoaded)) return false;
  auto found = m_poiClickNames.find(states->GetInt(vitrel::kIntStateMapModeTimeState));
  if (found == m_poiClickNames.end()) return false;
  const std::string name = states->GetValue(vitrel::kValueStatePoiName).ToString();
  return std::find(found->second.begin(), found->second.end(), name) != found->second.end();
}

bool CZvModeRules::IsStateInList(const vitrel::StateMachine* states) const {
  if (m_stateListSwitch == 0 || states == nullptr) return false;
  // This flag is tested before the globe checks, so it wins even while the earth is shown.
  if (states->GetBool(vitrel::kBoolStateInStateList)) return true;
  if (states->GetBool(vitrel::kBoolStateShowEarth) || states->GetBool(vitrel::kBoolStateExcludesGlobe)) return false;
  return std::find(m_stateList.begin(), m_stateList.end(), states->GetInt(vitrel::kIntStateMapModeTimeState)) !=
         m_stateList.end();
}

// Bit 0 of the option mask and the two globe checks apply whatever the flags; each flag bit adds a
// condition. Flags 0x22 need both the FBO switch and state 0 with mode 0 or 3.
bool CZvModeRules::IsFeatureEnabledForState(const vitrel::StateMachine* states, uint32_t flags) {
  if (states == nullptr || (states->GetInt(vitrel::kIntStateOptionMask) & 1) == 0) return false;
  const bool a = (flags & 0x2u) != 0 ? states->GetBool(vitrel::kBoolStateFboControl) : true;
  if (!a) return false;
  if ((flags & 0x20u) != 0) {
    const int32_t mode = states->GetInt(vitrel::kIntStateMapMode);
    if (!(states->GetInt(vitrel::kIntStateMapState) == 0 && (mode == 0 || mode == 3))) return false;
  }
  return !states->GetBool(vitrel::kBoolStateGlobe) && !states->GetBool(vitrel::kBoolStateExcludesGlobe);
}

bool CZvModeRules::IsSceneOptionOn(const vitrel::StateMachine* states, int32_t sceneValue) {
  if (states == nullptr || sceneValue == 7 || sceneValue == 8) return false;
  return states->GetBool(vitrel::kBoolStateSceneOption);
}

bool CZvModeRules::IsImmersiveEntranceAllowed(const vitrel::StateMachine* states) {
  return states != nullptr && states->GetBool(vitrel::kBoolStateImmersive) &&
         states->GetBool(vitrel::kBoolStateImmersiveCloudEnabled);
}

void CZvModeRules::SetLevelRules(int32_t mode, const std::vector<LevelRule>& rules) {
  m_levelRuleMode = mode;
  m_levelRules = rules;
}

void CZvModeRules::SetModeRules(int32_t list, const std::vector<ModeRule>& rules) {
  // An index outside 0 to 2 is ignored, which keeps the write inside the array.
  if (list >= 0 && list < 3) m_modeRules[list] = rules;
}

// The switch is shared by all keys, but names are replaced for the given key only. Turning it off
// still stores the names passed.
void CZvModeRules::SetPoiClickFilter(bool on, int32_t key45, const std::vector<std::string>& names) {
  m_poiClickFilter = on ? 1 : 0;
  m_poiClickNames[key45] = names;
}

void CZvModeRules::SetStateList(bool on, const std::vector<int32_t>& keys) {
  m_stateListSwitch = on ? 1 : 0;
  m_stateList = keys;
}

// An entry with an empty set counts the same as no entry.
bool CZvModeRules::HasFocusFeatureCodes(uint32_t key) const {
  auto found = m_focusCodes.find(key);
  return found != m_focusCodes.end() && !found->second.empty();
}

bool CZvModeRules::IsFocusFeatureCode(uint32_t key, const std::string& code) const {
  auto found = m_focusCodes.find(key);
  return found != m_focusCodes.end() && found->second.count(code) != 0;
}
