// The standard-map tile service: requests base-map tiles through the data
// layer's request client, decodes each answer (response envelope, LZ4
// blocks, every bmd chapter), files the tiles it accepts in the provider's
// online store (IOnlineTileStore) and tells the observer registered for the
// tile download managers; it also performs the plain downloads of the map
// data manager. Reads look in the service's memory store first (tiles that
// were not filed), then in the online store.
//
// Threads: init starts the service's thread "data_sd_main". Every answer is
// handled there, so observers and download listeners are called on it.
// Reads (readTiles) run on the caller's thread.
//
// Lifetime: unInit (and the destructor) cancels the requests in flight and
// ends the thread; nothing is reported after it returned, and an answer
// that arrives later reaches nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map_data/online/fs_data_request_client.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/global_versions.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/map_db_observers.h"
#include "map_data/online_data/memory_tile_store.h"
#include "map_data/online_data/request_pacer.h"
#include "qtk/observer_list.h"

namespace qtk {
class ExecutorThread;
}

namespace veld {
namespace sd {

// The data type under which the data layer stores base-map tiles (online
// table "bms", file "b_v6.kpz").
constexpr int32_t kStoredBaseMapDataType = 1;
// The data type under which it stores road tiles (online table "bmr" in the
// same file).
constexpr int32_t kStoredRoadDataType = 2;
// The data type under which it stores building tiles (online table "bmb" in
// the same file).
constexpr int32_t kStoredBuildingDataType = 63;
// The data type under which it stores POI tiles (online table "bmp" in the
// same file).
constexpr int32_t kStoredPoiDataType = 4;
// The data types under which it stores, in the same file, traffic tiles
// (table "bmrt"), subway tiles ("bmt"), indoor mall index and detail tiles
// ("bmimi", "bmimd") and car-park index and floor tiles ("bmcipi",
// "bmcipd").
constexpr int32_t kStoredTrafficDataType = 54;
constexpr int32_t kStoredSubwayDataType = 62;
constexpr int32_t kStoredIndoorIndexDataType = 70;
constexpr int32_t kStoredIndoorDetailDataType = 71;
constexpr int32_t kStoredParkingIndexDataType = 117;
constexpr int32_t kStoredParkingFloorDataType = 118;

// Answers of IOnlineTileStore::readTile.
enum class OnlineTileRead : int32_t {
  kMissing = 0,
  kFound = 1,
  // The data type's store is being cleared: nothing now, try again later.
  kUpdating = 2,
};

// The provider's online data store as the tile service sees it: where the
// service files the tiles it accepts and finds them again. The data layer
// implements it over the provider's online data manager, which lies above
// this service. Filing runs on the service thread and on the threads that
// save re-encoded tiles (saveTile), reads on the readers' threads, all at
// once.
class IOnlineTileStore {
 public:
  virtual ~IOnlineTileStore() = default;
  // Files `size` bytes under the data type and tile id, replacing what was
  // there; the bytes stay the caller's. False when nothing was filed.
  virtual bool fileTile(int32_t dataType, uint64_t tileId, const uint8_t* data, size_t size) = 0;
  // The bytes filed under the data type and tile id, into *out (cleared
  // unless found).
  virtual OnlineTileRead readTile(int32_t dataType, uint64_t tileId, std::string* out) = 0;
  // Removes what is filed under the data type and tile id (bytes that failed
  // their check); false when nothing was removed.
  virtual bool dropTile(int32_t /*dataType*/, uint64_t /*tileId*/) { return false; }
  // Render data of one {group id, business id} under a numeric key (an
  // empty `textKey`) or a text key: filed (the bytes stay the caller's),
  // read back into *out (cleared unless found), and all of the id's
  // removed. A store that keeps no render data files and finds nothing.
  virtual bool fileRenderData(RenderDataID /*id*/, uint64_t /*key*/, const std::string& /*textKey*/,
                              const uint8_t* /*data*/, size_t /*size*/) {
    return false;
  }
  virtual OnlineTileRead readRenderData(RenderDataID /*id*/, uint64_t /*key*/, const std::string& /*textKey*/,
                                        std::string* out) {
    out->clear();
    return OnlineTileRead::kMissing;
  }
  virtual bool clearRenderData(RenderDataID /*id*/) { return false; }
};

// Hosts of the tile service: those the network service answers for the
// keys "ozk.mps", "ozk.m5" and "ozk.render", and an extra tile host that,
// when set, replaces the render host of tile requests.
struct SDTileRequestConfig {
  std::string mpsHost;
  std::string m5Host;
  std::string renderHost;
  std::string sdTileHostExtra;
};

class SDTileServiceImpl : private fsdata::IFsDataHttpObserver, private fsdata::IFsDataTaskListener {
 public:
  explicit SDTileServiceImpl(IDataProvider* provider);
  // unInit.
  ~SDTileServiceImpl() override;
  SDTileServiceImpl(const SDTileServiceImpl&) = delete;
  SDTileServiceImpl& operator=(const SDTileServiceImpl&) = delete;

  // Starts the service thread and takes the hosts; false when the thread
  // does not start or the service already runs.
  bool init(const SDTileRequestConfig& config);
  // Cancels the requests in flight and ends the thread; nothing is reported
  // afterwards. The service may be initialised again.
  void unInit();
  // As unInit.
  void stop();
  bool isInit() const;
  // The hosts the service was initialised with (empty texts before).
  SDTileRequestConfig requestConfig() const;

  // False while the last network state reported is kNetworkStateNone.
  bool isNetworkAvailable() const;
  void onNetworkStatusChanged(int32_t state);

  // Forgets which tiles are in flight, which the server does not have and
  // which pause after a failure, and the tiles of the memory store, so that
  // tiles deleted from the online store are requested again.
  void clearRequestRecords();

  // The clock of the pauses after failed requests, in milliseconds (the
  // steady clock unless replaced; tests set their own).
  void setClock(std::function<uint64_t()> nowMs);

  // Where accepted tiles are filed and read back from (null: none; tiles
  // are then kept in the memory store only). May be replaced at any time; a
  // filing or read in progress keeps the store it started with.
  void setOnlineTileStore(std::shared_ptr<IOnlineTileStore> store);

  // Adds an observer of a map data type; every observer of the type is
  // told each of its notifications (null and repeated registrations are
  // ignored). Removing one leaves the others and waits until a
  // notification of that observer on another thread has returned (not for
  // one of the calling thread, so an observer may remove itself).
  void setMapDBMgrObserver(int32_t mapDataType, mapdata::IMAPDBMgrObserver* observer);
  void removeMapDBMgrObserver(int32_t mapDataType, mapdata::IMAPDBMgrObserver* observer);
  // The render-data observers: added and removed alike (a removal waits
  // for a notification of that observer on another thread), told by the
  // render-data reads (render_data_service.h) on the service thread.
  qtk::ObserverList<ISDDBMgrObserver>& renderDataObservers() { return sdObservers_; }

  // Keeps the pacing record of its data type, held to its bounds, and paces
  // the type's tile requests by it from now on (request_pacer.h: at most
  // `requestsPerStep` open at once and per step, steps `baseIntervalMs`
  // apart; the others wait in order). False before init.
  bool setRequestConfig(const SDRequestConfig& config);
  bool getRequestConfig(SDDataType type, SDRequestConfig* config) const;
  // Tile requests of the type waiting for their pace, and those open.
  size_t pacedWaiting(SDDataType type) const;
  size_t pacedOpen(SDDataType type) const;

  // For every key of `param`, in order: the stored tile (memory store, then
  // online store; status kBlobStatusCurrent, or kBlobStatusRefreshing when a
  // request is forced), a blob with status kBlobStatusNoTile for a key the
  // server said it has no tile for (remembered, and filed in the online
  // store for the data types it keeps), or a blob with status
  // kBlobStatusMissing; each is handed to the param's blob callback during
  // the call and appended to `blobs`. Missing and forced keys are requested
  // online (not for a read of kind kReadKindLocalOnly) unless already in flight, known to be absent on the server, or
  // in the pause after a failed request; the observers of such a key are
  // told kTileErrorPauseOver when the pause ends, so that they read it
  // again. False (nothing read) before init or without keys.
  bool readTiles(const mapdata::MapDataReadParam& param, std::vector<mapdata::MapDataBlob>* blobs);
  // Keeps `size` bytes the engine made itself (a re-encoded tile) as the
  // tile of the data type and key, replacing the one there: filed in the
  // online store for the data types it keeps, else (or when filing fails)
  // in the memory store, so that the next read finds it. False (nothing
  // kept) for no bytes or a tile the memory store cannot hold.
  bool saveTile(SDDataType type, uint64_t key, uint32_t version, const uint8_t* data, uint32_t size);

  // Sends a render-data request (`recordText`: the request record as JSON
  // text) to the render-data host; the listener gets one response on the
  // service thread unless the request is cancelled first. 0 (nothing sent)
  // before init or while the network is unavailable.
  uint64_t requestRenderData(const std::string& recordText, mapdata::MapDataRequestListener* listener);

  // Sends a GET of `url`; the listener gets one response on the service
  // thread unless the request is cancelled first. Returns the request id,
  // 0 when nothing was sent. The listener must outlive the response or the
  // cancel of the request.
  uint64_t downloadMapData(int32_t networkType, const std::string& url, mapdata::MapDataRequestListener* listener);
  // Sends a binary-stream request; the listener gets one response on the
  // service thread unless the request is cancelled first. 0 (nothing sent)
  // before init or while the network is unavailable.
  uint64_t requestMapData(const mapdata::BinStreamRequestParam& param, mapdata::MapDataRequestListener* listener);
  // Drops a request: its listener is not called after this returns (unless
  // this runs inside that listener's own call).
  void cancelRequestMapData(uint64_t requestId);

  // Asks the server for the global data versions: module type
  // kGeoVersionModuleLane asks for the lane-level version of `theme` (the
  // navigation version; empty: the current one), any other module type for
  // the base-map versions of the theme; `deviceGrade` goes with both. The
  // answer (global_versions.h) is kept and told, on the service thread, to
  // the observers of map data type 1 (onNotifyOnlineGeoVersionResult, the
  // versions of layer 0) and, when it names a lane-level version, of type 4
  // (onNotifyOnlineLndsVersionResult, status 3). A failure, or an answer
  // that does not decode (logged), is told to the observers of the
  // request's module (type 1 with the HTTP status or a kGeoVersionError
  // code, type 4 with status 5); the versions kept stay. False when nothing
  // was sent.
  bool requestGlobalGeoVersion(const std::string& deviceGrade, const std::string& theme, int32_t moduleType);
  // The versions the server answered last (0 for an entry none came for).
  const mapdata::GlobalGeoVersionTable& globalVersions() const { return globalVersions_; }

  // Requests taken and not yet answered (those waiting for their pace
  // included).
  size_t inFlightCount() const;
  // Tiles asked for online (requests handed to the network) and tiles of
  // answers filed in the online store, since the service was made.
  uint64_t tilesRequested() const { return tilesRequested_.load(std::memory_order_relaxed); }
  uint64_t tilesFiled() const { return tilesFiled_.load(std::memory_order_relaxed); }
  mapdata::MemoryTileStore& store() { return store_; }
  IDataProvider* provider() const { return provider_; }

 private:
  std::atomic<uint64_t> tilesRequested_{0};
  std::atomic<uint64_t> tilesFiled_{0};
  enum class Kind { kTile, kDownload, kVersion };
  struct Pending {
    Kind kind = Kind::kTile;
    std::shared_ptr<fsdata::FsDataNetWorkService> client;
    SDDataType dataType = 0;
    uint64_t key = 0;
    std::string theme;
    // The language the tile was asked for; the reported blobs carry it.
    std::string language;
    mapdata::MapDataRequestListener* listener = nullptr;
    int32_t networkType = 0;
    // Version requests: the module that asked.
    int32_t moduleType = 0;
    // Set when its answer is being handled; the entry goes when the client
    // reports the request ended.
    bool answered = false;
    // What goes out, kept while the request waits for its pace.
    fsdata::RequestType requestType = fsdata::kRequestBmdTile;
    std::string requestText;
    fsdata::HttpParamInfoExtend extend;
    bool hasExtend = false;
    bool waiting = false;
    // A body delivered in parts (render-data requests), and whether it
    // outgrew the bound of an answer.
    std::string received;
    bool receivedTooLong = false;
  };

  // IFsDataHttpObserver (on the service thread).
  bool onProcessHttpData(uint64_t reqID, fsdata::RequestType type, const std::string& requestText, const uint8_t* data,
                         uint32_t size) override;
  bool onProcessHttpError(uint64_t reqID, fsdata::RequestType type, const std::string& requestText,
                          int32_t code) override;
  bool onProcessHttpCancel(uint64_t reqID, fsdata::RequestType type, const std::string& requestText,
                           int32_t code) override;
  bool onReceiveHttpData(uint64_t reqID, fsdata::RequestType type, const std::string& requestText, const uint8_t* data,
                         uint32_t size) override;
  // IFsDataTaskListener: a request completed.
  void removeTask(fsdata::FsDataNetWorkService* service) override;

  uint64_t send(Pending pending, fsdata::RequestType type, const std::string& requestText,
                fsdata::HttpParamInfoExtend* extend);
  // Hands a taken request to its client (sending_ counted by the caller);
  // a request that could not be sent is dropped (its tile's failure noted).
  bool dispatch(uint64_t id, const std::shared_ptr<fsdata::FsDataNetWorkService>& client, fsdata::RequestType type,
                const std::string& requestText, const fsdata::HttpParamInfoExtend* extend);
  // Sends the waiting tile requests of the type that their pace lets go,
  // and posts a wake-up for the next one that waits for its interval.
  void pumpPaced(SDDataType type);
  // Under mutex_: a tile request left the pacer (the caller pumps after).
  void endPacedLocked(const Pending& pending, uint64_t id);
  void scheduleWakeLocked(SDDataType type, uint64_t dueInMs);
  bool takeTileRequest(uint64_t reqID, Pending* pending);
  bool findPending(uint64_t reqID, Pending* pending);
  void handleTileData(const Pending& pending, const uint8_t* data, uint32_t size);
  void notifyTileFailed(const Pending& pending, int32_t errorCode);
  // What a tile request's end teaches: the server has no such tile (kept
  // and filed), the request failed (the key's pause grows), or the tile
  // arrived (both are forgotten).
  void noteAbsent(SDDataType type, uint64_t key);
  void noteFailure(SDDataType type, uint64_t key);
  void noteArrived(SDDataType type, uint64_t key);
  // The key's request has ended: reads may ask for it again.
  void endInFlight(SDDataType type, uint64_t key);
  void endInFlightLocked(SDDataType type, uint64_t key);
  // Whether the stores now hold `key` (or its absence), for a read that
  // found it missing before.
  bool foundSinceRead(SDDataType type, uint64_t key);
  // Under mutex_: whether the key's requests pause now; when they do and
  // no wake-up is posted yet, posts the report of the pause's end.
  bool pausedLocked(const Pending& pending, uint64_t nowMs);
  // The keys of `keys` to request online, as the map observers choose.
  std::vector<uint64_t> chooseRequestKeys(SDDataType type, const std::vector<uint64_t>& keys);
  // Files an accepted tile in the online store; false when it was not
  // filed (no store, a data type the store does not keep, refused, or the
  // data type's filing pauses after a refusal: the caller keeps the tile in
  // memory, and the service files it when the store takes tiles again).
  bool fileTile(const mapdata::StoredTile& tile);
  // Hands a packed block to the store, minding the data type's filing
  // pause: false without trying while it lasts, and a refusal starts or
  // lengthens it (said once when filing stops, once when it resumes). The
  // first filing after the pause tries again: when the store takes it, the
  // tiles kept in memory follow (retryFiling, posted to the service thread).
  // No timer runs: a still map that files nothing costs nothing.
  bool fileBlock(int32_t dataType, uint64_t key, const uint8_t* block, size_t size);
  // Under mutex_: whether the data type's filing pauses now.
  bool filingPausedLocked(int32_t dataType, uint64_t nowMs) const;
  // Files the tiles kept in memory for want of filing once the store takes
  // tiles again (service thread); a refusal ends the round.
  void retryFiling(int32_t dataType);
  // The tile filed in the online store, or null; *absent is set when the
  // store holds the server's answer that there is no such tile, *unchecked
  // (when given) when the tile was filed without a check (by an older
  // build: sound as far as its full read tells). Filed bytes that fail
  // their check or their read are dropped from the store (logged once) and
  // read as missing, so that the tile is asked for again.
  std::shared_ptr<const mapdata::StoredTile> readFiledTile(SDDataType type, uint64_t key, bool* absent,
                                                           bool* unchecked = nullptr);
  // Files the server's answer that it has no tile for the key.
  void fileAbsent(SDDataType type, uint64_t key);

  IDataProvider* const provider_;
  mapdata::MemoryTileStore store_;
  qtk::KeyedObserverList<mapdata::IMAPDBMgrObserver> mapObservers_;
  qtk::ObserverList<ISDDBMgrObserver> sdObservers_;

  // Serialises init and unInit.
  std::mutex lifeMutex_;
  mutable std::mutex mutex_;
  std::unique_ptr<qtk::ExecutorThread> thread_;  // set by init, under both mutexes
  bool running_ = false;
  // Sends in progress; unInit waits for them before it ends the thread they
  // send to.
  int sending_ = 0;
  std::condition_variable sendsDone_;
  SDTileRequestConfig config_;
  // The request clients' configuration: the hosts of config_ and the
  // service's thread, set by init.
  const std::shared_ptr<fsdata::FsDataConfiguration> configuration_ = std::make_shared<fsdata::FsDataConfiguration>();
  int32_t networkState_ = 0;
  uint64_t nextRequestId_ = 1;
  std::map<uint64_t, Pending> pending_;
  std::set<std::pair<SDDataType, uint64_t>> inFlightKeys_;
  // Counts the requests that left inFlightKeys_: a read that saw it change
  // since it looked in the stores looks again before it asks, so that an
  // answer filed meanwhile is not asked for a second time.
  uint64_t inFlightEnds_ = 0;
  std::set<std::pair<SDDataType, uint64_t>> absentKeys_;
  // Keys whose last request failed: when they may be asked for again, the
  // pause that ends then, and whether the report of its end is posted.
  struct RetryPause {
    uint64_t retryAtMs = 0;
    uint32_t pauseMs = 0;
    bool wakePosted = false;
  };
  std::map<std::pair<SDDataType, uint64_t>, RetryPause> retryPauses_;
  std::function<uint64_t()> clock_;
  // Filing after a refusal of the store, by the store's data type: when it
  // may be tried again and the pause that ends then (doubling with each
  // refusal). Tiles kept in memory for want of filing wait in unfiled_
  // (service type and key).
  struct FilingPause {
    uint64_t retryAtMs = 0;
    uint32_t pauseMs = 0;
  };
  std::map<int32_t, FilingPause> filingPauses_;
  std::set<std::pair<SDDataType, uint64_t>> unfiled_;
  std::map<SDDataType, SDRequestConfig> requestConfigs_;
  RequestPacer pacer_;
  // Data types whose pacing wake-up is posted.
  std::set<SDDataType> paceWakes_;
  std::shared_ptr<IOnlineTileStore> onlineStore_;
  mapdata::GlobalGeoVersionTable globalVersions_;
};

// The tile service of a provider.
std::unique_ptr<SDTileServiceImpl> createSDTileService(IDataProvider* provider);

}  // namespace sd
}  // namespace veld
