// The shop style overrides of the building manager: each item's style key
// is resolved against the view's style data into an override of the scene
// state's table.
#include <inttypes.h>

#include <string>
#include <unordered_map>

#include "glyph/text/string_hash_key.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/meshes/indoor_effects.h"
#include "map_base/indoor/senior/senior_indoor_scene_state.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

constexpr char kShopStyleTag[] = "indoor";

// The style hash of a building override: the decimal texts of the key and
// the map mode, time and state, one after the other.
uint64_t ShopBuildingStyleHash(uint64_t key, int32_t mode, int32_t time, int32_t state) {
  const std::string text = std::to_string(key) + std::to_string(mode) + std::to_string(time) + std::to_string(state);
  return veld::StringToHashKey(text);
}

}  // namespace

bool IndoorBuildingManager::SetIndoorShopStyles(const std::vector<IndoorShopStyleItem>& items) {
  if (scene_ == nullptr) return false;
  SeniorIndoorSceneState* state = scene_->IndoorState();
  StyleManager* styles = scene_->Styles();
  if (state == nullptr || styles == nullptr) return false;
  vitrel::StateMachine* states = States();
  const int32_t mode = states != nullptr ? states->GetInt(kIndoorParamMapMode) : 0;
  const int32_t time = states != nullptr ? states->GetInt(kIndoorParamMapTime) : 0;
  const int32_t map_state = states != nullptr ? states->GetInt(kIndoorParamMapState) : 0;
  const int32_t level = static_cast<int32_t>(scene_->CameraZoom());

  state->shop_styles.clear();
  ++state->shop_style_version;
  VITREL_LOGI(kShopStyleTag, "[this=%p]SetIndoorStyleChanged shopStyles Size:%i", static_cast<void*>(this),
              static_cast<int>(items.size()));

  // Style key -> override of this call; an all-zero entry is a failed look-up.
  std::unordered_map<uint64_t, IndoorShopStyleOverride> cache;
  cache.max_load_factor(1.0f);
  for (const IndoorShopStyleItem& item : items) {
    if (item.poiId == 0) continue;
    const uint64_t key = item.Key();
    auto cached = cache.find(key);
    if (cached != cache.end()) {
      if (cached->second.words[0] != 0) state->shop_styles[item.poiId] = cached->second;
      continue;
    }
    StyleRecordTable* record = FindIndoorStyleList(styles, key, kIndoorLookupSlot1);
    if (record == nullptr) {
      VITREL_LOGI(kShopStyleTag, "[this=%p]styleRecord is null. pid:%" PRIu64 ", mainKey:%i, subKey:%i",
                  static_cast<void*>(this), item.poiId, item.mainKey, item.subKey);
      cache[key] = IndoorShopStyleOverride();
      continue;
    }
    const int32_t type = record->GetType();
    if (type != kIndoorStyleTypeArea && type != kIndoorStyleTypeBuilding) {
      VITREL_LOGI(kShopStyleTag,
                  "[this=%p]styleRecord is not building. pid:%" PRIu64 ", mainKey:%i, subKey:%i, styleType:%i",
                  static_cast<void*>(this), item.poiId, item.mainKey, item.subKey, type);
      cache[key] = IndoorShopStyleOverride();
      continue;
    }
    StyleItem* entry = record->GetRecord(level);
    if (entry == nullptr) {
      VITREL_LOGI(kShopStyleTag, "[this=%p]styleItem is null. pid:%" PRIu64 ", mainKey:%i, subKey:%i, styleLevel:%i",
                  static_cast<void*>(this), item.poiId, item.mainKey, item.subKey, level);
      cache[key] = IndoorShopStyleOverride();
      continue;
    }
    if (type == kIndoorStyleTypeArea) {
      IndoorShopStyleOverride& made = state->shop_styles[item.poiId];
      made.words[0] = key;
      // The region item's value: its fill colour.
      if (const auto* region = dynamic_cast<const StyleLevelItem*>(entry))
        made.words[kIndoorOverrideRegionWord] = region->fillColor;
      cache[key] = made;
      continue;
    }
    const auto* building = dynamic_cast<const IndoorPartStyle*>(entry);
    // An entry of another kind stores and caches nothing.
    if (building == nullptr) continue;
    IndoorShopStyleOverride& made = state->shop_styles[item.poiId];
    made.words[0] = ShopBuildingStyleHash(key, mode, time, map_state);
    for (size_t word = 1; word <= kIndoorBuildingStyleValues; ++word) {
      made.words[word] = building->colors[kIndoorOverrideValueOf[word - 1]];
    }
    cache[key] = made;
  }
  return true;
}

}  // namespace maco
