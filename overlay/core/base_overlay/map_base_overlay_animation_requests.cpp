// The attribute animation requests of MapBaseOverlay, run on the overlay that
// holds them; declared below the overlay, the body is built on it.
#include "overlay/core/base_overlay/overlay_animation_requests.h"
#include "overlay/core/base_overlay/overlay_host_writes.h"
#include "overlay/core/map_base_overlay.h"

namespace veld {

// Keeps at most one pending request per item and moves it to the stopped or the released set when
// it is given up. The add, restart, stop and release calls only wrap the work in a command on the
// overlay; store and moveInto carry it out, each under the owner's lock. Add answers true before
// the outcome is known, while stop and release hand back what moveInto found. The state change and
// the two clears take the lock directly, without a command.
bool OverlayAnimationRequests::addAnimationRequest(int32_t itemId, const OverlayAttributeAnimationRecord& request) {
  // The command carries its own copy of the request, since it may run after the caller's reference
  // is gone.
  SubmitOverlayWrite(m_overlay, [this, itemId, request] { store(itemId, request); });
  return true;
}

void OverlayAnimationRequests::restartAnimationRequest(int32_t itemId, const OverlayAttributeAnimationRecord& request) {
  SubmitOverlayWrite(m_overlay, [this, itemId, request] {
    // Must come before store, which overwrites the entry under the same key: with request 1
    // pending for item 7, restarting with request 2 leaves 1 in the stopped set and 2 pending.
    moveInto(itemId, m_stoppedAnimations);
    store(itemId, request);
  });
}

bool OverlayAnimationRequests::stopAnimationRequest(int32_t itemId) {
  bool moved = false;
  // Capturing the local by reference relies on the call waiting until the command has run.
  AskOverlayWrite(m_overlay, [&] { moved = moveInto(itemId, m_stoppedAnimations); });
  return moved;
}

bool OverlayAnimationRequests::releaseAnimationRequest(int32_t itemId) {
  bool moved = false;
  AskOverlayWrite(m_overlay, [&] { moved = moveInto(itemId, m_releasedAnimations); });
  return moved;
}

void OverlayAnimationRequests::store(int32_t itemId, const OverlayAttributeAnimationRecord& request) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  OverlayAttributeAnimationRecord& stored = m_animationRequests[itemId];
  stored = request;
  // The record's own item id may differ from the key; the sets order by it, so it is made to
  // match.
  stored.itemId = itemId;
}

bool OverlayAnimationRequests::moveInto(int32_t itemId, std::set<OverlayAttributeAnimationRecord>& target) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  auto it = m_animationRequests.find(itemId);
  if (it == m_animationRequests.end()) return false;
  // The set keeps an entry that already has the same item id and id; the pending request is erased
  // either way.
  target.insert(it->second);
  m_animationRequests.erase(it);
  return true;
}

void OverlayAnimationRequests::setAnimationRequestsState(int32_t state) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  if (m_overlay.m_view.load() == nullptr || m_animationRequests.empty()) return;
  for (auto& entry : m_animationRequests) entry.second.state = state;
}

void OverlayAnimationRequests::clearStoppedAnimations() {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  if (!m_stoppedAnimations.empty()) m_stoppedAnimations.clear();
}

void OverlayAnimationRequests::clearReleasedAnimations() {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  if (!m_releasedAnimations.empty()) m_releasedAnimations.clear();
}

}  // namespace veld
