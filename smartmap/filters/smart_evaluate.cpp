/*
 * Evaluates filter conditions against an EvaluateContext and compiles condition nodes into lists
 * of callables. Some evaluators append matching items from m_vecFilteredObjs to m_vecSelected, on
 * which actions then work; others just answer yes or no from zoom, device mode, time or frequency
 * records. FilterRuleSet owns the evaluators, flattens AND nodes into one ordered list and stops
 * at the first condition that fails, leaving items selected so far in the context.
 */
#include "smartmap/filters/smart_evaluate.h"

#include <stdlib.h>
#include <string.h>

#include <set>

namespace smartmap {
namespace expression {

namespace {

// The view's zoom as the variables compare it: truncated toward zero.
int32_t IntegerZoom(EvaluateContext& context) { return static_cast<int32_t>(context.m_pServices->zoomLevel()); }

bool LookUp(EvaluateContext& context, const veld::MapDataPtr& item, FrequencyRecord& record) {
  return context.m_pServices->lookupFrequency(FeatureCodeFrequencyKey(item->featureCode), record);
}

}  // namespace

uint64_t FeatureCodeFrequencyKey(const std::string& featureCode) {
  return static_cast<uint64_t>(std::hash<std::string>()(featureCode));
}

// Follows atoi: "16.5" gives 16 and text without a leading number gives 0. The number must fit an
// int, since atoi defines no result beyond that.
int32_t LeadingInt(const std::string& text) { return atoi(text.c_str()); }

int32_t NodeNumber(const CZvSmartMapExprData* node) {
  if (node == nullptr) return 0;
  // The operator decides which class the cast assumes, so it must match the node's real type. The
  // 0 for other operators fails the callers' limit < 1 checks.
  switch (node->m_eOpType) {
    case EXPR_OP_SMALLER:
    case EXPR_OP_BIGGER:
      return static_cast<const CZvSmartMapExprCompareData*>(node)->m_nNumber;
    case EXPR_OP_TOP:
      return static_cast<const CZvSmartMapExprTopData*>(node)->m_nNumber;
    default:
      return 0;
  }
}

EvaluateContext::EvaluateContext() {
  m_mapAllItems.max_load_factor(1.0f);
  m_overlap.pairs.max_load_factor(1.0f);
}

bool SelectZoom::evaluate(EvaluateContext& context) {
  if (context.m_pServices == nullptr || m_pExpr == nullptr) return false;
  const int32_t zoom = IntegerZoom(context);
  if (m_pExpr->m_eOpType == EXPR_OP_EQUAL) return zoom == LeadingInt(m_pExpr->m_strValue);
  if (m_pExpr->m_eOpType == EXPR_OP_IN) {
    for (const std::string& value : static_cast<const CZvSmartMapExprInData*>(m_pExpr)->m_vecValues) {
      if (LeadingInt(value) == zoom) return true;
    }
  }
  return false;
}

SelectFeatureCode::SelectFeatureCode(CZvSmartMapExprData* node) : SelectVariable(node) {
  m_codes.max_load_factor(1.0f);
  if (node == nullptr) return;
  if (node->m_eOpType == EXPR_OP_IN) {
    for (const std::string& value : static_cast<const CZvSmartMapExprInData*>(node)->m_vecValues) {
      m_codes.insert(value);
    }
  } else if (node->m_eOpType == EXPR_OP_EQUAL) {
    m_codes.insert(node->m_strValue);
  }
}

// Appends without clearing, so the result is also true when an earlier condition left items in the
// selection. Codes come from the set filled in the constructor; the node supplies just the
// operator.
bool SelectFeatureCode::evaluate(EvaluateContext& context) {
  if (context.m_vecFilteredObjs.empty() || m_pExpr == nullptr) return false;
  if (m_pExpr->m_eOpType == EXPR_OP_EQUAL || m_pExpr->m_eOpType == EXPR_OP_IN) {
    for (const veld::MapDataPtr& item : context.m_vecFilteredObjs) {
      if (m_codes.count(item->featureCode) != 0) context.m_vecSelected.push_back(item);
    }
  }
  return !context.m_vecSelected.empty();
}

bool SelectStyleState::evaluate(EvaluateContext& context) {
  if (context.m_vecFilteredObjs.empty() || m_pExpr == nullptr) return false;
  if (m_pExpr->m_eOpType == EXPR_OP_IN) {
    const auto& values = static_cast<const CZvSmartMapExprInData*>(m_pExpr)->m_vecValues;
    const std::set<std::string> states(values.begin(), values.end());
    for (const veld::MapDataPtr& item : context.m_vecFilteredObjs) {
      // Compared as text: state 2 matches "2" but not "02", whereas the equality branch parses the
      // value and takes both.
      if (states.count(std::to_string(item->styleState)) != 0) context.m_vecSelected.push_back(item);
    }
  } else if (m_pExpr->m_eOpType == EXPR_OP_EQUAL) {
    const int32_t state = LeadingInt(m_pExpr->m_strValue);
    for (const veld::MapDataPtr& item : context.m_vecFilteredObjs) {
      if (item->styleState == state) context.m_vecSelected.push_back(item);
    }
  }
  return !context.m_vecSelected.empty();
}

bool SelectInterval::evaluate(EvaluateContext& context) {
  if (m_pExpr == nullptr || m_pExpr->m_eOpType != EXPR_OP_BIGGER || context.m_vecFilteredObjs.empty() ||
      context.m_pServices == nullptr) {
    return false;
  }
  const int32_t limit = NodeNumber(m_pExpr);
  if (limit < 1) return false;
  const int64_t now = context.m_pServices->nowSeconds();
  FrequencyRecord record;
  if (!LookUp(context, context.m_vecFilteredObjs.front(), record)) return false;
  // The first filtered item stands for the whole group. With limit 60 and a record at 1000, 1060
  // fails and 1061 passes; a negative elapsed time, as after the clock is set back, passes too.
  const int64_t elapsed = now - record.timeSec;
  return elapsed < 0 || elapsed > limit;
}

bool SelectCount::evaluate(EvaluateContext& context) {
  if (context.m_vecFilteredObjs.empty() || m_pExpr == nullptr || context.m_pServices == nullptr) return false;
  // Other operators pass without a lookup. For "smaller" with limit 3, a count of 2 passes and 3
  // fails.
  if (m_pExpr->m_eOpType != EXPR_OP_SMALLER) return true;
  const int32_t limit = NodeNumber(m_pExpr);
  if (limit < 1) return false;
  FrequencyRecord record;
  if (!LookUp(context, context.m_vecFilteredObjs.front(), record)) return false;
  return record.count < limit;
}

bool SelectMainLane::evaluate(EvaluateContext& context) {
  if (context.m_pServices == nullptr || m_pExpr == nullptr || m_pExpr->m_eOpType != EXPR_OP_EQUAL) return false;
  // Tests the low device mode; a value other than exactly "true" asks for the mode to be off.
  return context.m_pServices->isLowDeviceMode() == (m_pExpr->m_strValue == "true");
}

SelectDissipateTime::SelectDissipateTime(CZvSmartMapExprData* node) : SelectVariable(node) {
  // The outcome changes with time alone, so the node must not count as static; compileCondition
  // carries the flag up to enclosing AND nodes.
  if (node != nullptr) node->m_bStatic = false;
}

bool SelectDissipateTime::evaluate(EvaluateContext& context) {
  if (context.m_vecFilteredObjs.empty() || m_pExpr == nullptr || context.m_pServices == nullptr ||
      m_pExpr->m_eOpType != EXPR_OP_BIGGER) {
    return false;
  }
  const int32_t limit = NodeNumber(m_pExpr);
  if (limit < 1) return false;
  const int64_t now = context.m_pServices->nowMillis();
  // The first call, or a reset, starts the timer and fails. With limit 3000 and a start at 10000,
  // 13000 still fails and 13001 passes.
  if (m_startMs == 0 || context.m_bResetTimers) {
    m_startMs = now;
    return false;
  }
  const bool result = now - m_startMs > limit;
  if (result != m_lastResult) {
    m_lastResult = result;
    m_changed = true;
  }
  // Runs once per flip of the result, not on each pass. A reset returns before this point, so a
  // flip back to false is noticed on a later call.
  if (m_changed) {
    m_changed = false;
    context.m_pServices->refreshLabels();
    context.m_pServices->requireRender(kDissipateRenderReason);
  }
  return result;
}

BoolFunType FilterRuleSet::adopt(std::unique_ptr<Expression> evaluator) {
  if (!evaluator) return BoolFunType();
  // The evaluator stays put on the heap when m_evaluators grows, so the raw pointer holds, but the
  // callable must not outlive that list.
  Expression* raw = evaluator.get();
  m_evaluators.push_back(std::move(evaluator));
  return [raw](EvaluateContext& context) { return raw->execute(context); };
}

void FilterRuleSet::compileCondition(CZvSmartMapExprData* node, std::vector<BoolFunType>& out) {
  if (node == nullptr) return;
  if (node->m_eOpType == EXPR_OP_AND) {
    auto* both = static_cast<CZvSmartMapExprAndData*>(node);
    for (const SmartExprPtr& child : both->m_vecChildren) {
      compileCondition(child.get(), out);
      // Read after the recursion, since creating the child's evaluator can clear its flag. A null
      // child counts as static.
      both->m_bStatic = both->m_bStatic && (!child || child->m_bStatic);
    }
    return;
  }
  out.push_back(createVariable(node));
}

std::vector<BoolFunType> FilterRuleSet::RuleConditions(const std::vector<BoolFunType>& compiled) {
  std::vector<BoolFunType> conditions;
  // Nothing compiled means an unconditional rule. If there are entries but they are all empty
  // functions, the list stays empty and ConditionsPass returns false.
  if (compiled.empty()) {
    conditions.push_back([](EvaluateContext&) { return true; });
    return conditions;
  }
  for (const BoolFunType& entry : compiled) {
    if (entry) conditions.push_back(entry);
  }
  return conditions;
}

bool FilterRuleSet::ConditionsPass(const std::vector<BoolFunType>& conditions, EvaluateContext& context) {
  if (conditions.empty()) return false;
  for (const BoolFunType& condition : conditions) {
    if (!condition(context)) return false;
  }
  return true;
}

}  // namespace expression
}  // namespace smartmap
