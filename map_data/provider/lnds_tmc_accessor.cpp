/*
 * Serves traffic tiles from the online store and asks the online service for those that are
 * absent, overdue or of another version. A batch fixes the store's source id and the current time,
 * then the stored tiles are read and checked one by one. getTmcTile turns each into a result
 * element with a status, collects the needed downloads, sends them as one request and folds the
 * answers back into the statuses. LndsTmcReads offers the single steps without an accessor, with
 * the store and service reached through the provider passed in.
 */
#include "map_data/provider/lnds_tmc_accessor.h"

#include <stdlib.h>
#include <string.h>

#include <utility>

#include "map_data/accessor/data_accessor.h"
#include "map_data/base/data_log.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/tile_service.h"
#include "map_data/tile/tile_data.h"
#include "map_data/tile/tile_data_ext_info.h"
#include "qtk/clock.h"
#include "qtk/host_hooks.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kTagTmc = "lnds.tmc";
constexpr const char* kTagTmcReads = "lnds";
// The read-result state of a tile served from the store's cache.
constexpr int32_t kStateFromCache = 8;
// The repeat check's flag of a stored tile that is to be refreshed.
constexpr int32_t kRepeatFlagRefresh = 2;

// With a value, `format` must hold one integer conversion. Without one it is printed as plain text
// through "%s", so a percent sign in it does no harm. The message goes to the data log and also to
// the host's sink when there is one.
void logTmcError(const char* function, int line, const char* format, uint32_t value, bool withValue) {
  if (withValue) {
    DATA_LOG(data_engine::kDataLogError, data_engine::kDataLogModuleDbl, kTagTmcReads, format, value);
  } else {
    DATA_LOG(data_engine::kDataLogError, data_engine::kDataLogModuleDbl, kTagTmc, "%s", format);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    if (withValue) {
      sink->Log(data_engine::kDataLogModuleDbl, kTagTmcReads, function, line, 0, data_engine::kDataHostSinkErrorLevel,
                format, value);
    } else {
      sink->Log(data_engine::kDataLogModuleDbl, kTagTmc, function, line, 0, data_engine::kDataHostSinkErrorLevel, "%s",
                format);
    }
  }
}

// The provider must not be null here; the callers check it. Without an online manager the id is 0.
int32_t trafficSourceId(IDataProvider* provider) {
  DataOnlineManagerImp* online = provider->getDataOnlineManager();
  return online != nullptr ? online->getDataSourceId(kLndsTmcStoreName) : 0;
}

OnlineTileDataKey trafficKey(int32_t sourceId, uint64_t tileKey) {
  OnlineTileDataKey key;
  key.tileId = tileKey;
  key.dataType = kLndsTmcStoreDataType;
  key.dataSourceId = sourceId;
  return key;
}

OnlineTileDataKey trafficKey(IDataProvider* provider, uint64_t tileKey) {
  return trafficKey(trafficSourceId(provider), tileKey);
}

// The number of a stored version text, as atoi reads it; a text of plain
// digits that fits (the usual form) is read here without the C library.
uint32_t versionNumber(const std::string& version) {
  constexpr size_t kPlainDigitsMax = 9;  // below INT_MAX whatever the digits
  // Nine digits reach at most 999999999, so the loop cannot overflow. "123" is built up as 1, 12,
  // 123, while "12ab" stops at the 'a' and goes to atoi, which gives 12.
  if (version.empty() || version.size() > kPlainDigitsMax) return static_cast<uint32_t>(atoi(version.c_str()));
  uint32_t value = 0;
  for (char c : version) {
    if (c < '0' || c > '9') return static_cast<uint32_t>(atoi(version.c_str()));
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

LndsTileServiceImpl* LndsOnlineServiceOf(IDataProvider* provider) {
  if (provider == nullptr) return nullptr;
  // Null too when the provider's service is of another class, so callers test the result and not
  // just the provider.
  return dynamic_cast<LndsTileServiceImpl*>(provider->getLndsTileService());
}

uint32_t LndsNowSeconds(IDataProvider* provider) {
  if (LndsTileServiceImpl* service = LndsOnlineServiceOf(provider)) {
    // The service's clock comes first when it is set, so that ages are measured on the clock the
    // service uses. Milliseconds here and microseconds below both end as whole seconds.
    if (service->getClock().wallMs) return static_cast<uint32_t>(service->getClock().wallMs() / 1000u);
  }
  return static_cast<uint32_t>(qtk::WallClockMicros() / 1000000);
}

LndsTmcReadBatch LndsTmcReads::beginBatch(IDataProvider* provider) {
  LndsTmcReadBatch batch;
  if (provider == nullptr) return batch;
  batch.sourceId = trafficSourceId(provider);
  batch.nowSeconds = LndsNowSeconds(provider);
  // One record for the whole batch, reused by the single reads. Those reads write to it through a
  // const batch, so one batch must not serve two threads at once.
  batch.extInfo.reset(TileDataExtInfo::create(1));
  return batch;
}

int32_t LndsTmcReads::getOnlineTmcTileData(IDataProvider* provider, uint64_t tileKey, TileDataBuffer& buffer,
                                           uint32_t& timeStamp, bool& overdue, bool& fromCache) {
  return getOnlineTmcTileData(provider, beginBatch(provider), tileKey, buffer, timeStamp, overdue, fromCache);
}

int32_t LndsTmcReads::getOnlineTmcTileData(IDataProvider* provider, const LndsTmcReadBatch& batch, uint64_t tileKey,
                                           TileDataBuffer& buffer, uint32_t& timeStamp, bool& overdue,
                                           bool& fromCache) {
  // Without a provider the answer is 0 and the outputs are left untouched; from the next line on
  // they are reset first.
  if (provider == nullptr) return 0;
  overdue = false;
  fromCache = false;
  timeStamp = 0;
  DataOnlineManagerImp* online = provider->getDataOnlineManager();
  if (online == nullptr) return 0;
  const OnlineTileDataKey key = trafficKey(batch.sourceId, tileKey);
  TileDataExtInfo* ext = batch.extInfo.get();
  // The record is shared by the batch, so it is cleared before the read; a state left by the
  // previous tile could otherwise mark this one as coming from the cache.
  TileDataExtInfo::setReadCost(ext, 0);
  TileDataExtInfo::setErrorCode(ext, 0);
  TileDataExtInfo::setState(ext, 0);
  const int32_t answer = online->getOnlineTileData(key, buffer, ext);
  fromCache = answer == kTileDataFlagValid && TileDataExtInfo::getState(ext) == kStateFromCache;
  return checkStoredTile(batch, tileKey, answer, buffer, timeStamp, overdue);
}

void LndsTmcReads::readStoredTiles(IDataProvider* provider, const LndsTmcReadBatch& batch, OnlineTileRead* tiles,
                                   size_t count) {
  DataOnlineManagerImp* online = provider != nullptr ? provider->getDataOnlineManager() : nullptr;
  // Without a store the entries keep the values the caller gave them.
  if (online == nullptr) return;
  online->getOnlineTileDatas(kLndsTmcStoreDataType, batch.sourceId, tiles, count);
}

int32_t LndsTmcReads::checkStoredTile(const LndsTmcReadBatch& batch, uint64_t tileKey, int32_t answer,
                                      TileDataBuffer& buffer, uint32_t& timeStamp, bool& overdue) {
  overdue = false;
  timeStamp = 0;
  // Any other flag is passed through with the buffer as it came; the time stamp is read only from
  // a valid tile.
  if (answer != kTileDataFlagValid) return answer;
  const uint32_t now = batch.nowSeconds;
  if (LndsMappingBlobHolder::readTimeStamp(buffer, timeStamp) != kLndsBlobOk) {
    DBL_LOG(data_engine::kDataLogInfo, kTagTmcReads, "tmc online tile timeStamp error");
    // A valid tile too short for its time stamp is released here and answered as 0, so the caller
    // must not use or free the old pointer.
    free(buffer.data);
    buffer.data = nullptr;
    buffer.size = 0;
    return 0;
  }
  // An age equal to the limit is still fresh. The subtraction is unsigned, so it wraps when the
  // stamp is ahead of the clock: 100 - 105 gives 4294967291. An overdue tile keeps its valid
  // answer and its data; the flag just tells the caller to refresh it.
  if (static_cast<uint32_t>(now - timeStamp) > kLndsTmcFreshSeconds) {
    DBL_LOG(data_engine::kDataLogInfo, kTagTmcReads, "tmc data is %ds overdue，tileID=%llu, datatype=%d",
            static_cast<int>(now - timeStamp - kLndsTmcFreshSeconds), static_cast<unsigned long long>(tileKey),
            kLndsTmcStoreDataType);
    overdue = true;
  }
  return answer;
}

bool LndsTmcReads::checkRepeatRequest(IDataProvider* provider, int32_t type, RepeatRequestInfo& info) {
  LndsTileServiceImpl* service = LndsOnlineServiceOf(provider);
  // False means "not known as a repeat": with no service or another type the caller goes on to
  // queue its request.
  if (service == nullptr || type != kLndsRequestTypeTmc) return false;
  return service->isRepeatRequest(kLndsRequestTypeTmc, info.key, info.localVersion);
}

void LndsTmcReads::removeStoredTile(IDataProvider* provider, uint64_t tileKey) {
  DataOnlineManagerImp* online = provider != nullptr ? provider->getDataOnlineManager() : nullptr;
  if (online != nullptr) online->removeOnlineData(trafficKey(provider, tileKey));
}

void LndsTmcAccessor::setDataProvider(IDataProvider* provider) {
  provider_.store(provider);
  blobHolder_.setDataProvider(provider);
}

int32_t LndsTmcAccessor::getTmcTile(const std::vector<uint32_t>& tileIds, const std::vector<bool>& inRequesting,
                                    std::vector<LndsTileBlob>& out) {
  // An empty list is the only input answered with -1. Otherwise the result is 0, even when tiles
  // fail, and the outcome stands in the status of each element.
  if (tileIds.empty()) return -1;
  IDataProvider* provider = provider_.load();
  LndsTileServiceImpl* const onlineService = LndsOnlineServiceOf(provider);
  // The store's source id and the clock are read once for the whole list.
  const LndsTmcReadBatch batch = LndsTmcReads::beginBatch(provider);
  std::vector<LndsTileRequestInfo> requests;
  // Sets the status in both cases: no data for a question the service calls a repeat, else the
  // caller's status, with the tile added to `requests`. As this runs in tile order, `requests`
  // keeps the order of the elements, which the matching at the end depends on.
  auto repeatOrRequest = [&](LndsTileBlob& element, RepeatRequestInfo& info, int32_t statusIfRequested) {
    if (LndsTmcReads::checkRepeatRequest(provider, kLndsRequestTypeTmc, info)) {
      element.status = kLndsStatusNoData;
      DBL_LOG(data_engine::kDataLogInfo, kTagTmc, "lnds tile repeat, localVersion=%s, fromCache=%d, key=%u, flag=%d",
              info.localVersion.c_str(), info.fromCache ? 1 : 0, info.key, info.flag);
    } else {
      requests.emplace_back(element.tileId, info.localVersion);
      element.status = statusIfRequested;
    }
  };
  // The stored tiles are read first, all through one taking of the store;
  // what follows may write to the store (a damaged tile is removed).
  std::vector<OnlineTileRead> stored(tileIds.size());
  for (size_t i = 0; i < tileIds.size(); ++i) {
    stored[i].tileId = tileIds[i];
    // inRequesting may be shorter than tileIds; a tile without an entry counts as not being
    // requested.
    stored[i].skip = i < inRequesting.size() && inRequesting[i];
  }
  LndsTmcReads::readStoredTiles(provider, batch, stored.data(), stored.size());
  // 0 without a service. No stored tile counts as current then, and each readable one is given out
  // as stale.
  const uint32_t globalVersion = onlineService != nullptr ? onlineService->getTmcDataVersion() : 0;
  // Each element is made in place in `out` (one per tile, in order).
  out.reserve(out.size() + tileIds.size());
  for (size_t i = 0; i < tileIds.size(); ++i) {
    LndsTileBlob& element = out.emplace_back();
    element.tileId = tileIds[i];
    element.kind = kLndsKindTrafficTile;
    element.status = kLndsStatusNotRead;
    if (i < inRequesting.size() && inRequesting[i]) {
      element.status = kLndsStatusWaiting;
      continue;
    }
    TileDataBuffer buffer;
    buffer.data = stored[i].data;
    buffer.size = stored[i].size;
    buffer.dataType = kLndsTmcStoreDataType;
    // The pointer now belongs to `buffer` alone, so the later free or hand-over happens once.
    stored[i].data = nullptr;
    uint32_t timeStamp = 0;
    bool overdue = false;
    const bool fromCache = stored[i].flag == kTileDataFlagValid && stored[i].state == kStateFromCache;
    const int32_t answer = LndsTmcReads::checkStoredTile(batch, tileIds[i], stored[i].flag, buffer, timeStamp, overdue);
    if (answer != kTileDataFlagValid) {
      RepeatRequestInfo info;
      info.key = tileIds[i];
      info.fromCache = fromCache;
      // The flag passed on is the checked answer, so a tile whose time stamp could not be read
      // carries 0 here.
      info.flag = answer;
      repeatOrRequest(element, info, kLndsStatusWaiting);
      continue;
    }
    // The one item of a traffic tile is handed out in the store's own
    // buffer, moved to its front: no array and no second copy.
    uint32_t itemCount = 0;
    uint32_t itemAt = 0;
    uint32_t itemLength = 0;
    if (LndsMappingBlobHolder::locateSingleItem(buffer, element.version, itemCount, itemAt, itemLength) !=
        kLndsBlobOk) {
      // A damaged tile goes from the store, so that it is fetched anew; the
      // other tiles are still served.
      logTmcError(__func__, __LINE__, "tmc data blob unpack failed", 0, false);
      free(buffer.data);
      LndsTmcReads::removeStoredTile(provider, tileIds[i]);
      // No download is queued for it in this call; the element goes out without data.
      element.status = kLndsStatusNotRead;
      continue;
    }
    if (itemCount == 1) {
      if (itemLength >= 1) {
        // The item overlaps its new place in the same block, hence memmove. With one header word
        // and a 6-byte version the item starts at 20 + 6 + 8 = 34; 100 bytes from there move to 0
        // and the size becomes 100. The malloc block itself stays larger.
        memmove(buffer.data, buffer.data + itemAt, itemLength);
        element.buffer.data = buffer.data;
        element.buffer.size = static_cast<int32_t>(itemLength);
        // Marks the block as handed out, so the free at the end of the loop passes it by. An empty
        // item, or a count other than 1, leaves it set to be freed there, and the element has no
        // data.
        buffer.data = nullptr;
      }
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kTagTmc, "tmc data blob unpack failed,count=%d", static_cast<int>(itemCount));
    }
    element.buffer.dataType = buffer.dataType;
    element.timeStamp = timeStamp;
    element.localVersion = versionNumber(element.version);
    // All three must hold. A stored version 118 against a global 120 is refreshed even if the tile
    // is fresh, and a tile of the right version is refreshed once it is overdue.
    if (!overdue && globalVersion != 0 && globalVersion == element.localVersion) {
      element.status = kLndsStatusPresent;
    } else {
      if (!overdue) {
        DBL_LOG(data_engine::kDataLogInfo, kTagTmc, "key %d-tmc version old,global=%d,local=%d",
                static_cast<int>(element.tileId), static_cast<int>(globalVersion),
                static_cast<int>(element.localVersion));
      }
      element.status = kLndsStatusRefresh;
      RepeatRequestInfo info;
      info.key = element.tileId;
      // The stored version goes along, so the service can tell a repeat of this version from a new
      // question.
      info.localVersion = element.version;
      info.fromCache = fromCache;
      info.flag = kRepeatFlagRefresh;
      repeatOrRequest(element, info, kLndsStatusRefresh);
    }
    if (buffer.data != nullptr) free(buffer.data);
  }
  if (requests.empty()) return 0;
  std::string lockVersion;
  if (provider != nullptr) provider->getLndsDBVersion(lockVersion);
  // An empty version is logged and the request still goes out.
  if (lockVersion.empty()) DBL_LOG(data_engine::kDataLogInfo, kTagTmcReads, "lock version empty,request tmc tile");
  // Counts the call into the service while it runs; the matching fetch_sub stands after the block,
  // and no path between them returns.
  inUse_.fetch_add(1, std::memory_order_seq_cst);
  std::vector<LndsTileDownloadStatus> states;
  LndsTileServiceImpl* service = LndsOnlineServiceOf(provider);
  if (service != nullptr && service->requestLndsTmcTile(requests, lockVersion, states)) {
    size_t j = 0;
    // One forward pass over both lists: for elements 11, 12, 13 and requests 12, 13, element 11 is
    // skipped, 12 takes states[0] and 13 takes states[1]. j moves on only after a match, so a
    // change in the order of either list would leave later states unused.
    for (size_t i = 0; i < out.size() && j < requests.size() && j < states.size(); ++i) {
      if (out[i].tileId != requests[j].tileId) continue;
      const LndsTileDownloadStatus state = states[j];
      // A range test, so it relies on the order of the download states from new to in progress.
      if (state >= kLndsDownloadNew && state <= kLndsDownloadInProgress) {
        // A tile whose stored data is handed out stays "present, refresh
        // requested"; the others wait.
        if (out[i].status != kLndsStatusRefresh) out[i].status = kLndsStatusWaiting;
      } else if (state == kLndsDownloadNotListed) {
        DBL_LOG(data_engine::kDataLogDebug, kTagTmcReads, "tmc tile request no data:tile %d",
                static_cast<int>(out[i].tileId));
        // Replaces a refresh status too; data already placed in the element stays there. A state
        // matched by no branch leaves the earlier status.
        out[i].status = kLndsStatusNoData;
      } else if (state == kLndsDownloadFailed || state == 7) {
        logTmcError(__func__, __LINE__, "tmc tile request failed:tile %d", out[i].tileId, true);
        out[i].status = kLndsStatusOnlineFailed;
      }
      ++j;
    }
  }
  inUse_.fetch_sub(1, std::memory_order_seq_cst);
  return 0;
}

}  // namespace lnds
}  // namespace veld
