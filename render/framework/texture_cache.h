// The texture cache of a framework: texture resources by 64-bit key (the
// hash of a name), shared by everything of the view that asks for the same
// name, and released with the framework. Logic thread; a mutex keeps the
// table whole when another thread looks up.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {

class TextureCache {
 public:
  TextureCache() = default;
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The resource under `key`, or null.
  SmartPtr<GraphicsResource> Find(uint64_t key);
  // Keeps `resource` under `key` unless one is there already; the one kept
  // (null for a null resource).
  SmartPtr<GraphicsResource> Add(uint64_t key, GraphicsResource* resource);
  // Drops the entry of `key`; false when there is none.
  bool Remove(uint64_t key);
  size_t Size();
  void Clear();

 private:
  qtk::Mutex lock_;
  std::unordered_map<uint64_t, SmartPtr<GraphicsResource>> entries_;
};

}  // namespace vitrel
