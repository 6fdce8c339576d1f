// The cloud document's sections on buildings, indoor maps, terrain, the
// globe, 3D models and the culling margins, with their defaults.
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/util/hash_std_string.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/map_cloud_config_read.h"

namespace veld {

namespace {

// The built-in "build_height_reduce" document.
constexpr char kCloudHeightReduceDefault[] = R"({"build_height_reduce": {"scenes": [{
  "params": [{"height": 10, "scale": 4.5}, {"height": 25, "scale": 1.5},
             {"height": 60, "scale": 0.8}, {"height": 150, "scale": 0.42}],
  "mapStates": [{"mode": 0, "state": 22}]}]}})";

constexpr char kCloudThemeStandard[] = "f_standard";
constexpr char kCloudThemeTechCold[] = "f_techcold";
constexpr float kCloudDefaultWallRatio = 0.82f;

// Ratios are keyed by the hash of the theme name, here and in parseTransparentEffect, so whoever
// looks one up must hash the name the same way. The map is cleared first, which leaves just the
// two built-in themes at 0.82.
void CloudDefaultWallRatios(std::map<uint32_t, float>* ratios) {
  ratios->clear();
  (*ratios)[HashStdString(kCloudThemeStandard)] = kCloudDefaultWallRatio;
  (*ratios)[HashStdString(kCloudThemeTechCold)] = kCloudDefaultWallRatio;
}

// Reads an array of {"mode", "time", "state"} into `states`; false when the
// item is not an array (the set is then left alone).
bool CloudReadStateArray(const cJSON* array, std::set<int32_t>* states, std::vector<int32_t>* parts) {
  if (!cJSON_IsArray(array)) return false;
  for (const cJSON* e = array->child; e != nullptr; e = e->next) {
    // Declared inside the loop so that a member missing from one element counts as 0 instead of
    // carrying over the value of the element before it.
    int32_t mode = 0, time = 0, state = 0;
    CloudReadInt(e, "mode", &mode);
    CloudReadInt(e, "time", &time);
    CloudReadInt(e, "state", &state);
    states->insert(CloudStateKey(mode, time, state));
    // The flat list keeps each triple in document order, repeats included, while the set drops
    // repeats. The callers use the list for their log lines.
    parts->insert(parts->end(), {mode, time, state});
  }
  return true;
}

// An element's "map_mode" and "map_state" (defaults 0) as a key with time 0.
int32_t CloudModeStateKey(const cJSON* element, int32_t* mode, int32_t* state) {
  // Both parts are written back to the caller as well as folded into the key, so the fields of an
  // entry and the key it is stored under come from the same read.
  CloudReadInt(element, "map_mode", mode);
  CloudReadInt(element, "map_state", state);
  return CloudStateKey(*mode, 0, *state);
}

}  // namespace

// Puts the building-related values back to their built-in state. A parser that finds its section
// missing returns without touching them, so what is set here is what holds for a section the
// document leaves out, provided the reset runs before the parse methods.
void MapCloudConfigParam::resetBuildingDefaults() {
  CloudViewSections& v = sections;
  v.levelScale = CloudLevelScale();
  v.buildAnimation = CloudBuildAnimation();
  v.roofOptim = CloudRoofOptim();
  treeAnimation = false;
  roundCornerOpen = true;
  roundCornerFactorA = 0.06f;
  roundCornerFactorB = 0.06f;
  roundCornerParam4 = 20;
  sdBuildingCollision = false;
  localModelEnable = false;
  indoorParkingOffline = false;
  v.indoorParking.clear();
  // The index-box data address is a setting of the deployment; none is
  // built in, so without a document the record has no address.
  v.indexBox = CloudIndexBox();
  // With no entries here the apply step sets no clip factors, so the view's own ones stay in
  // force.
  clipFactors.clear();

  // The senior-indoor sets.
  v.seniorIndoor = SeniorIndoorConfig();
  v.seniorIndoor.boutique.models = {0, 2};
  v.seniorIndoor.boutique.states = {0, 2, 3, 8, 10};
  v.seniorIndoor.generalize.models = {0};
  v.seniorIndoor.generalize.states = {0};

  // Tables.
  v.dem.clear();
  // The keys use mode 0 and time 0. parseDem builds its keys with time 0 too, so built-in and
  // parsed entries share one key form.
  for (int32_t state : {0, 25, 10, 49, 50, 20}) {
    CloudDemEntry e;
    e.enable = true;
    e.mapState = state;
    v.dem.emplace(CloudStateKey(0, 0, state), e);
  }
  v.heightScale.clear();
  // State 0 keeps the full height, while states 4 and 22 are scaled to 0.6. A document merges into
  // this table instead of replacing it.
  for (const std::pair<int32_t, float>& d :
       {std::make_pair(0, 1.0f), std::make_pair(4, 0.6f), std::make_pair(22, 0.6f)}) {
    CloudHeightScale e;
    e.mapState = d.first;
    e.scale = d.second;
    v.heightScale.emplace(CloudStateKey(0, 0, d.first), e);
  }
  v.roofBorder.clear();
  // The braces fill the fields by position, so reordering the fields of CloudRoofBorder would
  // silently change this default.
  v.roofBorder.emplace(CloudStateKey(0, 0, 0), CloudRoofBorder{CloudStateKey(0, 0, 0), 0, 0, 1});
  v.heatMap3D = CloudHeatMap3D();
  v.collisionHide = CloudCollisionHide();
  v.modelVisible.clear();
  // The third value is the lod3 display flag: on for state 0 in modes 0 and 2 and for state 10 in
  // mode 0, off in the other rows. Fields not listed keep the defaults of the type.
  const struct {
    int32_t mode, state;
    bool lod3;
  } models[] = {{0, 0, true},   {0, 22, false}, {0, 10, true},  {0, 29, false},
                {1, 29, false}, {2, 29, false}, {0, 47, false}, {2, 0, true}};
  for (const auto& m : models) {
    CloudModelVisible e;
    e.mapMode = m.mode;
    e.mapState = m.state;
    e.lod3Display = m.lod3;
    v.modelVisible.emplace(CloudStateKey(m.mode, 0, m.state), e);
  }
  v.topography = CloudTopography();
  // This is range index 0, and the four keys below all point to it. A range inserted before it
  // would redirect them.
  v.topography.ranges.emplace_back(3, 9);
  for (int32_t state : {0, 10, 31}) v.topography.keys.emplace(CloudStateKey(0, 0, state), 0);
  v.topography.keys.emplace(CloudStateKey(2, 0, 35), 0);
  v.heightReduce = CloudHeightReduce();
  // The built-in text goes through the same parser as a real document, so the defaults get the
  // same ordering and metre conversion. If the text did not parse, the empty record set above
  // would stay.
  if (cJSON* doc = cJSON_Parse(kCloudHeightReduceDefault)) {
    parseBuildHeightReduce(doc);
    // The parser copies the numbers out, so the tree can be freed at once; cJSON leaves that to
    // the caller.
    cJSON_Delete(doc);
  }
  v.transparentEffect.clear();
  // Just modes 0 and 2 get an entry, each for state 0; mode 1 has none by default.
  for (int32_t mode : {0, 2}) {
    CloudTransparentEffect e;
    e.lod2WallAlpha = 0.9f;
    e.lod4Alpha = 0.9f;
    e.roadnameOcclusionAlpha = 0.1f;
    e.poiOcclusionAlpha = 0.15f;
    CloudDefaultWallRatios(&e.wallColorRatios);
    v.transparentEffect.emplace(CloudStateKey(mode, 0, 0), e);
  }
  v.earthDisplay.clear();
  for (int32_t mode : {0, 1, 2}) {
    CloudEarthDisplay e;
    e.m_enable = true;
    e.m_mapMode = mode;
    e.m_mapState = 0;
    e.m_minLevel = 1;
    e.m_maxLevel = 3;
    v.earthDisplay.emplace(CloudStateKey(mode, 0, 0), e);
  }
  // Closing switches.
  gpuDequant = true;
  lodBuilding = CloudLodBuilding();
  // parseLodDisplay appends without clearing, so without this line a second reset and parse would
  // pile up records.
  lodDisplay.clear();
}

// Reads three subsections that do not depend on each other; a missing one keeps its current
// values. The same JSON object also holds the 2D roof settings, which parseRoofOptim reads.
void MapCloudConfigParam::parseSmoothDisplay(const cJSON* root) {
  const cJSON* smooth = CloudMember(root, "smooth_display");
  if (smooth == nullptr) return;
  if (const cJSON* level = CloudMember(smooth, "level_scale")) {
    CloudReadBool(level, "onoff", &sections.levelScale.onoff);
    CloudReadInt(level, "mode", &sections.levelScale.mode);
  }
  if (const cJSON* build = CloudMember(smooth, "build_animation")) {
    CloudBuildAnimation& a = sections.buildAnimation;
    CloudReadBool(build, "enable", &a.enable);
    CloudReadInt(build, "duration", &a.duration);
    const cJSON* states = CloudMember(build, "map_state");
    if (states != nullptr && cJSON_IsArray(states)) {
      // The old states go only once the item is known to be an array, so a malformed list keeps
      // them. An empty array, by contrast, leaves no states at all.
      a.states.clear();
      std::vector<int32_t> parts;
      CloudReadStateArray(states, &a.states, &parts);
      // The list holds three numbers per state, so two states give six numbers and i takes 0 and
      // 3. Adding 2 to i, not subtracting it from the size, avoids unsigned wraparound when the
      // list is empty.
      for (size_t i = 0; i + 2 < parts.size(); i += 3) {
        VELD_LOGI(kCloudTag, "[this=%p]parseBuildingHAniamtion map_state: [%d, %d, %d]", this, parts[i], parts[i + 1],
                  parts[i + 2]);
      }
    } else if (states != nullptr) {
      VELD_LOGW(kCloudTag, "[this=%p]parseBuildingHAniamtion:: parse mapStates failed.", this);
    }
    VELD_LOGI(kCloudTag, "[this=%p]parseBuildingHAniamtion enable [%d], duration [%d]", this, a.enable ? 1 : 0,
              a.duration);
  }
  if (const cJSON* tree = CloudMember(smooth, "tree_animation")) CloudReadBool(tree, "onoff", &treeAnimation);
}

// Works in three stages: the switch, the nine numbers, the states. A section that is switched off
// ends after the first stage, so numbers and states keep their earlier values. A missing number
// skips the second stage but not the third.
void MapCloudConfigParam::parseRoofOptim(const cJSON* root) {
  const cJSON* roof = CloudMember(CloudMember(root, "smooth_display"), "roof2d_optim");
  if (roof == nullptr) return;
  CloudRoofOptim& r = sections.roofOptim;
  CloudReadBool(roof, "onoff", &r.onoff);
  VELD_LOGI(kCloudTag, "[this=%p]parseBuildingGradientAniamtion roof2d_optim onoff:%d", this, r.onoff ? 1 : 0);
  if (!r.onoff) return;
  // The nine numbers are taken together or not at all.
  const struct {
    const char* key;
    float* target;
    bool metres;
  } numbers[] = {{"pitch_range", &r.pitchRange, false},
                 {"max_height_scale", &r.maxHeightScale, false},
                 {"min_height_scale", &r.minHeightScale, false},
                 {"day_2d_color_scale", &r.day2dColorScale, false},
                 {"day_3d_color_scale", &r.day3dColorScale, false},
                 {"night_2d_color_scale", &r.night2dColorScale, false},
                 {"night_3d_color_scale", &r.night3dColorScale, false},
                 {"max_2d_height", &r.max2dHeight, true},
                 {"min_2d_height", &r.min2dHeight, true}};
  bool all = true;
  // This tests presence only, before anything is written. Eight of the nine keys therefore change
  // nothing, and the current numbers stay a consistent set.
  for (const auto& n : numbers) all = all && CloudMember(roof, n.key) != nullptr;
  if (all) {
    for (const auto& n : numbers) {
      // Just the two 2D heights are given in metres and converted to world units; the pitch range
      // and the scales are stored as written.
      const float value = CloudConfigFloat(CloudMember(roof, n.key));
      *n.target = n.metres ? value * kCloudMetresToWorld : value;
    }
    VELD_LOGI(kCloudTag,
              "[this=%p]parseBuildingGradientAniamtion roof2d_optim pitch_range:%f max_height_scale:%f "
              "min_height_scale:%f day_2d_color_scale:%f day_3d_color_scale:%f night_2d_color_scale:%f "
              "night_3d_color_scale:%f max_2d_height:%f min_2d_height:%f",
              this, r.pitchRange, r.maxHeightScale, r.minHeightScale, r.day2dColorScale, r.day3dColorScale,
              r.night2dColorScale, r.night3dColorScale, r.max2dHeight, r.min2dHeight);
  }
  const cJSON* states = CloudMember(roof, "map_state");
  if (!cJSON_IsArray(states)) {
    VELD_LOGW(kCloudTag, "[this=%p]parseBuildingGradientAniamtion:: parse mapStates failed.", this);
    return;
  }
  std::vector<int32_t> parts;
  // The parsed states are added to those already in the set; unlike the animation states, nothing
  // is cleared first.
  CloudReadStateArray(states, &r.states, &parts);
  for (size_t i = 0; i + 2 < parts.size(); i += 3) {
    VELD_LOGI(kCloudTag, "[this=%p]parseBuildingGradientAniamtion roof2d_optim map_state: [%d, %d, %d]", this, parts[i],
              parts[i + 1], parts[i + 2]);
  }
}

// Replaces the whole parking table as soon as its section exists, so a section that is neither
// array nor object leaves the table empty. The offline switch is a separate member of the root and
// is read whether or not the table is there.
void MapCloudConfigParam::parseIndoorParking(const cJSON* root) {
  if (const cJSON* parking = CloudMember(root, "indoorParking")) {
    sections.indoorParking.clear();
    // Array items and object members alike.
    if (cJSON_IsArray(parking) || cJSON_IsObject(parking)) {
      // cJSON links array items and object members through the same child and next pointers, so
      // one loop walks both. The names of object members are not used.
      for (const cJSON* e = parking->child; e != nullptr; e = e->next) {
        const int32_t mode = CloudConfigInt(CloudMember(e, "map_mode"));
        const int32_t time = CloudConfigInt(CloudMember(e, "map_time"));
        const int32_t state = CloudConfigInt(CloudMember(e, "map_state"));
        // Finds or creates the entry, so a repeated mode, time and state goes on filling the same
        // one: later switches overwrite earlier ones, while the show lists add up.
        CloudIndoorParking& entry = sections.indoorParking[CloudStateKey(mode, time, state)];
        CloudReadBool(e, "enable", &entry.enable);
        CloudReadBool(e, "show_default", &entry.showDefault);
        CloudReadInt(e, "cull_mode", &entry.cullMode);
        CloudReadInt(e, "show_level", &entry.showLevel);
        const cJSON* list = CloudMember(e, "show_list");
        if (cJSON_IsArray(list)) {
          for (const cJSON* s = list->child; s != nullptr; s = s->next) {
            // Items that are not strings are skipped because they have no text to copy, and
            // building a std::string from a null pointer is undefined.
            if (cJSON_IsString(s)) entry.showList.emplace_back(s->valuestring);
          }
        }
        VELD_LOGW(kCloudTag,
                  "[this=%p]mode,time,state: (%d,%d,%d), enable: %d, show_default: %d, cull_mode: %d, show_level: %d",
                  this, mode, time, state, entry.enable ? 1 : 0, entry.showDefault ? 1 : 0, entry.cullMode,
                  entry.showLevel);
      }
    }
  }
  CloudReadBool(CloudMember(root, "indoorParkingOffline"), "enable", &indoorParkingOffline);
  VELD_LOGW(kCloudTag, "[this=%p]indoorParkingOffline: %d", this, indoorParkingOffline ? 1 : 0);
}

// Fills one of the two senior-indoor groups. The switches are stored before the lists are checked,
// so they stay changed even when the method returns false; parseSeniorIndoor does not look at the
// result.
bool MapCloudConfigParam::parseSeniorIndoorConfigInner(const cJSON* section, SeniorIndoorConfig::Config* config) {
  CloudReadBool(section, "enable", &config->enable);
  CloudReadBool(section, "building", &config->building);
  VELD_LOGI(kCloudTag, "[this=%p]parseSeniorIndoorConfig [%d]", this, config->enable ? 1 : 0);
  // The model list, then the state list: each replaces its set; a missing
  // list fails the section there.
  const auto readSet = [this, section](const char* name, std::set<int32_t>& out) {
    const cJSON* list = CloudMember(section, name);
    if (!cJSON_IsArray(list)) {
      VELD_LOGW(kCloudTag, "[this=%p]parseSeniorIndoorConfig parse %s failed.", this, name);
      return false;
    }
    // Cleared only after the array check, so a missing list keeps the set it would have replaced.
    out.clear();
    for (const cJSON* e = list->child; e != nullptr; e = e->next) {
      out.insert(CloudConfigInt(e));
      VELD_LOGI(kCloudTag, "[this=%p]parseSeniorIndoorConfig %s: %ld", this, name,
                static_cast<long>(CloudConfigInt(e)));
    }
    return true;
  };
  // The && stops at the first failure. With a state list but no model list, neither set changes;
  // with a model list alone, the models are replaced and the states stay.
  return readSet("model", config->models) && readSet("state", config->states);
}

void MapCloudConfigParam::parseSeniorIndoor(const cJSON* root) {
  const cJSON* senior = CloudMember(root, "senior_indoor");
  if (senior == nullptr) return;
  if (const cJSON* b = CloudMember(senior, "boutique"))
    parseSeniorIndoorConfigInner(b, &sections.seniorIndoor.boutique);
  // Read on its own, so a failed list in the first group does not keep this one from being parsed.
  if (const cJSON* g = CloudMember(senior, "generalize")) {
    parseSeniorIndoorConfigInner(g, &sections.seniorIndoor.generalize);
  }
}

void MapCloudConfigParam::parseRoundCorner(const cJSON* root) {
  const cJSON* corner = CloudMember(root, "building_round_corner");
  if (corner == nullptr) return;
  // Read as an integer, where 0 closes the corners and any other value opens them. Without the
  // member the current setting stays.
  if (const cJSON* open = CloudMember(corner, "is_open")) roundCornerOpen = CloudConfigInt(open) != 0;
  CloudReadFloat(corner, "factor_a", &roundCornerFactorA);
  CloudReadFloat(corner, "factor_b", &roundCornerFactorB);
  // The double value truncated to 32 bits (out of range clamps).
  CloudReadInt(corner, "param_4", &roundCornerParam4);
}

void MapCloudConfigParam::parseHeatMap3D(const cJSON* root) {
  const cJSON* heat = CloudMember(root, "heatmap3d");
  if (heat == nullptr) return;
  CloudHeatMap3D& h = sections.heatMap3D;
  CloudReadBool(heat, "enable", &h.enable);
  CloudReadFloat(heat, "3dto2d_pitch", &h.pitch3dTo2d);
  CloudReadFloat(heat, "height_scale_percent", &h.heightScalePercent);
  VELD_LOGI(kCloudTag, "[this=%p]parseHeatMap3DConfig: m_enable=%d, m_pitch=%.2f, m_percent=%0.2f", this,
            h.enable ? 1 : 0, h.pitch3dTo2d, h.heightScalePercent);
}

void MapCloudConfigParam::parseDem(const cJSON* root) {
  const cJSON* dem = CloudMember(root, "dem_config");
  if (dem == nullptr) return;
  // Cleared before the format check, so a section that is present but not an array leaves an empty
  // table, not the built-in one. The roof border, model, transparency and earth tables behave the
  // same way.
  sections.dem.clear();
  if (!cJSON_IsArray(dem)) {
    VELD_LOGW(kCloudTag, "[this=%p]parseDem json field format is error", this);
    return;
  }
  for (const cJSON* e = dem->child; e != nullptr; e = e->next) {
    CloudDemEntry entry;
    CloudReadBool(e, "enable", &entry.enable);
    CloudReadBool(e, "animation", &entry.animation);
    CloudReadInt(e, "map_mode", &entry.mapMode);
    CloudReadInt(e, "map_state", &entry.mapState);
    CloudReadInt(e, "min_level", &entry.minLevel);
    CloudReadInt(e, "max_level", &entry.maxLevel);
    CloudReadFloat(e, "animation_start", &entry.animationStart);
    // emplace keeps what is already there, so when the document lists a mode and state twice, the
    // first entry counts.
    sections.dem.emplace(CloudStateKey(entry.mapMode, 0, entry.mapState), entry);
  }
}

// Merges into the current table without clearing it. An entry for mode 0 and state 4 replaces the
// built-in 0.6, while states 0 and 22 keep their scales unless they are listed too.
void MapCloudConfigParam::parseHeightScale(const cJSON* root) {
  const cJSON* scales = CloudMember(root, "building_poi_height_scale");
  if (scales == nullptr) return;
  if (!cJSON_IsArray(scales)) {
    VELD_LOGW(kCloudTag, "[this=%p]parseBuildingHeightScale json field format is error", this);
    return;
  }
  for (const cJSON* e = scales->child; e != nullptr; e = e->next) {
    const cJSON* state = CloudMember(e, "mapstate");
    const cJSON* mode = CloudMember(e, "mapmode");
    const cJSON* scale = CloudMember(e, "scale");
    // The three members are required together, so an incomplete element is passed over and cannot
    // overwrite a complete entry.
    if (state == nullptr || mode == nullptr || scale == nullptr) continue;
    CloudHeightScale entry;
    entry.mapMode = CloudConfigInt(mode);
    entry.mapState = CloudConfigInt(state);
    entry.scale = CloudConfigFloat(scale);
    CloudReadFloat(e, "scale_lod3", &entry.scaleLod3);
    CloudReadFloat(e, "scale_lod4", &entry.scaleLod4);
    // Assignment, not emplace: it has to replace built-in entries, and of two elements with the
    // same key the later one wins.
    sections.heightScale[CloudStateKey(entry.mapMode, 0, entry.mapState)] = entry;
    VELD_LOGI(kCloudTag, "[this=%p]parseBuildingHeightScale mapstate:%d mapmode:%d scale:%f,%f,%f", this,
              entry.mapState, entry.mapMode, entry.scale, entry.scaleLod3, entry.scaleLod4);
  }
}

void MapCloudConfigParam::parseCollisionHide(const cJSON* root) {
  const cJSON* hide = CloudMember(root, "building_collision_hide_animation");
  if (hide == nullptr) return;
  CloudCollisionHide& h = sections.collisionHide;
  CloudReadFloat(hide, "alpha", &h.alpha);
  CloudReadInt(hide, "fadein_time", &h.fadeinTime);
  CloudReadInt(hide, "fadeout_time", &h.fadeoutTime);
  CloudReadInt(hide, "fadeout_no_responding_time", &h.fadeoutNoRespondingTime);
  if (const cJSON* type = CloudMember(hide, "hide_animation_type")) {
    const int32_t value = CloudConfigInt(type);
    // Both ends are allowed. A type outside the range is ignored and the current one kept, so no
    // unknown animation number is stored from here.
    if (value >= 0 && value <= kCloudHideAnimationTypeLast) h.hideAnimationType = value;
  }
}

void MapCloudConfigParam::parseRoofBorder(const cJSON* root) {
  const cJSON* border = CloudMember(root, "roof_border_config");
  if (border == nullptr) return;
  sections.roofBorder.clear();
  if (!cJSON_IsArray(border)) {
    VELD_LOGW(kCloudTag, "[this=%p]parseRoofBorder json field format is error", this);
    return;
  }
  for (const cJSON* e = border->child; e != nullptr; e = e->next) {
    CloudRoofBorder entry;
    entry.enable = CloudConfigBool(CloudMember(e, "enable")) ? 1 : 0;
    // The entry carries its own key, which must equal the one it is filed under; both come from
    // this one call.
    entry.key = CloudModeStateKey(e, &entry.mapMode, &entry.mapState);
    sections.roofBorder.emplace(entry.key, entry);
  }
}

void MapCloudConfigParam::parseModelVisible(const cJSON* root) {
  const cJSON* models = CloudMember(root, "model_visible_config");
  if (models == nullptr) return;
  sections.modelVisible.clear();
  if (!cJSON_IsArray(models)) return;
  for (const cJSON* e = models->child; e != nullptr; e = e->next) {
    CloudModelVisible entry;
    const int32_t key = CloudModeStateKey(e, &entry.mapMode, &entry.mapState);
    CloudReadInt(e, "min_zoom", &entry.minZoom);
    CloudReadInt(e, "max_zoom", &entry.maxZoom);
    CloudReadBool(e, "lod3_display", &entry.lod3Display);
    CloudReadBool(e, "lod4_display", &entry.lod4Display);
    CloudReadBool(e, "attachment_display", &entry.attachmentDisplay);
    // The first entry for a key stays. The log line below is written for a repeated element too,
    // so a logged element is not necessarily a stored one.
    sections.modelVisible.emplace(key, entry);
    VELD_LOGI(kCloudTag, "[this=%p]modestate=%d,%d,loddispaly=%d,%d,attachdisplay=%d", this, entry.mapMode,
              entry.mapState, entry.lod3Display ? 1 : 0, entry.lod4Display ? 1 : 0, entry.attachmentDisplay ? 1 : 0);
  }
}

void MapCloudConfigParam::parseIndexBox(const cJSON* root) {
  const cJSON* box = CloudMember(root, "indexBox");
  if (box == nullptr) return;
  CloudReadBool(box, "enable", &sections.indexBox.enable);
  CloudReadString(box, "url", &sections.indexBox.url);
  VELD_LOGI(kCloudTag, "[this=%p]parseIndexBoxConfig: %d url[%s]", this, sections.indexBox.enable ? 1 : 0,
            sections.indexBox.url.c_str());
}

// Without a section the built-in ranges stay; with one they are dropped, even if it turns out not
// to be an array. Each usable element adds one zoom range, and its mode and state pairs are mapped
// to the index of that range, so many keys can share it.
void MapCloudConfigParam::parseTopography(const cJSON* root) {
  const cJSON* topo = CloudMember(root, "topography");
  if (topo == nullptr) {
    VELD_LOGW(kCloudTag, "[this=%p]parseTopographyConfig no config", this);
    return;
  }
  CloudTopography& t = sections.topography;
  t = CloudTopography();
  if (!cJSON_IsArray(topo)) {
    VELD_LOGW(kCloudTag, "[this=%p]parseTopographyConfig json not array", this);
    return;
  }
  for (const cJSON* e = topo->child; e != nullptr; e = e->next) {
    // These apply to each element anew. An element that gives only a min of 7 becomes 7 to 6 and
    // is skipped by the check below.
    int32_t minZoom = 3, maxZoom = 6;
    const cJSON* zoom = CloudMember(e, "zoom");
    CloudReadInt(zoom, "min", &minZoom);
    CloudReadInt(zoom, "max", &maxZoom);
    if (maxZoom < minZoom) continue;
    const cJSON* scene = CloudMember(e, "scene");
    const cJSON* modes = CloudMember(scene, "mode");
    const cJSON* states = CloudMember(scene, "state");
    // Checked before the range is added, so an element without modes or states leaves no range
    // behind that no key refers to.
    if (!cJSON_IsArray(modes) || !cJSON_IsArray(states) || modes->child == nullptr || states->child == nullptr) {
      continue;
    }
    // Taken before the append, so it equals the position the new range will have: 0 for the first
    // usable element, 1 for the next.
    const int32_t index = static_cast<int32_t>(t.ranges.size());
    t.ranges.emplace_back(minZoom, maxZoom);
    for (const cJSON* m = modes->child; m != nullptr; m = m->next) {
      for (const cJSON* s = states->child; s != nullptr; s = s->next) {
        const int32_t mode = CloudConfigInt(m);
        const int32_t state = CloudConfigInt(s);
        // Two modes and three states give six keys. A pair claimed by an earlier element keeps its
        // index, so where elements overlap the earlier range applies.
        t.keys.emplace(CloudStateKey(mode, 0, state), index);
        VELD_LOGI(kCloudTag, "[this=%p]mode %d state %d", this, mode, state);
      }
    }
    VELD_LOGI(kCloudTag, "[this=%p]minzoom %d maxzoom %d", this, minZoom, maxZoom);
  }
}

void MapCloudConfigParam::parseLodBuilding(const cJSON* root) {
  const cJSON* lod = CloudMember(root, "lod_building_config");
  if (lod == nullptr) return;
  // This flag makes MapCloudConfigApply write the LOD states. It is set even for an empty section,
  // in which case the current heights are applied. The heights stay in metres here because the
  // apply step converts them.
  lodBuilding.present = true;
  CloudReadFloat(lod, "nearMinH", &lodBuilding.nearMinH);
  CloudReadFloat(lod, "midMinH", &lodBuilding.midMinH);
  CloudReadFloat(lod, "farMinH", &lodBuilding.farMinH);
  CloudReadBool(lod, "no_round_lod", &lodBuilding.noRoundLod);
}

// Appends one record for the section named by the key, and the kind flag tells records of
// different sections apart in the shared list. A disabled section is recorded as well, so readers
// must check its enable flag.
void MapCloudConfigParam::parseLodDisplay(const cJSON* root, const char* key, bool kind) {
  const cJSON* lod = CloudMember(root, key);
  if (lod == nullptr) return;
  CloudLodDisplay record;
  record.kind = kind;
  CloudReadBool(lod, "enable", &record.enable);
  CloudReadFloat(lod, "farRatio", &record.farRatio);
  CloudReadFloat(lod, "midRatio", &record.midRatio);
  CloudReadFloat(lod, "minpitch", &record.minPitch);
  CloudReadFloat(lod, "minlevel", &record.minLevel);
  CloudReadFloat(lod, "maxlevel", &record.maxLevel);
  lodDisplay.push_back(record);
}

// Adds to the current factors without clearing them, and a section that is missing or not an array
// changes nothing. MapCloudConfigApply later hands each stored entry to the view.
void MapCloudConfigParam::parseClipFactor(const cJSON* root) {
  const cJSON* clip = CloudMember(root, "viewport_clip_factor");
  if (!cJSON_IsArray(clip)) return;
  for (const cJSON* e = clip->child; e != nullptr; e = e->next) {
    const cJSON* mode = CloudMember(e, "map_mode");
    const cJSON* state = CloudMember(e, "map_state");
    if (mode == nullptr || state == nullptr) continue;
    CloudClipFactor entry;
    // A factor that is absent or not above 0 keeps its default.
    const auto factor = [e](const char* name, float fallback) {
      const cJSON* item = CloudMember(e, name);
      const float value = item != nullptr ? CloudConfigFloat(item) : 0.0f;
      // The fallback works per factor: an element with road 1.2 and poi 0 gets 1.2 for road and
      // the defaults for the other three.
      return value > 0.0f ? value : fallback;
    };
    entry.road = factor("road", kCloudClipRoad);
    entry.poi = factor("poi", kCloudClipPoi);
    entry.build = factor("build", kCloudClipBuild);
    entry.tree = factor("tree", kCloudClipTree);
    const int32_t m = CloudConfigInt(mode);
    const int32_t s = CloudConfigInt(state);
    // The first element for a mode and state wins, and the result of emplace limits the log to
    // entries that were stored.
    if (clipFactors.emplace(CloudStateKey(m, 0, s), entry).second) {
      VELD_LOGI(kCloudTag, "[this=%p]modestate=%d,%d,config=%f,%f,%f,%f", this, m, s, entry.road, entry.poi,
                entry.build, entry.tree);
    }
  }
}

void MapCloudConfigParam::parseTransparentEffect(const cJSON* root) {
  const cJSON* effect = CloudMember(root, "building_poi_transparent_effect");
  if (effect == nullptr) return;
  sections.transparentEffect.clear();
  if (!cJSON_IsArray(effect)) return;
  for (const cJSON* e = effect->child; e != nullptr; e = e->next) {
    CloudTransparentEffect entry;
    int32_t mode = 0, state = 0;
    const int32_t key = CloudModeStateKey(e, &mode, &state);
    CloudReadFloat(e, "lod2_wall_alpha", &entry.lod2WallAlpha);
    CloudReadFloat(e, "lod4_alpha", &entry.lod4Alpha);
    CloudReadFloat(e, "roadname_occlusion_alpha", &entry.roadnameOcclusionAlpha);
    CloudReadFloat(e, "poi_occlusion_alpha", &entry.poiOcclusionAlpha);
    const cJSON* ratios = CloudMember(e, "building_wall_color_ratio");
    // A missing member and an empty array differ: the first brings in the two built-in theme
    // ratios, the second adds none. A listed array is not merged with the built-in ratios.
    if (ratios == nullptr) {
      CloudDefaultWallRatios(&entry.wallColorRatios);
    } else if (cJSON_IsArray(ratios)) {
      for (const cJSON* r = ratios->child; r != nullptr; r = r->next) {
        std::string theme;
        float ratio = 1.0f;
        CloudReadString(r, "themeid", &theme);
        CloudReadFloat(r, "ratio", &ratio);
        // A ratio must be above 0 and at most 1, so 1.0 is taken while 0 and 1.2 are dropped. A
        // theme listed without a ratio gets 1.0, and for a repeated theme the last valid ratio
        // counts.
        if (!theme.empty() && ratio > 0.0f && ratio <= 1.0f) entry.wallColorRatios[HashStdString(theme)] = ratio;
      }
    }
    sections.transparentEffect.emplace(key, entry);
  }
}

// Turns each scene into pairs of height and scale in rising order of height and maps the scene's
// modes and states to its index. resetBuildingDefaults runs the built-in text through it too, so a
// change here also alters the defaults.
void MapCloudConfigParam::parseBuildHeightReduce(const cJSON* root) {
  const cJSON* reduce = CloudMember(root, "build_height_reduce");
  if (reduce == nullptr) {
    VELD_LOGW(kCloudTag, "[this=%p]parseBuildHeightReduce no config", this);
    return;
  }
  CloudHeightReduce& h = sections.heightReduce;
  // From here on the former scenes are gone, so a section without a usable scene list ends with no
  // height reduction at all.
  h = CloudHeightReduce();
  const cJSON* scenes = CloudMember(reduce, "scenes");
  if (!cJSON_IsArray(scenes)) {
    VELD_LOGW(kCloudTag, "[this=%p]parseBuildHeightReduce json not array or empty", this);
    return;
  }
  for (const cJSON* scene = scenes->child; scene != nullptr; scene = scene->next) {
    const cJSON* params = CloudMember(scene, "params");
    // A scene without a parameter array ends the whole parse: scenes before it stay, those after
    // it are not read. A scene that lacks its map states, further down, is merely skipped.
    if (!cJSON_IsArray(params)) {
      VELD_LOGW(kCloudTag, "[this=%p]parseBuildHeightReduce params error", this);
      return;
    }
    // Ordered by the integer height; a repeated integer height keeps the first.
    std::map<int32_t, std::pair<float, float>> ordered;
    for (const cJSON* p = params->child; p != nullptr; p = p->next) {
      // The negative start value makes an element without a height fail the check below; a missing
      // scale counts as 0.
      float height = -1.0f, scale = 0.0f;
      CloudReadFloat(p, "height", &height);
      CloudReadFloat(p, "scale", &scale);
      // Written as a negated comparison so that a NaN, for which every ordered comparison is
      // false, is rejected before the integer cast.
      if (!(height > 0.0f)) continue;
      // As a float this limit is 2 to the power of 31, which no longer fits the integer, so
      // heights from there on are clamped instead of overflowing the cast. A height of 0.5 passes
      // the check above and becomes 0.
      const int32_t whole = height >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(height);
      // Heights of 10.2 and 10.9 both become 10, so whichever comes first in the document supplies
      // the scale.
      if (ordered.emplace(whole, std::make_pair(height, scale)).second) {
        VELD_LOGI(kCloudTag, "[this=%p]parseBuildHeightReduce param height %f scale %f", this, height, scale);
      }
    }
    CloudHeightReduceScene record;
    size_t slot = 0;
    for (const auto& o : ordered) {
      // The map is walked from the lowest height up, so when there are more pairs than slots the
      // greatest heights are left out.
      if (slot == kCloudHeightReducePairs) break;
      // The whole-number height is stored, not the one from the document: 10.9 counts as 10 metres
      // before conversion. The built-in pairs follow in the order 10, 25, 60, 150.
      record.pairs[slot][0] = static_cast<float>(o.first) * kCloudMetresToWorld;
      record.pairs[slot][1] = o.second.second;
      ++slot;
    }
    const cJSON* states = CloudMember(scene, "mapStates");
    if (!cJSON_IsArray(states)) continue;
    record.valid = true;
    const int32_t index = static_cast<int32_t>(h.scenes.size());
    // Stored before its states are read, so a scene keeps its index even if none of its states
    // proves valid.
    h.scenes.push_back(record);
    for (const cJSON* s = states->child; s != nullptr; s = s->next) {
      int32_t mode = -1, state = -1;
      CloudReadInt(s, "mode", &mode);
      CloudReadInt(s, "state", &state);
      // A missing mode or state is not taken as 0 here: the start value of -1 drops the element,
      // so an incomplete one cannot attach the scene to mode 0 or state 0.
      if (mode < 0 || state < 0) continue;
      h.keys.emplace(CloudStateKey(mode, 0, state), index);
      VELD_LOGI(kCloudTag, "[this=%p]parseBuildHeightReduce add mode %d state %d", this, mode, state);
    }
  }
}

void MapCloudConfigParam::parseEarthDisplay(const cJSON* root) {
  const cJSON* earth = CloudMember(root, "earth_display_config");
  if (earth == nullptr) return;
  sections.earthDisplay.clear();
  if (!cJSON_IsArray(earth)) return;
  for (const cJSON* e = earth->child; e != nullptr; e = e->next) {
    CloudEarthDisplay entry;
    CloudReadBool(e, "m_enable", &entry.m_enable);
    CloudReadInt(e, "m_mapMode", &entry.m_mapMode);
    CloudReadInt(e, "m_mapState", &entry.m_mapState);
    CloudReadInt(e, "m_minLevel", &entry.m_minLevel);
    CloudReadInt(e, "m_maxLevel", &entry.m_maxLevel);
    // Assignment lets the last element for a mode and state win, as in the height scales, whereas
    // the tables filled with emplace keep the first.
    sections.earthDisplay[CloudStateKey(entry.m_mapMode, 0, entry.m_mapState)] = entry;
    VELD_LOGI(kCloudTag, "[this=%p]modestate=%d,%d,level=%d,%d,enable=%d", this, entry.m_mapMode, entry.m_mapState,
              entry.m_minLevel, entry.m_maxLevel, entry.m_enable ? 1 : 0);
  }
}

}  // namespace veld
