// The style manager controller of a view: keeps the view's style managers
// bound under 64-bit ids, parks recently unbound managers for a short while
// so that they can be revived, caches parsed style files for a fixed set of
// (style type, mode, time, state) keys, owns the material data of the
// custom style keys and the style rule manager, and records a load state
// per key for the style load tasks.
//
// Threads: the active map, the history, the material data map and the load
// states each have their own read-write lock and node liveness is atomic;
// the style cache and its allowed keys belong to the logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_material_table.h"
#include "map_base/core/style/style_rule_manager.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "style/framework/map_style_pb_parser.h"

namespace vitrel {
class Framework;
}

// Named values of the controller.
inline constexpr uint64_t kStaticStyleManagerId = 0x100000000ull;  // 1 << 32
inline constexpr char kStaticStyleManagerName[] = "static";
inline constexpr int32_t kStyleHistoryMaxAgeMs = 2000;
inline constexpr int32_t kStyleHistoryCheckIntervalMs = 1000;
// The frame phase whose listeners run the history expiry.
inline constexpr int32_t kStyleControlerFramePhase = 1;
// Theme selection of a cache entry before the framework records one.
inline constexpr uint8_t kStyleCacheThemeUnset = 0xFF;
// Style types whose files may be cached, and the mode states of the
// allowed keys.
inline constexpr int32_t kStyleCacheTypeLight = 2;
inline constexpr int32_t kStyleCacheTypeBase = 5;
// Keys of custom style managers and of their load states:
// 0x100000000 | custom key, custom keys from 1 up (key 0 would be the
// static id).
inline constexpr uint64_t kCustomStyleKeyPrefix = 0x100000000ull;
inline constexpr uint16_t kFirstCustomStyleKey = 1;
// Mode times and states of the cacheable mode states (map mode 0).
inline constexpr int32_t kStyleCacheTimes[] = {0, 1};
inline constexpr int32_t kStyleCacheStates[] = {0, 4, 22};
// Custom style keys (ISO 3166-1 numeric country codes) that use the
// default style.
inline constexpr uint16_t kDefaultStyleCountryKeys[] = {0, 156, 158, 344, 446};

// The manager and load-state key of custom style key k; 0 (no key) for
// k = 0, so that a custom key never meets the static id.
inline uint64_t MakeCustomStyleKey(uint16_t customStyleKey) {
  return customStyleKey < kFirstCustomStyleKey ? 0 : (kCustomStyleKeyPrefix | customStyleKey);
}

// A bound style manager (shared between the active map and the history).
// The manager and keep are set before the node is published; the other
// fields change later and are atomic, since style-load tasks and the logic
// thread both look nodes up.
struct StyleMgrNode {
  vitrel::SmartPtr<maco::StyleManager> manager;
  std::atomic<uint64_t> bindTime{0};
  std::atomic<int32_t> nameHash{0};
  std::atomic<uint8_t> alive{0};
  uint8_t keep = 0;
};

// A parsed style file in the style cache.
struct StyleCacheEntry {
  explicit StyleCacheEntry(CMapStylePBParser&& parsed) : parser(std::move(parsed)) {}
  CMapStylePBParser parser;
  uint64_t cacheTime = 0;
  uint64_t version = 0;
  int32_t nameHash = 0;
  uint8_t themeSelection = kStyleCacheThemeUnset;
};

// The country style settings of the user parameters.
struct StyleCountryConfig {
  bool enabled = false;
  int16_t defaultKey = 0;
  std::unordered_set<uint16_t> keys;
};

class CMapStyleControlerImpl : public vitrel::RefCounted {
 public:
  // Wall-clock milliseconds.
  using Clock = std::function<uint64_t()>;

  // Registers the history expiry with the framework's frame listeners
  // (when a framework is given). `clock` defaults to the wall clock.
  explicit CMapStyleControlerImpl(vitrel::Framework* framework, Clock clock = Clock());
  ~CMapStyleControlerImpl() override;
  CMapStyleControlerImpl(const CMapStyleControlerImpl&) = delete;
  CMapStyleControlerImpl& operator=(const CMapStyleControlerImpl&) = delete;

  // Finds the style record source of the framework, creates the static
  // style manager and binds it under the static id. (The style rule
  // manager and the default material data exist from construction on.)
  virtual void InitStyleManagers();
  // Binds a manager (one engine reference taken). False for id 0 or null.
  virtual bool BindStyleMgrNode(uint64_t id, maco::StyleManager* manager);
  // Moves the id's node to the history (when kept) and drops it from the
  // active entry; the entry stays until the next purge. False for an
  // unknown id.
  virtual bool UnBindStyleMgrNode(uint64_t id);
  // The manager of a live active node, or null.
  virtual maco::StyleManager* GetStyleMgr(uint64_t id);
  virtual maco::StyleManager* GetStaticStyleMgr();
  virtual maco::StyleRuleManager* GetStyleRuleManager();
  virtual CZvStyleMaterialTable* GetDefaultMaterialTable();

  maco::StyleManager* CreateCustomStyleManager(CMapStylePBParser& parser, uint64_t id, const std::string& name,
                                               uint64_t version, int32_t nameHash, bool keep, uint16_t customStyleKey);
  maco::StyleManager* UpdateStaticStyle(CMapStylePBParser& parser, uint64_t id, uint64_t version, int32_t nameHash,
                                        bool merge);
  maco::StyleManager* FindCustomStyleManager(uint64_t id, uint64_t version, int32_t nameHash, bool revive);
  // Drops the active entries without a live node when a node was unbound
  // since the last purge.
  void PruneUnboundNodes();
  // The history expiry (the frame listener runs it): at most once per
  // check interval, drops history nodes older than the maximum age.
  void ExpireHistory();

  // Style cache.
  bool UpdatePbCache(CMapStylePBParser&& parser, uint64_t key, uint64_t version, int32_t nameHash);
  StyleCacheEntry* FindCachedStyle(uint64_t key);
  bool HasCachedStyle(uint64_t key);
  void ClearStyleCache();
  void SetStyleCacheEnabled(bool enabled);
  bool IsStyleCacheEnabled() const { return cache_enabled_ != 0; }
  static uint64_t MakeStyleCacheKey(int32_t type, int32_t mode, int32_t time, int32_t state);

  // Material data of the custom style keys.
  void SetCountryStyleConfig(const StyleCountryConfig& config);
  uint16_t ResolveMaterialKey(uint16_t key);
  CZvStyleMaterialTable* GetOrCreateMaterialTable(uint16_t key);
  CZvStyleMaterialTable* FindMaterialTable(uint16_t key);

  // Load states of the style load tasks (0 when absent).
  void SetLoadState(uint64_t key, int32_t state);
  int32_t GetLoadState(uint64_t key);
  void ResetLoadStates();

  // The runtime theme hash of the user parameters, recorded in the
  // managers made from now on.
  void SetRuntimeThemeHash(uint64_t hash) { theme_hash_.store(hash, std::memory_order_release); }
  uint64_t GetRuntimeThemeHash() const { return theme_hash_.load(std::memory_order_acquire); }

  // Counts for tests and diagnostics.
  size_t GetActiveEntryCount();
  size_t GetHistoryCount(uint64_t id);

 private:
  using NodePtr = std::shared_ptr<StyleMgrNode>;

  uint64_t Now() const;
  void OnFrame();
  // A new live node of the manager under the id's active entry; the node
  // it replaces goes to the history.
  NodePtr BindNode(uint64_t id, maco::StyleManager* manager, int32_t nameHash, bool keep);
  // Marks the node not alive; a kept node also goes to the history.
  void MoveToHistory(uint64_t id, const NodePtr& node);
  void FillManager(maco::StyleManager* manager, CMapStylePBParser& parser, uint64_t version, bool merge);

  vitrel::Framework* framework_ = nullptr;
  Clock clock_;
  maco::StyleRecordComponent* record_source_ = nullptr;
  std::atomic<maco::StyleManager*> static_manager_{nullptr};
  uint64_t last_check_ms_ = 0;
  int32_t max_age_ms_ = kStyleHistoryMaxAgeMs;
  int32_t check_interval_ms_ = kStyleHistoryCheckIntervalMs;
  std::atomic<uint8_t> unbound_{0};
  std::atomic<uint64_t> theme_hash_{0};
  vitrel::SmartPtr<maco::StyleRuleManager> rule_manager_;
  std::unique_ptr<CZvStyleMaterialTable> default_material_;

  qtk::RWLock active_lock_;
  std::unordered_map<uint64_t, NodePtr> active_;
  qtk::RWLock history_lock_;
  std::unordered_map<uint64_t, std::unordered_map<int32_t, NodePtr>> history_;

  uint8_t cache_enabled_ = 0;
  std::unordered_set<uint64_t> allowed_keys_;
  std::unordered_map<uint64_t, std::unique_ptr<StyleCacheEntry>> cache_;

  qtk::RWLock material_lock_;
  std::unordered_map<uint16_t, std::unique_ptr<CZvStyleMaterialTable>> materials_;
  qtk::RWLock load_lock_;
  std::unordered_map<uint64_t, int32_t> load_states_;

  qtk::Mutex country_lock_;
  std::unordered_set<uint16_t> country_keys_;
  uint8_t country_enabled_ = 0;
  int16_t default_country_key_ = 0;
};
