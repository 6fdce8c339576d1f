// The POI layout cache: built POI cards (PoiLayout) kept in memory under
// 64-bit layout ids, persisted in batches to a versioned store file of the
// application layer's storage (store type 98), with the ids whose build is
// running, and the smaller caches of the labels: the text advances of
// single characters, two small layout caches, a value cache, and the icon
// requests of point labels.
//
// The map controller makes one cache with the application-layer object that
// owns the storage; a view's framework controllers call Init once and Flush
// whenever NeedsFlush is true.
//
// Store file: "poilayoutpers_" + V + ".kpz", V = "20251215" (the format
// version) + the view's data identity + the suffix given to Init, the last
// two with every byte outside [A-Za-z0-9_.-] written as '_'. Init removes
// the store files of older format versions only: another view's file of the
// current version (another identity or suffix) stays.
//
// Threads: shared by the logic thread and the card build tasks. Each LRU
// cache has its own mutex, the pending layouts a read-write lock, the
// in-flight ids and the icon requests a mutex each; no operation holds two
// of them at once. Storage calls run without any of the cache's locks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "glyph/resource/lru_cache.h"
#include "labels/poi_layout/poi_layout.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace glyph {
class GlyphCharacter;
}

namespace orvo_app {
class IAppStorage;
class IAppStorageOwner;
}  // namespace orvo_app

namespace veld {

// An i32 held by a counted record (the text advances and the values).
class PoiCachedValue : public vitrel::RefCounted {
 public:
  explicit PoiCachedValue(int32_t v) : value(v) {}
  int32_t value;
};

// An icon request of a point label: the label copy made for the icon and
// what finds and completes it.
struct PoiIconRequest {
  vitrel::SmartPtr<BaseLabelItem> label;
  uint8_t kind = 0;
  bool kind9 = false;
  uint16_t styleVariant = 0;
  int64_t iconKey = 0;
  // For kind 9 it holds "icons_10000" -> icon URL.
  std::map<std::string, std::string> strings;
  uint64_t layoutId = 0;
  std::string text;
  double x = 0.0;
  double y = 0.0;
  std::vector<float> displayValues;
};

class PoiLayoutCache {
 public:
  static constexpr size_t kLayoutCapacity = 640;
  static constexpr size_t kSecondaryCapacity = 64;
  static constexpr size_t kTextAdvanceCapacity = 512;
  static constexpr size_t kValueCapacity = 512;
  static constexpr size_t kSixthCapacity = 256;
  // Pending layouts that make a batch worth writing.
  static constexpr size_t kFlushBatch = 8;
  // The format version that leads every store file's V.
  static constexpr uint32_t kFormatVersion = 20251215;

  // `owner` (may be null: nothing is stored) must outlive the cache.
  explicit PoiLayoutCache(orvo_app::IAppStorageOwner* owner);
  ~PoiLayoutCache();
  PoiLayoutCache(const PoiLayoutCache&) = delete;
  PoiLayoutCache& operator=(const PoiLayoutCache&) = delete;

  // Once: computes the store file's name from the view's data identity and
  // `suffix` (either may be null) and removes the store files of older
  // format versions; later calls do nothing.
  void Init(const char* suffix, const char* identity);
  bool IsInitialised() const { return initialised_.load(std::memory_order_acquire) != 0; }
  const std::string& FileName() const { return fileName_; }

  // The layout of `id`: from memory, from the pending layouts, else (with
  // persistence on) from the store file. Null before Init, when
  // `skipInFlight` is set and the id's build is running, or when nothing
  // usable is stored.
  vitrel::SmartPtr<PoiLayout> Get(uint64_t id, bool skipInFlight);
  // True when the layout of `id` is in memory or could be read from the
  // store file into memory (whatever the persistence switch says).
  bool Preload(uint64_t id);
  // Keeps `layout` in memory and among the pending layouts (an id already
  // pending keeps its older layout).
  void Put(uint64_t id, PoiLayout* layout);

  // Marks the build of `id` as running: true when it was not running and
  // the layout is not in memory.
  bool MarkInFlight(uint64_t id);
  bool IsInFlight(uint64_t id);
  void ClearInFlight(uint64_t id);

  void SetPersistent(bool on) { persistent_.store(on ? 1 : 0, std::memory_order_release); }
  // The storage exists and at least kFlushBatch layouts are pending.
  bool NeedsFlush();
  // With at least kFlushBatch pending layouts: writes them in one batch and
  // forgets them (they stay pending when the batch fails); then, whenever
  // there is a storage, commits the store file.
  void Flush();
  size_t PendingCount();

  void PutSecondaryA(uint64_t id, PoiLayout* layout);
  vitrel::SmartPtr<PoiLayout> GetSecondaryA(uint64_t id);
  void PutSecondaryB(uint64_t id, PoiLayout* layout);
  vitrel::SmartPtr<PoiLayout> GetSecondaryB(uint64_t id);

  // The advance of `character` at the reference size 32 of glyph engine 1:
  // 32 for a single CJK ideograph without any measurement, else the cached
  // or measured advance (0 when it cannot be measured; not cached then).
  int32_t TextAdvance(const glyph::GlyphCharacter& character);

  // Inserts (`replace` false: an existing value stays) or replaces the
  // value of `key`.
  void PutValue(uint64_t key, int32_t value, bool replace);
  bool FindValue(uint64_t key, int32_t* value);

  static size_t LayoutCapacity() { return kLayoutCapacity; }

  void AddIconRequest(const PoiIconRequest& request);
  // Keeps only the first request of `kind` (none when there is none).
  void RetainIconRequest(uint8_t kind);
  void ClearIconRequests();
  // Finds the first request with the query's layout id and text at the
  // query's position (within 1e-8) and copies its label, display values,
  // strings and flags into `query`.
  bool FindIconRequest(PoiIconRequest* query);
  size_t IconRequestCount();

 private:
  orvo_app::IAppStorage* Storage() const;
  // Reads and unpacks the stored layout of `id` into `layouts_`.
  vitrel::SmartPtr<PoiLayout> LoadStored(uint64_t id);
  void RemoveOlderStoreFiles(orvo_app::IAppStorage* storage);
  template <class V>
  static void InsertEvicting(zrc::LRUCache<V>* cache, uint64_t key, V* value);

  zrc::LRUCache<PoiLayout> layouts_;
  zrc::LRUCache<PoiLayout> secondaryA_;
  zrc::LRUCache<PoiLayout> secondaryB_;
  zrc::LRUCache<PoiCachedValue> textAdvances_;
  zrc::LRUCache<PoiCachedValue> values_;
  zrc::LRUCache<PoiCachedValue> sixth_;

  qtk::RWLock pendingLock_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<PoiLayout>> pending_;

  std::atomic<uint8_t> persistent_{0};
  std::mutex inFlightMutex_;
  std::set<uint64_t> inFlight_;
  std::string fileName_;
  std::atomic<uint8_t> initStarted_{0};
  std::atomic<uint8_t> initialised_{0};
  orvo_app::IAppStorageOwner* owner_;
  std::mutex iconMutex_;
  std::vector<PoiIconRequest> iconRequests_;
};

}  // namespace veld
