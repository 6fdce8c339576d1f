/*
 * Picks items out of the candidates a filter left in the evaluation context and puts them in its
 * selected list. SelectRank dispatches on the expression's operator: the max path makes one pass
 * over the candidates, while the top path may sort them in place and, when there are enough,
 * groups overlapping cards so that one seed stands for its neighbours. Those steps depend on each
 * other: groups form in list order, so the sort comes first, and they read the overlap table kept
 * in the context, so it must be filled before.
 */
#include "smartmap/filters/smart_rank.h"

#include <algorithm>

#include "smartmap/dynamic_scene.h"

namespace smartmap {
namespace expression {

namespace {

// The screen anchor of a qualifying card item: a card component of the
// item, not suppressed, in range at the view's zoom, laid out.
bool QualifyingCard(veld::MapData* item, DynamicSceneApi* sceneApi, EvaluateServices* view, float& x, float& y) {
  if (item == nullptr || sceneApi == nullptr || view == nullptr) return false;
  std::shared_ptr<veld::MapComponent> component = sceneApi->GetComponent(static_cast<int32_t>(item->getObjectId()));
  if (!component || component->getKind() != veld::kComponentKindStandardCard) return false;
  // The kind check does not prove that the component implements SmartCardPlacement, so the cast
  // result is tested as well.
  const auto* card = dynamic_cast<const SmartCardPlacement*>(component.get());
  if (card == nullptr || card->isCardSuppressed()) return false;
  if (!component->isInView(view->zoomLevel())) return false;
  return card->cardScreenPosition(x, y);
}

}  // namespace

bool RankBefore(const veld::MapDataPtr& a, const veld::MapDataPtr& b) {
  // Two nulls compare false in both directions, as std::sort needs for equal elements.
  if (!a) return false;
  if (!b) return true;
  if (a->userValue != 0 && b->userValue != 0) return a->userValue > b->userValue;
  return a->rank > b->rank;
}

bool SelectRank::evaluate(EvaluateContext& context) {
  if (m_pExpr == nullptr) return true;
  if (m_pExpr->m_eOpType == EXPR_OP_TOP) return selectTop(context, NodeNumber(m_pExpr));
  if (m_pExpr->m_eOpType == EXPR_OP_MAX) return selectMax(context);
  return true;
}

// Replaces the pick on a strictly greater userValue, so the earlier item wins a tie: 5, 9, 9 gives
// the second.
bool SelectRank::selectMax(EvaluateContext& context) {
  const std::vector<veld::MapDataPtr>& candidates = context.m_vecFilteredObjs;
  if (candidates.empty()) return false;
  veld::MapDataPtr best = candidates.front();
  for (size_t i = 1; i < candidates.size(); ++i) {
    if (best->userValue != 0 && best->userValue < candidates[i]->userValue) best = candidates[i];
  }
  context.m_vecSelected.push_back(best);
  return true;
}

bool SelectRank::selectTop(EvaluateContext& context, int32_t count) {
  std::vector<veld::MapDataPtr>& candidates = context.m_vecFilteredObjs;
  if (candidates.empty() || count < 1) return false;
  const size_t wanted = static_cast<size_t>(count);
  // Nothing has to be left out here, so the candidates are taken in their present order, unsorted.
  if (candidates.size() <= wanted) {
    context.m_vecSelected = candidates;
    return true;
  }
  std::sort(candidates.begin(), candidates.end(), RankBefore);
  // With a count of 2 the spread is 6: three to five candidates give the first two after sorting,
  // and from six on the first six go through the overlap table.
  const size_t spread = wanted * kTopSpread;
  if (candidates.size() < spread) {
    context.m_vecSelected.assign(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(wanted));
    return true;
  }
  buildOverlapTable(context.m_overlap, kOverlapRadius, candidates, static_cast<int32_t>(spread), context.m_pSceneApi,
                    context.m_pServices);
  if (context.m_overlap.radius < 0 || context.m_overlap.pairs.empty()) return true;
  std::vector<RankGroup> groups =
      formGroups(context.m_overlap, candidates, static_cast<int32_t>(spread), context.m_pSceneApi, context.m_pServices);
  takeSeeds(groups, count, context.m_vecSelected);
  return true;
}

void buildOverlapTable(OverlapTable& table, int32_t radius, const std::vector<veld::MapDataPtr>& items, int32_t count,
                       DynamicSceneApi* sceneApi, EvaluateServices* view) {
  table.pairs.clear();
  table.radius = radius;
  if (radius < 0 || items.empty() || view == nullptr || sceneApi == nullptr || count < 0 ||
      items.size() < static_cast<size_t>(count)) {
    return;
  }
  // Squared distances are compared, which saves a square root. Radius 50 gives 10000, so anchors
  // 60 apart in x and 80 in y (3600 + 6400) still overlap.
  const float threshold = 4.0f * static_cast<float>(radius) * static_cast<float>(radius);
  for (int32_t i = 0; i < count; ++i) {
    float xi = 0.0f;
    float yi = 0.0f;
    if (!QualifyingCard(items[i].Get(), sceneApi, view, xi, yi)) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      float xj = 0.0f;
      float yj = 0.0f;
      if (!QualifyingCard(items[j].Get(), sceneApi, view, xj, yj)) continue;
      const float dx = xi - xj;
      const float dy = yi - yj;
      const bool overlapping = dx * dx + dy * dy <= threshold;
      // Stored under both items, so a lookup works in either order.
      table.pairs[items[i].Get()][items[j].Get()] = overlapping;
      table.pairs[items[j].Get()][items[i].Get()] = overlapping;
    }
  }
}

bool isOverlapping(const OverlapTable& table, veld::MapData* a, veld::MapData* b) {
  if (table.radius < 0) return false;
  auto first = table.pairs.find(a);
  if (first == table.pairs.end() || table.pairs.find(b) == table.pairs.end()) return false;
  auto second = first->second.find(b);
  return second != first->second.end() && second->second;
}

std::vector<RankGroup> formGroups(const OverlapTable& table, std::vector<veld::MapDataPtr>& items, int32_t count,
                                  DynamicSceneApi* sceneApi, EvaluateServices* view) {
  std::vector<RankGroup> groups;
  if (table.radius == -1 || table.pairs.empty() || items.empty()) return groups;
  if (count == 0) std::sort(items.begin(), items.end(), RankBefore);
  // Bounds the indexes below even when count exceeds the list.
  const size_t limit = count <= 0 ? items.size() : std::min(items.size(), static_cast<size_t>(count));
  std::vector<bool> claimed(limit, false);
  for (size_t i = 0; i < limit; ++i) {
    if (claimed[i]) continue;
    claimed[i] = true;
    groups.push_back(RankGroup{items[i], {}});
    float x = 0.0f;
    float y = 0.0f;
    // An item without a qualifying card still seeds a group, but claims nothing.
    if (!QualifyingCard(items[i].Get(), sceneApi, view, x, y)) continue;
    for (size_t j = i + 1; j < limit; ++j) {
      // Claims go through the seed alone: if A overlaps B and B overlaps C but A does not overlap
      // C, A claims B and C seeds its own group.
      if (claimed[j] || !isOverlapping(table, items[i].Get(), items[j].Get())) continue;
      claimed[j] = true;
      groups.back().claimed.push_back(items[j]);
    }
  }
  return groups;
}

void takeSeeds(const std::vector<RankGroup>& groups, int32_t k, std::vector<veld::MapDataPtr>& out) {
  out.clear();
  if (k < 1 || groups.empty()) return;
  // Fewer groups than k give fewer picks; claimed items do not fill the gap.
  const size_t taken = std::min(groups.size(), static_cast<size_t>(k));
  for (size_t i = 0; i < taken; ++i) out.push_back(groups[i].seed);
}

}  // namespace expression
}  // namespace smartmap
