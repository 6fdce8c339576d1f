// The rule lists and switches of a view's user parameters and the queries
// over them: the level rules with the minimum level, the mode rule lists A,
// B and C, the POI click filter, the state list, the navigation click
// switch, the page id and the records of the host's business data; and the
// small state queries that labels, styles, the sky and the business message
// functors ask. Filled by the configuration apply step (the records by the
// business data); the queries read the state machine they are given and
// answer false without one.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_modules/business/map_business_data_types.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

// What the host's business data set on the view, kept for its parts.
struct CZvBusinessViewRecords {
  // The subway-highlight switch (the user parameters'
  // SetHighlightSubway).
  bool highlightSubway = false;
  // The sun's position: the date and time moved to UTC and the longitude.
  veld::MsgDataSunDirection sun;
  // The POI colour gradient.
  veld::MapPoiLinearGradient poiGradient;
  // The navigation view status the host set last.
  uint32_t naviViewStatus = 0;
};

class CZvModeRules {
 public:
  // A record of the mode rules: (mode, state) with its rule zoom, which
  // kFloatStateRuleZoom must not exceed.
  struct ModeRule {
    int32_t mode = 0;
    int32_t state = 0;
    float zoom = 0.0f;
    int32_t values[3] = {0, 0, 0};
  };
  struct LevelRule {
    int32_t mode = 0;
    int32_t time = 0;
    int32_t state = 0;
    int32_t level = 0;
  };
  // The page id of the main map.
  static constexpr char kMainMapPageId[] = "ORVO_JWNAVIVMAP_PAGEID_MAIN_MAP";

  void SetMinimumLevel(int32_t level) { m_minimumLevel = level; }
  // Rule mode 0 none, 1 the minimum level, 2 the per-state rules.
  void SetLevelRules(int32_t mode, const std::vector<LevelRule>& rules);
  // Mode rule lists A (0), B (1) and C (2).
  void SetModeRules(int32_t list, const std::vector<ModeRule>& rules);
  void SetPoiClickFilter(bool on, int32_t key45, const std::vector<std::string>& names);
  void SetStateList(bool on, const std::vector<int32_t>& keys);
  void SetNaviClickSwitch(bool on) { m_naviClickSwitch = on ? 1 : 0; }
  void SetPageId(const std::string& page) { m_pageId = page; }
  bool IsMainMapPage() const { return m_pageId == kMainMapPageId; }
  const std::string& GetPageId() const { return m_pageId; }
  // The focus feature-code table: map-state key (mode << 16 | time << 8 |
  // state) to the feature codes that stay shown in that state.
  using FocusFeatureCodes = std::unordered_map<uint32_t, std::set<std::string>>;
  void SetFocusFeatureCodes(FocusFeatureCodes table) { m_focusCodes = std::move(table); }
  // An entry with at least one code exists for the key.
  bool HasFocusFeatureCodes(uint32_t key) const;
  bool IsFocusFeatureCode(uint32_t key, const std::string& code) const;
  // The records of the host's business data.
  CZvBusinessViewRecords& GetBusinessRecords() { return m_business; }

  // List A while bool 195 is on.
  bool MatchesModeRule(const vitrel::StateMachine* states) const;
  // List B and bool 145.
  bool MatchesModeRuleWithSwitch(const vitrel::StateMachine* states) const;
  // The values of the first matching record of list C.
  bool GetModeRuleValues(const vitrel::StateMachine* states, int32_t* out1, int32_t* out2, int32_t* out3) const;
  bool ReachesMinimumLevel(const vitrel::StateMachine* states, int32_t level) const;
  bool IsPoiClickFiltered(const vitrel::StateMachine* states, int32_t source, bool navi) const;
  bool IsStateInList(const vitrel::StateMachine* states) const;

  // Queries of the state machine alone.
  static bool IsFeatureEnabledForState(const vitrel::StateMachine* states, uint32_t flags);
  // Bool 301, unless the view kind is 7 or 8.
  static bool IsSceneOptionOn(const vitrel::StateMachine* states, int32_t sceneValue);
  // The configuration's and the cloud's immersive switches.
  static bool IsImmersiveEntranceAllowed(const vitrel::StateMachine* states);

 private:
  static bool MatchesRuleList(const vitrel::StateMachine* states, const std::vector<ModeRule>& rules,
                              const ModeRule** found);

  int32_t m_minimumLevel = 3;
  int32_t m_levelRuleMode = 0;
  std::vector<LevelRule> m_levelRules;
  std::vector<ModeRule> m_modeRules[3];
  uint8_t m_poiClickFilter = 0;
  std::map<int32_t, std::vector<std::string>> m_poiClickNames;
  uint8_t m_stateListSwitch = 0;
  std::vector<int32_t> m_stateList;
  uint8_t m_naviClickSwitch = 0;
  std::string m_pageId;
  FocusFeatureCodes m_focusCodes;
  CZvBusinessViewRecords m_business;
};
