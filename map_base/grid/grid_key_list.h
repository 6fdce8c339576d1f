// A counted list of 64-bit grid keys: the keys a view currently wants, handed
// from culling to the loader and its data caches.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

class GridKeyList : public vitrel::RefCounted {
 public:
  GridKeyList() = default;
  ~GridKeyList() override {}

  std::vector<uint64_t>& Keys() { return m_keys; }
  const std::vector<uint64_t>& Keys() const { return m_keys; }

 private:
  std::vector<uint64_t> m_keys;
};

}  // namespace maco
