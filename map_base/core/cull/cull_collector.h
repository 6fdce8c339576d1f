// The collector that a source hangs into the visitor parameter (third slot)
// for one culling call; its filters leave their results in it.
#pragma once

#include <vector>

namespace maco {

// Placeholder: two empty slots and an empty result list that nothing reads
// yet; the screen source makes a fresh one for every update so that no
// filter sees the results of another call.
struct CullCollector {
  void* slots[2] = {nullptr, nullptr};
  std::vector<void*> results;
};

}  // namespace maco
