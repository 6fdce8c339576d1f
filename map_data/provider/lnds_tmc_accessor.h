// Lane-level traffic ("TMC") tiles: short-lived tiles that the online service
// stores in the "LNDS_TMC" store (data type 39) with the time they were
// packed. getTmcTile answers with what the store holds and, in the same
// call, asks the lane-level online service for the tiles that are missing,
// older than 120 seconds or of another traffic version, unless the service
// counts the request as a repeat.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "map_data/loader/tile_data_buffer.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/lnds_tile_types.h"
#include "map_data/tile/tile_data_ext_info.h"

namespace veld {

class IDataProvider;
struct OnlineTileRead;

namespace lnds {

class LndsDataAccessor;
class LndsTileServiceImpl;

// A stored traffic tile is current for this many seconds.
constexpr uint32_t kLndsTmcFreshSeconds = 120;

// Input of the repeat check.
struct RepeatRequestInfo {
  uint32_t key = 0;
  std::string localVersion;
  std::string secondText;
  bool fromCache = false;
  int32_t flag = 0;
};

// The lane-level online service of a provider (null when it has none), and
// the time in seconds (the service's clock when there is one).
LndsTileServiceImpl* LndsOnlineServiceOf(IDataProvider* provider);
uint32_t LndsNowSeconds(IDataProvider* provider);

// What the reads of one batch of traffic tiles share: the data source id
// of the traffic store, the time the tiles' ages are taken at and the
// read-result record each read refills.
struct LndsTmcReadBatch {
  struct ExtInfoRelease {
    void operator()(TileDataExtInfo* info) const { TileDataExtInfo::release(info); }
  };
  int32_t sourceId = 0;
  uint32_t nowSeconds = 0;
  std::unique_ptr<TileDataExtInfo, ExtInfoRelease> extInfo;
};

// The two reads of the data accessor that the traffic tiles use.
class LndsTmcReads {
 public:
  // The batch values of a read now (a provider without online data manager
  // gives source id 0).
  static LndsTmcReadBatch beginBatch(IDataProvider* provider);
  // The stored tile into `buffer` (malloc bytes the caller frees): 2 when
  // it exists (with its age checked), else the store's answer; 0 without a
  // provider or when its time stamp cannot be read.
  static int32_t getOnlineTmcTileData(IDataProvider* provider, uint64_t tileKey, TileDataBuffer& buffer,
                                      uint32_t& timeStamp, bool& overdue, bool& fromCache);
  // As above with the values of a batch begun by beginBatch.
  static int32_t getOnlineTmcTileData(IDataProvider* provider, const LndsTmcReadBatch& batch, uint64_t tileKey,
                                      TileDataBuffer& buffer, uint32_t& timeStamp, bool& overdue, bool& fromCache);
  // The stored tiles of a list at once, the store taken once: each tile
  // not skipped gets the store's answer, bytes and read state that
  // getOnlineTmcTileData starts from (none without a provider or online
  // data manager). checkStoredTile finishes each.
  static void readStoredTiles(IDataProvider* provider, const LndsTmcReadBatch& batch, OnlineTileRead* tiles,
                              size_t count);
  // The time-stamp and age check of a tile the store answered with
  // `answer`: the answer getOnlineTmcTileData gives (a tile whose stamp
  // cannot be read is freed and answers 0).
  static int32_t checkStoredTile(const LndsTmcReadBatch& batch, uint64_t tileKey, int32_t answer,
                                 TileDataBuffer& buffer, uint32_t& timeStamp, bool& overdue);
  // True when the online service counts the request as a repeat.
  static bool checkRepeatRequest(IDataProvider* provider, int32_t type, RepeatRequestInfo& info);
  // Removes a stored traffic tile.
  static void removeStoredTile(IDataProvider* provider, uint64_t tileKey);
};

class LndsTmcAccessor {
 public:
  LndsTmcAccessor() = default;
  virtual ~LndsTmcAccessor() = default;
  LndsTmcAccessor(const LndsTmcAccessor&) = delete;
  LndsTmcAccessor& operator=(const LndsTmcAccessor&) = delete;

  void setDataProvider(IDataProvider* provider);
  // One element per tile id, in order, appended to `out`; 0, or -1 for no
  // ids. `inRequesting[i]` tells that tile i is being requested already (it
  // may be shorter than the ids).
  int32_t getTmcTile(const std::vector<uint32_t>& tileIds, const std::vector<bool>& inRequesting,
                     std::vector<LndsTileBlob>& out);
  int32_t inUse() const { return inUse_.load(std::memory_order_seq_cst); }

 private:
  std::atomic<IDataProvider*> provider_{nullptr};
  LndsMappingBlobHolder blobHolder_;
  std::atomic<int32_t> inUse_{0};
};

}  // namespace lnds
}  // namespace veld
