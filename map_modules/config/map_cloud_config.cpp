/*
 * Chooses the cloud configuration a view runs with and copies its values into the view.
 * MapCloudConfigForView starts from the controller's object, prefers one parsed from the view's
 * own text, stores the choice in the view's user parameters and then calls MapCloudConfigApply.
 * The apply step writes engine states through the state machine and records through the user
 * parameters, skips whichever of the two the view does not supply, and ends by asking for the
 * cloud shader package.
 */
#include "map_modules/config/map_cloud_config.h"

#include <memory>

#include "render/base/state_machine.h"

namespace veld {

void MapCloudConfigApply(IMapConfigView* view, MapCloudConfigParam* config) {
  if (view == nullptr || config == nullptr) return;
  const CloudViewSections& sections = config->sections;
  if (vitrel::StateMachine* states = view->getStateMachine()) {
    states->SetBool(vitrel::kBoolStateCloudLoaded, config->isLoaded());
    states->SetBool(vitrel::kBoolStateLight, config->isLightEnabled());
    states->SetBool(vitrel::kBoolStateSsao, config->ssaoEnable);
    states->SetBool(vitrel::kBoolStateSketch, config->sketchEnable);
    states->SetBool(vitrel::kBoolStateBackgroundScale, config->backgroudScaleWithMap);
    states->SetBool(vitrel::kBoolStateCarplayLight, config->carplayLight);
    states->SetBool(vitrel::kBoolStateCustomCallBackRender, config->customCallBackRender);
    states->SetBool(vitrel::kBoolStateScreenShotUpload, config->screenShotUploadStatus);
    states->SetBool(vitrel::kBoolStateTranslateFps, config->translateFps);
    states->SetBool(vitrel::kBoolStateStyleSpm, config->styleSpmEnable);
    states->SetInt(vitrel::kIntStateStarCount, config->starCnt);
    // Buildings, indoor maps and models.
    states->SetBool(vitrel::kBoolStateHeightAnimationLinked, config->treeAnimation);
    // The numbers are written even when the switch is off. The roof parser reads no numbers from a
    // section that it finds switched off, so they then still have their earlier values.
    const CloudRoofOptim& roof = sections.roofOptim;
    states->SetBool(vitrel::kBoolStateBuildingScaleSwitch, roof.onoff);
    states->SetFloat(vitrel::kFloatStateRoofPitchRange, roof.pitchRange);
    states->SetFloat(vitrel::kFloatStateMaxHeightScale, roof.maxHeightScale);
    states->SetFloat(vitrel::kFloatStateMinHeightScale, roof.minHeightScale);
    states->SetFloat(vitrel::kFloatStateDay2DColorScale, roof.day2dColorScale);
    states->SetFloat(vitrel::kFloatStateDay3DColorScale, roof.day3dColorScale);
    states->SetFloat(vitrel::kFloatStateNight2DColorScale, roof.night2dColorScale);
    states->SetFloat(vitrel::kFloatStateNight3DColorScale, roof.night3dColorScale);
    states->SetFloat(vitrel::kFloatStateMax2DHeight, roof.max2dHeight);
    states->SetFloat(vitrel::kFloatStateMin2DHeight, roof.min2dHeight);
    states->SetBool(vitrel::kBoolStateCustomModelSwitch, config->roundCornerOpen);
    states->SetFloat(vitrel::kFloatStateRoundCornerFactorA, config->roundCornerFactorA);
    states->SetFloat(vitrel::kFloatStateRoundCornerFactorB, config->roundCornerFactorB);
    // The value is parsed as an integer but the engine state holds a float, hence the cast.
    states->SetFloat(vitrel::kFloatStateRoundCornerParam4, static_cast<float>(config->roundCornerParam4));
    states->SetBool(vitrel::kBoolStateSdBuildingCollision, config->sdBuildingCollision);
    states->SetBool(vitrel::kBoolStateGpuDequant, config->gpuDequant);
    states->SetBool(vitrel::kBoolStateLocalModel, config->localModelEnable);
    states->SetBool(vitrel::kBoolStateIndoorParkingOffline, config->indoorParkingOffline);
    // Without this section in the document the view keeps the states it had. The three heights are
    // still in metres here and are converted now, unlike the roof heights, which parseRoofOptim
    // converts while reading.
    if (config->lodBuilding.present) {
      states->SetFloat(vitrel::kFloatStateLodNearMinHeight, config->lodBuilding.nearMinH * kCloudMetresToWorld);
      states->SetFloat(vitrel::kFloatStateLodMidMinHeight, config->lodBuilding.midMinH * kCloudMetresToWorld);
      states->SetFloat(vitrel::kFloatStateLodFarMinHeight, config->lodBuilding.farMinH * kCloudMetresToWorld);
      states->SetBool(vitrel::kBoolStateBuildingNoRoundLod, config->lodBuilding.noRoundLod);
    }
    // Immersive display.
    states->SetBool(vitrel::kBoolStateImmersive, config->immersive.onoff);
    states->SetBool(vitrel::kBoolStateImmersiveGaussian, config->immersive.gaussianOnoff);
    states->SetInt(vitrel::kIntStateLabelShowMaterial, config->immersive.labelShowMaterial);
  }
  if (CZvMapUserParameter* parameters = view->GetFrameworkEnv()) {
    parameters->GetCloudRecords().setFluencyConfig(config->fluencyStatistics);
    parameters->GetServiceLinks().SetVsyncThreadEnabled(config->vsyncThreadEnable);
    parameters->SetStyleCacheFlag(config->styleDynamicCache);
    parameters->GetServiceLinks().SetPoiSceneLists(config->poiFlyList, config->poiCollideWithBuildingList,
                                                   config->poiSpecialList);
    MapCloudConfigApplySceneRules(parameters, *config);
    // The record gets its own copy of the sections, so later changes to the configuration object
    // do not show up in it until the next apply.
    parameters->GetCloudRecords().SetCloudSections(std::make_shared<const CloudViewSections>(sections));
    // Each entry replaces the clip factors of its map state.
    for (const auto& clip : config->clipFactors) {
      const CloudClipFactor& f = clip.second;
      // The four factors are passed by position, so their order must stay road, poi, build, tree.
      parameters->GetConfigWriter().SetBoundFactors(clip.first, {f.road, f.poi, f.build, f.tree});
    }
  }
  // The light switches above may now ask for the cloud shader package.
  view->triggerCloudShaderResDownload();
}

MapCloudConfigParam* MapCloudConfigForView(IMapConfigView* view, MapCloudConfigParam* controllerConfig,
                                           const std::string& viewText) {
  // The controller's object may be null. If the view's text does not parse either, the apply step
  // does nothing and null is returned.
  vitrel::SmartPtr<MapCloudConfigParam> used(controllerConfig);
  if (!viewText.empty()) {
    vitrel::SmartPtr<MapCloudConfigParam> own = vitrel::MakeSmart<MapCloudConfigParam>();
    // A failed parse leaves the controller's object in use, and the partly filled one is released
    // at the end of this block, so its values do not reach the view.
    if (own->parseFromText(viewText)) used = own;
  }
  if (view != nullptr) {
    // The reference stored here keeps a parsed object alive once the local pointer lets go on
    // return.
    if (CZvMapUserParameter* parameters = view->GetFrameworkEnv()) parameters->SetCloudConfig(used.Get());
  }
  MapCloudConfigApply(view, used.Get());
  return used.Get();
}

}  // namespace veld
