// A counted list of 64-bit grid keys, handed from a cull to the loader and
// its data caches: the keys the view wants now, in the order in which they
// should be requested.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

class KeyList : public vitrel::RefCounted {
 public:
  KeyList() = default;
  ~KeyList() override {}
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;

  std::vector<uint64_t>& Keys() { return keys_; }
  const std::vector<uint64_t>& Keys() const { return keys_; }

 private:
  std::vector<uint64_t> keys_;
};

}  // namespace maco
