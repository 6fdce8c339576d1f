// The map data provider: where the map data lives on disk (its path
// provider) and the services the application layer reaches through it
// (requests, administrative codes, queries, updates). The data folder is
// chosen by the host (or a test) through the data engine's settings before
// the engine application is initialised.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/accessor/adcode_service.h"

namespace veld {
class IDataProvider;
}  // namespace veld

namespace data_engine {

// Process-wide settings of the data engine.
class DataEngineSettings {
 public:
  static DataEngineSettings& get();

  // The folder under which the map data directory lives; empty (the
  // default) means there is no map data.
  void setDataFolder(const std::string& folder);
  std::string dataFolder() const;
  // Directory for map logs; may be empty.
  void setMapLogDirectory(const std::string& dir);
  std::string mapLogDirectory() const;

 private:
  mutable std::mutex mutex_;
  std::string dataFolder_;
  std::string mapLogDirectory_;
};

// Answers the map data path.
class IMapDataPathProvider {
 public:
  virtual ~IMapDataPathProvider() {}
  // The map data directory, ending in "/"; empty when there is none.
  virtual std::string getMapDataPath() = 0;
};

// The map data directory "<data folder>/map/" of the settings; the
// directory is made when it does not exist yet. Empty without a data folder
// or when the directory cannot be made.
class SettingsMapDataPathProvider : public IMapDataPathProvider {
 public:
  std::string getMapDataPath() override;
};

// Makes `path` (ending in "/") as a directory when it does not exist; the
// path, or empty when it is not a directory afterwards.
std::string ensureMapDataDirectory(const std::string& path);

// Request service: one request is set up (mode, target) and submitted.
class IRequestService {
 public:
  virtual ~IRequestService() {}
  virtual void setMode(int64_t mode) = 0;
  virtual void setTarget(int64_t id, const std::string& text) = 0;
  virtual void setTarget(int64_t id, int64_t value) = 0;
  // Submits the request set up so far; the service's result code.
  virtual int32_t submit(int64_t value) = 0;
  // Text waiting to be handed to the update service; empty when none.
  virtual std::string pendingText() = 0;
};

// Query service: a text answer for a value and a key.
class IQueryService {
 public:
  virtual ~IQueryService() {}
  // True and the answer in `answer` when the service knows the pair.
  virtual bool query(int64_t value, int32_t key, std::string* answer) = 0;
};

// Told of data updates.
class IUpdateObserver {
 public:
  virtual ~IUpdateObserver() {}
  virtual void onUpdateStarted(int32_t a, int32_t b) = 0;
  virtual void onUpdateProgress(int32_t a, int32_t b) = 0;
  virtual void onUpdateFinished(int32_t a, int32_t b) = 0;
  virtual void onUpdateFailed(int32_t a, int32_t b) = 0;
  virtual int32_t observerFlags() = 0;
};

// Update service: update notifications and their observers.
class IUpdateService {
 public:
  virtual ~IUpdateService() {}
  virtual void notify(int32_t a, int32_t b, int32_t c) = 0;
  virtual void notifyWithText(int32_t a, int32_t b, int32_t c, const std::string& text, bool flag) = 0;
  // Adds `observer` (not owned) once; null is ignored.
  virtual void addObserver(IUpdateObserver* observer) = 0;
};

// The provider handed out by the data module. Each service getter answers
// the provider's service anew on every call (never null for the provider
// built here).
class DataProvider {
 public:
  virtual ~DataProvider() {}
  virtual IMapDataPathProvider* pathProvider() = 0;
  virtual IRequestService* requestService() = 0;
  virtual AdcodeService* adcodeService() = 0;
  virtual IQueryService* queryService() = 0;
  virtual IUpdateService* updateService() = 0;
};

// Results of IRequestService::submit.
constexpr int32_t kRequestTaken = 0;
// Nothing was set up, a key is not a tile of the data type, or the data
// engine's service refused the request.
constexpr int32_t kRequestRefused = -1;
// The data engine is not started (or stopped): nothing can take a request.
constexpr int32_t kRequestNotReady = -2;

// True for the data types the lane-level provider serves (36, 37, 39); the
// standard provider serves every other one.
bool isLaneLevelDataType(int64_t dataType);

// The provider the data module hands out: a front of the data engine's two
// providers (veld::IDataProvider), given to it by the module while the
// engine runs.
//  - Requests: setMode names the data type; each setTarget adds one tile
//    key (setTarget(id, text) with the language of the request, the text
//    also being what pendingText answers until the submit; setTarget(id, v)
//    with v != 0 asking for the key online even when it is stored); submit
//    hands the keys to the engine at the data priority given (0: the
//    provider's): a lane-level type to the lane-level provider's map
//    manager, any other type to the standard tile service, which answers
//    the stored tiles, asks for the others online and files what arrives.
//    kRequestTaken, kRequestRefused, or kRequestNotReady while the engine
//    does not run.
//  - Queries: query(tile key, data type) answers the bytes of the tile the
//    engine holds (its memory store or its online store); nothing is asked
//    for online. False for a tile it does not hold, or while it does not run.
//  - Codes: the standard provider's code service while the engine runs (or
//    the one given to setAdcodeService), else one without data, which
//    answers "unknown".
//  - Updates: update notifications, passed to the observers.
// Every service may be called from any thread.
class EngineDataProvider : public DataProvider {
 public:
  EngineDataProvider();
  ~EngineDataProvider() override;
  EngineDataProvider(const EngineDataProvider&) = delete;
  EngineDataProvider& operator=(const EngineDataProvider&) = delete;

  // The settings' path, or the one given to setPathProvider.
  IMapDataPathProvider* pathProvider() override { return pathOverride_ != nullptr ? pathOverride_ : &pathProvider_; }
  // `paths` (not owned, outlives this provider) answers the map data path
  // instead of the settings.
  void setPathProvider(IMapDataPathProvider* paths) { pathOverride_ = paths; }
  IRequestService* requestService() override;
  // The code service given to setAdcodeService, else one without data.
  AdcodeService* adcodeService() override {
    AdcodeService* given = adcodeOverride_.load();
    return given != nullptr ? given : &adcodeService_;
  }
  // `service` (not owned; null: none) answers the code questions while it
  // is set; its owner unsets it before the service goes.
  void setAdcodeService(AdcodeService* service) { adcodeOverride_.store(service); }
  IQueryService* queryService() override;
  IUpdateService* updateService() override;

  // The data engine's providers (not owned; null: the engine does not run).
  // Setting them waits for the requests and queries under way, so that the
  // owner may let the providers go once this returned.
  void setEngineProviders(veld::IDataProvider* standard, veld::IDataProvider* laneLevel);

 private:
  class Requests;
  class Queries;
  class Updates;
  struct Engine;

  SettingsMapDataPathProvider pathProvider_;
  IMapDataPathProvider* pathOverride_ = nullptr;
  // Without a data directory: every question answers "unknown".
  DataAdcodeAccessorImp adcodeService_;
  std::atomic<AdcodeService*> adcodeOverride_{nullptr};
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Requests> requests_;
  std::unique_ptr<Queries> queries_;
  std::unique_ptr<Updates> updates_;
};

}  // namespace data_engine
