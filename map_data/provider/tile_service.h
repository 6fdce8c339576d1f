// The lane-level tile service as the data engine and the data provider drive
// it: the online side of the lane-level data of one provider. It obtains the
// lane-level data version from the server (retrying with a doubling delay
// until the server answers or a version is locked by other means), fetches
// lane-level traffic tiles for a list of tile ids and stores them through
// the provider, and keeps for a short time which traffic tiles were just
// delivered, so that reads can tell a repeated request from a new one. All
// its network work runs on its own thread "data_lnds_main". (The
// standard-map tile service is the online map data service's
// sd::SDTileServiceImpl.)
//
// Life: created -> init (configured) -> the first status check, data-version
// or traffic request initialises it lazily (thread, download manager,
// online service) -> stop (requests cancelled, thread ended) -> unInit or
// destruction (objects deleted). A new init lets the next operation
// initialise again.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/lnds_online/lnds_online_service.h"
#include "map_data/lnds_online/lnds_online_service_define.h"
#include "map_data/lnds_online/lnds_tile_download_manager.h"
#include "map_data/online_data/map_db_observers.h"

namespace veld {

class IDataProvider;

namespace mapdata {
class MapDataManagerImpl;
}

class ILndsTileService {
 public:
  virtual ~ILndsTileService() {}
  // False at once when the tile host is empty.
  virtual bool init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) = 0;
  virtual void unInit() = 0;
  virtual void stop() = 0;
};

namespace lnds {

// The map data type under which the service hears of data versions.
constexpr int32_t kLndsVersionObserverType = 4;
// The module type of the data-version requests.
constexpr int32_t kLndsVersionModuleType = 1;
// Statuses of a data-version answer.
constexpr int32_t kLndsVersionSucceeded = 3;
constexpr int32_t kLndsVersionFailed = 5;
// Retry delays of the data version in seconds: the first, and the value
// from which on no retry is made.
constexpr uint32_t kLndsVersionFirstRetry = 1;
constexpr uint32_t kLndsVersionNoRetry = 1800;
// The only request type checkTileIsInRequesting answers from its tables.
constexpr int32_t kLndsInRequestingTrafficType = 6;
constexpr const char* kLndsMainThreadName = "data_lnds_main";
// The longest wait for the main thread to run the closing of the service.
constexpr uint32_t kLndsDrainWaitMs = 10000;

class LndsTileServiceImpl : public ILndsTileService, public ILndsServiceContext, private mapdata::IMAPDBMgrObserver {
 public:
  // `provider` (not owned) is the lane-level provider that owns the service.
  explicit LndsTileServiceImpl(IDataProvider* provider = nullptr);
  ~LndsTileServiceImpl() override;
  LndsTileServiceImpl(const LndsTileServiceImpl&) = delete;
  LndsTileServiceImpl& operator=(const LndsTileServiceImpl&) = delete;

  // One status per entry into `statuses`; false when not initialised.
  bool requestLndsTmcTile(const std::vector<LndsTileRequestInfo>& tiles, const std::string& version,
                          std::vector<LndsTileDownloadStatus>& statuses);
  uint32_t getTmcDataVersion();
  // Asks the server for the current data version (after the retry delay
  // when `retry`); answers whether the service is initialised.
  bool requestDataVersion(bool retry);
  // The data version of a navigation version.
  bool requestDataVersion(const std::string& version);
  // A text would otherwise choose the retry form.
  bool requestDataVersion(const char* version) = delete;
  void cancelAllRequestTiles();
  bool checkTileIsInRequesting(uint32_t tileId, int32_t type);
  // checkTileIsInRequesting for each tile of a list, appended to `out` in
  // order, the table looked at once.
  void checkTilesInRequesting(const std::vector<uint32_t>& tileIds, int32_t type, std::vector<bool>& out);
  bool init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) override;
  void unInit() override;
  void stop() override;
  IDataProvider* getMapDataProvider() const { return mapProvider_.load(); }
  void onNotifyOnlineLndsVersionResult(const std::string& version, int32_t status) override;
  bool isRepeatRequest(int32_t dataType, uint32_t tileId, const std::string& version);
  void clearRepeatRecords();
  // Forgets the records of requested tiles (the provider's cache clearing).
  void clearRequestRecords() { clearRepeatRecords(); }
  // Users of the service on other threads now: always 0 (the managers
  // count their own).
  int32_t inFlightCount() const { return 0; }

  IDataProvider* provider() const { return provider_; }
  LndsTileRequestConfig config() const;
  bool isInited() const { return inited_.load(); }
  uint32_t retryInterval() const { return mRetryRequestInterval.load(); }
  // The version of the last navigation data-version request; empty before.
  std::string lastRequestedDataVersion() const;

  // Replacements for tests, set before the first operation: the clock, the
  // thread factory and the network service factory.
  void setClock(LndsClock clock);
  void setMainThreadFactory(LndsMainThreadFactory factory);
  void setNetworkFactory(LndsNetworkFactory factory);
  LndsTileDownloadManger* downloadManager() { return downloadManager_.get(); }

  // ILndsServiceContext.
  IDataProvider* getDataProvider() override { return provider_; }
  LndsOnlineServiceImpl* getOnlineService() override { return onlineService_.get(); }
  ILndsMainThread* getMainThread() override { return mainThread_.get(); }
  LndsTileRequestController* getRequestController() override { return &controller_; }
  std::string getDataPath() override;
  const LndsClock& getClock() override { return clock_; }

 private:
  void lazyInitCheck();
  void lazyServiceInit();
  void initTileThreads();
  void postVersionRequest(const std::string& naviVersion, uint32_t delayMs);
  // Runs `task` on the main thread and waits for it (bounded); false when
  // it could not be posted or did not end in time.
  bool runOnMainThread(std::function<void()> task);
  // Sends nothing more, cancels what is in flight and lets the cancel
  // reports run on the main thread before it ends (under the init lock).
  void drainAndQuit();

  IDataProvider* const provider_;
  std::atomic<bool> inited_{false};
  std::mutex lazyLock_;
  std::atomic<bool> attempted_{false};
  mutable std::mutex configLock_;
  LndsTileRequestConfig config_;
  std::string requestedVersion_;
  std::recursive_mutex initLock_;
  std::atomic<uint32_t> mRetryRequestInterval{kLndsVersionFirstRetry};
  std::string dataPath_;
  LndsClock clock_;
  LndsMainThreadFactory threadFactory_;
  LndsNetworkFactory networkFactory_;
  LndsTileRequestController controller_;
  std::atomic<IDataProvider*> mapProvider_{nullptr};
  std::atomic<mapdata::MapDataManagerImpl*> versionRequester_{nullptr};
  std::unique_ptr<LndsOnlineServiceImpl> onlineService_;
  std::unique_ptr<LndsTileDownloadManger> downloadManager_;
  std::unique_ptr<ILndsMainThread> mainThread_;
};

}  // namespace lnds
}  // namespace veld
