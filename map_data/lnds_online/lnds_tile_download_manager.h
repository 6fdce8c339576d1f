// Bookkeeping of the lane-level traffic-tile requests: which tiles are being
// requested and in what state, how many go into one request (10), how the
// answers are decoded and stored through the data provider, which tiles
// count as just delivered (a 60-second repeat window), and which abnormal
// outcomes are reported. LndsTileRequestController throttles the requests:
// after repeated failures it enforces a growing minimum interval between
// two requests of one kind; a success removes the throttle.
//
// Threads: requestLndsTileData runs on the caller's thread, the batches on
// "data_lnds_main", onSuccess and onFailed where the network layer delivers
// answers. The requesting table, the repeat table and the controller each
// have their own lock; no operation holds two of them at once.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "map_data/lnds_online/lnds_online_service.h"
#include "map_data/lnds_online/lnds_online_service_define.h"

namespace veld {
namespace lnds {

// Tiles per request.
constexpr uint32_t kLndsTilesPerRequest = 10;
// The repeat window and the abnormal-report window.
constexpr uint64_t kLndsRepeatWindowMs = 60000;
constexpr uint64_t kLndsAbnormalWindowMs = 60000;
// An entry accepted or sent this long ago without an answer counts as
// failed, so that a lost answer does not keep its tiles for ever.
constexpr uint64_t kLndsRequestExpiryMs = 60000;
// A request whose repeat count within the window exceeds this is a repeat.
constexpr uint32_t kLndsRepeatLimit = 2;

// Error codes of the abnormal reports.
constexpr uint32_t kLndsAbnormalHttp = 7;
constexpr uint32_t kLndsAbnormalNoTiles = 21;
constexpr uint32_t kLndsAbnormalListUndecodable = 22;
constexpr uint32_t kLndsAbnormalNoBlob = 24;
constexpr uint32_t kLndsAbnormalNoRecords = 25;

// The kind under which stored traffic tiles are announced to the
// provider's lane-level observers.
constexpr int32_t kLndsObserverTrafficSaved = 6;

// The version key of a tile: the tile id in the low half, the version text
// folded into the high half (one piece: its number; five or ten pieces
// joined by "_": their bit fields; anything else: 0).
uint64_t LndsVersionKey(uint32_t tileId, const std::string& version);
uint32_t LndsVersionHighHalf(const std::string& version);

class LndsTileRequestController {
 public:
  struct Throttle {
    bool enabled = false;
    uint16_t initialInterval = 0;
    uint16_t failThreshold = 0;
    uint32_t step = 0;
    uint32_t maximum = 0;
    uint16_t failRequestCount = 0;
    uint32_t cumIntervalTime = 0;
    uint64_t lastRequestTime = 0;
  };

  // `wallMs` is the wall clock in milliseconds (the system's when empty).
  explicit LndsTileRequestController(std::function<uint64_t()> wallMs = {});

  bool checkSendRequest(LndsTileRequestType kind);
  void updateFailRequestCount(LndsTileRequestType kind);
  void resetCumIntervalTime(LndsTileRequestType kind);
  // A copy of a kind's entry; false for a kind not in the table.
  bool throttleOf(LndsTileRequestType kind, Throttle* out) const;

 private:
  std::function<uint64_t()> wallMs_;
  mutable std::mutex mutex_;
  std::map<LndsTileRequestType, Throttle> table_;
};

class LndsTileDownloadManger : public ILndsTileResultListener {
 public:
  // `context` (not owned) outlives the manager.
  LndsTileDownloadManger(ILndsServiceContext* context, int32_t tileDataType);
  ~LndsTileDownloadManger() override = default;
  LndsTileDownloadManger(const LndsTileDownloadManger&) = delete;
  LndsTileDownloadManger& operator=(const LndsTileDownloadManger&) = delete;

  void onSuccess(uint64_t reqId, LndsTileRequestParam& param, const uint8_t* data, int32_t size) override;
  void onFailed(uint64_t reqId, const LndsTileRequestParam& param, LndsNetWorkError error) override;

  // One status per tile of `param` into `statuses` (appended); false for a
  // request of another data type.
  bool requestLndsTileData(const LndsTileRequestParam& param, std::vector<LndsTileDownloadStatus>& statuses);
  // True when the table holds the tile with that data type in status 1 or
  // 2 (and the entry has not expired).
  bool isTileInRequesting(uint32_t tileId, int32_t dataType);
  // The same answer for each tile of a list, appended to `out` in order:
  // one look at the table (one taking of its lock, one clock reading).
  void tilesInRequesting(const std::vector<uint32_t>& tileIds, int32_t dataType, std::vector<bool>& out);
  bool isRepeatRequest(uint32_t tileId, const std::string& version);
  void clearRepeatRecords();
  void clearRequestingTiles();
  uint32_t getTmcDataVersion() const { return tmcDataVersion_.load(); }

  // The entry's status (0 when absent); for tests and the service.
  LndsTileDownloadStatus statusOf(uint32_t tileId);
  size_t requestingCount();

  // Runs on "data_lnds_main": sends the tiles of `param` in batches.
  void startRequestInner(const LndsTileRequestParam& param);

 private:
  struct Entry {
    int32_t dataType = 0;
    uint32_t tileId = 0;
    std::string hdVersion;
    std::string inputSdVersion;
    LndsTileDownloadStatus status = kLndsDownloadNew;
    uint64_t since = 0;  // wall-clock ms when the status was set
  };

  uint64_t wallMs() const;
  uint64_t monotonicMs() const;
  bool expired(const Entry& entry, uint64_t now) const;
  void checkRequestTileStatus(const LndsTileRequestParam& param, LndsTileRequestParam& next,
                              std::vector<LndsTileDownloadStatus>& statuses);
  void startRequest(const LndsTileRequestParam& param);
  void sendBatch(LndsOnlineServiceImpl* online, LndsTileRequestParam& batch);
  void removeTiles(const std::vector<uint32_t>& tileIds);
  void setStatus(const std::vector<uint32_t>& tileIds, LndsTileDownloadStatus status, bool onlyPresent);
  void saveOnlineData(uint64_t reqId, LndsTileRequestParam& param, const uint8_t* data, int32_t size);
  void saveOnlineDataInner(uint64_t reqId, LndsTileRequestParam& param, const uint8_t* data, int32_t size);
  // Stores the records of one traffic tile list; the error code it ends with.
  uint32_t saveTrafficList(const uint8_t* data, size_t size, LndsTileRequestParam& param,
                           std::set<uint32_t>& delivered);
  void recordVersion(uint32_t tileId, const std::string& version);
  void uploadFlowAbnormalInfo(uint64_t key, const std::string& version, bool flagSave, uint32_t errorCode);

  ILndsServiceContext* const context_;
  const int32_t mTileDataType;

  std::shared_mutex requestingLock_;
  uint32_t tilesPerRequest_ = kLndsTilesPerRequest;
  std::map<uint32_t, Entry> requesting_;

  std::shared_mutex repeatLock_;
  uint32_t repeatWindowStart_ = 0;
  std::map<uint64_t, uint32_t> repeats_;

  std::atomic<uint32_t> tmcDataVersion_{0};

  std::mutex abnormalLock_;
  uint64_t abnormalStart_ = 0;
  bool abnormalStopped_ = false;
};

}  // namespace lnds
}  // namespace veld
