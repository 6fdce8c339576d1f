// Filter actions ("set" expressions: show, hide, recommend, normal, weak,
// auto-pop, save by feature code) and the state collectors through which
// the actions of init filters are applied again at the start of every
// later pass.
//
// Threads: the view's logic thread, inside the culling pass.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "smartmap/filters/smart_evaluate.h"

namespace smartmap {
namespace expression {

// Action keys and values.
inline constexpr char kActVisible[] = "$visible";
inline constexpr char kActRecommend[] = "$recommend";
inline constexpr char kActStyleState[] = "$stylestate";
inline constexpr char kActAutoPop[] = "$auto_pop";
inline constexpr char kActSaveByFeatureCode[] = "$saveDataByFeaturecode";
inline constexpr char kValueTrue[] = "true";
inline constexpr char kStateRecommend[] = "$recommend";
inline constexpr char kStateNormal[] = "$normal";
inline constexpr char kStateWeak[] = "$weak";

// Collector kinds and the style states they restore.
enum CollectorKind : int32_t {
  kCollectShow = 1,
  kCollectHide = 2,
  kCollectNormal = 3,
  kCollectWeak = 4,
  kCollectRecommend = 5,
};
inline constexpr int32_t kStyleStateNormal = 0;
inline constexpr int32_t kStyleStateRecommended = 2;
inline constexpr int32_t kStyleStateWeak = 4;

// The items one action kind set, and the value it set them to; each item
// is held once.
class StateCollector {
 public:
  StateCollector(int32_t kind, int32_t value) : m_kind(kind), m_value(value) {}
  void add(const veld::MapDataPtr& item);
  // Applies the value to every listed item (shown flag for show and hide,
  // style state for the others).
  void reapply();
  // Drops the listed items that are in `items`.
  void forget(const std::vector<veld::MapDataPtr>& items);
  const std::vector<veld::MapDataPtr>& items() const { return m_items; }
  int32_t value() const { return m_value; }

 private:
  int32_t m_kind;
  int32_t m_value;
  std::vector<veld::MapDataPtr> m_items;
};

class StateCollectors {
 public:
  // The collector of `kind`, made with its value when absent.
  StateCollector* collectorFor(int32_t kind);
  StateCollector* find(int32_t kind);
  void reapplyAll();
  // A released grid's items leave every collector.
  void forget(const std::vector<veld::MapDataPtr>& items);
  void clear() { m_collectors.clear(); }

 private:
  std::unordered_map<int32_t, std::shared_ptr<StateCollector>> m_collectors;
};

// The view's items filed by feature code; each item once.
class FeatureCodeItems {
 public:
  void add(const veld::MapDataPtr& item);
  const std::vector<veld::MapDataPtr>* find(const std::string& featureCode) const;
  // A released grid's items leave the registry.
  void forget(const std::vector<veld::MapDataPtr>& items);

 private:
  std::unordered_map<std::string, std::vector<veld::MapDataPtr>> m_items;
};

class DoAction : public Expression {
 public:
  // `transient`: a cull filter's action, which keeps no collector.
  DoAction(CZvSmartMapExprData* node, bool transient) : Expression(node), m_bTransient(transient) {}
  bool isAction() const override { return true; }
  bool isValid() const override { return isAction(); }
  // The callable of the node's action (a no-op for anything else).
  BoolFunType getAction();

 private:
  bool setShown(EvaluateContext& context, bool shown);
  bool setStyleState(EvaluateContext& context, int32_t kind);
  bool saveByFeatureCode(EvaluateContext& context);

  bool m_bTransient;
};

}  // namespace expression
}  // namespace smartmap
