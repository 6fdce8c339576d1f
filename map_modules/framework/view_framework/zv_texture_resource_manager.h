// The texture resource manager of a per-view framework.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_set>

namespace vitrel {
class ResourceQueue;
}  // namespace vitrel

namespace zrc {

// The texture ids of a framework; cleared before the framework goes.
// Placeholder: keeps the registered ids only; holds and releases no textures
// yet.
class MapTextureResourceManager {
 public:
  explicit MapTextureResourceManager(vitrel::ResourceQueue* queue) : m_queue(queue) {}
  void RegisterTexture(int32_t id) { m_textures.insert(id); }
  void ClearAll() { m_textures.clear(); }
  size_t GetTextureCount() const { return m_textures.size(); }
  vitrel::ResourceQueue* GetResourceQueue() const { return m_queue; }

 private:
  vitrel::ResourceQueue* m_queue;
  std::unordered_set<int32_t> m_textures;
};

}  // namespace zrc
