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

void PerfReadBool(const cJSON* object, const char* name, bool& field) {
  if (const cJSON* item = PerfMember(object, name)) field = item->valueint > 0;
}

void PerfReadInt(const cJSON* object, const char* name, int32_t& field) {
  if (const cJSON* item = PerfMember(object, name)) field = item->valueint;
}

// A number beyond the float range is taken as the largest float of its sign.
void PerfReadFloat(const cJSON* object, const char* name, float& field) {
  const cJSON* item = PerfMember(object, name);
  if (item == nullptr) return;
  const double value = item->valuedouble;
  if (value > FLT_MAX) {
    field = FLT_MAX;
  } else if (value < -FLT_MAX) {
    field = -FLT_MAX;
  } else {
    field = static_cast<float>(value);
  }
}

void PerfReadShowSky(const cJSON* object, ShowSkyConfig& sky) {
  PerfReadFloat(object, "minShowSkyPitch", sky.minShowSkyPitch);
  PerfReadFloat(object, "maxShowSkyPitch", sky.maxShowSkyPitch);
  PerfReadFloat(object, "maxShowSkyPercent", sky.maxShowSkyPercent);
  PerfReadFloat(object, "minShowSkyLevel", sky.minShowSkyLevel);
}

}  // namespace

bool MapPerfConfigParser::ParseText(const char* text, size_t size, DevicePerfConfig& config) {
  if (text == nullptr) return false;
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
  return true;
}

bool MapPerfConfigParser::parseLight(const cJSON* document, LightCloudConfig& light) {
  const cJSON* section = PerfMember(document, "light");
  if (section == nullptr) return false;
  PerfReadBool(section, "enable", light.enable);
  PerfReadBool(section, "point", light.point);
  PerfReadBool(section, "spot", light.spot);
  PerfReadBool(section, "part_light", light.partLight);
  PerfReadBool(section, "fog", light.fog);
  PerfReadBool(section, "shadow", light.shadow);
  PerfReadBool(section, "reflection", light.reflection);
  PerfReadBool(section, "bloom", light.bloom);
  PerfReadBool(section, "prez", light.prez);
  PerfReadBool(section, "ssao", light.ssao);
  PerfReadInt(section, "min_valid_level", light.minValidLevel);
  return true;
}

bool MapPerfConfigParser::parsePerformance(const cJSON* document, PerformanceConfig& performance) {
  const cJSON* section = PerfMember(document, "performance");
  if (section == nullptr) return false;
  PerfReadFloat(section, "far_plane", performance.farPlane);
  PerfReadFloat(section, "resolution", performance.resolution);
  PerfReadInt(section, "fps", performance.fps);
  PerfReadBool(section, "2d_raise_building", performance.raiseBuilding2d);
  PerfReadBool(section, "building_animation", performance.buildingAnimation);
  PerfReadBool(section, "tree_animation", performance.treeAnimation);
  PerfReadBool(section, "building_corner", performance.buildingCorner);
  PerfReadBool(section, "pbr", performance.pbr);
  PerfReadBool(section, "quad_tree", performance.quadTree);
  PerfReadBool(section, "poi_depth_culling", performance.poiDepthCulling);
  PerfReadBool(section, "simple3d", performance.simple3d);
  PerfReadBool(section, "lowmemory", performance.lowMemory);
  PerfReadBool(section, "fxaa", performance.fxaa);
  PerfReadBool(section, "msaa", performance.msaa);
  PerfReadBool(section, "index_model", performance.indexModel);

  const cJSON* ignore = PerfMember(section, "ignore_pixel");
  if (cJSON_IsArray(ignore)) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, ignore) {
      IgnorePixelConfig entry;
      PerfReadInt(element, "map_mode", entry.mapMode);
      PerfReadInt(element, "map_state", entry.mapState);
      PerfReadFloat(element, "obj_ignore_pixel", entry.objIgnorePixel);
      PerfReadFloat(element, "tile_ignore_pixel", entry.tileIgnorePixel);
      entry.key = PerfModeStateKey(entry.mapMode, entry.mapState);
      performance.ignorePixels.emplace(entry.key, entry);
    }
  }
  const cJSON* finalPass = PerfMember(section, "final_pass");
  if (cJSON_IsArray(finalPass)) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, finalPass) {
      FinalPassConfig entry;
      PerfReadInt(element, "map_mode", entry.mapMode);
      PerfReadInt(element, "map_state", entry.mapState);
      PerfReadBool(element, "msaa", entry.msaa);
      PerfReadBool(element, "depth_continue", entry.depthContinue);
      entry.key = PerfModeStateKey(entry.mapMode, entry.mapState);
      performance.finalPasses.emplace(entry.key, entry);
    }
  }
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
    if (!precision && strcmp(name->valuestring, kPerfLodDisplayName) != 0) continue;
    DisplayLodCloudConfig entry;
    entry.precision = precision;
    PerfReadBool(element, "enable", entry.enable);
    PerfReadFloat(element, "lod1", entry.lod1);
    PerfReadFloat(element, "lod2", entry.lod2);
    PerfReadFloat(element, "minpitch", entry.minPitch);
    PerfReadFloat(element, "minlevel", entry.minLevel);
    PerfReadFloat(element, "maxlevel", entry.maxLevel);
    lods.push_back(entry);
  }
  return true;
}

bool MapPerfConfigParser::parseShowSky(const cJSON* document, ShowSkyConfig& vertical, ShowSkyConfig& landscape) {
  const cJSON* verticalSection = PerfMember(document, "showsky_vertical");
  const cJSON* landscapeSection = PerfMember(document, "showsky_landscape");
  if (verticalSection != nullptr) PerfReadShowSky(verticalSection, vertical);
  if (landscapeSection != nullptr) PerfReadShowSky(landscapeSection, landscape);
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
    PerfReadInt(element, "map_mode", entry.mapMode);
    PerfReadInt(element, "map_state", entry.mapState);
    PerfReadInt(element, "min_zoom", entry.minZoom);
    PerfReadInt(element, "max_zoom", entry.maxZoom);
    PerfReadBool(element, "enable", entry.enable);
    const cJSON* themes = PerfMember(element, "theme_ids");
    if (cJSON_IsArray(themes)) {
      const cJSON* theme = nullptr;
      cJSON_ArrayForEach(theme, themes) {
        if (cJSON_IsString(theme) && theme->valuestring != nullptr) entry.themeIds.insert(theme->valuestring);
      }
    }
    trees.emplace(PerfModeStateKey(entry.mapMode, entry.mapState), std::move(entry));
  }
  return cJSON_GetArraySize(section) > 0;
}

bool MapPerfConfigParser::parseImmersive(const cJSON* document, ImmersiveCloudConfig& immersive) {
  const cJSON* section = PerfMember(document, "immersive");
  if (section == nullptr) {
    VELD_LOGW(kPerfParserTag, "[this=%p]parse immersive is error: %d, %d , %d", static_cast<void*>(this),
              immersive.enable, immersive.compressTexture, immersive.gaussianEnable);
    return false;
  }
  PerfReadBool(section, "enable", immersive.enable);
  PerfReadBool(section, "compress_texture", immersive.compressTexture);
  PerfReadBool(section, "gaussian_enable", immersive.gaussianEnable);
  VELD_LOGW(kPerfParserTag, "[this=%p]parse immersive config enabel:%d compress_texture:%d gaussian_enable:%d",
            static_cast<void*>(this), immersive.enable, immersive.compressTexture, immersive.gaussianEnable);
  return true;
}

}  // namespace veld
