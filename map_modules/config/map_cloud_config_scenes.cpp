// The cloud document's map-state scene sections: the POI scene lists, the
// pockmark rules, the focus and hook settings and the label options. Each
// list entry is checked before it is taken: an entry that is not an
// object, whose map mode, time or state is not a number within one byte,
// whose levels lie outside 0..30, or whose feature-code list is not a list
// of texts of bounded length, is skipped with a log line; lists are cut at
// kCloudMaxListEntries.
#include <cjson/cJSON.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/map_cloud_config_read.h"

namespace veld {
namespace {

inline constexpr int32_t kCloudMaxLevel = 30;
// The map-state key with the second map time (night) beside a key of time 0.
inline constexpr int32_t kCloudNightTimeBit = 0x100;
// The keys that close a read hook list: mode 0, state 57, times 0 and 1.
inline constexpr int32_t kCloudHookClosingKeys[] = {57, 313};

// A byte-sized map-state part: a number in 0..255 (a missing part is 0
// when `optional`).
bool CloudStatePart(const cJSON* element, const char* key, bool optional, int32_t* out) {
  const cJSON* item = CloudMember(element, key);
  if (item == nullptr) {
    *out = 0;
    return optional;
  }
  if (!cJSON_IsNumber(item)) return false;
  const double v = item->valuedouble;
  if (!(v >= 0.0 && v <= 255.0)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A level member: absent keeps `*out`; present it must be a number in
// 0..kCloudMaxLevel.
bool CloudLevelMember(const cJSON* element, const char* key, int32_t* out) {
  const cJSON* item = CloudMember(element, key);
  if (item == nullptr) return true;
  if (!cJSON_IsNumber(item)) return false;
  const double v = item->valuedouble;
  if (!(v >= 0.0 && v <= kCloudMaxLevel)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Any integer member: absent keeps `*out`; present it must be a number.
bool CloudNumberMember(const cJSON* element, const char* key, int32_t* out) {
  const cJSON* item = CloudMember(element, key);
  if (item == nullptr) return true;
  if (!cJSON_IsNumber(item) && !cJSON_IsBool(item)) return false;
  *out = CloudConfigInt(item);
  return true;
}

// The texts of a feature-code list (absent: empty); false when it is not a
// list of texts of at most kCloudMaxFeatureCodeLength bytes or is longer
// than kCloudMaxFeatureCodes.
bool CloudFeatureCodes(const cJSON* list, std::vector<std::string>* out) {
  out->clear();
  if (list == nullptr) return true;
  if (!cJSON_IsArray(list)) return false;
  for (const cJSON* item = list->child; item != nullptr; item = item->next) {
    if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
    const std::string code(item->valuestring);
    if (code.empty() || code.size() > kCloudMaxFeatureCodeLength || out->size() >= kCloudMaxFeatureCodes) {
      return false;
    }
    out->push_back(code);
  }
  return true;
}

// One scalar setting of a section: its key and the member it is read into
// (a missing or unreadable value keeps the member).
class CloudScalar {
 public:
  CloudScalar(const char* key, bool* out) : key_(key), bool_(out) {}
  CloudScalar(const char* key, int32_t* out) : key_(key), int_(out) {}
  CloudScalar(const char* key, float* out) : key_(key), float_(out) {}

  void Read(const cJSON* section) const {
    if (bool_ != nullptr) CloudReadBool(section, key_, bool_);
    if (int_ != nullptr) CloudReadInt(section, key_, int_);
    if (float_ != nullptr) CloudReadFloat(section, key_, float_);
  }

 private:
  const char* key_;
  bool* bool_ = nullptr;
  int32_t* int_ = nullptr;
  float* float_ = nullptr;
};

// Reads the settings in their order.
void CloudReadScalars(const cJSON* section, std::initializer_list<CloudScalar> scalars) {
  for (const CloudScalar& scalar : scalars) scalar.Read(section);
}

}  // namespace

void MapCloudConfigParam::parsePoiSceneList(const cJSON* root, const char* key,
                                            std::vector<CloudPoiSceneRecord>* list) {
  const cJSON* section = CloudMember(root, key);
  if (section == nullptr) return;
  list->clear();
  if (!cJSON_IsArray(section)) {
    VELD_LOGW(kCloudTag, "[this=%p]%s is not a list", this, key);
    return;
  }
  for (const cJSON* element = section->child; element != nullptr; element = element->next) {
    const cJSON* open = CloudMember(element, "is_open");
    if (!cJSON_IsObject(element) || open == nullptr || CloudConfigInt(open) != 1) continue;
    if (CloudMember(element, "mapmode") == nullptr || CloudMember(element, "mapstate") == nullptr) continue;
    CloudPoiSceneRecord record;
    record.minZoom = 16;
    record.maxZoom = 18;
    record.maxNum = 50;
    bool ok = CloudStatePart(element, "mapmode", false, &record.mapMode) &&
              CloudStatePart(element, "mapstate", false, &record.mapState);
    ok = ok && CloudLevelMember(element, "minzoom", &record.minZoom) &&
         CloudLevelMember(element, "maxzoom", &record.maxZoom) &&
         CloudNumberMember(element, "maxnum", &record.maxNum) && CloudNumberMember(element, "pitch", &record.pitch);
    if (!ok) {
      VELD_LOGW(kCloudTag, "[this=%p]%s: entry skipped (bad mode, state or levels)", this, key);
      continue;
    }
    if (list->size() >= kCloudMaxListEntries) {
      VELD_LOGW(kCloudTag, "[this=%p]%s: list cut at %d entries", this, key, static_cast<int>(kCloudMaxListEntries));
      break;
    }
    list->push_back(record);
  }
}

void MapCloudConfigParam::parsePockmark(const cJSON* root) {
  CloudPockmark& p = sections.pockmark;
  if (const cJSON* item = CloudMember(root, "pockmark_enable")) p.enable = CloudConfigInt(item);
  if (const cJSON* item = CloudMember(root, "pockmark_minzoom")) p.minZoom = CloudConfigInt(item);
  p.pages.clear();
  const cJSON* pages = CloudMember(root, "pockmark_page");
  if (p.enable != 2 || pages == nullptr) return;
  if (!cJSON_IsArray(pages)) {
    VELD_LOGW(kCloudTag, "[this=%p]pockmark_page is not a list", this);
    return;
  }
  for (const cJSON* element = pages->child; element != nullptr; element = element->next) {
    if (!cJSON_IsObject(element) || CloudMember(element, "map_mode") == nullptr ||
        CloudMember(element, "map_state") == nullptr || CloudMember(element, "map_time") == nullptr) {
      continue;
    }
    CloudPockmarkPage page;
    const bool ok = CloudStatePart(element, "map_mode", false, &page.mode) &&
                    CloudStatePart(element, "map_time", false, &page.time) &&
                    CloudStatePart(element, "map_state", false, &page.state) &&
                    CloudLevelMember(element, "page_pockmark_minzoom", &page.minZoom);
    if (!ok) {
      VELD_LOGW(kCloudTag, "[this=%p]pockmark_page: entry skipped (bad mode, time, state or level)", this);
      continue;
    }
    if (p.pages.size() >= kCloudMaxListEntries) break;
    p.pages.push_back(page);
  }
}

void MapCloudConfigParam::parseFocusSetting(const cJSON* root) {
  const cJSON* section = CloudMember(root, "focus_setting");
  if (section == nullptr) return;
  CloudFocusSetting& f = sections.focus;
  CloudReadBool(section, "focus_onoff", &f.onoff);
  if (!f.onoff) return;
  CloudReadScalars(section, {{"distance_2d", &f.distance2d},
                             {"distance_3d", &f.distance3d},
                             {"pitch_3d", &f.pitch3d},
                             {"duration", &f.duration}});
  const cJSON* states = CloudMember(section, "map_model_state");
  if (!cJSON_IsArray(states)) return;
  f.keys.clear();
  f.featureCodes.clear();
  size_t taken = 0;
  for (const cJSON* element = states->child; element != nullptr; element = element->next) {
    int32_t mode = 0;
    int32_t state = 0;
    std::vector<std::string> codes;
    if (!cJSON_IsObject(element) || !CloudStatePart(element, "map_mode", true, &mode) ||
        !CloudStatePart(element, "map_state", true, &state) ||
        !CloudFeatureCodes(CloudMember(element, "featurecodes"), &codes)) {
      VELD_LOGW(kCloudTag, "[this=%p]focus_setting: entry skipped (bad mode, state or feature codes)", this);
      continue;
    }
    if (++taken > kCloudMaxListEntries) break;
    const int32_t key = CloudStateKey(mode, 0, state);
    f.keys.insert(key);
    f.keys.insert(key | kCloudNightTimeBit);
    f.featureCodes[key] = codes;
    f.featureCodes[key | kCloudNightTimeBit] = codes;
  }
}

void MapCloudConfigParam::parseHookSetting(const cJSON* root) {
  const cJSON* section = CloudMember(root, "hook_setting");
  if (section == nullptr) return;
  CloudHookSetting& h = sections.hook;
  CloudReadScalars(section, {{"hook_enable", &h.hookEnable}, {"hook_scene_enable", &h.hookSceneEnable}});
  if (!h.hookEnable) return;
  CloudReadScalars(section, {{"zoomlevelMin", &h.zoomLevelMin},
                             {"zoomlevelMax", &h.zoomLevelMax},
                             {"request_expireTime", &h.requestExpireTime},
                             {"dissipationTime", &h.dissipationTime},
                             {"recommend_num", &h.recommendNum},
                             {"recommend_mainKey", &h.recommendMainKey},
                             {"recommend_subKey", &h.recommendSubKey}});
  const cJSON* states = CloudMember(section, "map_model_state");
  if (cJSON_IsArray(states)) {
    h.keys.clear();
    for (const cJSON* element = states->child; element != nullptr; element = element->next) {
      int32_t mode = 0;
      int32_t state = 0;
      int32_t mainKey = 12025;
      int32_t subKey = 14;
      if (!cJSON_IsObject(element) || !CloudStatePart(element, "map_mode", true, &mode) ||
          !CloudStatePart(element, "map_state", true, &state) || !CloudNumberMember(element, "main_key", &mainKey) ||
          !CloudNumberMember(element, "sub_key", &subKey)) {
        VELD_LOGW(kCloudTag, "[this=%p]hook_setting: entry skipped (bad mode, state or keys)", this);
        continue;
      }
      if (h.keys.size() >= 2 * kCloudMaxListEntries) break;
      const int32_t key = CloudStateKey(mode, 0, state);
      for (const int32_t k : {key, key | kCloudNightTimeBit}) {
        h.keys.push_back(k);
        h.keyTable.emplace(k, std::make_pair(mainKey, subKey));
      }
    }
    for (const int32_t k : kCloudHookClosingKeys) h.keys.push_back(k);
  }
  CloudReadString(section, "pageID", &h.pageId);
}

void MapCloudConfigParam::parseLabelOptions(const cJSON* root) {
  const cJSON* section = CloudMember(root, "labelopt");
  if (section == nullptr) return;
  CloudLabelOptions& o = sections.labelOptions;
  CloudReadScalars(section, {{"enable_vitrel", &o.enableVitrel},
                             {"enable_sync", &o.enableSync},
                             {"async_count", &o.asyncCount},
                             {"use_persistent", &o.usePersistent},
                             {"max_opt", &o.maxOpt},
                             {"i18n_roadname_scale_factor", &o.i18nRoadNameScaleFactor},
                             {"enable_zh_linebreak", &o.enableZhLineBreak}});
}

}  // namespace veld

namespace veld {
namespace {

std::vector<CZvModeRules::ModeRule> CloudModeRules(const std::vector<CloudPoiSceneRecord>& list) {
  std::vector<CZvModeRules::ModeRule> rules;
  rules.reserve(list.size());
  for (const CloudPoiSceneRecord& record : list) {
    CZvModeRules::ModeRule rule;
    rule.mode = record.mapMode;
    rule.state = record.mapState;
    // The rule's limit is the record's pitch; its values the level range
    // and the count.
    rule.zoom = static_cast<float>(record.pitch);
    rule.values[0] = record.minZoom;
    rule.values[1] = record.maxZoom;
    rule.values[2] = record.maxNum;
    rules.push_back(rule);
  }
  return rules;
}

}  // namespace

void MapCloudConfigApplySceneRules(CZvMapUserParameter* parameters, const MapCloudConfigParam& config) {
  if (parameters == nullptr) return;
  const CloudViewSections& sections = config.sections;
  CZvModeRules& rules = parameters->GetModeRules();
  // Special POIs (list A), flying POIs (list B), POIs that collide with
  // buildings (list C: the collision level range).
  rules.SetModeRules(0, CloudModeRules(config.poiSpecialList));
  rules.SetModeRules(1, CloudModeRules(config.poiFlyList));
  rules.SetModeRules(2, CloudModeRules(config.poiCollideWithBuildingList));
  // The collision level gate: the pockmark minimum level and pages.
  rules.SetMinimumLevel(sections.pockmark.minZoom);
  std::vector<CZvModeRules::LevelRule> levels;
  levels.reserve(sections.pockmark.pages.size());
  for (const CloudPockmarkPage& page : sections.pockmark.pages) {
    levels.push_back(CZvModeRules::LevelRule{page.mode, page.time, page.state, page.minZoom});
  }
  rules.SetLevelRules(sections.pockmark.enable, levels);
  // The focus feature codes filter the main map's overlays only while the
  // focus behaviour is on: the built-in entry ("none" in the default
  // state) would otherwise hide every overlay of the main map.
  CZvModeRules::FocusFeatureCodes codes;
  if (sections.focus.onoff) {
    for (const auto& entry : sections.focus.featureCodes) {
      codes[static_cast<uint32_t>(entry.first)].insert(entry.second.begin(), entry.second.end());
    }
  }
  rules.SetFocusFeatureCodes(std::move(codes));
  // The main-map hook: its switch and the hooked map states.
  rules.SetStateList(sections.hook.hookEnable, sections.hook.keys);
  parameters->GetLabelState().SetEnglishTextFactor(sections.labelOptions.i18nRoadNameScaleFactor);
}

}  // namespace veld
