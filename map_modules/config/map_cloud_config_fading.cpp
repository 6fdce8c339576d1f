// The cloud document's sections on distance fading, the scrolling sky,
// immersive and post effects, traffic widths in cruise and the weather
// list, with their defaults.
#include <array>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/map_cloud_config_read.h"

namespace veld {

namespace {

// The built-in distance-fading documents.
constexpr char kCloudFadeAlphaDefault[] = R"({"FarFadeConfigAlpha": {"enable": 1,
  "polygonIndex": 0, "buildingIndex": 1, "treeIndex": 1, "indexModelIndex": 1, "indoorIndex": 1,
  "poiIndex": 1, "laneModelIndex": 1,
  "configs": [
    {"index": 0, "scenes": [{"enable": 1, "mapStates": {"mode": [0], "state": [0, 29], "time": [0, 1]},
                            "param": {"x0": 1.2, "x1": 1.8, "y0": 1.0, "y1": 0.2}}]},
    {"index": 1, "scenes": [{"enable": 1, "mapStates": {"mode": [0], "state": [0, 29], "time": [0, 1]},
                            "param": {"x0": 1.0, "x1": 1.5, "y0": 1.0, "y1": 0.0}}]}]}})";

// A level entry that names only x0 and x1 takes y0 and y1 from its scene's "default": level 19 of
// configuration 2 is read as (400, 1200, 1, 0.4). Configuration 2 has a scene for time 1 only, so
// it yields no key for time 0.
constexpr char kCloudFadeColorDefault[] = R"({"FarFadeConfigColor": {"enable": 1,
  "backgroundIndex": 0, "polygonIndex": 0, "laneIndex": 1, "buildingIndex": 2,
  "configs": [
    {"index": 0, "scenes": [
      {"enable": 1, "mapStates": {"mode": [0], "state": [22], "time": [0]},
       "default": {"x0": 100, "x1": 9000, "y0": 1, "y1": 0},
       "lvls": [{"lvl": 16, "x0": 100, "x1": 9000}, {"lvl": 17, "x0": 100, "x1": 9000},
                {"lvl": 18, "x0": 40, "x1": 9000}, {"lvl": 19, "x0": 5, "x1": 3000},
                {"lvl": 20, "x0": 5, "x1": 3000}]},
      {"enable": 1, "mapStates": {"mode": [0], "state": [22], "time": [1]},
       "default": {"x0": 100, "x1": 9000, "y0": 1, "y1": 0},
       "lvls": [{"lvl": 16, "x0": 100, "x1": 9000}, {"lvl": 17, "x0": 100, "x1": 9000},
                {"lvl": 18, "x0": 200, "x1": 9000}, {"lvl": 19, "x0": 100, "x1": 3000},
                {"lvl": 20, "x0": 10, "x1": 1800}]}]},
    {"index": 1, "scenes": [
      {"enable": 1, "mapStates": {"mode": [0], "state": [22], "time": [0]},
       "default": {"x0": 100, "x1": 9000, "y0": 1, "y1": 0},
       "lvls": [{"lvl": 16, "x0": 50, "x1": 9000}, {"lvl": 17, "x0": 50, "x1": 9000},
                {"lvl": 18, "x0": 100, "x1": 9000}, {"lvl": 19, "x0": 60, "x1": 1200},
                {"lvl": 20, "x0": 5, "x1": 400}]},
      {"enable": 1, "mapStates": {"mode": [0], "state": [22], "time": [1]},
       "default": {"x0": 100, "x1": 9000, "y0": 1, "y1": 0},
       "lvls": [{"lvl": 16, "x0": 100, "x1": 9000}, {"lvl": 17, "x0": 100, "x1": 9000},
                {"lvl": 18, "x0": 200, "x1": 9000}, {"lvl": 19, "x0": 100, "x1": 1200},
                {"lvl": 20, "x0": 10, "x1": 400}]}]},
    {"index": 2, "scenes": [
      {"enable": 1, "mapStates": {"mode": [0], "state": [22], "time": [1]},
       "default": {"x0": 100, "x1": 9000, "y0": 1, "y1": 0.4},
       "lvls": [{"lvl": 16, "x0": 400, "x1": 9000}, {"lvl": 17, "x0": 400, "x1": 9000},
                {"lvl": 18, "x0": 400, "x1": 9000}, {"lvl": 19, "x0": 400, "x1": 1200},
                {"lvl": 20, "x0": 100, "x1": 800}]}]}]}})";

constexpr char kCloudUnifiedLineDefault[] = R"({"unifiedLine": {"ratio": 0.45,
  "configs": {"enable": 1, "param": {"x0": 1.0, "x1": 1.5, "y0": 1.0, "y1": 0.0}}}})";

// Traffic widths in cruise: levels 10 to 20 at (1.0, 0.5).
constexpr int32_t kCloudTrafficFirstLevel = 10;
constexpr int32_t kCloudTrafficLastLevel = 20;
constexpr float kCloudTrafficDefault2d = 1.0f;
constexpr float kCloudTrafficDefaultRoad = 0.5f;

// The only map times a "mapStates" object may name.
constexpr int32_t kCloudFadeTimes[] = {0, 1};

// Sends a built-in text through the same reader as the cloud document, so both follow one set of
// rules. A text that fails to parse changes nothing and is not reported, so the caller first puts
// the section in a known state. The tree is deleted on return: a reader must not keep pointers
// into it.
void CloudParseDefault(MapCloudConfigParam* config, const char* text,
                       void (MapCloudConfigParam::*reader)(const cJSON*)) {
  if (cJSON* doc = cJSON_Parse(text)) {
    (config->*reader)(doc);
    cJSON_Delete(doc);
  }
}

// Each of the four values is read by itself: one that is absent keeps what the caller put in the
// target, while one that is present but not a number becomes 0. Callers therefore load the
// fallback values before the call.
void CloudReadQuad(const cJSON* object, float* x0, float* x1, float* y0, float* y1) {
  CloudReadFloat(object, "x0", x0);
  CloudReadFloat(object, "x1", x1);
  CloudReadFloat(object, "y0", y0);
  CloudReadFloat(object, "y1", y1);
}

// The common walk of both fading sections: `readScene` fills one scene
// from its element and answers false to drop it.
template <typename Scene, typename ReadScene>
void CloudParseFarFade(const cJSON* section, const char* logName, const void* owner, CloudFarFade<Scene>* fade,
                       const ReadScene& readScene, const std::function<std::set<int32_t>(const cJSON*)>& mapStates) {
  // The section replaces the former one as a whole, built-in defaults included; nothing is merged.
  // Since the flag starts as false, a section without "enable" counts as switched off and leaves
  // configs and kinds empty.
  fade->enable = false;
  fade->configs.clear();
  fade->kinds.clear();
  CloudReadBool(section, "enable", &fade->enable);
  if (!fade->enable) return;
  const cJSON* configs = CloudMember(section, "configs");
  std::set<int32_t> read;
  if (cJSON_IsArray(configs)) {
    for (const cJSON* c = configs->child; c != nullptr; c = c->next) {
      int32_t index = -1;
      CloudReadInt(c, "index", &index);
      if (index < 0) continue;
      // The first configuration of an index wins. The index is noted before the scenes are looked
      // at, so a configuration dropped further down still keeps later ones of the same index out.
      if (!read.insert(index).second) {
        VELD_LOGW(kCloudTag, "[this=%p]%s index repeat.", owner, logName);
        continue;
      }
      const cJSON* scenes = CloudMember(c, "scenes");
      if (!cJSON_IsArray(scenes)) {
        VELD_LOGW(kCloudTag, "[this=%p]%s json field format is error", owner, logName);
        continue;
      }
      CloudFadeConfig<Scene> config;
      for (const cJSON* s = scenes->child; s != nullptr; s = s->next) {
        // A scene must switch itself on: a missing "enable" reads as 0 and the scene is skipped.
        if (!CloudConfigBool(CloudMember(s, "enable"))) {
          VELD_LOGW(kCloudTag, "[this=%p]%s not enable", owner, logName);
          continue;
        }
        const std::set<int32_t> keys = mapStates(CloudMember(s, "mapStates"));
        if (keys.empty()) continue;
        Scene scene;
        if (!readScene(s, &scene)) continue;
        // Taken before the push, this is the index the scene will have. If scenes 0 and 1 both
        // give the same key, the key ends up at 1, and scene 0 stays in the list for its other
        // keys.
        const size_t position = config.scenes.size();
        config.scenes.push_back(std::move(scene));
        // A later scene of the configuration takes over a key.
        for (int32_t key : keys) config.keys[key] = position;
      }
      if (!config.scenes.empty()) fade->configs[index] = std::move(config);
    }
  }
  // Kinds are bound last because the check needs the finished configs. A kind whose index is
  // absent, negative or names a dropped configuration gets no entry in kinds.
  for (const CloudFadeKindKey& kind : kCloudFadeKindKeys) {
    int32_t index = -1;
    CloudReadInt(section, kind.key, &index);
    if (index >= 0 && fade->configs.count(index) != 0) fade->kinds[kind.kind] = index;
  }
}

}  // namespace

// Called by resetToDefaults. Each section is emptied or assigned a fresh value before a built-in
// text is read over it; parseUnifiedLine changes only what its text names, so without the fresh
// object older values could remain.
void MapCloudConfigParam::resetFadingDefaults() {
  CloudViewSections& v = sections;
  v.fxaaPerformance.clear();
  v.fadeAlpha = CloudFarFadeAlpha();
  v.fadeColor = CloudFarFadeColor();
  CloudParseDefault(this, kCloudFadeAlphaDefault, &MapCloudConfigParam::parseFarFadeAlphaParam);
  CloudParseDefault(this, kCloudFadeColorDefault, &MapCloudConfigParam::parseFarFadeColorParam);
  v.trafficWidth = CloudTrafficWidth();
  for (int32_t level = kCloudTrafficFirstLevel; level <= kCloudTrafficLastLevel; ++level) {
    v.trafficWidth.levels[level] = {kCloudTrafficDefault2d, kCloudTrafficDefaultRoad};
  }
  v.weather.clear();
  v.scrollSky = maco::DefaultCloudScrollSkyConfig();
  v.transparentSky = maco::TransparentSkyConfig();
  immersive = CloudImmersive();
  v.unifiedLine = CloudUnifiedLine();
  CloudParseDefault(this, kCloudUnifiedLineDefault, &MapCloudConfigParam::parseUnifiedLine);
}

// Turns a "mapStates" object into one key for each combination of mode, time and state. For mode
// [0], state [0, 29] and time [0, 1] the combinations are (0,0,0), (0,0,29), (0,1,0) and (0,1,29),
// given as mode, time, state. An empty result makes CloudParseFarFade drop the scene.
std::set<int32_t> MapCloudConfigParam::parseMapStates(const cJSON* object) {
  std::set<int32_t> keys;
  if (object == nullptr) {
    VELD_LOGW(kCloudTag, "[this=%p]parseMapStates: mapStates is null", this);
    return keys;
  }
  const cJSON* modes = CloudMember(object, "mode");
  const cJSON* states = CloudMember(object, "state");
  if (!cJSON_IsArray(modes) || !cJSON_IsArray(states)) {
    VELD_LOGW(kCloudTag, "[this=%p]parseMapStates: mode or state parse error", this);
    return keys;
  }
  std::set<int32_t> times;
  const cJSON* timeArray = CloudMember(object, "time");
  if (cJSON_IsArray(timeArray)) {
    for (const cJSON* t = timeArray->child; t != nullptr; t = t->next) {
      // An element that is not a number reads as 0 and so counts as time 0, except true, which
      // reads as 1.
      const int32_t time = CloudConfigInt(t);
      for (int32_t allowed : kCloudFadeTimes) {
        if (time == allowed) times.insert(time);
      }
    }
  }
  // A time list that is absent, empty or without an allowed value stands for both times: [5] gives
  // {0, 1}, while [1, 5] gives {1}.
  if (times.empty()) times.insert(std::begin(kCloudFadeTimes), std::end(kCloudFadeTimes));
  for (const cJSON* m = modes->child; m != nullptr; m = m->next) {
    const int32_t mode = CloudConfigInt(m);
    if (mode < 0) continue;
    for (int32_t time : times) {
      for (const cJSON* s = states->child; s != nullptr; s = s->next) {
        const int32_t state = CloudConfigInt(s);
        if (state < 0) continue;
        const int32_t key = CloudStateKey(mode, time, state);
        keys.insert(key);
        VELD_LOGI(kCloudTag, "[this=%p]add mode-time-state:[%d %d %d] key %d", this, mode & 0xFF, time, state & 0xFF,
                  key);
      }
    }
  }
  return keys;
}

// Without the section the method returns before CloudParseFarFade clears anything, so the present
// alpha settings stay. With it, they are replaced as a whole.
void MapCloudConfigParam::parseFarFadeAlphaParam(const cJSON* root) {
  const cJSON* section = CloudMember(root, "FarFadeConfigAlpha");
  if (section == nullptr) return;
  const auto readScene = [this](const cJSON* s, CloudFadeAlphaScene* scene) {
    const cJSON* param = CloudMember(s, "param");
    if (param == nullptr) return false;
    CloudReadQuad(param, &scene->x0, &scene->x1, &scene->y0, &scene->y1);
    VELD_LOGI(kCloudTag, "[this=%p]param:[ alphaEnable(%d) alphaParam(%.2f %.2f %.2f %.2f)", this,
              scene->enabled ? 1 : 0, scene->x0, scene->x1, scene->y0, scene->y1);
    return true;
  };
  CloudParseFarFade(section, "parseFarFadeAlphaParam", this, &sections.fadeAlpha, readScene,
                    [this](const cJSON* o) { return parseMapStates(o); });
}

void MapCloudConfigParam::parseFarFadeColorParam(const cJSON* root) {
  const cJSON* section = CloudMember(root, "FarFadeConfigColor");
  if (section == nullptr) return;
  const auto readScene = [this](const cJSON* s, CloudFadeColorScene* scene) {
    const cJSON* defaults = CloudMember(s, "default");
    if (defaults == nullptr) return false;
    CloudReadQuad(defaults, &scene->x0, &scene->x1, &scene->y0, &scene->y1);
    const cJSON* levels = CloudMember(s, "lvls");
    if (cJSON_IsArray(levels)) {
      for (const cJSON* l = levels->child; l != nullptr; l = l->next) {
        const cJSON* lvl = CloudMember(l, "lvl");
        if (lvl == nullptr) continue;
        const int32_t level = CloudConfigInt(lvl);
        // An entry whose level is -1 is passed over; one whose "lvl" is a text reads as level 0
        // and is stored there.
        if (level == -1) continue;
        // The level starts as a copy of the scene default, which must be read by now, and replaces
        // what it names. With a default of (100, 9000, 1, 0), {"lvl": 18, "x0": 40, "x1": 9000}
        // gives (40, 9000, 1, 0).
        std::array<float, 4> v = {scene->x0, scene->x1, scene->y0, scene->y1};
        CloudReadQuad(l, &v[0], &v[1], &v[2], &v[3]);
        scene->levels[level] = v;
        VELD_LOGI(kCloudTag, "[this=%p]add lvl %d disColor (%f %f %f %f)", this, level, v[0], v[1], v[2], v[3]);
      }
    }
    VELD_LOGI(kCloudTag, "[this=%p]param:[ colorEnable(%d) colorDefault(%.2f %.2f %.2f %.2f)", this,
              scene->enabled ? 1 : 0, scene->x0, scene->x1, scene->y0, scene->y1);
    return true;
  };
  CloudParseFarFade(section, "parseFarFadeColorParam", this, &sections.fadeColor, readScene,
                    [this](const cJSON* o) { return parseMapStates(o); });
}

// Flattens the list into (type, code) pairs in document order: {"type": 2, "codes": [7, 8]} adds
// (2, 7) and (2, 8). Repeated pairs are kept.
void MapCloudConfigParam::parseWeather(const cJSON* root) {
  const cJSON* weather = CloudMember(root, "weather_config");
  if (!cJSON_IsArray(weather)) return;
  // Cleared only after the array check, so a document without a proper list keeps the present one,
  // and an empty array empties it.
  sections.weather.clear();
  for (const cJSON* e = weather->child; e != nullptr; e = e->next) {
    const cJSON* type = CloudMember(e, "type");
    const cJSON* codes = CloudMember(e, "codes");
    if (!cJSON_IsNumber(type) || !cJSON_IsArray(codes)) continue;
    const int32_t t = CloudConfigInt(type);
    for (const cJSON* c = codes->child; c != nullptr; c = c->next) {
      if (!cJSON_IsNumber(c)) continue;
      sections.weather.emplace_back(t, CloudConfigInt(c));
      VELD_LOGI(kCloudTag, "[this=%p]weather_config type:%d, code:%d", this, t, CloudConfigInt(c));
    }
  }
}

// Lays the document's widths over the level table that resetFadingDefaults filled: levels not
// named keep their widths. When the switch is off, the table is left as it is.
void MapCloudConfigParam::parseCruiseTmc(const cJSON* root) {
  const cJSON* tmc = CloudMember(root, "cruise_tmc_ext");
  if (tmc == nullptr) return;
  CloudTrafficWidth& w = sections.trafficWidth;
  CloudReadBool(tmc, "on", &w.on);
  if (!w.on) return;
  const cJSON* cfgs = CloudMember(tmc, "cfgs");
  if (!cJSON_IsArray(cfgs)) {
    VELD_LOGW(kCloudTag, "[this=%p] json field format is error", this);
    return;
  }
  int32_t level = 0;
  for (const cJSON* e = cfgs->child; e != nullptr; e = e->next) {
    CloudReadInt(e, "lv", &level);
    // A width missing here becomes 1.0, not the level's earlier value: {"lv": 12, "2d": 2.0} turns
    // the default (1.0, 0.5) into (2.0, 1.0).
    std::array<float, 2> widths = {1.0f, 1.0f};
    CloudReadFloat(e, "2d", &widths[0]);
    CloudReadFloat(e, "road", &widths[1]);
    w.levels[level] = widths;
    VELD_LOGI(kCloudTag, "[this=%p]cruise_tmc_ext zoom:%d, tmc_2d:%f road:%f", this, level, widths[0], widths[1]);
  }
  VELD_LOGI(kCloudTag, "[this=%p]cruise_tmc_ext enable:%d, size %zu", this, w.on ? 1 : 0, w.levels.size());
}

void MapCloudConfigParam::parseScrollSky(const cJSON* root) {
  const cJSON* sky = CloudMember(root, "scroll_sky_config");
  if (sky == nullptr) return;
  maco::ScrollSkyConfig& c = sections.scrollSky;
  // The targets are uint8_t, so CloudReadBool, which takes a bool pointer, does not fit; the loop
  // writes 1 or 0 instead.
  const struct {
    const char* key;
    uint8_t* target;
  } switches[] = {{"enable", &c.enable}, {"enable_auto_switch", &c.enableAutoSwitch}, {"enable_mix", &c.enableMix}};
  for (const auto& s : switches) {
    if (const cJSON* item = CloudMember(sky, s.key)) *s.target = CloudConfigBool(item) ? 1 : 0;
  }
  const cJSON* dawn = CloudMember(sky, "dawn_offset_sunrise");
  // The number test keeps the present value when the item has the wrong type, where CloudReadFloat
  // would write 0.
  if (cJSON_IsNumber(dawn)) c.dawnOffsetSunrise = dawn->valuedouble;
  const cJSON* dusk = CloudMember(sky, "dust_offset_sunset");
  if (cJSON_IsNumber(dusk)) c.duskOffsetSunset = dusk->valuedouble;
  const cJSON* mix = CloudMember(sky, "mix_duration");
  if (cJSON_IsNumber(mix)) c.mixDuration = CloudConfigInt64(mix);
  const cJSON* sync = CloudMember(sky, "sync_period");
  if (cJSON_IsNumber(sync)) c.syncPeriod = CloudConfigInt64(sync);
  const cJSON* states = CloudMember(sky, "map_mode_state");
  if (cJSON_IsArray(states)) {
    c.states.clear();
    for (const cJSON* e = states->child; e != nullptr; e = e->next) {
      // A member missing from the element counts as 0, so an empty object adds the key of mode 0,
      // time 0 and state 0.
      c.states.insert(CloudElementKey(e, "map_mode", "map_time", "map_state"));
    }
  }
}

// States are added to those already held and not cleared here, so parsing a second document
// without a reset in between gathers the states of both.
void MapCloudConfigParam::parseImmersive(const cJSON* root) {
  if (const cJSON* section = CloudMember(root, "immersive")) {
    CloudReadBool(section, "onoff", &immersive.onoff);
    CloudReadBool(section, "gaussian_onoff", &immersive.gaussianOnoff);
    CloudReadInt(section, "label_show_material", &immersive.labelShowMaterial);
    const cJSON* states = CloudMember(section, "map_model_state");
    if (!cJSON_IsArray(states)) {
      VELD_LOGW(kCloudTag, "[this=%p]parseImmersiveConfig json field format is error", this);
    } else {
      for (const cJSON* e = states->child; e != nullptr; e = e->next) {
        immersive.states.emplace(CloudElementKey(e, "map_mode", "map_time", "map_state"), 1);
      }
    }
  }
  // Read next in the document's order: it overwrites the same switch.
  CloudReadBool(CloudMember(root, "gaussian"), "gaussian_onoff", &immersive.gaussianOnoff);
}

// Once the section is there, all three entries are written, and a missing key means false:
// {"high": 1} gives high true, middle and low false. Without the section the map stays as it was,
// which is empty after a reset.
void MapCloudConfigParam::parseFxaa(const cJSON* root) {
  const cJSON* fxaa = CloudMember(root, "fxaa_performance");
  if (fxaa == nullptr) return;
  for (const char* key : {"high", "middle", "low"}) {
    sections.fxaaPerformance[key] = CloudConfigInt(CloudMember(fxaa, key)) != 0;
  }
}

// The ratio is taken even when the line is switched off, but the four curve values only when it is
// on. A section that gives just a ratio keeps the present switch and curve.
void MapCloudConfigParam::parseUnifiedLine(const cJSON* root) {
  const cJSON* line = CloudMember(root, "unifiedLine");
  if (line == nullptr) return;
  CloudUnifiedLine& u = sections.unifiedLine;
  CloudReadFloat(line, "ratio", &u.ratio);
  const cJSON* configs = CloudMember(line, "configs");
  CloudReadBool(configs, "enable", &u.enable);
  if (u.enable) CloudReadQuad(CloudMember(configs, "param"), &u.x0, &u.x1, &u.y0, &u.y1);
  VELD_LOGI(kCloudTag, "[this=%p]parseUnifiedLine: ratio=%.2f, enable=%d, param=(%.2f, %.2f, %.2f, %.2f)", this,
            u.ratio, u.enable ? 1 : 0, u.x0, u.x1, u.y0, u.y1);
}

}  // namespace veld
