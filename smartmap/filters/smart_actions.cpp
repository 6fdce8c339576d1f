/*
 * Turns "set" expression nodes into callables that act on the selected items, and remembers those
 * items so that the effect can be applied again. getAction picks the callable from the node's key
 * and value; when run, it works on m_vecSelected, which selecting conditions have to fill
 * beforehand. Show, hide and style state actions that are not transient also file their items in
 * the context's StateCollectors, from which reapplyAll writes the stored values back. The
 * collectors and FeatureCodeItems hold on to their items, so forget has to be called for released
 * ones to drop out.
 */
#include "smartmap/filters/smart_actions.h"

#include <algorithm>
#include <unordered_set>

#include "smartmap/dynamic_scene.h"
#include "smartmap/filters/smart_pop.h"
#include "smartmap/smart_log.h"

namespace smartmap {
namespace expression {

namespace {

// Show and hide get 1 and 0, which reapply reads as a flag; the other kinds get a style state.
// Normal shares the default branch with unknown kinds.
int32_t CollectorValue(int32_t kind) {
  switch (kind) {
    case kCollectShow:
      return 1;
    case kCollectHide:
      return 0;
    case kCollectWeak:
      return kStyleStateWeak;
    case kCollectRecommend:
      return kStyleStateRecommended;
    default:
      return kStyleStateNormal;
  }
}

bool Contains(const std::vector<veld::MapDataPtr>& list, const veld::MapData* item) {
  return std::any_of(list.begin(), list.end(), [item](const veld::MapDataPtr& each) { return each.Get() == item; });
}

void EraseListed(std::vector<veld::MapDataPtr>& list, const std::vector<veld::MapDataPtr>& items) {
  // Addresses go into a set first, so the list is walked once with a hash lookup per entry;
  // entries that stay keep their order.
  std::unordered_set<const veld::MapData*> gone;
  for (const veld::MapDataPtr& item : items) gone.insert(item.Get());
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&gone](const veld::MapDataPtr& each) { return gone.count(each.Get()) != 0; }),
             list.end());
}

}  // namespace

void StateCollector::add(const veld::MapDataPtr& item) {
  if (item && !Contains(m_items, item.Get())) m_items.push_back(item);
}

void StateCollector::reapply() {
  m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [](const veld::MapDataPtr& item) { return !item; }),
                m_items.end());
  for (const veld::MapDataPtr& item : m_items) {
    if (m_kind == kCollectShow || m_kind == kCollectHide) {
      item->SetShow(m_value != 0);
    } else {
      // The state is written straight to the item here, whereas setStyleState sends an update
      // through the scene API.
      item->styleState = m_value;
    }
  }
}

void StateCollector::forget(const std::vector<veld::MapDataPtr>& items) { EraseListed(m_items, items); }

StateCollector* StateCollectors::collectorFor(int32_t kind) {
  std::shared_ptr<StateCollector>& slot = m_collectors[kind];
  if (!slot) slot = std::make_shared<StateCollector>(kind, CollectorValue(kind));
  return slot.get();
}

StateCollector* StateCollectors::find(int32_t kind) {
  auto found = m_collectors.find(kind);
  return found != m_collectors.end() ? found->second.get() : nullptr;
}

void StateCollectors::reapplyAll() {
  for (auto& entry : m_collectors) entry.second->reapply();
}

void StateCollectors::forget(const std::vector<veld::MapDataPtr>& items) {
  for (auto& entry : m_collectors) entry.second->forget(items);
}

void FeatureCodeItems::add(const veld::MapDataPtr& item) {
  if (!item) return;
  std::vector<veld::MapDataPtr>& list = m_items[item->featureCode];
  if (!Contains(list, item.Get())) list.push_back(item);
}

const std::vector<veld::MapDataPtr>* FeatureCodeItems::find(const std::string& featureCode) const {
  auto found = m_items.find(featureCode);
  return found != m_items.end() ? &found->second : nullptr;
}

void FeatureCodeItems::forget(const std::vector<veld::MapDataPtr>& items) {
  // A code whose items have gone keeps its empty list, so find can return a non-null pointer to an
  // empty vector.
  for (auto& entry : m_items) EraseListed(entry.second, items);
}

// The returned callable may capture this, so the DoAction must outlive it. An unrecognised key
// gives the no-op, which returns true and so counts as success.
BoolFunType DoAction::getAction() {
  const BoolFunType noop = [](EvaluateContext&) { return true; };
  if (m_pExpr == nullptr) {
    SMART_LOGI("[this=%p]NULL == m_pExpr \n", static_cast<void*>(this));
    return noop;
  }
  if (m_pExpr->m_eOpType != EXPR_OP_SET) return noop;
  const std::string& key = m_pExpr->m_strKey;
  const std::string& value = m_pExpr->m_strValue;
  if (key == kActVisible) {
    const bool shown = value == kValueTrue;
    return [this, shown](EvaluateContext& context) { return setShown(context, shown); };
  }
  // 0 is no CollectorKind and means nothing to do. For example, "$stylestate" with "$weak" gives
  // kind 4, whose collector restores state 4, while "$auto_pop" with "false" leaves 0 and ends as
  // the no-op.
  int32_t kind = 0;
  if (key == kActRecommend) {
    kind = value == kValueTrue ? kCollectRecommend : kCollectNormal;
  } else if (key == kActStyleState) {
    if (value == kStateRecommend) kind = kCollectRecommend;
    if (value == kStateNormal) kind = kCollectNormal;
    if (value == kStateWeak) kind = kCollectWeak;
  } else if (key == kActAutoPop) {
    if (value == kValueTrue) return [](EvaluateContext& context) { return AutoPop(context); };
  } else if (key == kActSaveByFeatureCode) {
    return [this](EvaluateContext& context) { return saveByFeatureCode(context); };
  }
  if (kind == 0) return noop;
  return [this, kind](EvaluateContext& context) { return setStyleState(context, kind); };
}

bool DoAction::setShown(EvaluateContext& context, bool shown) {
  if (context.m_vecSelected.empty() || context.m_pSceneApi == nullptr) return false;
  StateCollector* collector = nullptr;
  if (!m_bTransient && context.m_pCollectors != nullptr) {
    collector = context.m_pCollectors->collectorFor(shown ? kCollectShow : kCollectHide);
  }
  for (const veld::MapDataPtr& item : context.m_vecSelected) {
    if (collector != nullptr) collector->add(item);
    item->SetShow(shown);
  }
  return true;
}

bool DoAction::setStyleState(EvaluateContext& context, int32_t kind) {
  if (context.m_vecSelected.empty() || context.m_pSceneApi == nullptr) return false;
  StateCollector* collector = nullptr;
  if (!m_bTransient && context.m_pCollectors != nullptr) collector = context.m_pCollectors->collectorFor(kind);
  for (const veld::MapDataPtr& item : context.m_vecSelected) {
    if (collector != nullptr) collector->add(item);
    // Normal and weak are just recorded here and reach the item when the collector is reapplied.
    // Recommended is also sent to the scene at once, as state 2 under the item's object id.
    if (kind != kCollectRecommend) continue;
    SmartStyleUpdate update;
    update.targetId = static_cast<int32_t>(item->getObjectId());
    update.styleState = kStyleStateRecommended;
    context.m_pSceneApi->ApplyItemUpdate(update);
  }
  return true;
}

bool DoAction::saveByFeatureCode(EvaluateContext& context) {
  if (context.m_vecFilteredObjs.empty() || context.m_pServices == nullptr) return false;
  FeatureCodeItems* registry = context.m_pServices->featureCodeItems();
  // Having no registry counts as success, unlike having no services or no filtered items.
  if (registry == nullptr) return true;
  for (const veld::MapDataPtr& item : context.m_vecSelected) registry->add(item);
  return true;
}

}  // namespace expression
}  // namespace smartmap
