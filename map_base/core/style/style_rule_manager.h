// The style rules of a view's current map style: per style id (and, for
// rules of kind 0, a secondary key) a 64-bit rule value, and per rule id a
// zoom-level map that tells from which zoom a feature shows. The style
// framework hands over the raw rules data and two parser functions; the
// rules are parsed on the first query after new data arrived, each zoom map
// on its first use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>

#include "map_base/core/style/indexed_table.h"
#include "map_base/core/style/style_record_registry.h"
#include "qtk/buffer.h"
#include "qtk/lock.h"

namespace maco {

// One rule as the rules parser hands it over: a 16-byte key (rule id and
// secondary key) and an 8-byte value.
struct StyleRuleItem {
  int32_t ruleId = 0;
  int32_t reserved = 0;
  uint64_t key = 0;
  uint64_t value = 0;
};
static_assert(sizeof(StyleRuleItem) == 24, "a rule item is 24 bytes");

// A zoom-level map of one rule id, parsed from its bytes on first use.
struct StyleMinZoomRuleItem {
  std::unique_ptr<uint8_t[]> data;
  int32_t length = 0;
  int32_t ruleId = 0;
  IndexedTable<int32_t, float> zoomMap;
  uint8_t parsed = 0;
};

class StyleRuleManager : public NamedStyleObject {
 public:
  using RulesParser = std::function<void(const uint8_t* data, size_t size, StyleRuleManager* manager)>;
  using ZoomMapParser = std::function<void(StyleMinZoomRuleItem* item)>;

  StyleRuleManager();
  ~StyleRuleManager() override;
  StyleRuleManager(const StyleRuleManager&) = delete;
  StyleRuleManager& operator=(const StyleRuleManager&) = delete;

  void SetRulesParser(RulesParser parser);
  void SetZoomMapParser(ZoomMapParser parser);

  // Copies the rules data and clears the parsed flag (under the write
  // lock).
  void SetRulesData(const qtk::Buffer& buffer);
  void SetRulesData(const void* data, size_t size);
  // Kinds 1, 2 and 7 insert or overwrite by rule id, kind 0 by (rule id,
  // key); other kinds and an empty list do nothing.
  void AddRules(int32_t kind, const StyleRuleItem* items, int32_t count);
  // A copy of the bytes as the zoom map of the rule id (replacing one held);
  // null data or a length below 1: nothing.
  void AddZoomRule(int32_t ruleId, const void* data, int32_t length);

  // The rule value (0 when none); parses first when needed. Kind 0 looks
  // (id, key) up when the key is not 0 (exact := true when found), else or
  // when not found (id, 0) (exact := false). Kinds 1, 2, 7 look the id up
  // and leave `exact`. Found: high and low receive the two halves. Any
  // output may be null.
  uint64_t GetRule(int32_t kind, int32_t ruleId, int32_t* high, uint32_t* low, bool* exact, uint64_t key);
  // The minimum zoom of `key` in the zoom map of the rule id; parses the
  // rules and the item's map first when needed. False when the id has no
  // zoom rule or the key is not in its map.
  bool GetMinZoom(int32_t ruleId, int32_t key, float* out);
  // Nothing when both outputs are already non-zero; else GetRule with a
  // scratch flag: value := high half, mask := low half.
  void GetRuleIfUnset(int32_t kind, int32_t ruleId, uint64_t key, int32_t* value, uint32_t* mask);

  bool IsParsed() const { return parsed_.load(std::memory_order_acquire) != 0; }

 private:
  struct KeyedRule {
    int32_t ruleId;
    uint64_t key;
    bool operator==(const KeyedRule& other) const { return ruleId == other.ruleId && key == other.key; }
  };
  struct KeyedRuleHash {
    size_t operator()(const KeyedRule& k) const {
      return std::hash<uint64_t>()(k.key * 1000003u ^ static_cast<uint32_t>(k.ruleId));
    }
  };

  void EnsureParsed();
  void ParseZoomLevelMap(StyleMinZoomRuleItem* item);

  IndexedTable<KeyedRule, uint64_t, KeyedRuleHash> keyed_rules_;
  IndexedTable<int32_t, uint64_t> id_rules_;
  IndexedTable<int32_t, std::shared_ptr<StyleMinZoomRuleItem>> zoom_rules_;
  ZoomMapParser zoom_map_parser_;
  qtk::RWLock lock_;
  std::atomic<uint8_t> parsed_{0};
  qtk::Buffer rules_data_;
  RulesParser rules_parser_;
};

// Style keys.
// 0 for null; else h = 5381 and h = (h << 5) ^ h ^ c for every byte.
uint32_t StyleNameHash(const char* text);
// Type 1: 0x100000000 | value; type 128: 0x800000000000 | value; else 0.
uint64_t MakeStyleKey(int32_t type, uint32_t value);

}  // namespace maco
