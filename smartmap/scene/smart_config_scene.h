// Configuration and package scenes of the smart map.
//
// A configuration scene (type 2) follows the view's map mode: its content
// is configuration data that its loader asks the data service for (a data
// query of kind 28) with the view's map centre, the scene's location and
// its administrative code and the clicks recorded since the last request.
// The answer comes either at once from the local cache or later through the
// view's response listener list, and is expanded by the scenes' expansion
// task. Failed loads are retried by the culling; the last retry lets the
// data service answer from its cache.
//
// A package scene (type 3) is a KML scene that keeps a package object
// (whose flags may keep the scene out of the view's touch selection), a
// value and the registry of the placemark clones made from it.
//
// Threads: the scenes and requests on the view's logic thread; the loader's
// configuration callback on the data service's thread (its status is an
// atomic cell, written with release and read with acquire).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/online_data/map_data_records.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/scene/smart_kml_scene.h"

namespace fsdata {
class MapDataLoader;
}  // namespace fsdata

namespace smartmap {

class CZvSmartMapCloneRegistry;

// The configuration query.
inline constexpr int32_t kConfigQueryKind = 28;
inline constexpr int32_t kConfigQuerySubKind = 4;
inline constexpr char kClickSceneKeyKey[] = "kvdb_scenekey";
inline constexpr char kClickInfoPrefix[] = "clickInfo:";
// The retry (by count) whose request may be answered from the cache.
inline constexpr int32_t kConfigCacheRetry = 3;
// The unknown location of a configuration.
inline constexpr double kUnknownLocation = 999.0;
// The administrative-code look-up: its level and the preset country code.
inline constexpr int32_t kAdcodeLookupLevel = 3;
inline constexpr int32_t kAdcodeDefaultCountry = 156;
// Host log levels.
inline constexpr int32_t kHostLogError = 4;

// What the scene hands its loader for one request.
struct ConfigRequestParam {
  std::string categoryId;
  std::string sceneKey;
  std::string clickStoreName;
  std::string deviceGrade;
  double mapLongitude = 0.0;
  double mapLatitude = 0.0;
  double gpsLongitude = kUnknownLocation;
  double gpsLatitude = kUnknownLocation;
  double gpsHeight = 0.0;
  float zoom = 0.0f;
  float cameraPitch = 0.0f;
  int32_t adcode = 0;
  int32_t engineId = 0;
  int64_t sceneId = 0;
  bool serviceFlag = false;
  bool forceIO = true;
};

// What a configuration scene and its loader need of the view beyond the
// scene request path.
class SmartConfigHost {
 public:
  virtual ~SmartConfigHost() = default;
  // The data access manager's data query: true when taken (local answers
  // in `results`).
  virtual bool queryConfig(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>& results) = 0;
  // Frees the answers of queryConfig.
  virtual void releaseResults(std::vector<veld::DataQueryResult>& results) { results.clear(); }
  // Registers the data access manager's observer with the data service
  // again (before a request that must reach the network).
  virtual void registerConfigObserver() {}
  // The key-value store of the click records (kind 81); null: none.
  virtual fsdata::MapDataLoader* clickStore() { return nullptr; }
  // The administrative-code accessor's check of a point (degrees × 1e6)
  // with the look-up level; 0 on success with the codes found in `codes`.
  virtual int32_t checkAdcode(int32_t longitudeE6, int32_t latitudeE6, int32_t level, std::vector<int32_t>& codes) {
    (void)longitudeE6;
    (void)latitudeE6;
    (void)level;
    (void)codes;
    return -1;
  }
  // The view's load-cost traces are on (boolean state 324).
  virtual bool loadCostTraces() { return false; }
  // The host's log sink (the process's application log sink).
  virtual void hostLog(int32_t level, const std::string& line);
};

// The click records of `table` as the request's text: JSON with
// "mainSceneKey" ("clickInfo:" and the recorded scene key) and
// "subSceneKey" (the placemarks as "id:count" joined by ","); empty when
// nothing is recorded. A section with the scene key alone loses that key.
std::string ReadClickRecords(fsdata::MapDataLoader* store, const std::string& table);
// Drops the click section of `table` (after its text was sent).
void DropClickRecords(fsdata::MapDataLoader* store, const std::string& table);
// The query text of a configuration request; the category and the click
// text are percent-encoded.
std::string ConfigQueryText(const ConfigRequestParam& param, const std::string& clickText);

class CZvSmartMapConfigLoader : public CZvSmartMapDataLoader {
 public:
  // Both hosts outlive the loader.
  CZvSmartMapConfigLoader(const std::string& sceneIdText, SmartLoaderHost* loaderHost, SmartConfigHost* configHost);
  ~CZvSmartMapConfigLoader() override;

  // Sends the configuration request of `param`; false for null or when the
  // query was refused; true without a request while one is under way or
  // done.
  bool RequestConfig(const ConfigRequestParam* param);
  void NotifySmartConfig(const std::string& sceneKey, int32_t status, const uint8_t* data, uint32_t size) override;
  // Hands the data (still enveloped) to an expansion task; false for no
  // data.
  bool ExpandData(const uint8_t* data, uint32_t size);

  int32_t status() const { return m_status->load(std::memory_order_acquire); }
  bool awaitingData() const { return m_awaiting.load(std::memory_order_acquire); }
  // Where expanded content goes (the scene's inbox).
  void setConfigReceiver(std::weak_ptr<SmartExpandReceiver> receiver);

 private:
  std::string sceneKey();

  SmartConfigHost* m_configHost;
  // Shared with the expansion tasks, which may outlive the loader.
  std::shared_ptr<std::atomic<int32_t>> m_status = std::make_shared<std::atomic<int32_t>>(kLoadStatusNone);
  std::atomic<bool> m_awaiting{false};
  std::mutex m_keyMutex;
  std::string m_sceneKey;
  std::weak_ptr<SmartExpandReceiver> m_configReceiver;
};

class CZvSmartConfigScene : public CZvSmartKMLScene {
 public:
  // The hosts outlive the scene.
  CZvSmartConfigScene(const SceneConfig& config, SmartLoaderHost* loaderHost, SmartSceneHost* host,
                      SmartConfigHost* configHost);
  ~CZvSmartConfigScene() override;

  bool bindFramework(vitrel::Framework* framework) override;
  // Fills the request from the view and the configuration and asks the
  // configuration loader; `force` is not used.
  void loadScenes(bool force) override;
  // The KML scene's culling, then a retry of a failed load (at most
  // kSceneRetryLimit times).
  void OnCulling(SmartCullFrame& frame) override;
  void stop() override;
  // The administrative code of a point (degrees × 1e6); 0 when the
  // look-up fails.
  int32_t getAdCode(double longitudeE6, double latitudeE6, double heightE6);

  CZvSmartMapConfigLoader* configLoader() { return m_configLoader.Get(); }

 private:
  SmartConfigHost* m_configHost;
  vitrel::SmartPtr<CZvSmartMapConfigLoader> m_configLoader;
};

// The scene hook that answers a package scene's package object (a KML
// scene answers none).
inline constexpr int32_t kSceneHookPackageObject = 21;

// What the owner of a package scene hands it: the package's flags come
// first.
struct SmartPackageObject {
  uint8_t flags = 0;
};
// The package flag that keeps the scene's own pick out of the view's touch
// selection.
inline constexpr uint8_t kPackageFlagNoTouch = 1u << 1;

class CZvSmartPackageScene : public CZvSmartKMLScene {
 public:
  using CZvSmartKMLScene::CZvSmartKMLScene;
  ~CZvSmartPackageScene() override;

  // The package object and value its owner set (null and 0 at first).
  void setPackageObject(std::shared_ptr<SmartPackageObject> object) { m_object = std::move(object); }
  const std::shared_ptr<SmartPackageObject>& packageObject() const { return m_object; }
  void setPackageValue(int32_t value) { m_value = value; }
  int32_t packageValue() const { return m_value; }
  // The registry of the clones made from this scene's placemarks (null
  // until the first clone request).
  const std::shared_ptr<CZvSmartMapCloneRegistry>& cloneRegistry() const { return m_clones; }
  void setCloneRegistry(std::shared_ptr<CZvSmartMapCloneRegistry> registry) { m_clones = std::move(registry); }

 private:
  std::shared_ptr<SmartPackageObject> m_object;
  std::shared_ptr<CZvSmartMapCloneRegistry> m_clones;
  int32_t m_value = 0;
};

// False when `scene` is a package scene whose package object carries
// kPackageFlagNoTouch: the touch selection does not ask it. A null scene,
// a KML or configuration scene and a package scene without an object take
// touches.
bool SceneTakesTouches(const CZvSmartKMLScene* scene);

}  // namespace smartmap
