// The sizing rules that the distance item and the 3D point store share:
// an array of per-point values sized by a capacity hint, tracking its
// allocated size.
#pragma once

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>

namespace veld {
namespace route_arrays {

// Entries a set of `count` values allocates under `hint`: the hint when it
// holds them, else the count.
inline int32_t SetCapacity(int32_t count, int32_t hint) { return hint >= count ? hint : count; }

// Replaces `values` by a zeroed array of `capacity` entries holding the
// first `keep` entries of the old one (at most its allocation).
template <class T>
void Regrow(std::unique_ptr<T[]>& values, int32_t& allocated, int32_t capacity, int32_t keep) {
  std::unique_ptr<T[]> grown = std::make_unique<T[]>(static_cast<size_t>(capacity));
  const int32_t kept = std::min(std::min(keep, allocated), capacity);
  if (values && kept > 0) memcpy(grown.get(), values.get(), sizeof(T) * static_cast<size_t>(kept));
  values = std::move(grown);
  allocated = capacity;
}

}  // namespace route_arrays
}  // namespace veld
