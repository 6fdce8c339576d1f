// The KML scene: one smart-map scene opened on a view. It asks its data
// loader for the scene's content, receives each expanded grid on the logic
// thread (the loader's pool tasks leave it in the scene's inbox, which the
// culling empties), gives the grid's items their components in the view's
// dynamic scene, publishes them every frame, retries failed loads and
// reports render-ready to the host.
//
// Threads: the view's logic thread; only the inbox is written from the
// pool (under its mutex).
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_resource_manager.h"

namespace smartmap {

// Messages a scene receives about its content.
inline constexpr int32_t kSceneMessageParsed = 19;
inline constexpr int32_t kSceneMessageDownloadFailed = 40;
// State operations.
inline constexpr int32_t kSceneStateVisible = 1;
inline constexpr int32_t kSceneStateChange = 5;
inline constexpr int32_t kSceneStateDropActions = 20001;
// A culling reloads at most this many times after failed loads.
inline constexpr int32_t kSceneRetryLimit = 4;
// The frame reason of scene loads.
inline constexpr int32_t kSceneRenderReason = 206;
// Render-ready report types.
inline constexpr int32_t kRenderReadyKmlData = 0;
inline constexpr int32_t kRenderReadyJsonContent = 1;
// The scene types.
inline constexpr int32_t kSceneTypeKml = 1;
inline constexpr int32_t kSceneTypeConfig = 2;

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
  // The view's scene component manager; null: items get no components.
  virtual DynamicSceneApi* components() { return nullptr; }
};

class CZvSmartKMLScene {
 public:
  // Both hosts outlive the scene.
  CZvSmartKMLScene(const SceneConfig& config, SmartLoaderHost* loaderHost, SmartSceneHost* host);
  ~CZvSmartKMLScene();
  CZvSmartKMLScene(const CZvSmartKMLScene&) = delete;
  CZvSmartKMLScene& operator=(const CZvSmartKMLScene&) = delete;

  // Once; later calls do nothing. True.
  bool bindFramework(vitrel::Framework* framework);
  // Loads with force and asks for a frame.
  void openScene();
  void loadScenes(bool force);
  // The frame's step: received content handed over (also while hidden),
  // then, while active, retries or publishing.
  void OnCulling(SmartCullFrame& frame);
  void UpdateState(int32_t op, void* arg);
  // A message about the scene's content (the inbox delivers them).
  void onMessage(int32_t type, const std::string& kmzId, const vitrel::SmartPtr<SmartGrid>& grid);
  // -1 when the data is not taken.
  int8_t handleKMLDataSource(const std::string& id, const vitrel::SmartPtr<SmartGrid>& grid);
  void notifyRenderReady(int32_t type, const std::vector<std::string>& values);
  // Leaves the listener list and drops the content.
  void stop();

  bool isActive() const;
  bool isRenderComplete() const;
  bool hasReceivedData() const { return m_hasReceivedData; }
  int32_t retryCount() const { return m_retryCount; }
  const SceneConfig& config() const { return m_config; }
  const std::vector<vitrel::SmartPtr<SmartGrid>>& grids() const { return m_grids; }
  CZvSmartMapDataLoader* loader() { return m_loader.Get(); }

 private:
  class Inbox;
  void takeInbox();
  void dropGrids();

  SceneConfig m_config;
  SmartSceneHost* m_host;
  vitrel::Framework* m_framework = nullptr;
  vitrel::SmartPtr<CZvSmartMapDataLoader> m_loader;
  std::shared_ptr<Inbox> m_inbox;
  SmartResourceManagerPtr m_resources;
  std::vector<vitrel::SmartPtr<SmartGrid>> m_grids;
  bool m_bound = false;
  bool m_visible = true;
  bool m_hasReceivedData = false;
  int32_t m_retryCount = 0;
  bool m_frameReady = true;
  bool m_lastFrameReady = true;
};

}  // namespace smartmap
