// What a view's indoor scenes read of the view: the current camera control
// (zoom, view rectangle, target, viewport centre, screen-to-world), the
// render framework's state machine, the user parameters' render test and
// frame requests, the style framework's current styles, the view's data
// access manager, the observer binder (the host hears of the active
// building through it) and the render controller as the building
// collision service.
//
// Logic thread, like the scenes that call it. The links outlive the scenes
// or detach them (DetachView) when they go first.
// The body reads the framework that holds it: zv_orvo_framework_indoor_view_links.cpp.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_poi_labels.h"

class CZvMapUserParameter;
class CZvOrvoFramework;

class CZvIndoorViewLinks : public maco::IndoorViewLinks {
 public:
  // `framework` (not owned) outlives these links and the scenes using them.
  explicit CZvIndoorViewLinks(CZvOrvoFramework* framework)
      : m_framework(framework), m_poiLabels(std::make_unique<CZvIndoorPoiLabels>(framework)) {}
  ~CZvIndoorViewLinks() override;

  vitrel::StateMachine* States() override;
  float CameraZoom() override;
  bool ViewRect(double rect[4]) override;
  bool CameraTarget(double* x, double* y) override;
  bool ViewportCentre(double* x, double* y) override;
  bool ScreenToWorld(double sx, double sy, double* wx, double* wy) override;
  bool RenderTest(int32_t flag) override;
  maco::StyleManager* Styles() override;
  void RequireRenderFrames(int32_t count) override;
  DataAccessMgr* Requester() override;
  maco::IndoorObserver* Observer() override;
  maco::IndoorCollisionService* CollisionService() override;
  // The entry of the cloud configuration's indoor parking table under the
  // map-state key; null without one or without a cloud configuration.
  const maco::IndoorParkingConfigEntry* ParkingConfig(int32_t mode_key) override;
  // The view's indoor POI labels: point labels of the view's label style
  // provider that carry their building.
  maco::IndoorPoiLabelFactory* PoiLabels() override { return m_poiLabels.get(); }
  // The cloud configuration's senior indoor switch ("boutique" for A,
  // "generalize" for B): on when it is enabled, shows buildings, and allows
  // the map mode (integer state 19) and map state (integer state 20). On
  // without a cloud configuration.
  bool DisplaySwitchOn(int32_t which) override;
  // The render framework may keep the scenes longer than the view
  // framework: the links let go of the scenes made over them when they go.
  void AddScene(maco::SeniorIndoorScene* scene) override;
  void RemoveScene(maco::SeniorIndoorScene* scene) override;

  // The view's links answer for the view, not for one scene: a scene
  // answers these itself.
  int32_t SceneTypeCode() const override { return 0; }
  bool IsActivityEnabled() const override { return false; }
  maco::SeniorIndoorSource* IndoorSource() override { return nullptr; }
  maco::TileGroup* FloorGrids() override { return nullptr; }
  maco::SeniorIndoorSceneState* IndoorState() override { return nullptr; }

 private:
  CZvMapUserParameter* User();

  CZvOrvoFramework* m_framework;
  std::unique_ptr<CZvIndoorPoiLabels> m_poiLabels;
  // The cloud indoor parking table as the car park manager reads it, and
  // the configuration revision it was read from.
  std::unordered_map<int32_t, maco::IndoorParkingConfigEntry> m_parkingConfig;
  uint32_t m_parkingConfigRevision = 0;
  bool m_parkingConfigRead = false;
  std::vector<maco::SeniorIndoorScene*> m_scenes;
};
