/*
 * Turns an encoded rule file into the entries of a rule manager in two stages, both run by parsers
 * that SetStyleRuleData installs ahead of the bytes. The rules parser decodes the whole file with
 * nanopb, adds the rules kind by kind and passes each level map on still encoded, under a packed
 * key. The zoom-map parser later decodes one such item into the item's own table. Both decoders
 * release the message's heap fields before they return, on success and on failure.
 */
#include "style/framework/style_rule_data.h"

#include <pb_decode.h>

#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_base/core/style/style_ids.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "style/framework/map_style_rule_file.pb.h"

namespace {

constexpr char kLogTagStyle[] = "style";
constexpr int32_t kRuleValueHighShift = 32;

// A rule record as the rule manager keeps it: ttag, brand (card rules
// only), and the value subKey (low half) | mainKey (high half).
maco::StyleRuleItem RuleItemOf(uint32_t ttag, uint64_t brand, int32_t subKey, int32_t mainKey) {
  maco::StyleRuleItem item;
  item.ruleId = static_cast<int32_t>(ttag);
  item.key = brand;
  // The casts through uint32_t keep a negative subKey from sign-extending over the high half:
  // subKey -1 with mainKey 2 gives 0x00000002FFFFFFFF.
  item.value = (static_cast<uint64_t>(static_cast<uint32_t>(mainKey)) << kRuleValueHighShift) |
               static_cast<uint64_t>(static_cast<uint32_t>(subKey));
  return item;
}

// Serves the rule kinds that carry no brand, so the item key is 0; an empty list makes no call to
// the manager.
template <class Rule>
void AddRules(maco::StyleRuleManager* manager, int32_t kind, const Rule* rules, pb_size_t count) {
  if (rules == nullptr || count == 0) return;
  std::vector<maco::StyleRuleItem> items;
  items.reserve(count);
  for (pb_size_t i = 0; i < count; ++i) {
    items.push_back(RuleItemOf(rules[i].ttag, 0, rules[i].subKey, rules[i].mainKey));
  }
  manager->AddRules(kind, items.data(), static_cast<int32_t>(items.size()));
}

}  // namespace

uint32_t MakeLevelMapKey(int32_t mode, int32_t state, int32_t time) {
  // The callee takes time before state, the reverse of this function's own order: mode 1, state 2,
  // time 3 gives 0x010302.
  return static_cast<uint32_t>(veld::MapModeTimeStateKey(mode, time, state));
}

bool parseLevelMapPbContent(maco::StyleMinZoomRuleItem* item) {
  if (item == nullptr || item->data == nullptr || item->length < 1) {
    VITREL_LOGW(kLogTagStyle, "parseLevelMapPbContent fail. ");
    return false;
  }
  const int64_t start = qtk::MonotonicMillis();
  MapStyleRule_ZoomLevelMapWarp warp = MapStyleRule_ZoomLevelMapWarp_init_zero;
  pb_istream_t stream = pb_istream_from_buffer(item->data.get(), static_cast<size_t>(item->length));
  const bool ok = pb_decode(&stream, MapStyleRule_ZoomLevelMapWarp_fields, &warp);
  const int32_t count = ok ? static_cast<int32_t>(warp.levelMaps_count) : 0;
  if (ok && warp.levelMaps != nullptr) {
    for (pb_size_t i = 0; i < warp.levelMaps_count; ++i) {
      const MapStyleRule_ZoomLevelMap& map = warp.levelMaps[i];
      // Presence is tested through has_minLevel and not by the number, so an explicit minimum
      // level of 0 is kept.
      if (map.ttag == 0 || !map.has_minLevel) continue;
      item->zoomMap.Insert(static_cast<int32_t>(map.ttag), map.minLevel, true);
    }
  }
  VITREL_LOGI(kLogTagStyle, "sceneKey=%d, costTime=%ld, parseRet=%d, levelMapsCnt=%d", item->ruleId,
              static_cast<long>(qtk::MonotonicMillis() - start), ok ? 1 : 0, count);
  pb_release(MapStyleRule_ZoomLevelMapWarp_fields, &warp);
  return ok;
}

bool ParseStyleRuleContent(const uint8_t* data, int32_t length, maco::StyleRuleManager* manager) {
  if (data == nullptr || length < 1 || manager == nullptr) return false;
  MapStyleRule_StyleRuleFile file = MapStyleRule_StyleRuleFile_init_zero;
  pb_istream_t stream = pb_istream_from_buffer(data, static_cast<size_t>(length));
  if (!pb_decode(&stream, MapStyleRule_StyleRuleFile_fields, &file)) {
    pb_release(MapStyleRule_StyleRuleFile_fields, &file);
    return false;
  }
  if (file.cardRules != nullptr && file.cardRules_count > 0) {
    std::vector<maco::StyleRuleItem> items;
    items.reserve(file.cardRules_count);
    for (pb_size_t i = 0; i < file.cardRules_count; ++i) {
      const MapStyleRule_CardRule& rule = file.cardRules[i];
      // A rule without a brand gets key 0, the same key as a rule that states brand 0.
      items.push_back(RuleItemOf(rule.ttag, rule.has_brand ? rule.brand : 0, rule.subKey, rule.mainKey));
    }
    manager->AddRules(maco::kStyleRuleKindKeyed, items.data(), static_cast<int32_t>(items.size()));
  }
  AddRules(manager, maco::kStyleRuleKindId1, file.lineRules, file.lineRules_count);
  AddRules(manager, maco::kStyleRuleKindId2, file.polygonRules, file.polygonRules_count);
  AddRules(manager, maco::kStyleRuleKindId7, file.vectorModelRules, file.vectorModelRules_count);
  for (pb_size_t i = 0; file.modeStateRules != nullptr && i < file.modeStateRules_count; ++i) {
    const MapStyleRule_ModeStateRule& rule = file.modeStateRules[i];
    if (rule.contents == nullptr || rule.contents->size == 0) continue;
    const uint32_t key = MakeLevelMapKey(rule.mode, rule.state, rule.time);
    // The bytes belong to the decoded message and are gone after the pb_release below. The key has
    // at most 24 bits, so its cast to a signed id cannot turn negative.
    manager->AddZoomRule(static_cast<int32_t>(key), rule.contents->bytes, static_cast<int32_t>(rule.contents->size));
  }
  pb_release(MapStyleRule_StyleRuleFile_fields, &file);
  return true;
}

void SetStyleRuleData(maco::StyleRuleManager* manager, const uint8_t* data, size_t length) {
  if (manager == nullptr) return;
  // Both parsers are installed here, before the data: the rules parser
  // runs under the manager's write lock, where no parser can be installed.
  manager->SetZoomMapParser([](maco::StyleMinZoomRuleItem* item) { parseLevelMapPbContent(item); });
  manager->SetRulesParser([](const uint8_t* bytes, size_t size, maco::StyleRuleManager* target) {
    // A larger size would not fit the parser's int32_t length, so such data is dropped before the
    // cast.
    if (size > static_cast<size_t>(INT32_MAX)) return;
    ParseStyleRuleContent(bytes, static_cast<int32_t>(size), target);
  });
  manager->SetRulesData(data, length);
}
