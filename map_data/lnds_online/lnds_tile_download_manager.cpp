/*
 * Tracks the traffic tiles being asked for in one table, sends the new ones in batches and stores
 * what comes back through the data provider's online manager. A request is checked against the
 * table, passes the throttle and is posted to the main thread, where it is cut into batches for
 * the online service. Answers return through onSuccess and onFailed and update the same table,
 * whose status per tile decides whether a later call sends, waits or reports an end. Failures and
 * good answers feed back into the throttle. The request table, repeat records and abnormal-report
 * window each have their own lock.
 */
#include "map_data/lnds_online/lnds_tile_download_manager.h"

#include <stdlib.h>

#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/lnds_blob/lnds_traffic_messages.h"
#include "map_data/loader/tile_data_buffer.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/tile/tile_data_ext_info.h"
#include "qtk/clock.h"
#include "qtk/host_hooks.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kDownloadTagTile = "lnds.tile";
constexpr const char* kDownloadTagRequest = "lnds.request";
constexpr const char* kDownloadTagTileNet = "lnds.tile_net";
// Joins input_sd_version and net_sd_version in the second text of a storage key: "a" and "b" give
// "a@#@b".
constexpr const char* kVersionJoin = "@#@";
// The buffer kind of a stored traffic tile.
constexpr int32_t kTrafficBufferKind = 39;

#define TILE_LOG(level, ...) DBL_LOG(level, kDownloadTagTile, __VA_ARGS__)
#define REQUEST_LOG(...) DBL_LOG(data_engine::kDataLogInfo, kDownloadTagRequest, __VA_ARGS__)

// The tile's request has ended. checkRequestTileStatus hands such a status to the caller once and
// drops the entry, so the call after that asks anew.
bool settled(LndsTileDownloadStatus status) {
  return status == kLndsDownloadNotListed || status == kLndsDownloadFailed || status == kLndsDownloadSettledFailed;
}

// The tile still waits for its answer, so requestLndsTileData leaves it out of a new request.
bool pending(LndsTileDownloadStatus status) {
  return status == kLndsDownloadAccepted || status == kLndsDownloadSent || status == kLndsDownloadInProgress;
}

// Empty pieces are kept, because LndsVersionHighHalf chooses its layout by their number: "1__2"
// gives "1", "" and "2". Text without the separator comes back as one piece, so the result is
// never empty.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// A piece that does not begin with a number, an empty one included, counts as 0; "07" gives 7.
uint32_t pieceValue(const std::string& piece) { return static_cast<uint32_t>(atoi(piece.c_str())); }

// Looks at the lowest bit only and inverts it: 0 and 2 give 1, 1 and 3 give 0.
uint32_t notBit(uint32_t value) { return (value & 1u) == 0 ? 1u : 0u; }

}  // namespace

// Packs the numbers of a version text into 32 bits; the number of pieces (1, 5 or 10) picks the
// layout, and another number gives 0. The masks keep a piece that is too large from spilling into
// its neighbour's bits.
uint32_t LndsVersionHighHalf(const std::string& version) {
  const std::vector<std::string> pieces = splitAt(version, '_');
  std::vector<uint32_t> p;
  p.reserve(pieces.size());
  for (const std::string& piece : pieces) p.push_back(pieceValue(piece));
  switch (p.size()) {
    case 1:
      return p[0];
    case 5:
      // Example: "1_0_2_3_4" gives 65536 + 32768 + 4096 + 192 + 4 = 102596. The second piece is
      // stored inverted, so its 0 sets bit 15.
      return ((p[0] & 0xFFu) << 16) | (notBit(p[1]) << 15) | ((p[2] & 0xFu) << 11) | ((p[3] & 0x1Fu) << 6) |
             (p[4] & 0x3Fu);
    case 10:
      // Two groups of five pieces, each packed into 16 bits (1 + 4 + 5 + 6). That fills the whole
      // value, so p[0] and p[5] do not enter it.
      return (notBit(p[1]) << 31) | ((p[2] & 0xFu) << 27) | ((p[3] & 0x1Fu) << 22) | ((p[4] & 0x3Fu) << 16) |
             (notBit(p[6]) << 15) | ((p[7] & 0xFu) << 11) | ((p[8] & 0x1Fu) << 6) | (p[9] & 0x3Fu);
    default:
      return 0;
  }
}

// The version fills the upper 32 bits and the tile id the lower, so two tiles never share a key.
// Version "5" of tile 7 gives 5 * 2^32 + 7 = 21474836487. Two versions of one tile that pack to
// the same value do share one.
uint64_t LndsVersionKey(uint32_t tileId, const std::string& version) {
  return (static_cast<uint64_t>(LndsVersionHighHalf(version)) << 32) | tileId;
}

// ---- controller ----

LndsTileRequestController::LndsTileRequestController(std::function<uint64_t()> wallMs) : wallMs_(std::move(wallMs)) {
  // Fills in an empty clock, since checkSendRequest calls it without a test.
  if (!wallMs_) wallMs_ = [] { return static_cast<uint64_t>(qtk::WallClockMillis()); };
  // Kind, enabled, initial interval, fail threshold, step, maximum.
  const struct {
    LndsTileRequestType kind;
    uint16_t initial;
    uint16_t threshold;
    uint32_t step;
    uint32_t maximum;
  } rows[] = {{2, 0, 3, 500, 5000}, {4, 0, 3, 500, 5000}, {1, 0, 3, 500, 5000}, {3, 5000, 1, 5000, 300000}};
  // The download manager uses kind 4: no wait at first, then 500 ms more for every 3 failures, up
  // to 5000 ms. Kind 3 starts at 5000 ms and grows by 5000 ms after a single failure.
  for (const auto& row : rows) {
    Throttle entry;
    entry.enabled = true;
    entry.initialInterval = row.initial;
    entry.failThreshold = row.threshold;
    entry.step = row.step;
    entry.maximum = row.maximum;
    table_[row.kind] = entry;
  }
}

// Decides whether a request of this kind may go now, and if so notes the time as the last request.
// A refusal leaves that time as it was, so asking repeatedly does not restart the wait. A kind
// without a row is not throttled.
bool LndsTileRequestController::checkSendRequest(LndsTileRequestType kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t now = wallMs_();
  auto it = table_.find(kind);
  if (it == table_.end()) return true;
  Throttle& entry = it->second;
  if (!entry.enabled) {
    entry.lastRequestTime = now;
    return true;
  }
  // First use, or first use after resetCumIntervalTime. Failures counted so far raise the interval
  // at a later call, not in this one.
  if (entry.cumIntervalTime == 0 && entry.initialInterval != 0) {
    entry.cumIntervalTime = entry.initialInterval;
  } else if (entry.failRequestCount >= entry.failThreshold) {
    // Added in 64 bits, so the sum cannot wrap before it is compared with the maximum. For kind 4
    // the interval goes 0, 500, 1000 and so on; at 5000 the next sum, 5500, is dropped and 5000
    // stays. The count starts again either way.
    const uint64_t raised = static_cast<uint64_t>(entry.cumIntervalTime) + entry.step;
    if (raised <= entry.maximum) entry.cumIntervalTime = static_cast<uint32_t>(raised);
    entry.failRequestCount = 0;
    REQUEST_LOG("type:%d, cumIntervalTime:%u", kind, entry.cumIntervalTime);
  }
  // A last time of 0 means nothing was sent yet. A last time after now means the clock was set
  // back; the request then passes instead of waiting for the clock to catch up.
  if (entry.lastRequestTime != 0 && entry.lastRequestTime <= now) {
    const uint32_t offset = static_cast<uint32_t>(now - entry.lastRequestTime);
    // The limit itself still refuses: with an interval of 500 ms, a request after 500 ms is held
    // back and one after 501 ms goes out. Interval 0 is tested apart, as two calls in the same
    // millisecond have offset 0.
    if (entry.cumIntervalTime != 0 && entry.cumIntervalTime >= offset) {
      REQUEST_LOG("type:%d, offsetTime:%u ms, nowReqTime:%llu ms, lastRequestTime:%llu ms, cumIntervalTime:%u ms", kind,
                  offset, static_cast<unsigned long long>(now), static_cast<unsigned long long>(entry.lastRequestTime),
                  entry.cumIntervalTime);
      return false;
    }
    REQUEST_LOG("type:%d, offsetTime:%u ms, cumIntervalTime:%u ms", kind, offset, entry.cumIntervalTime);
  }
  entry.lastRequestTime = now;
  return true;
}

// Only counts; the interval is raised by the next checkSendRequest that finds the threshold
// reached.
void LndsTileRequestController::updateFailRequestCount(LndsTileRequestType kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = table_.find(kind);
  if (it == table_.end() || !it->second.enabled) return;
  ++it->second.failRequestCount;
  REQUEST_LOG("type:%d, failRequestCount:%d", kind, it->second.failRequestCount);
}

// Goes to 0 rather than to the initial interval, which checkSendRequest puts back at its next
// call. The last request time is kept.
void LndsTileRequestController::resetCumIntervalTime(LndsTileRequestType kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = table_.find(kind);
  if (it == table_.end() || !it->second.enabled) return;
  it->second.cumIntervalTime = 0;
  it->second.failRequestCount = 0;
  REQUEST_LOG("type:%d, reset cumIntervalTime", kind);
}

// Copies the entry under the lock, so the caller gets values that belong together. When the kind
// has no row, `out` is left untouched.
bool LndsTileRequestController::throttleOf(LndsTileRequestType kind, Throttle* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = table_.find(kind);
  if (it == table_.end()) return false;
  *out = it->second;
  return true;
}

// ---- download manager ----

LndsTileDownloadManger::LndsTileDownloadManger(ILndsServiceContext* context, int32_t tileDataType)
    : context_(context), mTileDataType(tileDataType) {}

uint64_t LndsTileDownloadManger::wallMs() const {
  if (context_ != nullptr && context_->getClock().wallMs) return context_->getClock().wallMs();
  return static_cast<uint64_t>(qtk::WallClockMillis());
}

// Used for the abnormal-report window, whose unsigned subtraction needs a clock that does not run
// backwards.
uint64_t LndsTileDownloadManger::monotonicMs() const {
  if (context_ != nullptr && context_->getClock().monotonicMs) return context_->getClock().monotonicMs();
  return static_cast<uint64_t>(qtk::MonotonicMillis());
}

// Only accepted and sent entries age. The test of now against `since` comes first because, with
// the clock set back, the unsigned difference would wrap to a huge age.
bool LndsTileDownloadManger::expired(const Entry& entry, uint64_t now) const {
  return (entry.status == kLndsDownloadAccepted || entry.status == kLndsDownloadSent) && now >= entry.since &&
         now - entry.since > kLndsRequestExpiryMs;
}

// False only for a wrong type; true does not mean that anything was sent, as the tiles may be
// pending already or held back by the throttle. One status per tile is appended in the order of
// the ids, or none when the id and version lists differ in length.
bool LndsTileDownloadManger::requestLndsTileData(const LndsTileRequestParam& param,
                                                 std::vector<LndsTileDownloadStatus>& statuses) {
  TILE_LOG(data_engine::kDataLogInfo, "type:%d,tilenum:%d,hd_version:%s", param.type.get(),
           static_cast<int>(param.tile_id_list.items().size()), param.hd_version.get().c_str());
  if (param.type.get() != mTileDataType) {
    TILE_LOG(data_engine::kDataLogInfo, "mTileDataType:%d", mTileDataType);
    return false;
  }
  LndsTileRequestParam next;
  checkRequestTileStatus(param, next, statuses);
  // Accept the new tiles; a tile that meanwhile has a pending entry goes
  // out of this request again.
  {
    std::unique_lock<std::shared_mutex> lock(requestingLock_);
    const uint64_t now = wallMs();
    std::vector<uint32_t> ids;
    std::vector<std::string> versions;
    const auto& nextIds = next.tile_id_list.items();
    const auto& nextVersions = next.tile_id_versions.items();
    for (size_t i = 0; i < nextIds.size(); ++i) {
      // Looked up again because the check has released the lock since. This also removes
      // duplicates: the second mention of an id finds the entry that the first has just made and
      // is skipped.
      auto it = requesting_.find(nextIds[i]);
      if (it == requesting_.end()) {
        Entry entry;
        entry.dataType = next.type.get();
        entry.tileId = nextIds[i];
        entry.hdVersion = next.hd_version.get();
        entry.inputSdVersion = next.input_sd_version.get();
        entry.status = kLndsDownloadAccepted;
        entry.since = now;
        requesting_[nextIds[i]] = entry;
      } else if (pending(it->second.status) || it->second.status == kLndsDownloadNotListed) {
        continue;
      }
      ids.push_back(nextIds[i]);
      versions.push_back(nextVersions[i]);
    }
    // Replaced only after the loop, which reads these same lists through references.
    next.tile_id_list.items() = std::move(ids);
    next.tile_id_versions.items() = std::move(versions);
  }
  // Must come before the throttle: checkSendRequest would note a request time although nothing
  // goes out.
  if (next.tile_id_list.items().empty()) return true;
  LndsTileRequestController* controller = context_ != nullptr ? context_->getRequestController() : nullptr;
  if (controller == nullptr) {
    startRequest(next);
    return true;
  }
  const bool allowed = controller->checkSendRequest(kLndsThrottleKindTmc);
  TILE_LOG(data_engine::kDataLogInfo, "checkSendRequest type:%d, isRequest:%d", kLndsThrottleKindTmc, allowed ? 1 : 0);
  if (allowed) {
    startRequest(next);
  } else {
    // Takes back the entries accepted above. Left in place, they would hold up later calls for
    // these tiles until they expire, with no request under way.
    removeTiles(next.tile_id_list.items());
  }
  return true;
}

// Sorts the tiles without sending: those without an entry go into `next`, and the caller makes
// their entries. The others only report their status.
void LndsTileDownloadManger::checkRequestTileStatus(const LndsTileRequestParam& param, LndsTileRequestParam& next,
                                                    std::vector<LndsTileDownloadStatus>& statuses) {
  next.type = param.type.get();
  next.hd_version = param.hd_version.get();
  next.input_sd_version = param.input_sd_version.get();
  const auto& ids = param.tile_id_list.items();
  const auto& versions = param.tile_id_versions.items();
  // Ids and versions belong together by position, so unequal lists cannot be paired. `next` then
  // stays without tiles and the caller has nothing to send.
  if (ids.size() != versions.size()) {
    TILE_LOG(data_engine::kDataLogInfo, "type:%d,real_tilenum:%d", next.type.get(), 0);
    return;
  }
  const uint64_t now = wallMs();
  for (size_t i = 0; i < ids.size(); ++i) {
    LndsTileDownloadStatus status = kLndsDownloadNew;
    {
      std::shared_lock<std::shared_mutex> lock(requestingLock_);
      auto it = requesting_.find(ids[i]);
      // An expired entry reads as failed, so a request whose answer never came is reported once
      // and can then be made again.
      if (it != requesting_.end()) status = expired(it->second, now) ? kLndsDownloadFailed : it->second.status;
    }
    if (status == kLndsDownloadNew) {
      next.tile_id_list.items().push_back(ids[i]);
      next.tile_id_versions.items().push_back(versions[i]);
      statuses.push_back(kLndsDownloadAccepted);
    } else if (settled(status)) {
      // The shared lock above has ended by now: a shared_mutex cannot be upgraded, and waiting for
      // exclusive ownership while holding it shared would block for ever.
      std::unique_lock<std::shared_mutex> lock(requestingLock_);
      requesting_.erase(ids[i]);
      statuses.push_back(status);
    } else {
      statuses.push_back(status);
    }
  }
  TILE_LOG(data_engine::kDataLogInfo, "type:%d,real_tilenum:%d", next.type.get(),
           static_cast<int>(next.tile_id_list.items().size()));
}

void LndsTileDownloadManger::startRequest(const LndsTileRequestParam& param) {
  TILE_LOG(data_engine::kDataLogInfo, "type:%d", param.type.get());
  ILndsMainThread* thread = context_ != nullptr ? context_->getMainThread() : nullptr;
  if (thread == nullptr) return;  // the tiles stay accepted until they expire
  // The task runs after the caller's record is gone, so it needs its own copy; the shared pointer
  // lets std::function copy the task. The task also holds `this`, so the manager must outlive what
  // is queued.
  auto copy = std::make_shared<LndsTileRequestParam>();
  CopyLndsRequestParam(param, *copy);
  thread->post([this, copy] { startRequestInner(*copy); }, 0);
}

// Runs on the main thread and sends the tiles in groups of at most perRequest: 45 tiles at 20 per
// request go out as 20, 20 and 5.
void LndsTileDownloadManger::startRequestInner(const LndsTileRequestParam& param) {
  uint32_t perRequest = kLndsTilesPerRequest;
  {
    std::shared_lock<std::shared_mutex> lock(requestingLock_);
    perRequest = tilesPerRequest_;
  }
  const auto& ids = param.tile_id_list.items();
  const auto& versions = param.tile_id_versions.items();
  TILE_LOG(data_engine::kDataLogInfo, "type:%d,tilenum:%d", param.type.get(), static_cast<int>(ids.size()));
  LndsOnlineServiceImpl* online = context_ != nullptr ? context_->getOnlineService() : nullptr;
  LndsTileRequestParam batch;
  batch.type = param.type.get();
  batch.hd_version = param.hd_version.get();
  batch.input_sd_version = param.input_sd_version.get();
  for (size_t i = 0; i < ids.size(); ++i) {
    batch.tile_id_list.items().push_back(ids[i]);
    batch.tile_id_versions.items().push_back(i < versions.size() ? versions[i] : std::string());
    // The last tile also triggers a send, so no remainder is left after the loop.
    if (batch.tile_id_list.items().size() >= perRequest || i + 1 == ids.size()) sendBatch(online, batch);
  }
}

// Sends one batch and moves its tiles on to their next state. On return the batch has empty tile
// lists but keeps its type and versions, ready for the next group.
void LndsTileDownloadManger::sendBatch(LndsOnlineServiceImpl* online, LndsTileRequestParam& batch) {
  std::vector<uint32_t> tiles = std::move(batch.tile_id_list.items());
  batch.tile_id_list.items() = tiles;
  if (online == nullptr) {
    TILE_LOG(data_engine::kDataLogWarning, "tileOnlineSrv = NULL");
    removeTiles(tiles);
  } else if (online->getConfig().tileHost.empty()) {
    // Nowhere to send it: the tiles fail and are asked for anew next time.
    setStatus(tiles, kLndsDownloadFailed, true);
  } else {
    const uint64_t id = online->requestTileData(batch);
    TILE_LOG(data_engine::kDataLogInfo, "type:%d,tilenum:%d,reqID:%llu", batch.type.get(),
             static_cast<int>(tiles.size()), static_cast<unsigned long long>(id));
    if (id != 0) {
      // An entry taken out in the meantime stays out, as only present ones are changed.
      setStatus(tiles, kLndsDownloadSent, true);
    } else {
      // Id 0 means nothing was sent, so no answer will settle these tiles.
      removeTiles(tiles);
    }
  }
  batch.tile_id_list.items().clear();
  batch.tile_id_versions.items().clear();
}

// A removed tile counts as new at the next call, whereas a failed one is first reported as failed.
void LndsTileDownloadManger::removeTiles(const std::vector<uint32_t>& tileIds) {
  std::unique_lock<std::shared_mutex> lock(requestingLock_);
  for (uint32_t id : tileIds) requesting_.erase(id);
}

// Also restarts the entry's time, so a sent tile expires counted from its sending and not from its
// acceptance.
void LndsTileDownloadManger::setStatus(const std::vector<uint32_t>& tileIds, LndsTileDownloadStatus status,
                                       bool onlyPresent) {
  std::unique_lock<std::shared_mutex> lock(requestingLock_);
  const uint64_t now = wallMs();
  for (uint32_t id : tileIds) {
    auto it = requesting_.find(id);
    if (it == requesting_.end()) {
      if (onlyPresent) continue;
      Entry entry;
      entry.dataType = mTileDataType;
      entry.tileId = id;
      it = requesting_.emplace(id, entry).first;
    }
    it->second.status = status;
    it->second.since = now;
  }
}

void LndsTileDownloadManger::onSuccess(uint64_t reqId, LndsTileRequestParam& param, const uint8_t* data, int32_t size) {
  TILE_LOG(data_engine::kDataLogInfo, "reqID:%llu, size:%d", static_cast<unsigned long long>(reqId), size);
  saveOnlineData(reqId, param, data, size);
}

// Also called by saveOnlineDataInner for an answer with a bad code, so both kinds of failure reach
// the throttle. Each batch counts by itself: one request split into three failing batches already
// meets the threshold of 3.
void LndsTileDownloadManger::onFailed(uint64_t reqId, const LndsTileRequestParam& param, LndsNetWorkError error) {
  TILE_LOG(data_engine::kDataLogInfo, "reqID:%llu, errorCode:%d", static_cast<unsigned long long>(reqId),
           static_cast<int>(error));
  setStatus(param.tile_id_list.items(), kLndsDownloadFailed, true);
  LndsTileRequestController* controller = context_ != nullptr ? context_->getRequestController() : nullptr;
  if (controller != nullptr) controller->updateFailRequestCount(kLndsThrottleKindTmc);
}

void LndsTileDownloadManger::saveOnlineData(uint64_t reqId, LndsTileRequestParam& param, const uint8_t* data,
                                            int32_t size) {
  TILE_LOG(data_engine::kDataLogInfo, "type:%d", param.type.get());
  if (param.type.get() != mTileDataType) {
    TILE_LOG(data_engine::kDataLogWarning, "mTileDataType:%d", mTileDataType);
    return;
  }
  if (data == nullptr || size <= 0) {
    TILE_LOG(data_engine::kDataLogWarning, "reqID:%llu, data size=%d", static_cast<unsigned long long>(reqId), size);
    // Nothing will come for these tiles: they fail, so that the next
    // caller asks again instead of waiting for ever.
    setStatus(param.tile_id_list.items(), kLndsDownloadFailed, true);
    return;
  }
  saveOnlineDataInner(reqId, param, data, size);
}

// Stores the tiles of one answer, then settles each asked tile, notes its version and resets the
// throttle. Problems inside the answer do not stop the rest; the last error found is the one
// reported.
void LndsTileDownloadManger::saveOnlineDataInner(uint64_t reqId, LndsTileRequestParam& param, const uint8_t* data,
                                                 int32_t size) {
  uint32_t errorCode = 0;
  IDataProvider* provider = context_ != nullptr ? context_->getDataProvider() : nullptr;
  DataOnlineManagerImp* online = provider != nullptr ? provider->getDataOnlineManager() : nullptr;
  if (online == nullptr) {
    TILE_LOG(data_engine::kDataLogWarning, "dataProvider = NULL");
    removeTiles(param.tile_id_list.items());
    return;
  }
  param.ver_is_changed = 0;
  LndsTileResponse response = LndsTileResponseZero();
  const bool decoded = DecodeLndsTileResponse(data, static_cast<size_t>(size), response);
  // An answer that does not decode is handled as code 0 without tiles.
  const uint32_t code = decoded ? response.code : 0;
  const uint32_t tileCount = decoded ? response.tiles_count : 0;
  TILE_LOG(data_engine::kDataLogInfo, "bodysize:%d, decodeflag:%d,responseCode:%d, tilenum:%d", size, decoded ? 1 : 0,
           static_cast<int>(code), static_cast<int>(tileCount));
  if (code == kLndsResponseCodeOk) {
    if (tileCount == 0) errorCode = kLndsAbnormalNoTiles;
    std::set<uint32_t> delivered;
    for (uint32_t i = 0; i < tileCount; ++i) {
      size_t itemSize = 0;
      const uint8_t* item = ResponseItemData(response.tiles[i], &itemSize);
      if (item == nullptr) {
        TILE_LOG(data_engine::kDataLogWarning, "%d.tile blob = NULL", static_cast<int>(i));
        errorCode = kLndsAbnormalNoBlob;
        continue;
      }
      if (mTileDataType == kLndsRequestTypeTmc) {
        const uint32_t listError = saveTrafficList(item, itemSize, param, delivered);
        if (listError != 0) errorCode = listError;
      }
    }
    const auto& ids = param.tile_id_list.items();
    const auto& versions = param.tile_id_versions.items();
    // Without matching lists, hd_version is noted for each tile instead of its own version.
    const bool paired = mTileDataType == kLndsRequestTypeTmc && ids.size() == versions.size();
    {
      std::unique_lock<std::shared_mutex> lock(requestingLock_);
      const uint64_t now = wallMs();
      for (uint32_t id : ids) {
        auto it = requesting_.find(id);
        if (it == requesting_.end()) continue;
        // Asked for 1, 2 and 3 with records for 1 and 3: the entries of 1 and 3 go, and 2 becomes
        // not listed, which the next request for it reports.
        if (delivered.count(id) != 0) {
          requesting_.erase(it);
        } else {
          it->second.status = kLndsDownloadNotListed;
          it->second.since = now;
        }
      }
    }
    // Done for the tiles that were not listed too, and after requestingLock_ is released, so the
    // two locks are not held together.
    for (size_t i = 0; i < ids.size(); ++i) recordVersion(ids[i], paired ? versions[i] : param.hd_version.get());
    if (LndsTileRequestController* controller = context_->getRequestController()) {
      controller->resetCumIntervalTime(kLndsThrottleKindTmc);
    }
  } else {
    const std::string version = param.hd_version.get();
    DBL_LOG(data_engine::kDataLogError, kDownloadTagTileNet, "tile request net failed!type:%d, version:%s, code:%d",
            param.type.get(), version.c_str(), static_cast<int>(code));
    if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
      sink->Log(data_engine::kDataLogModuleDbl, kDownloadTagTileNet, __func__, __LINE__, 0,
                data_engine::kDataHostSinkErrorLevel, "tile request net failed!type:%d, version:%s, code:%d",
                param.type.get(), version.c_str(), static_cast<int>(code));
    }
    onFailed(reqId, param, kLndsNetWorkErrorNetwork);
    errorCode = kLndsAbnormalHttp;
  }
  ReleaseLndsTileResponse(response);
  // Key 0 and an empty version, because the error concerns the whole answer and not one tile.
  if (errorCode != 0) uploadFlowAbnormalInfo(0, std::string(), false, errorCode);
}

// Applies each record of one list to the store and adds its tile to `delivered`. Returns 0 or the
// error of the list as a whole; trouble with a single tile is reported from here.
uint32_t LndsTileDownloadManger::saveTrafficList(const uint8_t* data, size_t size, LndsTileRequestParam& param,
                                                 std::set<uint32_t>& delivered) {
  LndsTmcTileList list = LndsTmcTileListZero();
  if (!DecodeLndsTmcTileList(data, size, list)) return kLndsAbnormalListUndecodable;
  // Used without a test: saveOnlineDataInner calls this only after finding both non-null.
  IDataProvider* provider = context_->getDataProvider();
  DataOnlineManagerImp* online = provider->getDataOnlineManager();
  OnlineTileDataKey key;
  key.dataType = kLndsTmcStoreDataType;
  key.dataSourceId = online->getDataSourceId(kLndsTmcStoreName);
  key.secondText = param.input_sd_version.get() + kVersionJoin + param.net_sd_version.get();
  TileDataExtInfo* ext = TileDataExtInfo::create(1);
  for (uint32_t r = 0; r < list.records_count; ++r) {
    const LndsTmcTileRecord& record = list.records[r];
    if (r == 0) tmcDataVersion_.store(record.version);
    key.tileId = record.tileId;
    key.firstText = std::to_string(record.version);
    size_t recordSize = 0;
    TileDataBuffer buffer;
    // The buffer points at the record's bytes without copying them, so the list has to live until
    // the loop is done.
    buffer.data = const_cast<uint8_t*>(TmcRecordData(record, &recordSize));
    buffer.size = static_cast<int32_t>(recordSize);
    buffer.dataType = kTrafficBufferKind;
    DBL_LOG(data_engine::kDataLogInfo, "", "status=%d", static_cast<int>(record.status));
    // A record with a status other than store, remove or keep changes nothing in the store, yet
    // its tile still counts as delivered.
    if (record.status == kLndsRecordStore) {
      if (buffer.data == nullptr) {
        // A tile without bytes is not stored: an empty tile would read as
        // a damaged one.
        TILE_LOG(data_engine::kDataLogWarning, "tile %u carries no data", record.tileId);
      } else {
        // The one ext object serves every record; without this, a tile could report the state left
        // by the one before. State 0 after the store means no report.
        TileDataExtInfo::setState(ext, 0);
        uint64_t stored = 0;
        const bool saved = online->addOnlineTileData(key, buffer, &stored, ext);
        if (saved) provider->notifyLndsObservers(kLndsObserverTrafficSaved, {record.tileId}, true);
        uploadFlowAbnormalInfo(record.tileId, key.firstText, saved,
                               static_cast<uint32_t>(TileDataExtInfo::getState(ext)));
      }
    } else if (record.status == kLndsRecordRemove) {
      online->removeOnlineData(key);
    } else if (record.status == kLndsRecordKeep) {
      online->modifyOnlineDataVersion(key);
    }
    if (record.tileId != 0) delivered.insert(record.tileId);
  }
  // Read before the list is released below.
  const uint32_t error = list.records_count == 0 ? kLndsAbnormalNoRecords : 0;
  TileDataExtInfo::release(ext);
  ReleaseLndsTmcTileList(list);
  return error;
}

// Notes that this version of the tile was just answered, for isRepeatRequest to count from. The
// records share one window, which starts with the first of them; the first record after its end
// clears them all.
void LndsTileDownloadManger::recordVersion(uint32_t tileId, const std::string& version) {
  if (mTileDataType != kLndsRequestTypeTmc) return;
  std::unique_lock<std::shared_mutex> lock(repeatLock_);
  const uint32_t now = static_cast<uint32_t>(wallMs());
  if (repeatWindowStart_ == 0) {
    repeatWindowStart_ = now;
  } else if (now < repeatWindowStart_ || now - repeatWindowStart_ > kLndsRepeatWindowMs) {
    repeats_.clear();
    repeatWindowStart_ = now;
  }
  // emplace leaves a present key alone, so another answer for the same version does not set its
  // count back to 0.
  repeats_.emplace(LndsVersionKey(tileId, version), 0);
}

// Not a plain query: each call for a recorded tile and version counts, hence the exclusive lock.
// With a limit of 3, the first three calls would give false and the fourth true.
bool LndsTileDownloadManger::isRepeatRequest(uint32_t tileId, const std::string& version) {
  const uint64_t key = LndsVersionKey(tileId, version);
  std::unique_lock<std::shared_mutex> lock(repeatLock_);
  const uint32_t now = static_cast<uint32_t>(wallMs());
  if (static_cast<uint32_t>(now - repeatWindowStart_) > kLndsRepeatWindowMs) return false;
  auto it = repeats_.find(key);
  if (it == repeats_.end()) return false;
  ++it->second;
  return it->second > kLndsRepeatLimit;
}

void LndsTileDownloadManger::clearRepeatRecords() {
  std::unique_lock<std::shared_mutex> lock(repeatLock_);
  repeats_.clear();
  repeatWindowStart_ = 0;
}

// Answers still under way are stored when they come, but do not bring entries back.
void LndsTileDownloadManger::clearRequestingTiles() {
  std::unique_lock<std::shared_mutex> lock(requestingLock_);
  requesting_.clear();
}

// An expired entry gives false but stays in the table until checkRequestTileStatus drops it.
bool LndsTileDownloadManger::isTileInRequesting(uint32_t tileId, int32_t dataType) {
  std::shared_lock<std::shared_mutex> lock(requestingLock_);
  auto it = requesting_.find(tileId);
  if (it == requesting_.end() || it->second.dataType != dataType) return false;
  const LndsTileDownloadStatus status = it->second.status;
  return (status == kLndsDownloadAccepted || status == kLndsDownloadSent) && !expired(it->second, wallMs());
}

// Appends one answer per id, in order, after what `out` already holds. One lock and one time serve
// all ids, so the answers fit together.
void LndsTileDownloadManger::tilesInRequesting(const std::vector<uint32_t>& tileIds, int32_t dataType,
                                               std::vector<bool>& out) {
  out.reserve(out.size() + tileIds.size());
  std::shared_lock<std::shared_mutex> lock(requestingLock_);
  if (requesting_.empty()) {
    out.resize(out.size() + tileIds.size(), false);
    return;
  }
  const uint64_t now = wallMs();
  for (uint32_t tileId : tileIds) {
    auto it = requesting_.find(tileId);
    bool requesting = false;
    if (it != requesting_.end() && it->second.dataType == dataType) {
      const LndsTileDownloadStatus status = it->second.status;
      requesting = (status == kLndsDownloadAccepted || status == kLndsDownloadSent) && !expired(it->second, now);
    }
    out.push_back(requesting);
  }
}

// Gives the status as stored, without regard to expiry: a request that got no answer still reads
// as sent here when isTileInRequesting already says false.
LndsTileDownloadStatus LndsTileDownloadManger::statusOf(uint32_t tileId) {
  std::shared_lock<std::shared_mutex> lock(requestingLock_);
  auto it = requesting_.find(tileId);
  return it != requesting_.end() ? it->second.status : kLndsDownloadNew;
}

size_t LndsTileDownloadManger::requestingCount() {
  std::shared_lock<std::shared_mutex> lock(requestingLock_);
  return requesting_.size();
}

// Reports errors only for a limited time, counted from the first one. The first error after
// kLndsAbnormalWindowMs sets abnormalStopped_ and is itself not logged. The lock ends before the
// log call, so other threads do not wait for the output.
void LndsTileDownloadManger::uploadFlowAbnormalInfo(uint64_t key, const std::string& version, bool flagSave,
                                                    uint32_t errorCode) {
  if (errorCode == 0) return;
  {
    std::lock_guard<std::mutex> lock(abnormalLock_);
    if (abnormalStopped_) return;
    const uint64_t now = monotonicMs();
    if (abnormalStart_ == 0) {
      abnormalStart_ = now;
    } else if (now - abnormalStart_ > kLndsAbnormalWindowMs) {
      abnormalStopped_ = true;
      return;
    }
  }
  DATA_LOG(data_engine::kDataLogFatal, data_engine::kDataLogModuleMapData, kDownloadTagRequest,
           "mTileDataType=%d, online hd_Version=%s,,flagSave=%d, key=%llu, errorCode=%u", mTileDataType,
           version.c_str(), flagSave ? 1 : 0, static_cast<unsigned long long>(key), errorCode);
}

}  // namespace lnds
}  // namespace veld
