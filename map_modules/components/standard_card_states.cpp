/*
 * Keeps the card rules whose outcome depends on earlier calls: a lifted priority that is put back
 * later, a filter that can lag one call, and a hidden flag that asks for a refresh only when it
 * flips. The saved priority comes from the item passed in, so lifting and restoring need the same
 * item.
 */
#include "map_modules/components/standard_card_states.h"

#include <stdlib.h>

#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/standard_card/card_item_record.h"

namespace veld {

namespace {

constexpr double kRankScale = 1000000.0;
constexpr double kPercent = 100.0;

}  // namespace

uint64_t StandardCardSortKey(uint64_t sortKey, float sortRank) {
  if (sortKey != 0) return sortKey;
  const double scaled = static_cast<double>(sortRank) * kRankScale;
  // Negative and NaN ranks become 0, as converting them to unsigned is undefined. Rank 2.5 gives
  // 2500000, and less the base wraps to 0xE6000000002625A0.
  const uint64_t rank = scaled > 0.0 ? static_cast<uint64_t>(scaled) : 0;
  return rank - kStandardCardRankBase;
}

void StandardCardStates::readInitialAlpha(const CardItemRecord& item) {
  for (const auto& param : item.params) {
    if (param.first != "initAlpha") continue;
    char* end = nullptr;
    const double percent = strtod(param.second.c_str(), &end);
    // `end` moves only when a number was read, so "abc" is not taken as 0. "150" is ignored, and
    // the last valid entry wins.
    if (end != param.second.c_str() && percent >= 0.0 && percent <= kPercent) m_alpha = percent / kPercent;
  }
}

void StandardCardStates::triggerStateAnimation(CardItemRecord& item, const std::string& name, int32_t mode,
                                               int32_t kind) {
  if (kind == kStateAnimationClear) {
    m_stateAnimation.clear();
    return;
  }
  if (kind != kStateAnimationStart) return;
  m_stateAnimation = name;
  if (mode == kStateAnimationModeLift) {
    m_savedPriority = item.priorityCode;
    item.priorityCode = kStandardCardAnimationPriority;
    m_restorePriority = true;
  }
}

void StandardCardStates::restorePriority(CardItemRecord& item) {
  // Clearing an animation does not touch the priority; it returns here, once a lift is outstanding
  // and no animation name is left.
  if (!m_restorePriority || !m_stateAnimation.empty()) return;
  item.priorityCode = m_savedPriority;
  m_savedPriority = kStandardCardSavedPriority;
  m_restorePriority = false;
}

void StandardCardStates::applyModeRuleFilter(bool ruleApplies, bool verdict) {
  const bool forced = !ruleApplies;
  const bool value = ruleApplies && verdict;
  if (value || forced) {
    m_filteredBefore = m_filtered;
    m_filtered = value;
    return;
  }
  // For verdicts true, true, false, false the card stays filtered through the third call and is
  // released on the fourth. After a single true, the first false releases it at once.
  if (m_filteredBefore) {
    m_filteredBefore = false;
    return;
  }
  m_filtered = false;
}

void StandardCardStates::checkImmersive(const std::string& poiId) {
  if (!m_immersiveEntrance || poiId.empty()) return;
  bool ready = true;
  if (!m_immersive) {
    CARD_LOGI("[this=%p]immersiveentrace filter:%d, poiid:%zu bytes, m_pInterfaceImmersive == NULL",
              static_cast<void*>(this), 1, poiId.size());
  } else if (!m_immersive(poiId, ready)) {
    return;
  }
  if (ready == m_immersiveHidden) return;
  // Stored before the refresh, so a callback that asks immersiveHidden sees the new answer.
  m_immersiveHidden = ready;
  if (m_refresh) m_refresh();
}

}  // namespace veld
