/*
 * Turns filter records into lists of callables once, at construction, and replays those lists over
 * an EvaluateContext on each pass. FilterRegistry::evaluate drives it: init filters see the
 * entered items as candidates, then cull filters see the frame's items through a second, fresh
 * context. Within one manager the filters share that context in ascending id order, so whatever a
 * filter does not reset reaches the next one. A cull filter restarts its candidates and selection
 * on each run and carries its kept keys from frame to frame. The callables point into evaluators
 * owned by the filter, so they must not outlive it.
 */
#include "smartmap/filters/smart_filters.h"

#include <algorithm>
#include <unordered_set>

#include "smartmap/filters/smart_rank.h"
#include "smartmap/smart_data_cache.h"
#include "smartmap/smart_log.h"

namespace smartmap {
namespace expression {

namespace {

// Stands in for a missing condition and serves as the do-nothing action of an init filter's own
// condition rule.
bool Always(EvaluateContext&) { return true; }

// Copies the candidates into the selection.
bool CopyCandidates(EvaluateContext& context) {
  // As the fallback condition of cull rules this makes "no condition" mean "select every
  // candidate", so the actions that follow still find a selection.
  context.m_vecSelected = context.m_vecFilteredObjs;
  return true;
}

// The candidates become the selection.
bool NarrowCandidates(EvaluateContext& context) {
  // Later rules of the same filter then choose only among these survivors. If the condition passed
  // but selected nothing, they start with no candidates at all.
  context.m_vecFilteredObjs = context.m_vecSelected;
  context.m_vecSelected.clear();
  return true;
}

// A rule's conditions from a tree: the compiled entries, or `fallback`
// when the tree compiles to nothing.
std::vector<BoolFunType> Conditions(FilterRuleSet& rules, CZvSmartMapExprData* tree, const BoolFunType& fallback) {
  std::vector<BoolFunType> compiled;
  rules.compileCondition(tree, compiled);
  std::vector<BoolFunType> conditions;
  if (compiled.empty()) {
    conditions.push_back(fallback);
    return conditions;
  }
  // A tree that yields only empty entries, such as a single leaf with an unknown key, ends with no
  // conditions, and RunRules fails such a rule. The fallback is for an absent result only. Beside
  // a known key, an unknown one is just ignored.
  for (const BoolFunType& entry : compiled) {
    if (entry) conditions.push_back(entry);
  }
  return conditions;
}

// The callable is taken before the move, because the local pointer is null afterwards. The rule
// set must adopt the action so that it lives as long as the rule that calls it; the callable adopt
// returns is not needed.
BoolFunType ActionOf(FilterRuleSet& rules, CZvSmartMapExprData* tree, bool transient) {
  auto action = std::make_unique<DoAction>(tree, transient);
  BoolFunType callable = action->getAction();
  rules.adopt(std::move(action));
  return callable;
}

}  // namespace

// Walks the rules in order; conditions and actions both stop at their first false. A rule skipped
// by level does not count as the first one: with minLevel 2 and levels 1, 2, the second rule is
// the one stopWhenFirstFails looks at.
void RunRules(const std::vector<FilterRule>& rules, const RuleOptions& options, EvaluateContext& context) {
  bool first = true;
  for (const FilterRule& rule : rules) {
    if (rule.level < options.minLevel) continue;
    bool passed = !rule.conditions.empty();
    for (const BoolFunType& condition : rule.conditions) {
      if (!condition(context)) {
        passed = false;
        break;
      }
    }
    const bool wasFirst = first;
    first = false;
    if (!passed) {
      if ((wasFirst && options.stopWhenFirstFails) || options.stopWhenConditionsFail) return;
      continue;
    }
    // A rule that passes without having any actions counts as having acted.
    bool acted = true;
    for (const BoolFunType& action : rule.actions) {
      if (!action(context)) {
        acted = false;
        break;
      }
    }
    if (acted && options.stopWhenRulePasses) return;
    if (!acted && options.stopWhenActionFails) return;
  }
}

// Null data gives a valid filter without a name or rules, whose run changes nothing through rules.
// The data reference is kept because the evaluators hold raw pointers into its trees.
Filter::Filter(const vitrel::SmartPtr<CZvSmartMapFilterData>& data) : m_pFilterData(data) {
  if (!data) return;
  // Data without an initial validity make a valid filter.
  m_bValid = data->m_bHasInitValid ? data->m_bInitValid : true;
  m_strName = data->m_strName;
}

// The filter's own condition becomes the first rule. Under the default options used by run, a
// failed rule skips only its own actions, so the records' rules are still tried after it.
InitFilter::InitFilter(const vitrel::SmartPtr<CZvSmartMapFilterData>& data) : Filter(data) {
  if (!data) return;
  if (data->m_condition) {
    FilterRule rule;
    rule.conditions = Conditions(m_ruleSet, data->m_condition->m_condition.get(), Always);
    rule.actions.push_back(Always);
    m_rules.push_back(std::move(rule));
  }
  for (const std::unique_ptr<CZvSmartMapFilterRule>& record : data->m_rules) {
    if (!record) continue;
    FilterRule rule;
    rule.conditions = Conditions(m_ruleSet, record->m_condition.get(), Always);
    rule.actions.push_back(ActionOf(m_ruleSet, record->m_action.get(), false));
    m_rules.push_back(std::move(rule));
  }
}

// The selection may hold what the previous filter in the manager left there. The candidates are
// not restored, so this filter sees them as the earlier ones left them.
void InitFilter::run(EvaluateContext& context) {
  context.m_vecSelected.clear();
  if (!context.m_vecFilteredObjs.empty()) RunRules(m_rules, RuleOptions(), context);
}

// The filter's own condition comes first and narrows the candidates. With stopWhenFirstFails set
// in run, its failure ends the whole filter; without such a condition, the first record's rule
// takes that role.
CullFilter::CullFilter(const vitrel::SmartPtr<CZvSmartMapFilterData>& data) : Filter(data) {
  if (!data) return;
  if (data->m_condition) {
    FilterRule rule;
    rule.conditions = Conditions(m_ruleSet, data->m_condition->m_condition.get(), CopyCandidates);
    rule.actions.push_back(NarrowCandidates);
    m_rules.push_back(std::move(rule));
  }
  for (const std::unique_ptr<CZvSmartMapFilterRule>& record : data->m_rules) {
    if (!record) continue;
    FilterRule rule;
    CZvSmartMapExprData* expression = record->m_expression.get();
    rule.conditions = Conditions(m_ruleSet, expression, CopyCandidates);
    // Read m_bStatic only after Conditions has compiled the tree, since creating a time-dependent
    // variable makes its node dynamic. A dynamic rule skips the stabilising step, so its selection
    // can change at once. For the others the step precedes the action, which then works on the
    // steadied selection.
    if (expression == nullptr || expression->m_bStatic) {
      rule.actions.push_back([this](EvaluateContext& context) { return stableSelection(context); });
    }
    rule.actions.push_back(ActionOf(m_ruleSet, record->m_action.get(), true));
    m_rules.push_back(std::move(rule));
  }
}

// The flag stays set until the next run that gets past its early return, so a filter switched off
// and on again between two frames still restarts its timers. Setting the same value again restarts
// nothing.
void CullFilter::setValid(bool valid) {
  if (valid != m_bValid) m_bValidChanged = true;
  m_bValid = valid;
}

void CullFilter::run(EvaluateContext& context) {
  if (context.m_pServices == nullptr || context.m_mapAllItems.empty()) return;
  // Only keys still present in the frame can be kept; their order is preserved, because
  // stableSelection favours the earlier ones. The early return above leaves the kept keys and the
  // pending validity change for a later frame.
  m_vecPrevKeys.clear();
  for (uint64_t key : m_vecKeptKeys) {
    if (context.m_mapAllItems.count(key) != 0) m_vecPrevKeys.push_back(key);
  }
  context.m_vecSelected.clear();
  // Each cull filter starts from the full frame, so the narrowing done by the filter before it
  // does not carry over.
  context.m_vecFilteredObjs = context.m_vecAllItems;
  context.m_bResetTimers = m_bValidChanged;
  m_bValidChanged = false;
  RuleOptions options;
  options.stopWhenFirstFails = true;
  options.stopWhenActionFails = true;
  RunRules(m_rules, options, context);
}

// Prefers the previous frame's keys to the fresh selection, which mainly decides how many items to
// keep. When the context holds an overlap table, the previous keys are first regrouped and
// replaced by the seeds of their groups.
bool CullFilter::stableSelection(EvaluateContext& context) {
  OverlapTable& table = context.m_overlap;
  if (table.radius != -1 && !table.pairs.empty()) {
    std::vector<veld::MapDataPtr> previous;
    for (uint64_t key : m_vecPrevKeys) {
      auto found = context.m_mapAllItems.find(key);
      if (found != context.m_mapAllItems.end()) previous.push_back(found->second);
    }
    const size_t former = m_vecPrevKeys.size();
    std::vector<RankGroup> groups = formGroups(table, previous, 0, context.m_pSceneApi, context.m_pServices);
    std::vector<veld::MapDataPtr> seeds;
    takeSeeds(groups, static_cast<int32_t>(former), seeds);
    m_vecPrevKeys.clear();
    for (const veld::MapDataPtr& seed : seeds) m_vecPrevKeys.push_back(seed->GetDataKey());
  }
  // From here m_vecKeptKeys holds the surviving previous keys. If their number equals the
  // selection's, they stay untouched even when the selection names other items.
  std::swap(m_vecKeptKeys, m_vecPrevKeys);
  const size_t kept = m_vecKeptKeys.size();
  const size_t selected = context.m_vecSelected.size();
  // Fills the free places in selection order, without duplicates. With kept keys 1, 2 and a
  // selection of 3, 2, 4 the target is three: 3 is added and the loop stops, giving 1, 2, 3. On a
  // first run the kept list is empty and the selection is taken over.
  if (kept < selected) {
    for (const veld::MapDataPtr& item : context.m_vecSelected) {
      if (m_vecKeptKeys.size() >= selected) break;
      const uint64_t key = item->GetDataKey();
      if (std::find(m_vecKeptKeys.begin(), m_vecKeptKeys.end(), key) == m_vecKeptKeys.end()) {
        m_vecKeptKeys.push_back(key);
      }
    }
  } else if (kept > selected) {
    std::unordered_set<uint64_t> chosen;
    for (const veld::MapDataPtr& item : context.m_vecSelected) chosen.insert(item->GetDataKey());
    const auto from = m_vecKeptKeys.begin() + static_cast<std::ptrdiff_t>(kept - selected);
    m_vecKeptKeys.erase(
        std::remove_if(from, m_vecKeptKeys.end(), [&chosen](uint64_t key) { return chosen.count(key) == 0; }),
        m_vecKeptKeys.end());
  }
  // The actions read the selection, so it is rebuilt in the order of the kept keys.
  context.m_vecSelected.clear();
  for (uint64_t key : m_vecKeptKeys) {
    auto found = context.m_mapAllItems.find(key);
    if (found != context.m_mapAllItems.end()) context.m_vecSelected.push_back(found->second);
  }
  // The table has served this rule; radius -1 with no pairs marks it as absent, so the next rule
  // cannot regroup with it.
  table.radius = -1;
  table.pairs.clear();
  return true;
}

// The pointer is borrowed: it dies when the filter is removed or the manager is cleared.
template <typename FilterType>
FilterType* FilterManager<FilterType>::find(uint32_t id) {
  auto found = m_filters.find(id);
  return found != m_filters.end() ? found->second.get() : nullptr;
}

// An id already present keeps its filter, and with it the kept keys. This lets rebuild offer the
// whole data list again without restarting anything. A differing name is only logged.
template <typename FilterType>
void FilterManager<FilterType>::AddOneFilterData(const vitrel::SmartPtr<CZvSmartMapFilterData>& data) {
  if (!data) return;
  auto found = m_filters.find(data->m_nFilterId);
  if (found == m_filters.end()) {
    m_filters.emplace(data->m_nFilterId, std::make_unique<FilterType>(data));
    m_bNewFilter = m_bNewFilter || std::is_same<FilterType, CullFilter>::value;
    return;
  }
  const CZvSmartMapFilterData* existing = found->second->m_pFilterData.Get();
  const std::string existingName = existing != nullptr ? existing->m_strName : found->second->m_strName;
  if (existingName != data->m_strName) {
    SMART_LOGI("[this=%p]Filter Data Conflict: case[1] Id:%d, name:%s; case[2] Id:%d, name:%s",
               static_cast<void*>(this), static_cast<int>(found->first), existingName.c_str(),
               static_cast<int>(data->m_nFilterId), data->m_strName.c_str());
  }
}

template <typename FilterType>
void FilterManager<FilterType>::RemoveOneFilterData(const vitrel::SmartPtr<CZvSmartMapFilterData>& data) {
  if (!data) return;
  auto found = m_filters.find(data->m_nFilterId);
  if (found != m_filters.end()) {
    m_filters.erase(found);
    return;
  }
  if (std::is_same<FilterType, CullFilter>::value) {
    SMART_LOGI("[this=%p]One screen filter data id:%d, name:%s not exist when remove", static_cast<void*>(this),
               static_cast<int>(data->m_nFilterId), data->m_strName.c_str());
  } else {
    SMART_LOGI("[this=%p]Init filter data id:%d, name:%s not exist when remove", static_cast<void*>(this),
               static_cast<int>(data->m_nFilterId), data->m_strName.c_str());
  }
}

template <typename FilterType>
void FilterManager<FilterType>::ApplyFilters(EvaluateContext& context) {
  if (std::is_same<FilterType, CullFilter>::value && context.m_pServices == nullptr) return;
  for (auto& entry : m_filters) {
    if (entry.second->m_bValid) entry.second->run(context);
  }
}

// The member templates are defined in this source file, so each filter type used elsewhere needs
// its instantiation here to link.
template class FilterManager<InitFilter>;
template class FilterManager<CullFilter>;

// Names need not be unique, unlike ids: every filter with this name is switched.
void CullFilterManager::SetFilterValidByName(const std::string& name, bool valid) {
  for (auto& entry : m_filters) {
    if (entry.second->m_strName == name) entry.second->setValid(valid);
  }
}

bool FilterRegistry::addFilters(const std::vector<vitrel::SmartPtr<CZvSmartMapFilterData>>& list) {
  for (const vitrel::SmartPtr<CZvSmartMapFilterData>& data : list) {
    if (data) m_vecFilterData.push_back(data);
  }
  // The result covers earlier calls too: an empty list still answers true once filters have been
  // added.
  if (!m_vecFilterData.empty()) {
    rebuild();
    m_bHasFilters = true;
  }
  return m_bHasFilters;
}

// Clearing the flags first makes m_bNewFilter tell whether this rebuild created a cull filter.
// Existing filters stay, and data of any other scope is ignored.
void FilterRegistry::rebuild() {
  m_initFilters.m_bNewFilter = false;
  m_cullFilters.m_bNewFilter = false;
  for (const vitrel::SmartPtr<CZvSmartMapFilterData>& data : m_vecFilterData) {
    if (data->m_nScope == kScopeCull) {
      m_cullFilters.AddOneFilterData(data);
    } else if (data->m_nScope == kScopeInit) {
      m_initFilters.AddOneFilterData(data);
    }
  }
}

void FilterRegistry::removeFilters(const std::vector<vitrel::SmartPtr<CZvSmartMapFilterData>>& list) {
  for (const vitrel::SmartPtr<CZvSmartMapFilterData>& data : list) {
    // Data is matched by identity, not by id, so an equal record held in another object removes
    // nothing.
    auto found = std::find_if(m_vecFilterData.begin(), m_vecFilterData.end(),
                              [&data](const vitrel::SmartPtr<CZvSmartMapFilterData>& each) { return each == data; });
    if (found == m_vecFilterData.end()) continue;
    m_vecFilterData.erase(found);
    if (data->m_nScope == kScopeInit) m_initFilters.RemoveOneFilterData(data);
    if (data->m_nScope == kScopeCull) m_cullFilters.RemoveOneFilterData(data);
  }
}

// Can be repeated freely, as setValid ignores an unchanged value. Adding filters does not call it,
// so new ones have their initial validity until it runs.
void FilterRegistry::applyValidity() {
  for (const auto& entry : m_mapCullValidity) m_cullFilters.SetFilterValidByName(entry.first, entry.second);
}

void FilterRegistry::evaluate(EvaluateServices* view, DynamicSceneApi* sceneApi,
                              const std::vector<veld::MapDataPtr>& entered,
                              const std::vector<veld::MapDataPtr>& frame) {
  if (view == nullptr) return;
  m_mapCollectors.reapplyAll();
  if (!entered.empty()) {
    EvaluateContext context;
    context.m_pServices = view;
    context.m_pSceneApi = sceneApi;
    context.m_pPopState = &m_popState;
    context.m_pCollectors = &m_mapCollectors;
    // Only the candidates are filled here; m_mapAllItems stays empty, so lookups of other items by
    // key or placemark find nothing during the init pass.
    CollectGridItems(entered, context.m_vecFilteredObjs);
    m_initFilters.ApplyFilters(context);
  }
  if (!frame.empty()) {
    EvaluateContext context;
    context.m_pServices = view;
    context.m_pSceneApi = sceneApi;
    context.m_pPopState = &m_popState;
    context.m_pCollectors = &m_mapCollectors;
    CollectGridItems(frame, context.m_vecAllItems);
    // If two items share a key, the map keeps the first, while m_vecAllItems holds both.
    for (const veld::MapDataPtr& item : context.m_vecAllItems) context.m_mapAllItems.emplace(item->GetDataKey(), item);
    m_cullFilters.ApplyFilters(context);
  }
}

void FilterRegistry::clear() {
  m_initFilters.clear();
  m_cullFilters.clear();
  m_mapCullValidity.clear();
  m_vecFilterData.clear();
  m_mapCollectors.clear();
  m_bHasFilters = false;
}

}  // namespace expression
}  // namespace smartmap
