/*
 * Turns a JSON tree into a DevicePerfConfig by means of tables that pair a member name with a
 * pointer to the field it fills. ParseText owns the tree for the length of its call and passes it
 * to Parse, which runs the six section readers in turn and sets a mask bit for each one that
 * answers true. Nothing is cleared first, so reading into a filled record lays the new document
 * over it: members present overwrite, level-of-detail entries are appended, keyed entries already
 * there stay, and mask bits only accumulate.
 */
#include "map_modules/framework/view_framework/map_perf_config_parser.h"

#include <cjson/cJSON.h>
#include <float.h>
#include <string.h>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

constexpr char kPerfParserTag[] = "config";
constexpr char kPerfLodDisplayName[] = "displayLod";
constexpr char kPerfLodPrecisionName[] = "precisionLod";

// Member look-ups ignore ASCII case (cJSON's plain object look-up). A missing
// member leaves the field as it is.
const cJSON* PerfMember(const cJSON* object, const char* name) { return cJSON_GetObjectItem(object, name); }

// cJSON gives true the integer 1 and strings, null and false the integer 0, so "enable": "true"
// reads as false, and so does 0.5, whose integer part is 0. A member that is present but null
// therefore overwrites a default of true.
void PerfReadBool(const cJSON* object, const char* name, bool& field) {
  if (const cJSON* item = PerfMember(object, name)) field = item->valueint > 0;
}

// cJSON has already cut the number to an int and held it within the int range: 2.9 arrives as 2
// and 1e10 as INT_MAX. A string arrives as 0.
void PerfReadInt(const cJSON* object, const char* name, int32_t& field) {
  if (const cJSON* item = PerfMember(object, name)) field = item->valueint;
}

// A number beyond the float range is taken as the largest float of its sign.
void PerfReadFloat(const cJSON* object, const char* name, float& field) {
  const cJSON* item = PerfMember(object, name);
  if (item == nullptr) return;
  const double value = item->valuedouble;
  // The range is tested in double because converting a double beyond the float range is undefined
  // behaviour; 1e39 must not reach the cast below.
  if (value > FLT_MAX) {
    field = FLT_MAX;
  } else if (value < -FLT_MAX) {
    field = -FLT_MAX;
  } else {
    field = static_cast<float>(value);
  }
}

// One member of a section and the field of `T` it is read into.
template <typename T>
struct PerfField {
  // The overload chosen by the field's type sets one of the three pointers and leaves the other
  // two null, which is what PerfReadFields relies on to pick a reader.
  constexpr PerfField(const char* member, bool T::*field) : name(member), flag(field) {}
  constexpr PerfField(const char* member, int32_t T::*field) : name(member), integer(field) {}
  constexpr PerfField(const char* member, float T::*field) : name(member), number(field) {}
  const char* name;
  bool T::*flag = nullptr;
  int32_t T::*integer = nullptr;
  float T::*number = nullptr;
};

template <typename T, size_t N>
void PerfReadFields(const cJSON* object, const PerfField<T> (&fields)[N], T& out) {
  for (const PerfField<T>& field : fields) {
    // The type of the C++ field picks the reader, not the type of the JSON value. The last branch
    // needs no test, since a row with neither of the first two pointers has the float one.
    if (field.flag != nullptr) {
      PerfReadBool(object, field.name, out.*field.flag);
    } else if (field.integer != nullptr) {
      PerfReadInt(object, field.name, out.*field.integer);
    } else {
      PerfReadFloat(object, field.name, out.*field.number);
    }
  }
}

// Each entry of the array member `name` read into a map keyed by its map
// mode and state; the first entry of a key stays.
template <typename T, size_t N>
void PerfReadKeyedEntries(const cJSON* section, const char* name, const PerfField<T> (&fields)[N],
                          std::unordered_map<int32_t, T>& out) {
  const cJSON* entries = PerfMember(section, name);
  if (!cJSON_IsArray(entries)) return;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, entries) {
    // A fresh entry per element keeps members missing from one element from inheriting the values
    // of the element before.
    T entry;
    PerfReadFields(element, fields, entry);
    // The key can only be built once the fields are read. An element naming neither mode nor state
    // lands under the key of the two defaults.
    entry.key = PerfModeStateKey(entry.mapMode, entry.mapState);
    out.emplace(entry.key, entry);
  }
}

// The order of rows has no effect on the result. Changing a field between bool, int32_t and float
// also changes how the same JSON value is read: 0.5 gives false, 0 or 0.5.
constexpr PerfField<LightCloudConfig> kLightFields[] = {
    {"enable", &LightCloudConfig::enable},
    {"point", &LightCloudConfig::point},
    {"spot", &LightCloudConfig::spot},
    {"part_light", &LightCloudConfig::partLight},
    {"fog", &LightCloudConfig::fog},
    {"shadow", &LightCloudConfig::shadow},
    {"reflection", &LightCloudConfig::reflection},
    {"bloom", &LightCloudConfig::bloom},
    {"prez", &LightCloudConfig::prez},
    {"ssao", &LightCloudConfig::ssao},
    {"min_valid_level", &LightCloudConfig::minValidLevel},
};

// The members "ignore_pixel" and "final_pass" of this section are arrays, which a row cannot
// describe; parsePerformance reads them separately.
constexpr PerfField<PerformanceConfig> kPerformanceFields[] = {
    {"far_plane", &PerformanceConfig::farPlane},
    {"resolution", &PerformanceConfig::resolution},
    {"fps", &PerformanceConfig::fps},
    {"2d_raise_building", &PerformanceConfig::raiseBuilding2d},
    {"building_animation", &PerformanceConfig::buildingAnimation},
    {"tree_animation", &PerformanceConfig::treeAnimation},
    {"building_corner", &PerformanceConfig::buildingCorner},
    {"pbr", &PerformanceConfig::pbr},
    {"quad_tree", &PerformanceConfig::quadTree},
    {"poi_depth_culling", &PerformanceConfig::poiDepthCulling},
    {"simple3d", &PerformanceConfig::simple3d},
    {"lowmemory", &PerformanceConfig::lowMemory},
    {"fxaa", &PerformanceConfig::fxaa},
    {"msaa", &PerformanceConfig::msaa},
    {"index_model", &PerformanceConfig::indexModel},
};

// The mode and state rows must stay in the tables of keyed entries: without them all elements
// would share one key and only the first would be kept.
constexpr PerfField<IgnorePixelConfig> kIgnorePixelFields[] = {
    {"map_mode", &IgnorePixelConfig::mapMode},
    {"map_state", &IgnorePixelConfig::mapState},
    {"obj_ignore_pixel", &IgnorePixelConfig::objIgnorePixel},
    {"tile_ignore_pixel", &IgnorePixelConfig::tileIgnorePixel},
};

constexpr PerfField<FinalPassConfig> kFinalPassFields[] = {
    {"map_mode", &FinalPassConfig::mapMode},
    {"map_state", &FinalPassConfig::mapState},
    {"msaa", &FinalPassConfig::msaa},
    {"depth_continue", &FinalPassConfig::depthContinue},
};

constexpr PerfField<ShowSkyConfig> kShowSkyFields[] = {
    {"minShowSkyPitch", &ShowSkyConfig::minShowSkyPitch},
    {"maxShowSkyPitch", &ShowSkyConfig::maxShowSkyPitch},
    {"maxShowSkyPercent", &ShowSkyConfig::maxShowSkyPercent},
    {"minShowSkyLevel", &ShowSkyConfig::minShowSkyLevel},
};

// The entry's "name" has no row here, because parseDisplayLod needs it beforehand to decide
// whether the element is read at all.
constexpr PerfField<DisplayLodCloudConfig> kDisplayLodFields[] = {
    {"enable", &DisplayLodCloudConfig::enable},     {"lod1", &DisplayLodCloudConfig::lod1},
    {"lod2", &DisplayLodCloudConfig::lod2},         {"minpitch", &DisplayLodCloudConfig::minPitch},
    {"minlevel", &DisplayLodCloudConfig::minLevel}, {"maxlevel", &DisplayLodCloudConfig::maxLevel},
};

constexpr PerfField<TreeCloudConfig> kTreeFields[] = {
    {"map_mode", &TreeCloudConfig::mapMode}, {"map_state", &TreeCloudConfig::mapState},
    {"min_zoom", &TreeCloudConfig::minZoom}, {"max_zoom", &TreeCloudConfig::maxZoom},
    {"enable", &TreeCloudConfig::enable},
};

constexpr PerfField<ImmersiveCloudConfig> kImmersiveFields[] = {
    {"enable", &ImmersiveCloudConfig::enable},
    {"compress_texture", &ImmersiveCloudConfig::compressTexture},
    {"gaussian_enable", &ImmersiveCloudConfig::gaussianEnable},
};

}  // namespace

bool MapPerfConfigParser::ParseText(const char* text, size_t size, DevicePerfConfig& config) {
  if (text == nullptr) return false;
  // The length bounds the read, so the text needs no terminating zero. cJSON stops after the first
  // complete value and ignores what follows it, so "{} x" is accepted.
  cJSON* document = cJSON_ParseWithLength(text, size);
  if (document == nullptr) return false;
  const bool parsed = Parse(document, config);
  cJSON_Delete(document);
  return parsed;
}

bool MapPerfConfigParser::Parse(const cJSON* document, DevicePerfConfig& config) {
  if (document == nullptr) return false;
  if (parseLight(document, config.light)) config.sectionMask |= kPerfSectionLight;
  if (parsePerformance(document, config.performance)) config.sectionMask |= kPerfSectionPerformance;
  if (parseDisplayLod(document, config.displayLods)) config.sectionMask |= kPerfSectionDisplayLod;
  if (parseShowSky(document, config.showSkyVertical, config.showSkyLandscape)) config.sectionMask |= kPerfSectionSky;
  if (parseTree(document, config.trees)) config.sectionMask |= kPerfSectionTrees;
  if (parseImmersive(document, config.immersive)) config.sectionMask |= kPerfSectionImmersive;
  // True says that there was a tree, not that a section was found: "{}" gives true and adds no
  // bit, so callers tell the two apart by the mask.
  return true;
}

bool MapPerfConfigParser::parseLight(const cJSON* document, LightCloudConfig& light) {
  const cJSON* section = PerfMember(document, "light");
  // Only a missing section counts as absent. With "light": 1 the look-ups find no members, the
  // fields keep their values and the section still counts as read.
  if (section == nullptr) return false;
  PerfReadFields(section, kLightFields, light);
  return true;
}

bool MapPerfConfigParser::parsePerformance(const cJSON* document, PerformanceConfig& performance) {
  const cJSON* section = PerfMember(document, "performance");
  if (section == nullptr) return false;
  PerfReadFields(section, kPerformanceFields, performance);
  // The two arrays are optional and have no influence on the answer; one that is missing or no
  // array leaves its map as it was.
  PerfReadKeyedEntries(section, "ignore_pixel", kIgnorePixelFields, performance.ignorePixels);
  PerfReadKeyedEntries(section, "final_pass", kFinalPassFields, performance.finalPasses);
  return true;
}

bool MapPerfConfigParser::parseDisplayLod(const cJSON* document, std::vector<DisplayLodCloudConfig>& lods) {
  const cJSON* section = PerfMember(document, "lodConfig");
  if (section == nullptr) return false;
  if (!cJSON_IsArray(section)) {
    VELD_LOGW(kPerfParserTag, "[this=%p]parse lodConfig json field format is error", static_cast<void*>(this));
    return false;
  }
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, section) {
    // The member is found like any other; its text is matched exactly
    // ("DisplayLod" is not an entry).
    const cJSON* name = PerfMember(element, "name");
    if (!cJSON_IsString(name) || name->valuestring == nullptr) continue;
    const bool precision = strcmp(name->valuestring, kPerfLodPrecisionName) == 0;
    // "precisionLod" passes with precision true, "displayLod" with false, and other names are
    // skipped. Both kinds share one list in document order, so the flag is what tells them apart,
    // and repeated names all stay.
    if (!precision && strcmp(name->valuestring, kPerfLodDisplayName) != 0) continue;
    DisplayLodCloudConfig entry;
    entry.precision = precision;
    PerfReadFields(element, kDisplayLodFields, entry);
    lods.push_back(entry);
  }
  // An empty array still counts as present here, unlike in parseTree.
  return true;
}

bool MapPerfConfigParser::parseShowSky(const cJSON* document, ShowSkyConfig& vertical, ShowSkyConfig& landscape) {
  const cJSON* verticalSection = PerfMember(document, "showsky_vertical");
  const cJSON* landscapeSection = PerfMember(document, "showsky_landscape");
  if (verticalSection != nullptr) PerfReadFields(verticalSection, kShowSkyFields, vertical);
  if (landscapeSection != nullptr) PerfReadFields(landscapeSection, kShowSkyFields, landscape);
  // Both orientations share one mask bit, so a set bit does not tell which was read; the absent
  // one keeps its values.
  return verticalSection != nullptr || landscapeSection != nullptr;
}

bool MapPerfConfigParser::parseTree(const cJSON* document, std::unordered_map<int32_t, TreeCloudConfig>& trees) {
  const cJSON* section = PerfMember(document, "treeDisplayConfig");
  if (section == nullptr) return false;
  if (!cJSON_IsArray(section)) {
    VELD_LOGW(kPerfParserTag, "[this=%p]parse treeDisplayConfig is error", static_cast<void*>(this));
    return false;
  }
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, section) {
    TreeCloudConfig entry;
    PerfReadFields(element, kTreeFields, entry);
    const cJSON* themes = PerfMember(element, "theme_ids");
    if (cJSON_IsArray(themes)) {
      const cJSON* theme = nullptr;
      cJSON_ArrayForEach(theme, themes) {
        // Elements of the theme list that are no strings are passed over without dropping the tree
        // entry.
        if (cJSON_IsString(theme) && theme->valuestring != nullptr) entry.themeIds.insert(theme->valuestring);
      }
    }
    // Reading the mode and state beside std::move is sound because the move is only a cast here;
    // the entry's contents can be taken only inside emplace, after the key is computed. If the key
    // is already there, the later entry is dropped.
    trees.emplace(PerfModeStateKey(entry.mapMode, entry.mapState), std::move(entry));
  }
  // Elements are counted, not stored trees: two elements with the same key leave one tree and
  // still answer true, while an empty array answers false and leaves the mask bit unset.
  return cJSON_GetArraySize(section) > 0;
}

bool MapPerfConfigParser::parseImmersive(const cJSON* document, ImmersiveCloudConfig& immersive) {
  const cJSON* section = PerfMember(document, "immersive");
  if (section == nullptr) {
    // The values logged are those the record held before, since nothing has been read into it.
    VELD_LOGW(kPerfParserTag, "[this=%p]parse immersive is error: %d, %d , %d", static_cast<void*>(this),
              immersive.enable, immersive.compressTexture, immersive.gaussianEnable);
    return false;
  }
  PerfReadFields(section, kImmersiveFields, immersive);
  // Logged after the read, so the values include those kept for members the document left out.
  VELD_LOGW(kPerfParserTag, "[this=%p]parse immersive config enabel:%d compress_texture:%d gaussian_enable:%d",
            static_cast<void*>(this), immersive.enable, immersive.compressTexture, immersive.gaussianEnable);
  return true;
}

}  // namespace veld
