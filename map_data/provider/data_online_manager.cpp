/*
 * Serves, writes and removes single online tiles, keeps these operations apart from the deletion
 * of whole store files, and tells observers about changes. A tile operation counts itself in at a
 * gate through a GateUser and turns back if that gate is being cleared; a GateClearing raises the
 * flag, waits for the count to reach zero and only then lets a file go. Written bytes reach the
 * accessor directly, or packed first when they are lane tiles, whose reads ask a memory cache
 * before the store. Store paths follow from the data type or source id and a suffix made of layer
 * ids.
 */
#include "map_data/provider/data_online_manager.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "map_data/accessor/data_accessor.h"
#include "map_data/base/data_log.h"
#include "map_data/loader/tile_data_buffer.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "map_data/tile/tile_data_ext_info.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr const char* kTagOnline = "online";
constexpr const char* kTagGate = "cache";

using data_engine::kDataLogDebug;
using data_engine::kDataLogError;
using data_engine::kDataLogInfo;
using data_engine::RenderStorageConfigManager;

// `extInfo` travels through the interface as an untyped pointer; whatever a caller passes there
// has to be a TileDataExtInfo.
void setState(void* extInfo, int32_t state) {
  TileDataExtInfo::setState(static_cast<TileDataExtInfo*>(extInfo), state);
}

}  // namespace

// ---------------------------------------------------------------------------
// Gates

DataOnlineManagerImp::GateUser::GateUser(DataOnlineManagerImp& manager, int32_t dataType)
    : manager_(manager), gate_(manager.gateOf(dataType)), wholeCache_(nullptr) {
  // A data type without a gate is counted in spareUsers_, which no clearing waits for. The
  // destructor can then lower `counter_` without asking which case it was.
  counter_ = gate_ != nullptr ? &gate_->users : &manager_.spareUsers_;
  counter_->fetch_add(1);
  Gate* whole = &manager_.gates_[kOnlineWholeCacheGate];
  // A second count goes to the whole-cache gate, unless that is the type's own gate, where one
  // operation would count twice, or the type is exempt from cache clearing. An exempt type with a
  // gate of its own therefore neither holds up a whole-cache clearing nor is turned away by one.
  if (gate_ != whole &&
      (dataType == 0 || !RenderStorageConfigManager::getInstance().isExemptFromCacheClear(dataType))) {
    wholeCache_ = &whole->users;
    wholeCache_->fetch_add(1);
  }
}

DataOnlineManagerImp::GateUser::~GateUser() {
  // Lowers exactly the counts that were raised. The methods below declare their GateUser first, so
  // it is destroyed last, after the tile data and buffers of the call.
  if (wholeCache_ != nullptr) wholeCache_->fetch_sub(1);
  counter_->fetch_sub(1);
}

// The counts were raised before the flags are read, and a clearing sets its
// flag before it reads the counts (both sequentially consistent): either the
// clearing waits for this operation or the operation sees the clearing.
bool DataOnlineManagerImp::GateUser::updating() const {
  const Gate& whole = manager_.gates_[kOnlineWholeCacheGate];
  // A whole-cache clearing concerns only operations counted at that gate, through the second count
  // or because it is their own gate. Others look at the flag of their own gate alone.
  if (whole.clearing.load() && (wholeCache_ != nullptr || gate_ == &whole)) return true;
  return gate_ != nullptr && gate_->clearing.load();
}

// Blocks the calling thread until the gate is empty or the time limit is reached; callers ask ok()
// before they touch a file. The thread must not hold a GateUser counted at the same gate, because
// it would wait for its own count until the limit.
DataOnlineManagerImp::GateClearing::GateClearing(DataOnlineManagerImp& manager, int32_t gate) {
  if (gate < 0 || gate >= kOnlineGateCount) return;
  gate_ = &manager.gates_[gate];
  // Lets one clearing at a time work behind a gate. The clock starts only once the mutex is held,
  // so time spent behind another clearing does not use up the limit.
  gate_->mutex.lock();
  gate_->clearing.store(true);
  const int64_t start = qtk::MonotonicMillis();
  int64_t nextWatchdog = start + kOnlineGateWatchdogMs;
  const int64_t limit = manager.gateWaitLimitMs_.load();
  // The count may still rise for a moment while the flag is up: a newcomer adds itself, sees the
  // flag and leaves again.
  while (gate_->users.load() != 0) {
    const int64_t now = qtk::MonotonicMillis();
    // Checked only while somebody is inside. With a limit of 0 an empty gate is still closed, but
    // a single operation inside makes the clearing give up at once.
    if (now - start >= limit) {
      DBL_LOG(kDataLogError, kTagGate, "gate %d: %d operations still inside after %lld ms, clearing given up", gate,
              gate_->users.load(), static_cast<long long>(now - start));
      // Opens the gate again before returning and leaves `gate_` null, so the destructor has
      // nothing left to undo. From here on `ok_` alone tells the caller that nothing may be
      // deleted.
      end();
      ok_ = false;
      return;
    }
    if (now >= nextWatchdog) {
      DBL_LOG(kDataLogInfo, kTagGate, "gate %d: waiting %lld ms for %d operations to leave", gate,
              static_cast<long long>(now - start), gate_->users.load());
      // Counted from this message and not from the planned time, so a thread that wakes up late
      // does not write several messages in a row.
      nextWatchdog = now + kOnlineGateWatchdogMs;
    }
    qtk::SleepMillis(kOnlineGateWaitStepMs);
  }
}

DataOnlineManagerImp::GateClearing::~GateClearing() { end(); }

void DataOnlineManagerImp::GateClearing::end() {
  // A null `gate_` means the gate was never closed or has been opened already, which lets both the
  // constructor and the destructor call this.
  if (gate_ == nullptr) return;
  // The flag goes down before the mutex is released. In the other order the next clearing could
  // take the mutex and raise its flag, only to have it wiped by this store.
  gate_->clearing.store(false);
  gate_->mutex.unlock();
  gate_ = nullptr;
}

// Data types with a common owner share one gate, so clearing the owner's store holds all of them
// off. The index is not checked here; gateOf and GateClearing both test its range.
int32_t DataOnlineManagerImp::gateIndex(int32_t dataType) {
  return RenderStorageConfigManager::getOwnerDataType(dataType);
}

DataOnlineManagerImp::Gate* DataOnlineManagerImp::gateOf(int32_t dataType) {
  const int32_t index = gateIndex(dataType);
  if (index < 0 || index >= kOnlineGateCount) return nullptr;
  return &gates_[index];
}

// ---------------------------------------------------------------------------
// Construction

DataOnlineManagerImp::DataOnlineManagerImp(IDataProvider* provider)
    : provider_(provider), gates_(std::make_unique<Gate[]>(kOnlineGateCount)) {
  // Without a provider the packer and the accessor stay null, which is why the methods below test
  // them. The gates exist in either case, so a GateUser can be made even then.
  if (provider_ != nullptr) {
    packer_ = std::make_unique<lnds::LndsMappingBlobHolder>();
    packer_->setDataProvider(provider_);
    accessor_ = std::make_unique<DataAccessorImp>(provider_);
  }
}

// Defined here because the unique_ptr members need the complete types of the packer and the
// accessor in order to delete them.
DataOnlineManagerImp::~DataOnlineManagerImp() = default;

// ---------------------------------------------------------------------------
// Observers

void DataOnlineManagerImp::addUpdateObserver(IOnlineUpdateObserver* observer, int32_t dataType) {
  observers_.Add(dataType, observer);
}

void DataOnlineManagerImp::removeUpdateObserver(IOnlineUpdateObserver* observer, int32_t dataType) {
  // A call of the observer under way on another thread ends before the
  // caller may destroy it (one on this thread is the caller's own).
  observers_.Remove(dataType, observer);
}

void DataOnlineManagerImp::notify(const TileDataKey& key, OnlineAction action, bool before) {
  // No lock is held while an observer runs: it may call back into the
  // manager (add or remove observers, clear a data type).
  auto tell = [&](IOnlineUpdateObserver* observer, const TileDataKey& told) {
    if (before) {
      observer->beforeUpdate(told, action);
    } else {
      observer->afterUpdate(told, action);
    }
  };
  if (action == ONLINE_ACTION_REMOVE_FILE) {
    // Every observer of every data type, with the data type of its list.
    observers_.NotifyEvery([&](IOnlineUpdateObserver* observer, int32_t dataType) {
      // Every observer gets a fresh copy of the key, so the type written for one does not carry
      // over to the next. Tile id 0 stands for the file as a whole.
      TileDataKey told = key;
      told.tileId = 0;
      told.dataType = dataType;
      tell(observer, told);
    });
  } else {
    // All other actions concern one data type: only its observers are told, and they see the key
    // unchanged.
    observers_.Notify(key.dataType, [&](IOnlineUpdateObserver* observer) { tell(observer, key); });
  }
}

// The answer is always true: observers are told of the change but cannot refuse it.
bool DataOnlineManagerImp::beforeOnlineUpdate(const TileDataKey& key, OnlineAction action) {
  DBL_LOG(kDataLogDebug, kTagOnline, "enter DataOnlineManagerImp::beforeOnlineUpdate type %d source %d action %d",
          key.dataType, key.source, static_cast<int>(action));
  notify(key, action, true);
  DBL_LOG(kDataLogDebug, kTagOnline, "%s", "leave DataOnlineManagerImp::beforeOnlineUpdate");
  return true;
}

bool DataOnlineManagerImp::afterOnlineUpdate(const TileDataKey& key, OnlineAction action, bool /*result*/) {
  DBL_LOG(kDataLogDebug, kTagOnline, "enter DataOnlineManagerImp::afterOnlineUpdate type %d source %d action %d",
          key.dataType, key.source, static_cast<int>(action));
  notify(key, action, false);
  DBL_LOG(kDataLogDebug, kTagOnline, "%s", "leave DataOnlineManagerImp::afterOnlineUpdate");
  return true;
}

// ---------------------------------------------------------------------------
// Keys and files

std::string DataOnlineManagerImp::fileSuffix(const OnlineTileDataKey& key) {
  char buffer[kOnlineSuffixBytes];
  // Other data types keep an empty suffix. With layerId 7 and subLayerId 3, the sub-layer type
  // gives "3" and the two pair types give "7_3". With subLayerId 0 the sub-layer type falls back
  // to the layer and gives "7", while the pair types give "7_0".
  buffer[0] = '\0';
  if (key.dataType == kOnlineLayerBySubLayerDataType) {
    snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(key.subLayerId != 0 ? key.subLayerId : key.layerId));
  } else if (key.dataType == kOnlineLayerPairDataType || key.dataType == kOnlineTextKeyDataType) {
    snprintf(buffer, sizeof(buffer), "%d_%d", static_cast<int>(key.layerId), static_cast<int>(key.subLayerId));
  }
  return buffer;
}

// Callers name a store either by data type with source id 0 or by source id with data type 0. The
// path is returned even when no file is there; `exists` says whether the helper knew the store and
// its file is on disk at this moment. Without a provider or helper the path is empty.
std::string DataOnlineManagerImp::storeFile(int32_t dataType, int32_t dataSourceId, const std::string& suffix,
                                            bool* exists) {
  *exists = false;
  DataURFileNameHelper* names = provider_ != nullptr ? provider_->getURFileNameHelper() : nullptr;
  if (names == nullptr) return std::string();
  std::string path;
  bool found = false;
  names->getURFileName(path, 0, dataType, found, false, false, dataSourceId, suffix.c_str(), false);
  *exists = found && !path.empty() && access(path.c_str(), F_OK) == 0;
  return path;
}

DataSourceRegistry* DataOnlineManagerImp::registry() const {
  return provider_ != nullptr ? provider_->getDataSourceRegistry() : nullptr;
}

void DataOnlineManagerImp::closeHandle(const std::string& path) {
  DataFdHandlerManagerImp* handles = provider_ != nullptr ? provider_->getFdHandlerManager() : nullptr;
  if (handles != nullptr) handles->closeHandlerByPath(path.c_str());
}

// Callers hold the gate of the store closed. The handle goes first because an unlinked file lives
// on for as long as it is open, and reads and writes through an old handle would go to a file no
// longer found under its name. The answer is also false when the file had already gone.
bool DataOnlineManagerImp::closeAndDelete(const std::string& path) {
  if (path.empty()) return false;
  closeHandle(path);
  return unlink(path.c_str()) == 0;
}

// ---------------------------------------------------------------------------
// Data sources

bool DataOnlineManagerImp::registerDataSource(const DataSourceInfo* info, int32_t* outId) {
  DataSourceRegistry* sources = registry();
  return sources != nullptr && sources->registerSource(info, outId);
}

// Looks up the path and closes the handle while the source is still registered, since the lookup
// goes by its id. This method itself does not delete the file.
bool DataOnlineManagerImp::unregisterDataSource(int32_t dataSourceId) {
  DataSourceRegistry* sources = registry();
  if (sources == nullptr) return false;
  bool exists = false;
  const std::string path = storeFile(0, dataSourceId, std::string(), &exists);
  if (exists) closeHandle(path);
  return sources->unregisterSource(dataSourceId);
}

// Deletes the source's file but keeps the source registered. False means an unknown source or no
// registry; a registered source answers true even when it has no file. Unlike the cache clearing
// by id, this does not ask whether the type is exempt.
bool DataOnlineManagerImp::clearDataSource(int32_t dataSourceId) {
  DataSourceRegistry* sources = registry();
  if (sources == nullptr || !sources->isRegistered(dataSourceId)) return false;
  const int32_t dataType = sources->getDataType(dataSourceId);
  bool exists = false;
  const std::string path = storeFile(0, dataSourceId, std::string(), &exists);
  if (exists) {
    // The data profiler forgets the pending access counts of the type.
    if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) {
      profiler->clearDataTypeAccess(static_cast<uint32_t>(dataType));
    }
    // Closes the gate of the data type, so operations on other sources of that type are turned
    // away for the moment as well.
    GateClearing clearing(*this, gateIndex(dataType));
    if (clearing.ok()) closeAndDelete(path);
  }
  if (DataURFileNameHelper* names = provider_->getURFileNameHelper()) names->refeshOnlineURFileStatus(0, dataSourceId);
  return true;
}

int32_t DataOnlineManagerImp::getDataSourceId(const char* name) {
  DataSourceRegistry* sources = registry();
  return sources != nullptr ? sources->findIdByName(name) : DataSourceRegistry::kNoId;
}

// Nothing is recycled through this call, whatever the level.
bool DataOnlineManagerImp::recycle(int32_t /*level*/) { return false; }

// ---------------------------------------------------------------------------
// Tile operations

namespace {

constexpr const char* kTagData = "online.data";
constexpr const char* kTagLnds = "lnds";
constexpr const char* kTagLndsTile = "lnds.tile";
constexpr int16_t kNoRegion = 0;
// retainBlobBuffer's answer for a block that had one holder; a marker for a
// block that was not retained.
constexpr int32_t kSoleHolderRetained = 2;
constexpr int32_t kNotRetained = -1;

// A TileData over the caller's bytes must not free them.
void keepCallerBytes(void* /*data*/, int32_t /*size*/) {}

bool isSource(int32_t dataType) { return RenderStorageConfigManager::isSourceDataType(dataType); }

// Moves the bytes of a read into the caller's buffer, which the caller frees
// with free. Bytes that only `data` holds are handed over as they are; bytes
// that another holder shares (or that another deleter frees) are copied.
bool handOver(TileData& data, TileDataBuffer& out) {
  // Emptied first, so a caller that frees the buffer after a failure frees a null pointer.
  out.data = nullptr;
  out.size = 0;
  void* bytes = data.getData();
  const int32_t size = data.getSize();
  // A read without bytes succeeds with an empty buffer; false is left for an allocation that
  // failed.
  if (bytes == nullptr || size <= 0) return true;
  // Bytes with a release callback of their own cannot go to a caller that uses free, so they are
  // not retained and take the copying way. For the others the retain keeps the block alive while
  // `data` lets go, and its answer counts the holders: 2 is `data` and this call, anything else
  // leads to a copy.
  const int32_t holders = data.releaseCallback() == nullptr ? retainBlobBuffer(bytes) : kNotRetained;
  if (holders == kSoleHolderRetained) {
    data.setData(nullptr, 0);  // `data` lets go: this call is the last holder
    releaseBlobBuffer(bytes);  // and lets go too: the bytes are the caller's
    out.data = static_cast<uint8_t*>(bytes);
    out.size = size;
    return true;
  }
  void* copy = malloc(static_cast<size_t>(size));
  if (copy != nullptr) {
    memcpy(copy, bytes, static_cast<size_t>(size));
    out.data = static_cast<uint8_t*>(copy);
    out.size = size;
  }
  // Gives back the hold taken above; a block that was not retained has nothing to give back.
  if (holders != kNotRetained) releaseBlobBuffer(bytes);
  return copy != nullptr;
}

// Callers use this for source data types only, hence source 1. The layer ids and texts of the
// online key are not passed on to observers.
TileDataKey observedKey(const OnlineTileDataKey& key) {
  TileDataKey told;
  told.tileId = key.tileId;
  told.dataType = key.dataType;
  told.source = 1;
  told.dataSourceId = key.dataSourceId;
  return told;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lane-level tiles

MemTileCache* DataOnlineManagerImp::laneCache() {
  // Null without a provider, a cache manager or the cache itself; callers then work with the store
  // alone.
  MemCacheManager* caches = provider_ != nullptr ? provider_->getMemCacheManager() : nullptr;
  return caches != nullptr ? caches->getCache(kMemCacheIdLaneTiles) : nullptr;
}

// Wraps the caller's bytes in a temporary tile and packs it together with `textKey`. The outputs
// are written only on success, and the packed block then belongs to the caller. A negative size,
// or a null pointer with a size above 0, is refused.
bool DataOnlineManagerImp::packLaneTile(uint64_t tileId, const TileDataBuffer& in, const std::string& textKey,
                                        void** packed, int32_t* packedSize) {
  if (provider_ == nullptr || packer_ == nullptr || in.size < 0 || (in.size > 0 && in.data == nullptr)) return false;
  // Size 0 is a valid tile and is packed as a set without parts.
  const int32_t parts = in.size >= 1 ? 1 : 0;
  TileDataSet* tile = provider_->createLndsTile(parts);
  if (tile == nullptr) return false;
  // Only the low 32 bits of the id are kept: 0x100000005 becomes 5.
  tile->setTileId(static_cast<int32_t>(static_cast<uint32_t>(tileId)));
  if (parts == 1) {
    TileData* part = tile->getTileData(0);
    // Releasing the temporary tile below must leave the bytes of `in` alone, since they still
    // belong to the caller.
    part->setReleaseCallback(keepCallerBytes);
    part->setData(in.data, in.size);
  }
  TileDataBuffer blob;
  const bool ok = packer_->pack(*tile, textKey, blob) == lnds::kLndsBlobOk && blob.data != nullptr;
  // Released before the result is looked at, so a failed packing leaves no tile behind.
  provider_->releaseLndsTile(tile);
  if (!ok) return false;
  *packed = blob.data;
  *packedSize = blob.size;
  return true;
}

// Replaces the text key of a packed tile by unpacking it and packing it again. The old key and
// time stamp are received but not used. The result tells which half failed, and `packed` is
// written only for kRepackDone.
DataOnlineManagerImp::RepackResult DataOnlineManagerImp::repackLaneBlob(const uint8_t* blob, int32_t size,
                                                                        const std::string& textKey, void** packed,
                                                                        int32_t* packedSize) {
  if (provider_ == nullptr || packer_ == nullptr) return kRepackUnpackFailed;
  TileDataBuffer in;
  // The buffer type takes a plain pointer, so the const goes here; the blob still belongs to the
  // caller and is not freed in this method.
  in.data = const_cast<uint8_t*>(blob);
  in.size = size;
  in.dataType = kOnlineLaneTileDataType;
  std::string oldKey;
  uint32_t oldTimeStamp = 0;
  TileDataSet* tile = nullptr;
  if (packer_->unpackCopy(in, oldKey, oldTimeStamp, tile) != lnds::kLndsBlobOk || tile == nullptr) {
    return kRepackUnpackFailed;
  }
  TileDataBuffer out;
  const bool ok = packer_->pack(*tile, textKey, out) == lnds::kLndsBlobOk && out.data != nullptr;
  provider_->releaseLndsTile(tile);
  if (!ok) return kRepackPackFailed;
  *packed = out.data;
  *packedSize = out.size;
  return kRepackDone;
}

// The answer is a flag, and bytes placed in `out` are the caller's to release with free. An
// invalid tile can carry bytes as well, so the buffer has to be freed on that flag too. While the
// gate is being cleared, `out` is left untouched.
int32_t DataOnlineManagerImp::getOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& out, void* extInfo) {
  GateUser user(*this, key.dataType);
  DBL_LOG(kDataLogInfo, kTagData, "enter DataOnlineManagerImp::getOnlineTileData key %llu datatype %d sourceid %d",
          static_cast<unsigned long long>(key.tileId), key.dataType, key.dataSourceId);
  if (user.updating()) {
    DBL_LOG(kDataLogInfo, kTagData, "%s", "leave DataOnlineManagerImp::getOnlineTileData TileDataFlagUpdating");
    return kTileDataFlagUpdating;
  }
  if (accessor_ == nullptr) return kTileDataFlagNothing;
  if (key.dataType == kOnlineLaneTileDataType) {
    if (MemCacheHandler* lane = laneCache()) {
      TileData cached;
      // The memory cache is keyed by the low 32 bits of the tile id. Anything unusable, such as a
      // miss, an empty entry or a failed allocation, falls through to the store.
      if (getTileDataFromMemCache(lane, static_cast<int32_t>(key.tileId), key.dataType, &cached, 0) &&
          cached.getSize() > 0 && cached.getData() != nullptr) {
        // The cached block stays in the cache, while the caller will free what it gets, so it
        // receives a copy.
        void* copy = malloc(static_cast<size_t>(cached.getSize()));
        if (copy != nullptr) {
          memcpy(copy, cached.getData(), static_cast<size_t>(cached.getSize()));
          out.data = static_cast<uint8_t*>(copy);
          out.size = cached.getSize();
          out.dataType = key.dataType;
          setState(extInfo, kOnlineStateFromMemCache);
          DBL_LOG(kDataLogInfo, kTagLndsTile, "load from cache\xef\xbc\x8ctileID=%d, datatype=%d",
                  static_cast<int>(key.tileId), key.dataType);
          return kTileDataFlagValid;
        }
      }
    }
  }
  const std::string suffix = fileSuffix(key);
  TileData data;
  int32_t flag = kTileDataFlagNothing;
  // Tiles of this type are found by their second text instead of a number; the layer ids only
  // choose the file, through the suffix.
  if (key.dataType == kOnlineTextKeyDataType) {
    flag = accessor_->getTileDataFromStringKey(key.secondText, kNoRegion, static_cast<uint8_t>(key.dataType), &data,
                                               false, key.dataSourceId, suffix.c_str());
  } else {
    flag = accessor_->getOnlineTileData(key.tileId, kNoRegion, static_cast<uint8_t>(key.dataType), &data, false, false,
                                        kHandleModeDefault, key.dataSourceId, suffix.c_str(),
                                        static_cast<TileDataExtInfo*>(extInfo));
  }
  // A valid or invalid read whose bytes could not be copied is reported as nothing, so those flags
  // do not come with a lost buffer.
  if ((flag == kTileDataFlagInvalid || flag == kTileDataFlagValid) && !handOver(data, out)) {
    flag = kTileDataFlagNothing;
  }
  out.dataType = key.dataType;
  DBL_LOG(kDataLogInfo, kTagData, "leave DataOnlineManagerImp::getOnlineTileData flag %d", flag);
  return flag;
}

// Reads a batch of one data type under a single count at the gate. Entries the caller marked
// `skip` keep their flag and are not looked up in memory.
void DataOnlineManagerImp::getOnlineTileDatas(int32_t dataType, int32_t dataSourceId, OnlineTileRead* tiles,
                                              size_t count) {
  GateUser user(*this, dataType);
  for (size_t i = 0; i < count; ++i) {
    // Set beforehand, so a tile that no later step fills in answers that nothing was found.
    if (!tiles[i].skip) tiles[i].flag = kTileDataFlagNothing;
  }
  if (user.updating()) {
    DBL_LOG(kDataLogInfo, kTagData, "%s", "DataOnlineManagerImp::getOnlineTileDatas TileDataFlagUpdating");
    for (size_t i = 0; i < count; ++i) {
      if (!tiles[i].skip) tiles[i].flag = kTileDataFlagUpdating;
    }
    return;
  }
  if (accessor_ == nullptr) return;
  // The memory cache answers first (looked up under one taking of its
  // lock); the tiles it holds are not read again.
  std::vector<size_t> cachedTiles;
  if (MemCacheHandler* lane = dataType == kOnlineLaneTileDataType ? laneCache() : nullptr) {
    lane->lock();
    // A cache without tiles of the type is not asked tile by tile.
    const size_t asked = lane->keyCount(dataType) > 0 ? count : 0;
    for (size_t i = 0; i < asked; ++i) {
      OnlineTileRead& tile = tiles[i];
      if (tile.skip) continue;
      const MemCacheValue value = lane->get(MemCacheKey(static_cast<uint32_t>(tile.tileId), 0u, dataType));
      if (!value.valid() || value.record.data == nullptr || value.record.size <= 0) continue;
      void* copy = malloc(static_cast<size_t>(value.record.size));
      if (copy == nullptr) continue;
      // The bytes are copied before the lock is released, so the result does not depend on the
      // entry staying in the cache.
      memcpy(copy, value.record.data, static_cast<size_t>(value.record.size));
      tile.data = static_cast<uint8_t*>(copy);
      tile.size = value.record.size;
      tile.flag = kTileDataFlagValid;
      tile.state = kOnlineStateFromMemCache;
      // Borrows the caller's own mark to keep the accessor from reading this tile again. Of tiles
      // 0, 1 and 2 with 0 skipped by the caller and 1 found in memory, only 2 is left to read;
      // afterwards `skip` is cleared for 1 and stays set for 0.
      tile.skip = true;
      cachedTiles.push_back(i);
    }
    lane->unlock();
  }
  accessor_->getOnlineTileDatas(static_cast<uint8_t>(dataType), dataSourceId, nullptr, tiles, count);
  for (size_t i : cachedTiles) tiles[i].skip = false;
}

bool DataOnlineManagerImp::addOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& in, uint64_t* outTileId,
                                             void* extInfo) {
  return writeTile(key, in, outTileId, extInfo, kOnlineDataStatusAdd);
}

bool DataOnlineManagerImp::updateOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& in, void* extInfo) {
  return writeTile(key, in, nullptr, extInfo, kOnlineDataStatusUpdate);
}

// Adding and updating differ only in the status, the action told to observers and the accessor
// call. The bytes are prepared before any observer hears of the write, so a refused input or a
// gate being cleared returns without a notification. `in` stays with the caller throughout.
bool DataOnlineManagerImp::writeTile(const OnlineTileDataKey& key, TileDataBuffer& in, uint64_t* outTileId,
                                     void* extInfo, OnlineDataStatus status) {
  const bool add = status == kOnlineDataStatusAdd;
  const char* name = add ? "addOnlineTileData" : "updateOnlineTileData";
  GateUser user(*this, key.dataType);
  DBL_LOG(kDataLogInfo, kTagData, "enter DataOnlineManagerImp::%s tileid %llu datatype %d sourceid %d size %d", name,
          static_cast<unsigned long long>(key.tileId), key.dataType, key.dataSourceId, in.size);
  if (user.updating()) {
    DBL_LOG(kDataLogInfo, kTagData, "leave DataOnlineManagerImp::%s TileDataFlagUpdating", name);
    setState(extInfo, kOnlineStateUpdating);
    return false;
  }
  TileData data;
  if (key.dataType == kOnlineLaneTileDataType) {
    void* packed = nullptr;
    int32_t packedSize = 0;
    // Lane tiles are stored packed with the first text as their key; all other types are written
    // as they came.
    if (!packLaneTile(key.tileId, in, key.firstText, &packed, &packedSize)) {
      setState(extInfo, kOnlineStatePrepareFailed);
      return false;
    }
    data.setData(packed, packedSize);  // freed with free when `data` goes
  } else {
    // Size 0 passes, even with a null pointer; only a negative size or missing bytes are refused.
    if (in.size < 0 || (in.size > 0 && in.data == nullptr)) {
      setState(extInfo, kOnlineStatePrepareFailed);
      return false;
    }
    data.setReleaseCallback(keepCallerBytes);
    data.setData(in.data, in.size);
  }
  // Filled in before the store is asked, so a caller may find the id here even if the add then
  // fails.
  if (add && outTileId != nullptr) *outTileId = key.tileId;
  const std::string suffix = fileSuffix(key);
  const OnlineAction action = add ? ONLINE_ACTION_ADD : ONLINE_ACTION_UPDATE;
  // Observers hear only of source data types. Nothing returns between the two calls below, so each
  // announcement is followed by its closing call, also when the store refuses the tile.
  const bool notifies = isSource(key.dataType);
  if (notifies) beforeOnlineUpdate(observedKey(key), action);
  bool result = false;
  if (key.dataType == kOnlineTextKeyDataType) {
    if (accessor_ != nullptr) {
      result = add ? accessor_->addBlobDataForStringKey(key.secondText, kNoRegion, static_cast<uint8_t>(key.dataType),
                                                        &data, false, key.dataSourceId, suffix.c_str(),
                                                        static_cast<TileDataExtInfo*>(extInfo))
                   : accessor_->updateBlobDataForStringKey(
                         key.secondText, kNoRegion, static_cast<uint8_t>(key.dataType), &data, false, key.dataSourceId,
                         suffix.c_str(), static_cast<TileDataExtInfo*>(extInfo));
    }
  } else {
    result = handleTileData(key.tileId, kNoRegion, static_cast<char>(key.dataType), &data, key.dataSourceId, status,
                            suffix.c_str(), extInfo);
  }
  if (notifies) afterOnlineUpdate(observedKey(key), action, true);
  DBL_LOG(kDataLogInfo, kTagData, "leave DataOnlineManagerImp::%s ret %d", name, result ? 1 : 0);
  return result;
}

// Common last step of writing and removing for tiles with a numeric id. `data` may be null for a
// removal only; `extInfo` receives a state when a write fails.
bool DataOnlineManagerImp::handleTileData(uint64_t tileId, int16_t region, char dataType, TileData* data,
                                          int32_t dataSourceId, OnlineDataStatus& status, const char* suffix,
                                          void* extInfo) {
  if (accessor_ == nullptr) return false;
  // Undoes the narrowing to char at the callers: type 200 arrives as -56 where char is signed and
  // becomes 200 again here.
  const uint8_t type = static_cast<uint8_t>(dataType);
  TileDataExtInfo* info = static_cast<TileDataExtInfo*>(extInfo);
  const int64_t key = static_cast<int64_t>(tileId);
  switch (status) {
    case kOnlineDataStatusRemove:
      // Tile id 0 is no single tile: it removes the whole table of the data type. A caller that
      // means one tile must not pass 0.
      if (tileId != 0) return accessor_->removeBlobData(key, region, type, false, dataSourceId, suffix);
      return accessor_->removeDataTypeTable(type, false, dataSourceId, suffix);
    case kOnlineDataStatusUpdate: {
      if (data == nullptr) return false;
      const bool updated = accessor_->updateBlobData(key, region, type, data, false, dataSourceId, suffix, info);
      if (!updated) setState(extInfo, kOnlineStateStoreFailed);
      return updated;
    }
    case kOnlineDataStatusAdd: {
      if (data == nullptr) return false;
      bool added = accessor_->addBlobData(key, region, type, data, false, dataSourceId, suffix, info);
      if (!added) setState(extInfo, kOnlineStateStoreFailed);
      if (type != kOnlineLaneTileDataType) return added;
      MemCacheHandler* lane = laneCache();
      if (lane == nullptr) return added;
      const int32_t cacheKey = static_cast<int32_t>(tileId);
      if (added) {
        // Reads ask the memory cache first, so a copy kept from an earlier refused add would hide
        // the tile just stored.
        lane->remove(MemCacheKey(static_cast<uint32_t>(cacheKey), 0, type));
        return true;
      }
      // The store refused it: keep the tile in memory at least.
      const bool cached =
          putBlobToMemCache(lane, cacheKey, 0, type, data->getData(), data->getSize(), data->releaseCallback(), 0);
      if (!cached) setState(extInfo, kOnlineStateLaneSaveFailed);
      DBL_LOG(kDataLogInfo, kTagLndsTile, "save tile failed!tileid:%d, type:%d, size:%d, flagCache:%d", cacheKey,
              static_cast<int>(type), data->getSize(), cached ? 1 : 0);
      return cached;
    }
    default:
      return false;
  }
}

// Removes one tile, or the whole table when a numeric key has tile id 0. Observers of source data
// types are told before and after, as for a write.
bool DataOnlineManagerImp::removeOnlineData(const OnlineTileDataKey& key) {
  GateUser user(*this, key.dataType);
  DBL_LOG(kDataLogInfo, kTagData, "enter DataOnlineManagerImp::removeOnlineData tileid %llu datatype %d sourceid %d",
          static_cast<unsigned long long>(key.tileId), key.dataType, key.dataSourceId);
  if (user.updating()) {
    DBL_LOG(kDataLogInfo, kTagData, "%s", "leave DataOnlineManagerImp::removeOnlineData TileDataFlagUpdating");
    return false;
  }
  const std::string suffix = fileSuffix(key);
  const bool notifies = isSource(key.dataType);
  if (notifies) beforeOnlineUpdate(observedKey(key), ONLINE_ACTION_REMOVE);
  bool result = false;
  if (key.dataType == kOnlineTextKeyDataType) {
    result = accessor_ != nullptr &&
             accessor_->removeBlobDataForStringKey(key.secondText, kNoRegion, static_cast<uint8_t>(key.dataType), false,
                                                   key.dataSourceId, suffix.c_str());
  } else {
    // Needs a variable of its own because handleTileData takes the status by reference.
    OnlineDataStatus status = kOnlineDataStatusRemove;
    result = handleTileData(key.tileId, kNoRegion, static_cast<char>(key.dataType), nullptr, key.dataSourceId, status,
                            suffix.c_str(), nullptr);
  }
  if (notifies) afterOnlineUpdate(observedKey(key), ONLINE_ACTION_REMOVE, true);
  DBL_LOG(kDataLogInfo, kTagData, "leave DataOnlineManagerImp::removeOnlineData ret %d", result ? 1 : 0);
  return result;
}

// Empties the table of a data type but leaves its file in place. The key is built only to find the
// suffix, and the tile id 0 passed below selects the whole table. No observer is told.
bool DataOnlineManagerImp::removeOnlineData(int32_t dataType, int32_t dataSourceId, uint32_t layerId,
                                            uint32_t subLayerId) {
  GateUser user(*this, dataType);
  DBL_LOG(kDataLogInfo, kTagData, "enter DataOnlineManagerImp::removeOnlineData dataType %d sourceid %d", dataType,
          dataSourceId);
  if (user.updating()) {
    DBL_LOG(kDataLogInfo, kTagData, "%s", "leave DataOnlineManagerImp::removeOnlineData TileDataFlagUpdating");
    return false;
  }
  OnlineTileDataKey key;
  key.layerId = layerId;
  key.subLayerId = subLayerId;
  key.dataType = dataType;
  const std::string suffix = fileSuffix(key);
  OnlineDataStatus status = kOnlineDataStatusRemove;
  const bool result =
      handleTileData(0, kNoRegion, static_cast<char>(dataType), nullptr, dataSourceId, status, suffix.c_str(), nullptr);
  DBL_LOG(kDataLogInfo, kTagData, "leave DataOnlineManagerImp::removeOnlineData ret %d", result ? 1 : 0);
  return result;
}

// Deletes the whole file where the other removals work inside it. It takes no GateUser, since its
// own count would keep the clearing below waiting until the limit. Observers are told even when
// there is no file, and the answer is always true.
bool DataOnlineManagerImp::removeOnlineDataWithFile(int32_t dataType, uint32_t layerId, uint32_t subLayerId) {
  DBL_LOG(kDataLogInfo, kTagData,
          "enter DataOnlineManagerImp::removeOnlineData dataType %d\xef\xbc\x8clayerId %d, subLayerId %d", dataType,
          static_cast<int>(layerId), static_cast<int>(subLayerId));
  TileDataKey told;
  told.dataType = dataType;
  told.source = isSource(dataType) ? 1 : 0;
  beforeOnlineUpdate(told, ONLINE_ACTION_REMOVE_FILE);
  OnlineTileDataKey key;
  key.layerId = layerId;
  key.subLayerId = subLayerId;
  key.dataType = dataType;
  bool exists = false;
  const std::string path = storeFile(dataType, 0, fileSuffix(key), &exists);
  if (exists) {
    // The data profiler forgets the pending access counts of the type.
    if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) {
      profiler->clearDataTypeAccess(static_cast<uint32_t>(dataType));
    }
    // Still in force while the file goes and opened at the end of this block, before the helper
    // and the observers are called.
    GateClearing clearing(*this, gateIndex(dataType));
    if (clearing.ok()) closeAndDelete(path);
  }
  if (DataURFileNameHelper* names = provider_ != nullptr ? provider_->getURFileNameHelper() : nullptr) {
    names->refeshOnlineURFileStatus(dataType, 0);
  }
  afterOnlineUpdate(told, ONLINE_ACTION_REMOVE_FILE, true);
  DBL_LOG(kDataLogInfo, kTagData, "%s", "leave DataOnlineManagerImp::removeOnlineData");
  return true;
}

// Gives a lane tile a new time without rewriting it: the sort value of its row changes first, then
// the time stamp inside the blob. Other data types are refused.
bool DataOnlineManagerImp::modifyOnlineDataTimeStamp(const OnlineTileDataKey& key, int32_t timestamp) {
  GateUser user(*this, key.dataType);
  DBL_LOG(kDataLogInfo, kTagData,
          "enter DataOnlineManagerImp::modifyOnlineDataTimeStamp tileid %llu type %d sourceid %d",
          static_cast<unsigned long long>(key.tileId), key.dataType, key.dataSourceId);
  if (user.updating()) {
    DBL_LOG(kDataLogInfo, kTagData, "%s", "leave DataOnlineManagerImp::modifyOnlineDataTimeStamp TileDataFlagUpdating");
    return false;
  }
  if (key.dataType != kOnlineLaneTileDataType || accessor_ == nullptr) return false;
  const std::string suffix = fileSuffix(key);
  const uint8_t type = static_cast<uint8_t>(key.dataType);
  const int64_t rowKey = static_cast<int64_t>(key.tileId);
  // Widened to 64 bits before the multiplication, because a present-day time in milliseconds does
  // not fit into 32.
  bool result = accessor_->modifySortValue(rowKey, type, static_cast<int64_t>(timestamp) * kOnlineMillisPerSecond,
                                           false, key.dataSourceId, suffix.c_str());
  if (result) {
    const uint32_t value = static_cast<uint32_t>(timestamp);
    // Spelled out byte by byte, lowest first, so the stored form does not depend on the machine:
    // 0x01020304 is written as 04 03 02 01.
    const uint8_t bytes[kLaneBlobTimestampBytes] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                                    static_cast<uint8_t>(value >> 16),
                                                    static_cast<uint8_t>(value >> 24)};
    // Overwrites just these bytes in the stored blob, and only once the sort value has been
    // changed.
    result = accessor_->writeBlobPart(rowKey, type, bytes, kLaneBlobTimestampOffset, kLaneBlobTimestampBytes, false,
                                      key.dataSourceId, suffix.c_str());
  }
  DBL_LOG(kDataLogInfo, kTagData, "leave DataOnlineManagerImp::modifyOnlineDataTimeStamp ret %d", result ? 1 : 0);
  return result;
}

// Gives a stored tile a new version key by reading it, packing it again with the new text and
// writing it back as an update. Only the three lane data types are accepted; a tile that cannot be
// read as valid is left as it is.
bool DataOnlineManagerImp::modifyOnlineDataVersion(const OnlineTileDataKey& key) {
  GateUser user(*this, key.dataType);
  const unsigned long long tileId = static_cast<unsigned long long>(key.tileId);
  DBL_LOG(kDataLogInfo, kTagData, "enter DataOnlineManagerImp::modifyOnlineDataVersion tileid %llu type %d sourceid %d",
          tileId, key.dataType, key.dataSourceId);
  if (user.updating()) {
    DBL_LOG(kDataLogInfo, kTagData, "%s", "leave DataOnlineManagerImp::modifyOnlineDataVersion TileDataFlagUpdating");
    return false;
  }
  TileDataBuffer stored;
  // Counts this thread at the gate a second time. If a clearing began in between, the inner call
  // answers that the gate is updating and this method leaves, so the clearing is not held up.
  const int32_t flag = getOnlineTileData(key, stored, nullptr);
  // A read that found bytes it did not accept still hands them over.
  std::unique_ptr<uint8_t, decltype(&free)> blob(stored.data, &free);
  if (flag != kTileDataFlagValid) {
    DBL_LOG(kDataLogInfo, kTagLnds, "tileblob no exist, tileid %llu type %d sourceid %d", tileId, key.dataType,
            key.dataSourceId);
    return false;
  }
  std::string textKey;
  if (key.dataType == kOnlineLaneGuideDataType || key.dataType == kOnlineLanePosDataType) {
    // Guide and position tiles join both texts with the separator, whereas lane tiles use the
    // first text alone, as in writeTile.
    textKey = key.firstText + kOnlineVersionKeySeparator + key.secondText;
  } else if (key.dataType == kOnlineLaneTileDataType) {
    textKey = key.firstText;
  } else {
    DBL_LOG(kDataLogInfo, kTagLnds, "wrong type, tileid %llu type %d sourceid %d", tileId, key.dataType,
            key.dataSourceId);
    return false;
  }
  void* packed = nullptr;
  int32_t packedSize = 0;
  const int32_t repack = repackLaneBlob(stored.data, stored.size, textKey, &packed, &packedSize);
  if (repack == kRepackUnpackFailed) {
    DBL_LOG(kDataLogInfo, kTagLnds, "data blob unpack failed, tileid %llu type %d sourceid %d", tileId, key.dataType,
            key.dataSourceId);
    return false;
  }
  if (repack == kRepackPackFailed) {
    DBL_LOG(kDataLogInfo, kTagLnds, "pack failed, tileid %llu type %d sourceid %d", tileId, key.dataType,
            key.dataSourceId);
    return false;
  }
  // The repacked block replaces the old one, which is freed before the write so that both are not
  // kept during it. `stored` must not be used after this.
  blob.reset();
  TileData data;
  data.setData(packed, packedSize);
  const std::string suffix = fileSuffix(key);
  OnlineDataStatus status = kOnlineDataStatusUpdate;
  const bool result = handleTileData(key.tileId, kNoRegion, static_cast<char>(key.dataType), &data, key.dataSourceId,
                                     status, suffix.c_str(), nullptr);
  DBL_LOG(kDataLogInfo, kTagData, "leave DataOnlineManagerImp::modifyOnlineDataVersion ret %d", result ? 1 : 0);
  return result;
}

// Answers kOnlineFrequencyUpdating while the gate is being cleared, which tells the caller that
// the counts were not taken. Every other path answers 0, also when the type keeps no frequencies.
int32_t DataOnlineManagerImp::updateFrequency(int32_t dataType, const std::map<uint64_t, int32_t>& counts) {
  GateUser user(*this, dataType);
  DBL_LOG(kDataLogInfo, kTagData, "datatype %d", dataType);
  if (user.updating()) return kOnlineFrequencyUpdating;
  const int32_t mode = RenderStorageConfigManager::getInstance().getFrequencyMode(dataType);
  if (mode == kOnlineFrequencyModeNone || accessor_ == nullptr) return 0;
  // The mode becomes a single flag here: true for the shared mode, false for any other mode that
  // keeps frequencies.
  accessor_->updateTileDataFrequency(static_cast<uint8_t>(dataType), counts, mode == kOnlineFrequencyModeShared);
  return 0;
}

}  // namespace veld
