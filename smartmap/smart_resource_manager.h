// What the placemarks of one smart-map scene share: named resources (kept
// by name until they are merged into the view's resource cache), the style
// registry of the scene's styles and style maps, and the scene's label
// texts, one text resource per distinct text.
//
// The record parser fills a fresh manager; the scene's own manager merges
// it (the resources move into the view's cache, the style registry is
// adopted) and removes the names it added when the scene releases its data.
//
// Threads: managers and registries live on the logic thread (a parser's
// manager on the parse's thread until it is merged). Text resources are
// built by background tasks: their state changes by compare-and-swap and
// their runs are touched under their mutex.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/resource/map_resource_cache.h"
#include "render/base/ref_counted.h"
#include "smartmap/smart_styles.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace smartmap {

// The seed of the style keys (MurmurHash64B of a style or style map id).
inline constexpr uint64_t kStyleKeySeed = 0xEE6B27EBull;
uint64_t SmartStyleKey(const std::string& name);

// The string-hasher value of 16-bit text (SuperFastHash); 0 becomes
// 0x80000000, so a text's hash is never 0.
uint32_t SmartTextHash(const uint16_t* units, size_t count);

// Build states of a text resource.
enum SmartTextState : uint32_t {
  kTextStateNew = 3647851,
  kTextStateBuilding = 3647852,
  kTextStateBuilt = 3647853,
};

struct SmartTextLevelSize {
  int32_t fromLevel = 0;
  int32_t toLevel = 0;
  double size = 0.0;
};

class SmartTextResource : public vitrel::RefCounted {
 public:
  static constexpr uint8_t kNoStyle = 255;
  // Draws the resource's number from the process-wide id counter.
  SmartTextResource();
  uint32_t id() const { return m_id; }
  static constexpr int32_t kDefaultWeight = 700;
  static constexpr int32_t kFontKeyBase = 0x50000;

  // Converts UTF-8 to 16-bit units and recomputes the hash (0 for "").
  void setText(const char* text);
  void setSize(uint8_t size);
  void setSizesByLevel(const std::vector<SmartTextLevelSize>& sizes) { m_sizes = sizes; }
  // A built resource whose size for `level` (or the default size when no
  // range holds it) differs goes back to new with that size: true.
  bool updateForLevel(int32_t level);
  // Building to built; the text is laid out first while no style is set.
  void build();
  // Lays the text out: computes the line width when it is not yet.
  void layout(int32_t argument);

  bool isState(uint32_t state) const { return m_state.load(std::memory_order_acquire) == state; }
  bool toBuilding() { return transition(kTextStateNew, kTextStateBuilding); }
  bool toBuilt() { return transition(kTextStateBuilding, kTextStateBuilt); }
  bool toNew() { return transition(kTextStateBuilt, kTextStateNew); }

  const std::vector<uint16_t>& units() const { return m_units; }
  uint16_t length() const { return m_length; }
  uint32_t hash() const { return m_hash; }
  uint8_t currentSize() const { return m_currentSize; }
  float lineWidth() const { return m_lineWidth; }
  int32_t fontKey() const { return m_weight + kFontKeyBase; }

  uint8_t styleByte = kNoStyle;
  uint32_t colors[2] = {0, 0};
  float outlineWidth = 0.0f;
  uint8_t layoutBytes[2] = {0, 0};
  float scale = 1.0f;

 private:
  bool transition(uint32_t from, uint32_t to) { return m_state.compare_exchange_strong(from, to); }

  const uint32_t m_id;
  std::vector<SmartTextLevelSize> m_sizes;
  std::vector<uint16_t> m_units;  // with a terminating zero unit
  uint16_t m_length = 0;
  std::atomic<uint32_t> m_state{kTextStateNew};
  uint32_t m_hash = 0;
  uint8_t m_currentSize = 0;
  uint8_t m_defaultSize = 0;
  int32_t m_weight = kDefaultWeight;
  std::mutex m_mutex;
  float m_lineWidth = -1.0f;
};

class SmartTextResourceSet : public vitrel::RefCounted {
 public:
  SmartTextResourceSet() { m_byHash.max_load_factor(1.0f); }
  // Files a new resource under its hash and moves it to building; a null
  // resource, one that is not new, or a hash already held changes nothing.
  bool add(const vitrel::SmartPtr<SmartTextResource>& resource);
  void clear();
  size_t size() const { return m_byHash.size(); }
  // The resources added since the last clearWaiting, in order: they wait
  // for their text images.
  const std::vector<vitrel::SmartPtr<SmartTextResource>>& waiting() const { return m_resources; }
  void clearWaiting() { m_resources.clear(); }

 private:
  std::vector<vitrel::SmartPtr<SmartTextResource>> m_resources;
  std::unordered_map<uint32_t, vitrel::SmartPtr<SmartTextResource>> m_byHash;
};

// A style map: pair key ("normal", "highlight") -> style keys.
using SmartStyleMap = std::unordered_map<std::string, std::vector<uint64_t>>;
using SmartStylePtr = vitrel::SmartPtr<maco::CMapStyleRecord>;

class SmartStyleRegistry : public vitrel::RefCounted {
 public:
  SmartStyleRegistry();
  // Stores a copy under the name's key, replacing an earlier map.
  void setStyleMap(const std::string& name, const SmartStyleMap& map);
  // Its own map, else the parent's, else an empty map.
  const SmartStyleMap& findStyleMap(uint64_t key) const;
  // Appends the style records listed under `pairKey` in the map of `name`
  // (keys without a record are skipped).
  void resolveStyleMap(const std::string& name, const std::string& pairKey, std::vector<SmartStylePtr>& out) const;
  // Its own style record of `key`, else the parent's; null when none holds
  // it.
  SmartStylePtr findStyle(uint64_t key) const;
  SmartStylePtr findStyleByName(const std::string& name) const { return findStyle(SmartStyleKey(name)); }
  // Keys the record by the name and adds it; a second record of one key
  // keeps the first.
  void addStyle(const std::string& name, const SmartStylePtr& style);
  void clear();
  void setParent(const vitrel::SmartPtr<SmartStyleRegistry>& parent) { m_parent = parent; }
  void bind(void* data, vitrel::Framework* framework) {
    m_data = data;
    m_framework = framework;
  }
  size_t styleCount() const { return m_styles.size(); }

 private:
  std::unordered_map<uint64_t, SmartStyleMap> m_styleMaps;
  std::unordered_map<uint64_t, SmartStylePtr> m_styles;
  vitrel::SmartPtr<SmartStyleRegistry> m_parent;
  void* m_data = nullptr;
  vitrel::Framework* m_framework = nullptr;
};

class CZvSmartMapResourceManager : public vitrel::RefCounted {
 public:
  using ResourceMap = zrc::IMapResourceCache::AsyncDataRegistry;

  CZvSmartMapResourceManager();

  void setSceneId(const std::string& id) { m_sceneId = id; }
  const std::string& sceneId() const { return m_sceneId; }
  void setFramework(vitrel::Framework* framework) { m_framework = framework; }
  // The view's resource cache that merges go into (the view's own cache,
  // reached through its framework).
  void setViewCache(zrc::IMapResourceCache* cache) { m_viewCache = cache; }
  // A new style registry and an empty resource map.
  void reset();

  // Adds or replaces the resource of `id`.
  void AddResource(const std::string& id, const std::shared_ptr<zrc::MapAsyncData>& resource);
  const ResourceMap& resources() const { return m_resources; }
  // The style maps and style records of the scene, by the hash of their
  // ids.
  void SetStyleMap(const std::string& id, const SmartStyleMap& map);
  SmartStylePtr FindStyleRecord(const std::string& id) const;
  void AddStyleRecord(const std::string& id, const SmartStylePtr& style);
  // The styles listed under `key` in the map of `mapKey`.
  void FindStyleRecords(uint64_t mapKey, const std::string& key, std::vector<SmartStylePtr>& out) const;

  // Moves the input's resources into the view's cache (a name the view
  // holds keeps its resource), remembers the names really added, empties
  // the input's map, and adopts the input's registry when it has none.
  // Nothing without the view's cache or an input.
  void merge(vitrel::SmartPtr<CZvSmartMapResourceManager>& input);
  void mergeIfSameScene(const std::string& sceneId, vitrel::SmartPtr<CZvSmartMapResourceManager>& input);
  // Clears the text resources and removes the names this manager added to
  // the view's cache.
  void releaseMerged();
  const std::vector<std::string>& mergedNames() const { return m_mergedNames; }

  SmartStyleRegistry* styleRegistry() const { return m_styles.Get(); }
  SmartTextResourceSet* textResources() const { return m_texts.Get(); }

 private:
  std::string m_sceneId;
  vitrel::SmartPtr<SmartTextResourceSet> m_texts;
  vitrel::SmartPtr<SmartStyleRegistry> m_styles;
  ResourceMap m_resources;
  vitrel::Framework* m_framework = nullptr;
  zrc::IMapResourceCache* m_viewCache = nullptr;
  std::vector<std::string> m_mergedNames;
};
using SmartResourceManagerPtr = vitrel::SmartPtr<CZvSmartMapResourceManager>;

}  // namespace smartmap
