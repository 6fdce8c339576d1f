/*
 * Passes a state change straight to the POI's card and, when an entered state has a positive
 * duration, keeps a timed entry under the POI id. A leave command drops that entry; otherwise the
 * frame pass finds it expired, reports it and sends the card the leave itself. The entry shares
 * ownership of the card, so the card lives until then.
 */
#include "smartmap/service/immersive_card_state.h"

#include <utility>

#include "qtk/clock.h"
#include "smartmap/smart_log.h"

namespace smartmap {

ImmersiveCardTimers::ImmersiveCardTimers(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(qtk::WallClockMillis)) {
  m_entries.max_load_factor(1.0f);
}

// The pointer holds until that entry is erased; later insertions do not move it.
const ImmersiveCardTimers::Entry* ImmersiveCardTimers::find(const std::string& poiId) const {
  auto it = m_entries.find(poiId);
  return it != m_entries.end() ? &it->second : nullptr;
}

void ImmersiveCardTimers::handle(const veld::CardAnimationStateChangeMsgParam& param,
                                 const std::shared_ptr<ImmersiveCard>& card, const Reporter& report) {
  SMART_LOGI("[this=%p]ImmersiveEnter poi length:%zu, renderObj:%p", static_cast<void*>(this), param.poiId.size(),
             static_cast<void*>(card.get()));
  if (card == nullptr) {
    if (report) report(kImmersiveNotApplied, param.state, param.poiId);
    return;
  }
  card->setAnimationState(param.state, param.changeType, param.triggerValue);
  if (param.changeType == veld::kCardAnimationLeave) {
    // Without this, the expiry in onFrame would report and send a second leave.
    m_entries.erase(param.poiId);
    if (report) report(kImmersiveLeft, param.state, param.poiId);
  } else if (param.changeType == veld::kCardAnimationEnter) {
    const int32_t duration = card->animationDuration(param.state);
    if (duration > 0) {
      // A POI already entered keeps its first entry.
      Entry entry;
      entry.startMs = m_clock();
      entry.state = param.state;
      entry.durationMs = duration;
      entry.card = card;
      m_entries.emplace(param.poiId, std::move(entry));
      if (report) report(kImmersiveEntered, param.state, param.poiId);
    } else if (report) {
      report(kImmersiveNotApplied, param.state, param.poiId);
    }
  }
}

void ImmersiveCardTimers::onFrame(const Reporter& report) {
  if (m_entries.empty()) return;
  const int64_t now = m_clock();
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    const Entry& entry = it->second;
    // An entry started at 1000 for 500 ms stays at 1500 and ends at 1501.
    if (now - entry.startMs <= entry.durationMs) {
      ++it;
      continue;
    }
    // Comes before the erase, since entry and it->first refer into the node that the erase frees.
    if (report) report(kImmersiveLeft, entry.state, it->first);
    if (entry.card != nullptr) entry.card->setAnimationState(entry.state, veld::kCardAnimationLeave, 0);
    it = m_entries.erase(it);
  }
}

}  // namespace smartmap
