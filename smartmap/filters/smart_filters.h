// Filters of a smart-map scene: init filters run on the items that have
// just entered the scene, cull filters on every item of the frame; the two
// managers that hold them by id, the stable selection that keeps a cull
// rule's choice steady from frame to frame, and the filter registry of one
// scene with its auto-pop state and state collectors.
//
// Threads: the view's logic thread (scene loading and culling).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "smartmap/filters/smart_actions.h"
#include "smartmap/filters/smart_evaluate.h"
#include "smartmap/filters/smart_pop.h"
#include "smartmap/smart_scene_records.h"

namespace smartmap {
namespace expression {

// Filter scopes.
inline constexpr int32_t kScopeInit = 0;
inline constexpr int32_t kScopeCull = 1;

// A rule: conditions, then actions; a rule without conditions fails.
struct FilterRule {
  int32_t level = 1;
  std::vector<BoolFunType> conditions;
  std::vector<BoolFunType> actions;
};

// When a walk over the rules ends early.
struct RuleOptions {
  bool stopWhenFirstFails = false;
  bool stopWhenRulePasses = false;
  bool stopWhenConditionsFail = false;
  bool stopWhenActionFails = false;
  int32_t minLevel = -1;
};

void RunRules(const std::vector<FilterRule>& rules, const RuleOptions& options, EvaluateContext& context);

class Filter {
 public:
  explicit Filter(const vitrel::SmartPtr<CZvSmartMapFilterData>& data);
  virtual ~Filter() = default;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  virtual void run(EvaluateContext& context) = 0;

  bool m_bValid = true;
  std::string m_strName;
  // The data whose expression trees the rules evaluate.
  vitrel::SmartPtr<CZvSmartMapFilterData> m_pFilterData;

 protected:
  FilterRuleSet m_ruleSet;
  std::vector<FilterRule> m_rules;
};

class InitFilter : public Filter {
 public:
  explicit InitFilter(const vitrel::SmartPtr<CZvSmartMapFilterData>& data);
  void run(EvaluateContext& context) override;
};

class CullFilter : public Filter {
 public:
  explicit CullFilter(const vitrel::SmartPtr<CZvSmartMapFilterData>& data);
  void run(EvaluateContext& context) override;
  // Validity by name: a change restarts the time-dependent variables.
  void setValid(bool valid);

  const std::vector<uint64_t>& keptKeys() const { return m_vecKeptKeys; }

 private:
  bool stableSelection(EvaluateContext& context);

  std::vector<uint64_t> m_vecKeptKeys;
  std::vector<uint64_t> m_vecPrevKeys;
  bool m_bValidChanged = false;
};

// Filters by the id of their data, run in ascending id.
template <typename FilterType>
class FilterManager {
 public:
  void AddOneFilterData(const vitrel::SmartPtr<CZvSmartMapFilterData>& data);
  void RemoveOneFilterData(const vitrel::SmartPtr<CZvSmartMapFilterData>& data);
  void ApplyFilters(EvaluateContext& context);
  void clear() { m_filters.clear(); }
  size_t size() const { return m_filters.size(); }
  FilterType* find(uint32_t id);

  bool m_bNewFilter = false;
  std::map<uint32_t, std::unique_ptr<FilterType>> m_filters;
};

class InitFilterManager : public FilterManager<InitFilter> {};

class CullFilterManager : public FilterManager<CullFilter> {
 public:
  void SetFilterValidByName(const std::string& name, bool valid);
};

class FilterRegistry {
 public:
  ~FilterRegistry() { clear(); }

  // Keeps the data and builds the filters it brings; whether the scene
  // has filters.
  bool addFilters(const std::vector<vitrel::SmartPtr<CZvSmartMapFilterData>>& list);
  void rebuild();
  void removeFilters(const std::vector<vitrel::SmartPtr<CZvSmartMapFilterData>>& list);
  // m_mapCullValidity onto the cull filters.
  void applyValidity();
  // One pass: the collectors re-applied, the init filters over the items
  // that entered the scene, the cull filters over the frame's items (a
  // group's members stand for it).
  void evaluate(EvaluateServices* view, DynamicSceneApi* sceneApi, const std::vector<veld::MapDataPtr>& entered,
                const std::vector<veld::MapDataPtr>& frame);
  void clear();

  bool m_bHasFilters = false;
  std::vector<vitrel::SmartPtr<CZvSmartMapFilterData>> m_vecFilterData;
  InitFilterManager m_initFilters;
  CullFilterManager m_cullFilters;
  AutoPopState m_popState;
  std::map<std::string, bool> m_mapCullValidity;
  StateCollectors m_mapCollectors;
};

}  // namespace expression
}  // namespace smartmap
