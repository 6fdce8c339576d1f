// The online data manager of a data provider: the one door through which the
// online map-data code reads, adds, updates and removes the tiles it keeps in
// the provider's stores, and through which the data module and the data
// profiler clear and recycle the online cache.
//
// Around the plain store operations of the data accessor it adds:
//  - a clearing gate per data type (data types sharing a store share a gate;
//    gate 0 stands for the whole online cache): while a gate is being
//    cleared, tile operations of its data types answer at once
//    (kTileDataFlagUpdating, false or -1) instead of waiting, and the
//    clearing waits until the operations already inside have left;
//  - observers told before and after every change of stored online data of
//    the source data types (and of every removal of a whole store file);
//  - lane-level tiles (data type 39) packed before they are stored, with the
//    lane-level memory tile cache as fallback; data type 108 keyed by text;
//    data types 57, 58 and 108 kept in one store file per layer.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qtk/observer_list.h"

namespace veld {

class DataAccessorImp;
struct OnlineTileRead;
class DataSourceInfo;
class DataSourceRegistry;
class IDataProvider;
namespace lnds {
class LndsMappingBlobHolder;
}  // namespace lnds
class MemTileCache;
class TileData;
struct TileDataBuffer;

// ---------------------------------------------------------------------------
// Named numbers of the online data manager

// Gates: one per gate index 0..123; gate 0 is the whole online cache.
constexpr int32_t kOnlineGateCount = 124;
constexpr int32_t kOnlineWholeCacheGate = 0;
// A clearing waits for the operations inside its gate in steps of 1 ms; it
// logs a watchdog line every kOnlineGateWatchdogMs and gives up (clearing
// nothing) after kOnlineGateWaitLimitMs.
constexpr uint32_t kOnlineGateWaitStepMs = 1;
constexpr int64_t kOnlineGateWatchdogMs = 1000;
constexpr int64_t kOnlineGateWaitLimitMs = 30000;

// Data types with special handling.
constexpr int32_t kOnlineLaneTileDataType = 39;
constexpr int32_t kOnlineLaneGuideDataType = 36;
constexpr int32_t kOnlineLanePosDataType = 37;
constexpr int32_t kOnlineTextKeyDataType = 108;
constexpr int32_t kOnlineLayerBySubLayerDataType = 57;
constexpr int32_t kOnlineLayerPairDataType = 58;
// Store-file suffixes are formed in a buffer of this size.
constexpr size_t kOnlineSuffixBytes = 512;
// Separator of the two text parts of a lane-level version key.
constexpr const char* kOnlineVersionKeySeparator = "@#@";

// Lane-level stored blob: the timestamp (seconds, little-endian) at this
// offset; the store's sort column holds it in milliseconds.
constexpr int32_t kLaneBlobTimestampOffset = 4;
constexpr int32_t kLaneBlobTimestampBytes = 4;
constexpr int64_t kOnlineMillisPerSecond = 1000;

// Read-result states (TileDataExtInfo::setState) set by this manager.
constexpr int32_t kOnlineStatePrepareFailed = 0;
constexpr int32_t kOnlineStateUpdating = 1;
constexpr int32_t kOnlineStateStoreFailed = 5;
constexpr int32_t kOnlineStateLaneSaveFailed = 6;
constexpr int32_t kOnlineStateFromMemCache = 8;

// Frequency modes (render storage configuration).
constexpr int32_t kOnlineFrequencyModeShared = 1;
constexpr int32_t kOnlineFrequencyModeNone = 6;

// Answers of updateFrequency and recycleCacheARC.
constexpr int32_t kOnlineFrequencyUpdating = -1;
constexpr int32_t kOnlineNotRecycled = -1;

// Data types whose runtime cache files clearCache() deletes, in order.
constexpr int32_t kRuntimeCacheClearDataTypes[] = {78, 96, 98, 91, 102, 119, 122};
// Position data types recycled by size, in order; the last one closes.
constexpr int32_t kPosRecycleDataTypes[] = {8, 9, 10};
// Render folder kind of the lane-level cache files.
constexpr int32_t kLaneRenderFolderKind = 2;
// The size-recycle line is logged for this many events per process.
constexpr int32_t kPosRecycleLogLimit = 6;

// ---------------------------------------------------------------------------

// Names one stored online tile.
struct OnlineTileDataKey {
  uint64_t tileId = 0;      // 0: no particular tile
  uint32_t layerId = 0;     // layer of a layered data type
  uint32_t subLayerId = 0;  // sub-layer of a layered data type
  int32_t dataType = 0;
  int32_t dataSourceId = 0;  // the registered data source; 0: the provider's own store
  std::string firstText;     // text key part (lane-level packing key; first part for 36 and 37)
  std::string secondText;    // text key of data type 108; second part for 36 and 37
};

// What observers are told.
struct TileDataKey {
  uint64_t tileId = 0;  // 0: the whole data type
  int32_t dataType = 0;
  int32_t source = 0;  // 1 for a source data type
  int32_t dataSourceId = 0;
};

// What happens to stored online data.
enum OnlineAction : int32_t {
  ONLINE_ACTION_ADD = 0,
  ONLINE_ACTION_UPDATE = 1,
  ONLINE_ACTION_REMOVE = 2,       // one tile, or all rows of a data type and source (tile id 0)
  ONLINE_ACTION_REMOVE_FILE = 3,  // the store file of a data type
};

// What a store write does.
using OnlineDataStatus = int32_t;
constexpr OnlineDataStatus kOnlineDataStatusAdd = 0;
constexpr OnlineDataStatus kOnlineDataStatusUpdate = 1;
constexpr OnlineDataStatus kOnlineDataStatusRemove = 2;

class IOnlineUpdateObserver {
 public:
  virtual ~IOnlineUpdateObserver() = default;
  // slot 0
  virtual void beforeUpdate(const TileDataKey& key, OnlineAction action) = 0;
  // slot 1
  virtual void afterUpdate(const TileDataKey& key, OnlineAction action) = 0;
};

// A store file of the render cache and its render folder kind.
struct RenderFileInfo {
  std::string path;
  int32_t folderType = 0;
};

// Rows of a data type in a render cache file not used since the last upload.
struct RenderCacheUselessInfo {
  int32_t dataType = 0;
  int32_t uselessCount = 0;
  int32_t totalCount = 0;
  std::string fileName;
};

class DataOnlineManagerImp {
 public:
  // `provider` (not owned) outlives the manager; without one every store
  // operation fails and the data-source operations answer false or 0.
  explicit DataOnlineManagerImp(IDataProvider* provider);
  virtual ~DataOnlineManagerImp();
  DataOnlineManagerImp(const DataOnlineManagerImp&) = delete;
  DataOnlineManagerImp& operator=(const DataOnlineManagerImp&) = delete;

  // Observer notification; always true. Observers run on the calling thread
  // with no lock of the manager held, so they may call back into it.
  virtual bool beforeOnlineUpdate(const TileDataKey& key, OnlineAction action);
  virtual bool afterOnlineUpdate(const TileDataKey& key, OnlineAction action, bool result);
  // Null is ignored; an observer is kept at most once per data type.
  virtual void addUpdateObserver(IOnlineUpdateObserver* observer, int32_t dataType);
  // Removes every occurrence; on return no other thread is inside a call of
  // that observer, so it may be destroyed.
  virtual void removeUpdateObserver(IOnlineUpdateObserver* observer, int32_t dataType);

  // Clearing and recycling of the online cache (always true where stated).
  virtual bool clearCache(int32_t dataSourceId);
  virtual bool clearCache();
  // Does nothing; false.
  virtual bool recycle(int32_t level);
  // File size after recycling, or -1 when the file's data types are unknown.
  virtual int32_t recycleCacheARC(int32_t folderType, const std::string& path);

  // A TileDataFlag (kTileDataFlag..., map_data/tile/tile_constants.h). On
  // kTileDataFlagInvalid and kTileDataFlagValid `out` holds malloc'd bytes
  // that belong to the caller. `extInfo`: a TileDataExtInfo or null.
  virtual int32_t getOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& out, void* extInfo);
  // getOnlineTileData of every tile not skipped of a list of one integer-
  // keyed data type and data source (no text key, no file suffix), the
  // store taken once for the list; each tile gets the answer a read of its
  // own would give.
  virtual void getOnlineTileDatas(int32_t dataType, int32_t dataSourceId, OnlineTileRead* tiles, size_t count);
  // Stores the caller's bytes (they stay the caller's); `outTileId`, when
  // given, receives the key's tile id.
  virtual bool addOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& in, uint64_t* outTileId, void* extInfo);
  virtual bool updateOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& in, void* extInfo);
  // A key with tile id 0 removes all rows of its data type and source in the
  // layer's file.
  virtual bool removeOnlineData(const OnlineTileDataKey& key);
  virtual bool removeOnlineData(int32_t dataType, int32_t dataSourceId, uint32_t layerId, uint32_t subLayerId);
  // Deletes the layer's store file of the data type; always true.
  virtual bool removeOnlineDataWithFile(int32_t dataType, uint32_t layerId, uint32_t subLayerId);
  // Lane-level tiles only: the stored timestamp (seconds).
  virtual bool modifyOnlineDataTimeStamp(const OnlineTileDataKey& key, int32_t timestamp);
  // Re-packs a stored lane-level blob under the key's current text key.
  virtual bool modifyOnlineDataVersion(const OnlineTileDataKey& key);

  // Data sources: the registry copies the description and gives an id from
  // 1 to 255 (0: none).
  virtual bool registerDataSource(const DataSourceInfo* info, int32_t* outId);
  // Closes the source's store handle (the file stays) and forgets the id.
  virtual bool unregisterDataSource(int32_t dataSourceId);
  // Deletes the source's store file; true when the id is registered.
  virtual bool clearDataSource(int32_t dataSourceId);
  virtual int32_t getDataSourceId(const char* name);

  // Older names of the same operations.
  bool openStore(const DataSourceInfo* info, int32_t* outId) { return registerDataSource(info, outId); }
  int32_t findStore(const char* name) { return getDataSourceId(name); }
  bool closeStore(int32_t dataSourceId) { return unregisterDataSource(dataSourceId); }
  bool deleteStore(int32_t dataSourceId) { return clearDataSource(dataSourceId); }

  // Deletes the files and their companions; the bytes deleted.
  virtual int64_t clearCacheByFilePath(std::vector<RenderFileInfo>& files);
  virtual void getRenderCacheUseless(int32_t folderType, const std::string& path, const std::string& fileName,
                                     std::map<uint32_t, std::vector<RenderCacheUselessInfo>>& result);
  virtual void recyclePosCacheBySize(uint32_t expectSize, int32_t dataType, const std::string& path);
  // 0, or -1 while the data type is being updated.
  virtual int32_t updateFrequency(int32_t dataType, const std::map<uint64_t, int32_t>& counts);

  // The store write of integer-keyed data by status (add, update, remove).
  bool handleTileData(uint64_t tileId, int16_t region, char dataType, TileData* data, int32_t dataSourceId,
                      OnlineDataStatus& status, const char* suffix, void* extInfo);

  // The store-file suffix of a key: the layer of data types 57, 58 and 108,
  // empty for all others.
  static std::string fileSuffix(const OnlineTileDataKey& key);
  // The gate index of a data type (the data type whose store it shares).
  static int32_t gateIndex(int32_t dataType);

  // Tests: how long a clearing waits for the operations inside its gate
  // before it gives up.
  void setGateWaitLimitMs(int64_t ms) { gateWaitLimitMs_.store(ms); }

 private:
  struct Gate {
    std::atomic<bool> clearing{false};
    std::atomic<int32_t> users{0};
    std::mutex mutex;  // one clearing of the gate at a time
  };
  // A tile operation inside a gate for its whole run. An operation of a data
  // type that a clearing of the whole cache stops also counts as a user of
  // gate 0, so that such a clearing waits for it as well.
  class GateUser {
   public:
    GateUser(DataOnlineManagerImp& manager, int32_t dataType);
    ~GateUser();
    GateUser(const GateUser&) = delete;
    GateUser& operator=(const GateUser&) = delete;
    bool updating() const;

   private:
    DataOnlineManagerImp& manager_;
    Gate* gate_;                        // null: the data type has no gate
    std::atomic<int32_t>* counter_;     // the gate's users, or the spare count
    std::atomic<int32_t>* wholeCache_;  // gate 0's users, when a clearing of the whole cache stops the data type
  };
  // A clearing of one gate (0: the whole cache): begun on construction,
  // waiting, bounded, until the operations inside have left; ended on
  // destruction. ok() is false when the wait gave up: the caller then
  // deletes nothing. A gate index outside the table clears nothing.
  class GateClearing {
   public:
    GateClearing(DataOnlineManagerImp& manager, int32_t gate);
    ~GateClearing();
    GateClearing(const GateClearing&) = delete;
    GateClearing& operator=(const GateClearing&) = delete;
    bool ok() const { return ok_; }

   private:
    void end();
    Gate* gate_ = nullptr;
    bool ok_ = true;
  };

  Gate* gateOf(int32_t dataType);
  void notify(const TileDataKey& key, OnlineAction action, bool before);
  DataSourceRegistry* registry() const;
  // Closes the handle of a store file and deletes it; true when deleted.
  bool closeAndDelete(const std::string& path);
  void closeHandle(const std::string& path);
  bool writeTile(const OnlineTileDataKey& key, TileDataBuffer& in, uint64_t* outTileId, void* extInfo,
                 OnlineDataStatus status);
  // The provider's lane-level memory tile cache, or null.
  MemTileCache* laneCache();
  // Packs a lane-level tile (the caller's bytes as its one part, none when
  // empty) under `textKey` into a new malloc'd blob.
  bool packLaneTile(uint64_t tileId, const TileDataBuffer& in, const std::string& textKey, void** packed,
                    int32_t* packedSize);
  // Unpacks a stored lane-level blob and packs it again under `textKey`.
  enum RepackResult { kRepackDone, kRepackUnpackFailed, kRepackPackFailed };
  RepackResult repackLaneBlob(const uint8_t* blob, int32_t size, const std::string& textKey, void** packed,
                              int32_t* packedSize);
  // The store file of a data type (online, `dataSourceId`, suffix).
  std::string storeFile(int32_t dataType, int32_t dataSourceId, const std::string& suffix, bool* exists);

  IDataProvider* provider_;
  std::unique_ptr<Gate[]> gates_;
  std::atomic<int32_t> spareUsers_{0};
  std::atomic<int64_t> gateWaitLimitMs_{kOnlineGateWaitLimitMs};

  // By data type; each observer at most once per data type.
  qtk::KeyedObserverList<IOnlineUpdateObserver> observers_;

  std::unique_ptr<lnds::LndsMappingBlobHolder> packer_;
  std::unique_ptr<DataAccessorImp> accessor_;
};

}  // namespace veld
