#include "glyph/resource/texture_resource_manager.h"

#include <mutex>
#include <unordered_map>

#include "glyph/resource/resource_log.h"
#include "render/framework/frame_resource_queue.h"

namespace zrc {

namespace {

// Which manager holds a registered resource. Entries are removed whenever
// the manager lets the resource go, so an address is never looked up after
// the resource it named was freed. Lock order: a cache's mutex, then this.
struct HolderTable {
  std::mutex mutex;
  std::unordered_map<const vitrel::TextureResource*, MapTextureResourceManager*> holders;
};

HolderTable& Holders() {
  static HolderTable table;
  return table;
}

void SetHolder(const vitrel::TextureResource* resource, MapTextureResourceManager* manager) {
  HolderTable& table = Holders();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.holders[resource] = manager;
}

// Forgets `manager` as the holder of `resource` (another holder stays).
void DropHolder(const vitrel::TextureResource* resource, const MapTextureResourceManager* manager) {
  HolderTable& table = Holders();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.holders.find(resource);
  if (it != table.holders.end() && it->second == manager) table.holders.erase(it);
}

// Holds a cache's mutex for a scope.
class CacheLock {
 public:
  explicit CacheLock(const LRUCache<vitrel::TextureResource>& cache) : cache_(cache) { cache_.Lock(); }
  ~CacheLock() { cache_.Unlock(); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  const LRUCache<vitrel::TextureResource>& cache_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TextureResourceRegistry

TextureResourceRegistry::TextureResourceRegistry() : m_cache(true) { m_cache.SetCapacity(kCapacity); }

TextureResourceRegistry::~TextureResourceRegistry() = default;

bool TextureResourceRegistry::IsHeldOnlyByRegistry(vitrel::TextureResource* resource) {
  return resource != nullptr && resource->GetRefCount() == vitrel::kRefCountBias;
}

bool TextureResourceRegistry::Register(uint64_t key, vitrel::TextureResource* resource) {
  if (!m_cache.Insert(key, resource)) return false;
  m_cache.EraseOneIfOverCapacity(&TextureResourceRegistry::IsHeldOnlyByRegistry);
  return true;
}

bool TextureResourceRegistry::Unregister(uint64_t key) { return m_cache.Erase(key); }

vitrel::SmartPtr<vitrel::TextureResource> TextureResourceRegistry::Find(uint64_t key) { return m_cache.Find(key); }

bool TextureResourceRegistry::isUnreferencedTexture(vitrel::TextureResource* resource, uint32_t /*argument*/) {
  return IsHeldOnlyByRegistry(resource);
}

void TextureResourceRegistry::CollectUnused() {
  const uint32_t unused = 0;
  m_cache.removeEntriesIf(&TextureResourceRegistry::isUnreferencedTexture, &unused);
}

void TextureResourceRegistry::Clear() { m_cache.Clear(); }

// ---------------------------------------------------------------------------
// MapTextureResourceManager

MapTextureResourceManager::MapTextureResourceManager(vitrel::ResourceQueue* queue) : m_queue(queue) {
  m_cache.SetEraseCallback(vitrel::StateObserver::Bind(this, &MapTextureResourceManager::OnErase));
}

MapTextureResourceManager::~MapTextureResourceManager() {
  // The callback names this object: empty the cache while it still exists.
  Clear();
  m_cache.SetEraseCallback(vitrel::StateObserver());
}

void MapTextureResourceManager::OnErase(vitrel::TextureResource* resource) { DropHolder(resource, this); }

bool MapTextureResourceManager::Register(uint64_t key, vitrel::TextureResource* resource) {
  if (key == 0 || resource == nullptr) {
    ZRC_RES_REPORT(kResourceLogTagTexture, "[this=%p]key or texture error! %lu, %p", static_cast<void*>(this),
                   static_cast<unsigned long>(key), static_cast<void*>(resource));
    return false;
  }
  if (m_queue != nullptr) m_queue->Commit(resource, true);
  // One step for other threads: the holder record and the entry change
  // together.
  CacheLock lock(m_cache);
  // The old entry goes first: its erase forgets its holder, and the resource
  // may be the same one registered again.
  m_cache.Erase(key);
  SetHolder(resource, this);
  return m_cache.Insert(key, resource);
}

void MapTextureResourceManager::Clear() { m_cache.Clear(); }

bool MapTextureResourceManager::Replace(uint64_t key, vitrel::TextureResource* resource) {
  CacheLock lock(m_cache);
  Unregister(key);
  return m_cache.Insert(key, resource);
}

MapTextureResourceManager* MapTextureResourceManager::RegistryOf(const vitrel::TextureResource* resource) {
  if (resource == nullptr) return nullptr;
  HolderTable& table = Holders();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.holders.find(resource);
  return it == table.holders.end() ? nullptr : it->second;
}

}  // namespace zrc
