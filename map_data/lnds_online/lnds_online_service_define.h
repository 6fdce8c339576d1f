// Shared records of the lane-level online service: the request record that
// travels with every traffic-tile request as JSON text and comes back with
// its answer, the per-tile download statuses, the throttle's request kinds,
// the service's clock and main thread, and the context through which the
// download manager and the online service reach the service that owns them.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qtk_serialize/serializable.h"

namespace qtk {
class IExecutor;
}

namespace veld {

class IDataProvider;

// Server address (base of the lane-level data service) and project name.
struct LndsTileRequestConfig {
  std::string tileHost;
  std::string project;
};

namespace lnds {

// The request type of lane-level traffic tiles and the data type under
// which they are stored.
constexpr int8_t kLndsRequestTypeTmc = 38;
constexpr int32_t kLndsTmcStoreDataType = 39;
constexpr const char* kLndsTmcStoreName = "LNDS_TMC";
// The record type code of LndsTileRequestParam.
constexpr int32_t kLndsTileRequestParamTypeCode = 152;

// One traffic-tile request, in the text form {"type", "ver_is_changed",
// "input_sd_version", "net_sd_version", "hd_version", "tile_id_list",
// "tile_id_versions"}. A missing key leaves its field at 0, false or empty.
struct LndsTileRequestParam : Serialize::Serializable {
  SERIALIZE_RECORD(LndsTileRequestParam)
  Serialize::Field<int8_t> type{"type"};
  Serialize::Field<int8_t> ver_is_changed{"ver_is_changed"};
  Serialize::Field<std::string> input_sd_version{"input_sd_version"};
  Serialize::Field<std::string> net_sd_version{"net_sd_version"};
  Serialize::Field<std::string> hd_version{"hd_version"};
  Serialize::Array<uint32_t> tile_id_list{"tile_id_list"};
  Serialize::Array<std::string> tile_id_versions{"tile_id_versions"};

  bool isValid() const { return true; }
  int32_t recordTypeCode() const { return kLndsTileRequestParamTypeCode; }
};

// The JSON text of a record, and the record of a text (a text that does
// not read gives a record of type 0).
std::string LndsRequestParamText(const LndsTileRequestParam& param);
void LndsRequestParamFromText(const std::string& text, LndsTileRequestParam& param);
// A copy through the text form (the record type is not copyable).
void CopyLndsRequestParam(const LndsTileRequestParam& from, LndsTileRequestParam& to);

// One tile to request: its id and its local version text (empty: none).
class LndsTileRequestInfo {
 public:
  LndsTileRequestInfo() = default;
  LndsTileRequestInfo(uint32_t id, std::string text) : tileId(id), version(std::move(text)) {}
  virtual ~LndsTileRequestInfo() = default;
  uint32_t tileId = 0;
  std::string version;
};

// Status of a requested tile.
using LndsTileDownloadStatus = int32_t;
constexpr LndsTileDownloadStatus kLndsDownloadNew = 0;
constexpr LndsTileDownloadStatus kLndsDownloadAccepted = 1;
constexpr LndsTileDownloadStatus kLndsDownloadSent = 2;
constexpr LndsTileDownloadStatus kLndsDownloadInProgress = 3;
constexpr LndsTileDownloadStatus kLndsDownloadNotListed = 4;
constexpr LndsTileDownloadStatus kLndsDownloadFailed = 5;
constexpr LndsTileDownloadStatus kLndsDownloadSettledFailed = 6;

// The one error a failed request reports.
enum LndsNetWorkError : int32_t {
  kLndsNetWorkErrorNetwork = 2,
};

// Request kinds of the throttle.
using LndsTileRequestType = int32_t;
constexpr LndsTileRequestType kLndsThrottleKindTmc = 4;

// Time sources of the service (milliseconds); tests give their own.
struct LndsClock {
  std::function<uint64_t()> wallMs;
  std::function<uint64_t()> monotonicMs;
  static LndsClock system();
};

// The service's thread "data_lnds_main": posted tasks run there one at a
// time, in due order.
class ILndsMainThread {
 public:
  virtual ~ILndsMainThread() = default;
  // False when the task was not taken (the thread has ended).
  virtual bool post(std::function<void()> task, uint32_t delayMs) = 0;
  // Where network answers are delivered (the same thread).
  virtual qtk::IExecutor* executor() = 0;
  // Ends the thread after the task that runs now and waits for it.
  virtual void quitAndWait() = 0;
  // Runs `task` on the thread after what is queued and waits for it (at
  // most `timeoutMs`); false when it could not be posted or did not end in
  // time.
  virtual bool runAndWait(std::function<void()> task, uint32_t timeoutMs);
};
// Makes a thread of that name; null when it cannot be made.
using LndsMainThreadFactory = std::function<std::unique_ptr<ILndsMainThread>(const char* name)>;
// The default: a message thread of the base library.
std::unique_ptr<ILndsMainThread> CreateLndsMainThread(const char* name);

class LndsOnlineServiceImpl;
class LndsTileRequestController;

// What the download manager and the online service reach the owning
// service through.
class ILndsServiceContext {
 public:
  virtual ~ILndsServiceContext() = default;
  virtual IDataProvider* getDataProvider() = 0;
  virtual LndsOnlineServiceImpl* getOnlineService() = 0;
  virtual ILndsMainThread* getMainThread() = 0;
  virtual LndsTileRequestController* getRequestController() = 0;
  virtual std::string getDataPath() = 0;
  virtual const LndsClock& getClock() = 0;
};

}  // namespace lnds
}  // namespace veld
