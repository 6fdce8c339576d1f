// The evaluation of filter expressions: the context that every evaluator of
// one pass reads and writes (the frame's items, the candidates, the
// selection), the view services the variables consult, the evaluator
// family with the filter variables ("$zoom", "$featurecode", "$stylestate",
// "$interval", "$count", "$mainlane", "$dissipate_time"), and the rule set
// that compiles condition trees into callables and owns their evaluators.
//
// Threads: the view's logic thread, inside the culling pass; a context is
// never shared.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "smartmap/smart_expression.h"

namespace smartmap {

class DynamicSceneApi;

namespace expression {

// Variable keys of expression leaves.
inline constexpr char kVarZoom[] = "$zoom";
inline constexpr char kVarFeatureCode[] = "$featurecode";
inline constexpr char kVarRank[] = "$rank";
inline constexpr char kVarStyleState[] = "$stylestate";
inline constexpr char kVarInterval[] = "$interval";
inline constexpr char kVarCount[] = "$count";
inline constexpr char kVarMainLane[] = "$mainlane";
inline constexpr char kVarCameraNear[] = "$camera_near";
inline constexpr char kVarDissipateTime[] = "$dissipate_time";
// The render reason of a changed timer.
inline constexpr int32_t kDissipateRenderReason = 206;

// A display-frequency record: the time in seconds and the count.
struct FrequencyRecord {
  int64_t timeSec = 0;
  int32_t count = 0;
};

class FeatureCodeItems;

// What the variables read of the view (the culling pass's view).
class EvaluateServices {
 public:
  virtual ~EvaluateServices() = default;
  // The current zoom level.
  virtual float zoomLevel() = 0;
  // The record of a key (zeros when none); false when the view has no
  // frequency cache.
  virtual bool lookupFrequency(uint64_t key, FrequencyRecord& record) = 0;
  virtual bool isLowDeviceMode() = 0;
  virtual int64_t nowMillis() = 0;
  virtual int64_t nowSeconds() = 0;
  virtual void refreshLabels() = 0;
  virtual void requireRender(int32_t reason) = 0;
  // The view's items filed by feature code; null when it keeps none.
  virtual FeatureCodeItems* featureCodeItems() { return nullptr; }
  // The distance from the camera to a position (longitude, latitude in
  // degrees, height) in world units at level 20; false without a camera.
  virtual bool cameraDistance(double lon, double lat, double height, double& out) {
    (void)lon;
    (void)lat;
    (void)height;
    (void)out;
    return false;
  }
  // The frame's time in milliseconds.
  virtual int64_t frameTimeMs() { return nowMillis(); }
  // Automatic pop-ups: switched off by the view, the least zoom, the most
  // items and the milliseconds a pop stays open.
  virtual bool isAutoPopBlocked() { return false; }
  virtual int32_t autoPopMinZoom() { return 0; }
  virtual int32_t autoPopCount() { return 3; }
  virtual int32_t autoPopInterval() { return 30000; }
};

// The key under which display frequencies of a feature code are kept.
uint64_t FeatureCodeFrequencyKey(const std::string& featureCode);

class AutoPopState;
class StateCollectors;

struct OverlapTable {
  int32_t radius = -1;
  std::unordered_map<veld::MapData*, std::unordered_map<veld::MapData*, bool>> pairs;
};

class EvaluateContext {
 public:
  EvaluateContext();

  // The view of the pass; null when the pass has none (the variables then
  // answer false).
  EvaluateServices* m_pServices = nullptr;
  DynamicSceneApi* m_pSceneApi = nullptr;
  std::unordered_map<uint64_t, veld::MapDataPtr> m_mapAllItems;
  std::vector<veld::MapDataPtr> m_vecAllItems;
  // The candidates (never a null entry) and the selection.
  std::vector<veld::MapDataPtr> m_vecFilteredObjs;
  std::vector<veld::MapDataPtr> m_vecSelected;
  OverlapTable m_overlap;
  AutoPopState* m_pPopState = nullptr;
  int32_t m_nCameraNearIndex = -1;
  StateCollectors* m_pCollectors = nullptr;
  bool m_bResetTimers = false;
};

// A condition or action evaluated on a context.
using BoolFunType = std::function<bool(EvaluateContext&)>;

class Expression {
 public:
  explicit Expression(CZvSmartMapExprData* node) : m_pExpr(node) {}
  virtual ~Expression() = default;
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  virtual bool evaluate(EvaluateContext& context) {
    (void)context;
    return false;
  }
  virtual bool isAction() const { return false; }
  virtual bool execute(EvaluateContext& context) {
    (void)context;
    return true;
  }
  virtual bool isValid() const { return true; }

  CZvSmartMapExprData* m_pExpr;
};

// A filter variable: executing it evaluates it.
class SelectVariable : public Expression {
 public:
  using Expression::Expression;
  bool execute(EvaluateContext& context) override { return evaluate(context); }
};

class SelectZoom : public SelectVariable {
 public:
  using SelectVariable::SelectVariable;
  bool evaluate(EvaluateContext& context) override;
};

class SelectFeatureCode : public SelectVariable {
 public:
  explicit SelectFeatureCode(CZvSmartMapExprData* node);
  bool evaluate(EvaluateContext& context) override;

 private:
  std::unordered_set<std::string> m_codes;
};

class SelectStyleState : public SelectVariable {
 public:
  using SelectVariable::SelectVariable;
  bool evaluate(EvaluateContext& context) override;
};

class SelectInterval : public SelectVariable {
 public:
  using SelectVariable::SelectVariable;
  bool evaluate(EvaluateContext& context) override;
};

class SelectCount : public SelectVariable {
 public:
  using SelectVariable::SelectVariable;
  bool evaluate(EvaluateContext& context) override;
};

class SelectMainLane : public SelectVariable {
 public:
  using SelectVariable::SelectVariable;
  bool evaluate(EvaluateContext& context) override;
};

class SelectDissipateTime : public SelectVariable {
 public:
  // Makes the node dynamic (its result changes with time).
  explicit SelectDissipateTime(CZvSmartMapExprData* node);
  bool evaluate(EvaluateContext& context) override;

 private:
  int64_t m_startMs = 0;
  bool m_lastResult = false;
  bool m_changed = true;
};

// The evaluators of one filter's rules; it owns them, the rules hold
// callables that point to them.
class FilterRuleSet {
 public:
  FilterRuleSet() = default;
  FilterRuleSet(const FilterRuleSet&) = delete;
  FilterRuleSet& operator=(const FilterRuleSet&) = delete;

  // The evaluator of a leaf by its key; an empty callable for a key
  // without one.
  BoolFunType createVariable(CZvSmartMapExprData* node);
  // Appends the callables of a condition tree: each child of an "and" node
  // in order (the node stays static only while all its children are), one
  // entry for any other node; nothing for no node.
  void compileCondition(CZvSmartMapExprData* node, std::vector<BoolFunType>& out);
  // Adopts an evaluator made elsewhere (actions, selections) and answers
  // its execute callable.
  BoolFunType adopt(std::unique_ptr<Expression> evaluator);

  size_t evaluatorCount() const { return m_evaluators.size(); }

  // A rule's conditions from its compiled list: the non-empty entries; a
  // list without any entry gives one condition that always passes.
  static std::vector<BoolFunType> RuleConditions(const std::vector<BoolFunType>& compiled);
  // Whether every condition passes; a rule without conditions fails.
  static bool ConditionsPass(const std::vector<BoolFunType>& conditions, EvaluateContext& context);

 private:
  std::vector<std::unique_ptr<Expression>> m_evaluators;
};

// The number of a compare or top node (0 for other nodes).
int32_t NodeNumber(const CZvSmartMapExprData* node);
// The leading decimal integer of a text (0 when none).
int32_t LeadingInt(const std::string& text);

}  // namespace expression
}  // namespace smartmap
