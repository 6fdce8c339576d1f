/*
 * Runs a callback on the owner, or clears it, under one lock, so threads take turns.
 */
#include "particle/runtime/owner_link.h"

namespace particle {

bool OwnerLink::WithOwner(const std::function<void(EffectManager*)>& use) {
  qtk::AutoLock hold(&lock_);
  if (!owner_) return false;
  use(owner_);
  return true;
}

void OwnerLink::Cut() {
  qtk::AutoLock hold(&lock_);
  owner_ = nullptr;
}

}  // namespace particle
