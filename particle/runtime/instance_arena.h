// What the instance tree reaches in its manager on the per-particle path:
// the pool its objects live in, the update count, and the manager itself to
// hand on to node callbacks. The manager derives from it, so containers,
// groups and particles need not see the manager's full declaration.
#pragma once

#include <stdint.h>

#include "particle/runtime/instance_pool.h"

namespace particle {

class EffectManager;

class InstanceArena {
 public:
  InstanceArena(const InstanceArena&) = delete;
  InstanceArena& operator=(const InstanceArena&) = delete;

  InstancePool& pool() { return pool_; }
  // The number of updates begun; particles update their transform once per
  // update.
  int32_t updateCount() const { return updateCount_; }
  // The manager this arena belongs to, for node callbacks.
  EffectManager* owner() const { return owner_; }

 protected:
  InstanceArena(EffectManager* owner, int32_t maxInstances) : owner_(owner), pool_(maxInstances) {}
  ~InstanceArena() = default;

  void CountUpdate() { ++updateCount_; }

 private:
  EffectManager* owner_;
  InstancePool pool_;
  int32_t updateCount_ = 0;
};

}  // namespace particle
