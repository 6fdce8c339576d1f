#include "map_modules/config/map_cloud_runtime_tables.h"

#include "map_base/core/state/runtime_state_tables.h"
#include "map_modules/config/map_cloud_config_read.h"
#include "map_modules/config/map_cloud_config_records.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

void CloudFillFarFade(const CloudViewSections& v, maco::FarFadeConfig* fade) {
  *fade = maco::FarFadeConfig();
  fade->alphaFade = v.fadeAlpha.enable;
  fade->colorFade = v.fadeColor.enable;
  for (const auto& kind : v.fadeAlpha.kinds) fade->alphaIds[kind.first] = kind.second;
  for (const auto& kind : v.fadeColor.kinds) fade->colorIds[kind.first] = kind.second;
  for (const auto& config : v.fadeAlpha.configs) {
    auto& entries = fade->alphaEntries[config.first];
    for (const auto& key : config.second.keys) {
      const CloudFadeAlphaScene& scene = config.second.scenes[key.second];
      maco::FarFadeAlphaEntry& e = entries[key.first];
      e.enable = scene.enabled ? 1 : 0;
      e.start = scene.x0;
      e.end = scene.x1;
      e.third = scene.y0;
      e.fourth = scene.y1;
    }
  }
  for (const auto& config : v.fadeColor.configs) {
    auto& entries = fade->colorEntries[config.first];
    for (const auto& key : config.second.keys) {
      const CloudFadeColorScene& scene = config.second.scenes[key.second];
      maco::FarFadeColorEntry& e = entries[key.first];
      e.enable = scene.enabled ? 1 : 0;
      e.defaults[0] = scene.x0;
      e.defaults[1] = scene.x1;
      e.defaults[2] = scene.y0;
      e.defaults[3] = scene.y1;
      e.byLevel = scene.levels;
    }
  }
}

}  // namespace

void FillCloudRuntimeTables(const CloudViewSections& v, maco::RuntimeStateTables* t, vitrel::StateMachine* states) {
  if (t == nullptr) return;
  CloudFillFarFade(v, &t->farFade);

  t->roofBorder.clear();
  for (const auto& border : v.roofBorder) t->roofBorder[border.first] = border.second.enable != 0;

  // The two indoor display switches (the detailed indoor maps' first and
  // second): while a switch is on, an entry for every map mode and map
  // state it allows (mode key: mode and state, time 0), holding whether it
  // shows indoor buildings. A switch that is off allows none.
  auto fillIndoor = [](const SeniorIndoorConfig::Config& config, std::unordered_map<int32_t, bool>* table) {
    table->clear();
    if (!config.enable) return;
    for (int32_t mode : config.models) {
      for (int32_t state : config.states) (*table)[CloudStateKey(mode, 0, state)] = config.building;
    }
  };
  fillIndoor(v.seniorIndoor.boutique, &t->indoorFirst);
  fillIndoor(v.seniorIndoor.generalize, &t->indoorSecond);

  // The car park entries by mode-time-state key: the show level (car park
  // floors show from that zoom), the cull mode and the enable switch that
  // opens the car park scene.
  t->carPark.clear();
  for (const auto& parking : v.indoorParking) {
    maco::CarParkEntry& e = t->carPark[parking.first];
    e.zoom = parking.second.showLevel;
    e.level = parking.second.cullMode;
    e.flag = parking.second.enable;
  }

  t->topography.clear();
  for (const auto& key : v.topography.keys) {
    if (key.second < 0 || static_cast<size_t>(key.second) >= v.topography.ranges.size()) continue;
    maco::LevelRangeEntry& range = t->topography[key.first];
    range.minimum = v.topography.ranges[key.second].first;
    range.maximum = v.topography.ranges[key.second].second;
  }

  // An empty model-visibility table is not handed over: the view keeps what it has.
  if (!v.modelVisible.empty()) t->indexModel.clear();
  for (const auto& model : v.modelVisible) {
    maco::IndexModelEntry& e = t->indexModel[model.first];
    e.lod3 = model.second.lod3Display;
    e.lod4 = model.second.lod4Display;
    e.third = model.second.attachmentDisplay;
    e.minimum = model.second.minZoom;
    e.maximum = model.second.maxZoom;
  }

  t->transparency.clear();
  for (const auto& effect : v.transparentEffect) {
    maco::TransparencyEntry& e = t->transparency[effect.first];
    e.values[0] = effect.second.lod2WallAlpha;
    e.values[1] = effect.second.lod4Alpha;
    e.values[2] = effect.second.roadnameOcclusionAlpha;
    e.values[3] = effect.second.poiOcclusionAlpha;
    // The theme-id hash keeps its 32 bits in the signed key.
    for (const auto& ratio : effect.second.wallColorRatios) e.byKey[static_cast<int32_t>(ratio.first)] = ratio.second;
  }

  t->modelStyles.clear();
  for (const auto& key : v.heightReduce.keys) {
    if (key.second < 0 || static_cast<size_t>(key.second) >= v.heightReduce.scenes.size()) continue;
    const CloudHeightReduceScene& scene = v.heightReduce.scenes[key.second];
    maco::ModelStyleRecord& record = t->modelStyles[key.first];
    record.enable = scene.valid;
    for (size_t i = 0; i < kCloudHeightReducePairs; ++i) {
      record.pairs[i][0] = scene.pairs[i][0];
      record.pairs[i][1] = scene.pairs[i][1];
    }
  }

  // The cruise traffic widths by zoom level: the runtime state applies them
  // to the traffic lines only while the host has switched the traffic
  // scale on (map state 1015).
  t->trafficScaleOn = v.trafficWidth.on;
  t->trafficScale.clear();
  for (const auto& level : v.trafficWidth.levels) t->trafficScale[level.first] = level.second;

  if (states != nullptr) states->SetInt(vitrel::kIntStateHeightAnimationMs, v.buildAnimation.duration);
}

bool IsCloudBuildAnimationOn(const CloudViewSections& v, int32_t modeTimeState) {
  return v.buildAnimation.enable && v.buildAnimation.states.count(modeTimeState) != 0;
}

}  // namespace veld
