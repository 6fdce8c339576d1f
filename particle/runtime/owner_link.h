// The link from effects to the manager that loaded them. The manager holds
// it and cuts it as its destruction begins; every effect the manager loads
// holds it counted. An effect so never keeps its manager alive (the
// manager's playing effects hold the effect: a counted owner would form a
// cycle) and never reaches a manager that is gone. The link also carries
// the manager's update lock, so that a use of the owner and the owner's
// destruction exclude each other without a second lock to order.
#pragma once

#include <functional>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace particle {

class EffectManager;

class OwnerLink : public vitrel::RefCounted {
 public:
  explicit OwnerLink(EffectManager* owner) : owner_(owner) {}
  OwnerLink(const OwnerLink&) = delete;
  OwnerLink& operator=(const OwnerLink&) = delete;

  // The owner's update lock (recursive).
  qtk::Mutex& lock() { return lock_; }

  // Calls `use` with the owner under the lock, so the owner's destruction
  // waits for it to return; false, without calling, once the link is cut.
  bool WithOwner(const std::function<void(EffectManager*)>& use);
  // Called by the owner as its destruction begins.
  void Cut();

 private:
  qtk::Mutex lock_;
  EffectManager* owner_;
};

using OwnerLinkRef = vitrel::SmartPtr<OwnerLink>;

}  // namespace particle
