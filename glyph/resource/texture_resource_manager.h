// GPU texture resources of a view registered by a 64-bit key.
//
// TextureResourceRegistry is the plain registry: a locked LRU cache of
// texture resources that holds one reference to each. MapTextureResourceManager,
// the one a view's framework installs, also queues every registered resource
// on the framework's resource queue (so that the render side creates it) and
// records itself as the registry that holds the resource, which is how the
// map texture that owns a resource finds the registry to unregister from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "glyph/resource/lru_cache.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"

namespace vitrel {
class ResourceQueue;
}  // namespace vitrel

namespace zrc {

// The registry's table of texture resources: each node holds the table's
// one reference to its resource; removed nodes wait in the node pool.
using TextureResourceTable = LRUCache<vitrel::TextureResource>;

class TextureResourceRegistry {
 public:
  // Entries beyond which a registration drops the least recently used
  // resource that nobody but the registry holds.
  static constexpr size_t kCapacity = 65535;

  TextureResourceRegistry();
  virtual ~TextureResourceRegistry();
  TextureResourceRegistry(const TextureResourceRegistry&) = delete;
  TextureResourceRegistry& operator=(const TextureResourceRegistry&) = delete;

  // Inserts `resource` under `key`; false when the key is taken or the
  // resource is null.
  virtual bool Register(uint64_t key, vitrel::TextureResource* resource);
  // True when `key` was registered; the entry is removed.
  virtual bool Unregister(uint64_t key);
  // A new reference (null when absent); the entry becomes the most recently
  // used.
  virtual vitrel::SmartPtr<vitrel::TextureResource> Find(uint64_t key);
  // Removes every resource that only the registry still holds, least
  // recently used first.
  virtual void CollectUnused();
  void purgeUnusedTextures() { CollectUnused(); }
  // Removes every resource.
  virtual void Clear();

  size_t Count() const { return m_cache.Size(); }

  // The sole-owner test: the registry's reference is the only one.
  static bool IsHeldOnlyByRegistry(vitrel::TextureResource* resource);
  // The same test as a table predicate (the argument is not used).
  static bool isUnreferencedTexture(vitrel::TextureResource* resource, uint32_t argument);

 protected:
  TextureResourceTable m_cache;
};

class MapTextureResourceManager : public TextureResourceRegistry {
 public:
  // `queue` may be null (then nothing is queued).
  explicit MapTextureResourceManager(vitrel::ResourceQueue* queue);
  ~MapTextureResourceManager() override;

  // Refuses (false, logged) a key of 0 or a null resource. Otherwise queues
  // the resource for creation on the render side, replaces any resource of
  // the key and records this registry as the one holding the resource.
  bool Register(uint64_t key, vitrel::TextureResource* resource) override;
  // Detaches every resource (RegistryOf answers null for them) and removes
  // them.
  void Clear() override;
  // Unregister(key), then a plain insert: not queued, no registry recorded.
  bool Replace(uint64_t key, vitrel::TextureResource* resource);

  vitrel::ResourceQueue* GetResourceQueue() const { return m_queue; }

  // The manager that holds `resource` through Register, or null (never
  // registered, unregistered, collected, cleared). Safe from any thread; the
  // answer is only good while the manager lives (a view's manager outlives
  // its map textures).
  static MapTextureResourceManager* RegistryOf(const vitrel::TextureResource* resource);

 private:
  // Erase callback of the cache: forgets this manager as the holder of the
  // leaving resource.
  void OnErase(vitrel::TextureResource* resource);

  vitrel::ResourceQueue* m_queue;
};

}  // namespace zrc
