/*
 * Keeps a table from key to resource in which each entry holds a counted reference. Each method
 * takes the lock itself and resources are handed out as smart pointers, so one already found
 * outlives the removal of its entry.
 */
#include "render/framework/texture_cache.h"

#include <utility>

namespace vitrel {

SmartPtr<GraphicsResource> TextureCache::Find(uint64_t key) {
  qtk::AutoLock lock(lock_);
  auto found = entries_.find(key);
  return found != entries_.end() ? found->second : SmartPtr<GraphicsResource>();
}

SmartPtr<GraphicsResource> TextureCache::Add(uint64_t key, GraphicsResource* resource) {
  if (resource == nullptr) return SmartPtr<GraphicsResource>();
  qtk::AutoLock lock(lock_);
  auto found = entries_.find(key);
  if (found != entries_.end()) return found->second;
  SmartPtr<GraphicsResource> kept(resource);
  entries_.emplace(key, kept);
  return kept;
}

bool TextureCache::Remove(uint64_t key) {
  // Declared outside the locked block, so that if this was the last reference, the resource is
  // destroyed after the mutex is released.
  SmartPtr<GraphicsResource> dropped;
  {
    qtk::AutoLock lock(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    dropped = std::move(found->second);
    entries_.erase(found);
  }
  return true;
}

size_t TextureCache::Size() {
  qtk::AutoLock lock(lock_);
  return entries_.size();
}

void TextureCache::Clear() {
  std::unordered_map<uint64_t, SmartPtr<GraphicsResource>> dropped;
  {
    qtk::AutoLock lock(lock_);
    dropped.swap(entries_);
  }
}

}  // namespace vitrel
