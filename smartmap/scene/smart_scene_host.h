// What a KML scene needs of its view, the configuration it is opened with
// and the reports it sends to the host. Kept apart from the scene so that
// the parts the scene owns (its selection) reach the view without the
// scene's own header.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

namespace maco {
struct VisibleArea;
}

namespace veld {
class SmartPostureDesc;
}

namespace vitrel {
class Scene;
}

namespace smartmap {

namespace expression {
class EvaluateServices;
}

class DynamicSceneApi;
struct KmlCullView;
struct SmartTileServices;
class SmartRenderObjects;
class SmartLabelAnimations;

// The frame reason of scene loads.
inline constexpr int32_t kSceneRenderReason = 206;
// The scene types.
inline constexpr int32_t kSceneTypeKml = 1;
inline constexpr int32_t kSceneTypeConfig = 2;
inline constexpr int32_t kSceneTypePackage = 3;

// The configuration of one smart-map scene (the fields a KML scene reads).
struct SceneConfig {
  std::string sceneKey;
  std::string sceneIdText;
  std::string sceneParam;
  int32_t guid = 0;
  int64_t sceneId = 0;
  float renderOrder = 0.0f;
  uint32_t engineId = 0;
  int32_t sceneType = kSceneTypeKml;
  double gpsLongitude = 999.0;
  double gpsLatitude = 999.0;
  double gpsHeight = 0.0;
  int32_t coordinateStrategy = -1;
  bool serviceFlag = false;
  // Filled by the view's smart-map controller when it records the scene.
  int32_t reserved = 1;
  uint64_t logicThreadId = 0;
  std::string clickStoreName;
  std::string fileCachePrefix;
  int32_t mapMode = 0;
  int32_t mapTime = 0;
  int32_t mapState = 0;
  bool modeStateValid = false;
};

// The render-ready report to the host.
struct SmartRenderReadyRecord {
  int32_t guid = 0;
  // The scene key or a post text.
  std::string post;
  std::string feedback;
  bool fromKml = false;
};

// The timeline report to the host.
struct SmartTimelineRecord {
  int32_t timelineId = 0;
  // kTimelineStarted or kTimelineStopped.
  int32_t type = 0;
  std::string name;
  std::string first;
  std::string second;
};

class CZvSmartKMLScene;

// What a scene needs of its view.
class SmartSceneHost {
 public:
  virtual ~SmartSceneHost() = default;
  // The view's state flag 44 is off (the scene may cull).
  virtual bool isStateFlagOff() { return true; }
  // The host-message sink's render-ready operation; false without a sink.
  virtual bool renderReady(uint32_t engineId, const SmartRenderReadyRecord& record) = 0;
  virtual void requireRender(int32_t reason) { (void)reason; }
  virtual std::string deviceGrade() { return std::string(); }
  virtual float screenWidth() { return 0.0f; }
  virtual float screenHeight() { return 0.0f; }
  virtual float cameraPitch() { return 0.0f; }
  // The view's current zoom and its map centre in degrees (longitude
  // wrapped into [-180, 180]); false when the view has no camera.
  virtual float zoom() { return 0.0f; }
  virtual bool mapCenter(double& longitude, double& latitude) {
    (void)longitude;
    (void)latitude;
    return false;
  }
  // The view's scene component manager; null: items get no components.
  virtual DynamicSceneApi* components() { return nullptr; }
  // The camera of this frame for the culling of data sources; false (the
  // default) shows every data source without tests.
  virtual bool cullView(KmlCullView& view) {
    (void)view;
    return false;
  }
  // The host-message sink's posture and timeline operations; false
  // without a sink.
  virtual bool posture(uint32_t engineId, const veld::SmartPostureDesc& desc) {
    (void)engineId;
    (void)desc;
    return false;
  }
  virtual bool timeline(uint32_t engineId, const SmartTimelineRecord& record) {
    (void)engineId;
    (void)record;
    return false;
  }
  // Labels refreshed at once and collected again.
  virtual void refreshLabels() {}
  // The view services of filter evaluation; null: filters do not run.
  virtual expression::EvaluateServices* evaluateServices() { return nullptr; }
  // What the scene's tiled layers need of the view: the render scene their
  // grids live in (null: the layers get no framework and load nothing),
  // the view's services, and the visible area of this frame (false: the
  // layers are not culled this frame).
  virtual vitrel::Scene* tileScene() { return nullptr; }
  virtual void tileServices(SmartTileServices& services) { (void)services; }
  virtual bool tileArea(maco::VisibleArea& area) {
    (void)area;
    return false;
  }
  // A tiled layer was shown, hidden or re-zoomed: labels refresh at once
  // and are collected again.
  virtual void tileLayersChanged() { refreshLabels(); }
  // The view's weather play decision at the camera: true with the code to
  // show when the weather has to change (the default: no weather service).
  virtual bool weatherPlay(int32_t& code) {
    (void)code;
    return false;
  }
  // The view's smart-grid render objects and label animation service;
  // null: highlights and template animations are skipped.
  virtual SmartRenderObjects* renderObjects() { return nullptr; }
  virtual SmartLabelAnimations* labelAnimations() { return nullptr; }
  // A KML content text applied to the scene (its merge rule, animations
  // and feedback, by the view's message proxy); false when it was not.
  virtual bool applyKmlContent(CZvSmartKMLScene& scene, uint32_t guid, const std::string& json, int32_t width,
                               int32_t height) {
    (void)scene;
    (void)guid;
    (void)json;
    (void)width;
    (void)height;
    return false;
  }
  // Plays the JSON animations of a content text (its "animations" steps)
  // through the view's JSON animation reader; false when the reader refuses
  // the text or the view has none.
  virtual bool playJsonAnimations(const std::string& text) {
    (void)text;
    return false;
  }
  // Frames asked for: a count of the view's frame request (negative: the
  // view's default of that kind), or `frames` frames for `reason`.
  virtual void requireFrames(int32_t count) { (void)count; }
  virtual void requireRenderEx(int32_t reason, int32_t frames) {
    (void)reason;
    (void)frames;
  }
};

}  // namespace smartmap
