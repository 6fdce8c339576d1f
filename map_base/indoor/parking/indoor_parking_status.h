// The live parking status of the car park floor on screen: about once a
// minute the handle asks the map server ("ws/render/parking/info") for the
// status of the floor's parking spaces, decodes the protobuf answer on the
// data layer's thread and, on the logic thread, hands the spaces to
// `IndoorBuildingManager::SetIndoorShopStyles`, which recolours them.
//
// Threads: the constructor, destructor, Update, RequireImmediately and
// RequestFromMapData run on the view's logic thread; OnResponse on the
// data layer's response thread. `m_mutex` guards the request table (and
// answers that come before their send returned); a ParkingStatusInfo's
// state is published after its items. A request whose answer never comes
// stays pending for the life of the handle (the data layer answers every
// accepted request, a time-out included).
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/indoor/indoor_building_manager.h"
#include "map_data/online_data/map_data_records.h"
#include "render/base/ref_counted.h"

namespace maco {

class IndoorParkingManager;

enum ParkingStatusState : int32_t {
  kParkingStatusNotSent = 0,  // not sent, or dropped
  kParkingStatusPending = 1,  // sent, no answer yet
  kParkingStatusDone = 2,     // answer decoded into items
  kParkingStatusFailed = 3,   // network failure
};

class ParkingStatusInfo : public vitrel::RefCounted {
 public:
  ParkingStatusInfo() = default;
  ~ParkingStatusInfo() override {}
  // Release after the items are written; acquire before they are read.
  std::atomic<int32_t> state{kParkingStatusNotSent};
  std::vector<IndoorShopStyleItem> items;
  std::string query;
};

struct ParkingStatusCacheEntry {
  uint64_t lastRequestMs = 0;
  bool hasData = false;
  std::vector<IndoorShopStyleItem> items;
};

// Decodes a parking status answer into `items` (appended in answer order).
// False, with `items` as it was, for a body that is not a complete answer.
// `log_owner` prefixes the log lines.
bool DecodeParkingStatusResponse(const uint8_t* data, size_t length, std::vector<IndoorShopStyleItem>* items,
                                 const void* log_owner);

// A parking id text as an unsigned decimal number (leading white space
// skipped); false when it is not one (sign, other characters, overflow).
bool ParseParkingId(const char* text, size_t length, uint64_t* value);

// RFC 3986 percent-encoding of a query value; unreserved characters (and
// ',' when `keep_commas`) stay.
std::string PercentEncodeQueryValue(const std::string& text, bool keep_commas);

class CZvIndoorParkingStatusHandle : public veld::mapdata::MapDataRequestListener {
 public:
  using Clock = std::function<uint64_t()>;

  // Registers with the owner's scene's requester; `clock` (wall-clock
  // milliseconds) defaults to qtk::WallClockMillis.
  explicit CZvIndoorParkingStatusHandle(IndoorBuildingManager* owner, Clock clock = Clock());
  ~CZvIndoorParkingStatusHandle() override;
  // Leaves the requester's listeners and sends nothing more (its scene is
  // going, and the requester may go before this handle).
  void LeaveRequester();
  CZvIndoorParkingStatusHandle(const CZvIndoorParkingStatusHandle&) = delete;
  CZvIndoorParkingStatusHandle& operator=(const CZvIndoorParkingStatusHandle&) = delete;

  void RequireImmediately(bool clear_first);
  // The per-frame step while the scene is shown.
  void Update();
  void RequestFromMapData(const vitrel::SmartPtr<ParkingStatusInfo>& info, const std::string& query);
  void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) override;

  // The query of the active building and floor (values percent-encoded).
  std::string BuildQuery(const IndoorBuilding& building) const;

  // For tests and the view.
  size_t PendingCount() const { return pending_.size(); }
  size_t InFlightCount();
  const std::unordered_map<std::string, ParkingStatusCacheEntry>& Cache() const { return cache_; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }

 private:
  // Applies an answer to `info` (under m_mutex).
  void ApplyResponse(ParkingStatusInfo* info, int32_t network_status, const uint8_t* data, int32_t length);
  // The active building's information (null: none).
  const IndoorBuilding* ActiveBuilding() const;

  struct EarlyResponse {
    int32_t networkStatus = 0;
    std::vector<uint8_t> data;
  };

  IndoorBuildingManager* owner_;
  std::vector<vitrel::SmartPtr<ParkingStatusInfo>> pending_;
  bool require_immediately_ = false;
  std::unordered_map<std::string, ParkingStatusCacheEntry> cache_;
  std::string path_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<ParkingStatusInfo>> requests_;
  std::mutex m_mutex;
  // Sends in progress and the answers they may have missed (under m_mutex).
  int32_t sending_ = 0;
  std::unordered_map<uint64_t, EarlyResponse> early_;
  DataAccessMgr* requester_ = nullptr;
  Clock clock_;
};

}  // namespace maco
