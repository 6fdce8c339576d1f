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

#include "glyph/engine/glyph_records.h"
#include "glyph/layout/text_layout_span.h"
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

// The glyph engine the texts are laid out with: the views' normal engine,
// found by its key in the process's engine registry.
inline constexpr int32_t kTextGlyphEngineId = 1;
// The style word of the metrics a built text carries (weight 700, whatever
// the text's weight).
inline constexpr uint32_t kTextMetricsStyleWord = 328380;
// Most lines of a laid-out text, and the character that never ends a line.
inline constexpr int32_t kTextLineClamp = 8;
inline constexpr int32_t kTextNoBreakCode = 41;
inline constexpr int32_t kTextAlignV = 2;
// The run anchor: the middle of the run.
inline constexpr float kTextRunAnchor = 0.5f;

// How one laid-out run is drawn: the size its glyph metrics are loaded at,
// the displayed size, fill and outline colours, outline width and anchor.
struct SmartTextRunRecord {
  float baseSize = 0.0f;
  float size = 0.0f;
  uint32_t colors[2] = {0, 0};
  float outlineWidth = 0.0f;
  float anchorX = kTextRunAnchor;
  float anchorY = kTextRunAnchor;
};

// One laid-out run: its glyphs, its record and, once the text is built, the
// metrics of each glyph at the base size (kTextMetricsStyleWord).
struct SmartTextRun {
  glyph::TextLayoutSpan span;
  SmartTextRunRecord record;
  std::vector<glyph::GlyphMetrics> baseMetrics;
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
  // Building to built; the text is laid out first while no style is set,
  // then its runs get their base-size metrics. False when a text was not
  // laid out into runs (no glyph engine, no glyphs) or a glyph had no
  // metrics; the resource is built all the same (without runs it draws
  // nothing).
  bool build();
  // Lays the text out with the glyph engine of glyphEngineId(): computes
  // the line width when it is not yet and replaces the runs. False (no
  // runs) when the engine is not there or laid out no glyph; true without
  // text, where there is nothing to lay out.
  bool layout(int32_t argument);
  void setGlyphEngineId(int32_t id) { m_glyphEngineId = id; }
  int32_t glyphEngineId() const { return m_glyphEngineId; }
  // A copy of the runs, taken under the mutex.
  std::vector<SmartTextRun> runs() const;
  size_t runCount() const;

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
  int32_t m_glyphEngineId = kTextGlyphEngineId;
  std::vector<SmartTextRun> m_runs;
  mutable std::mutex m_mutex;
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
  // Hands the waiting resources off: the set forgets them, so that one
  // that goes back to new (a level with another size) is added again.
  void clearWaiting() {
    m_resources.clear();
    m_byHash.clear();
  }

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
