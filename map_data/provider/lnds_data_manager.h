// The lane-level data managers of a lane-level data provider (map, guide,
// position and VAE kinds), the lane-level accessor each of them reads
// through, and the lane-level tile content parser, the index of the
// lane-level tiles that the provider and the offline data manager consult.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "map_data/provider/lnds_bmd_id_accessor.h"
#include "map_data/provider/lnds_mapping_accessor.h"
#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/lnds_ribbon_geometry.h"
#include "map_data/provider/lnds_tile_types.h"
#include "map_data/provider/lnds_tmc_accessor.h"

namespace veld {

class IDataProvider;
class ILndsDBObserver;

namespace lnds {

// Kinds of lane-level data managers.
constexpr int32_t kLndsManagerMap = 0;
constexpr int32_t kLndsManagerPos = 1;
constexpr int32_t kLndsManagerGuide = 2;
constexpr int32_t kLndsManagerVAE = 3;

// The stores of the lane-level layer: one table "sfcTable" with the key
// column "key" and the blob column "blob" each.
struct LndsStoreRow {
  const char* name;
  int32_t dataType;
  const char* fileName;
};
constexpr LndsStoreRow kLndsStores[] = {
    {"LNDS", 36, "ld_v6.kpz"},
    {"LNDS_MAPPING", 37, "mp_v6.kpz"},
    {"LNDS_TMC", 39, "tmc_v6.kpz"},
};
constexpr const char* kLndsStoreTable = "sfcTable";
constexpr const char* kLndsStoreKeyColumn = "key";
constexpr const char* kLndsStoreBlobColumn = "blob";

// Parser type of the provider's lane-level tile content parser.
constexpr int32_t kLndsContentParserMain = 0;

// Reads lane tiles and mapping tiles for a list of tile ids, in one batch
// from the standard-map provider that attached itself (the peer), or under
// the provider's debug switch from the offline stores. The offline reads
// have no tile content index yet: they read nothing and give every id the
// status "not read".
class LndsDataAccessor {
 public:
  LndsDataAccessor() = default;
  virtual ~LndsDataAccessor() = default;
  LndsDataAccessor(const LndsDataAccessor&) = delete;
  LndsDataAccessor& operator=(const LndsDataAccessor&) = delete;

  // The lane-level provider (not owned).
  void setDataProvider(IDataProvider* provider);
  IDataProvider* getDataProvider() const { return provider_.load(); }
  // The standard-map provider (not owned) whose batch read serves the
  // reads; null until it attaches.
  void setSDDataProvider(IDataProvider* provider) { sdProvider_.store(provider); }
  IDataProvider* getSDDataProvider() const { return sdProvider_.load(); }
  // The text of the batch read of lane tiles into LndsTileBlobData.
  void setServiceText(const std::string& text);
  std::string serviceText() const;

  // One element per id, in order, into `out` (resized to the ids). False
  // without a peer or when its batch read fails.
  bool getLndsTile(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlob>& out, int32_t priority);
  bool getMappingTile(const std::string& sdVersion, const std::vector<uint32_t>& tileIds,
                      std::vector<LndsTileBlob>& out, int32_t priority);
  // Appends one element per id with its unpacked tile data array; 0, or -1
  // for no ids, no peer or a failed batch read.
  int32_t getLndsTileBlobData(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlobData>& out,
                              int32_t priority);
  int32_t getMappingTileBlobData(const std::string& sdVersion, const std::vector<uint32_t>& tileIds,
                                 std::vector<LndsTileBlobData>& out, int32_t priority);

 private:
  bool debugMode() const;
  bool batchRead(uint32_t requestType, int32_t priority, const std::string& text, const std::vector<uint32_t>& tileIds,
                 std::vector<LndsDataBlob>& answers) const;
  int32_t readBlobData(uint32_t requestType, const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlobData>& out,
                       int32_t priority);
  // The debug-switch reads: nothing to read yet.
  void readOffline(uint32_t kind, const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlob>* blobs,
                   std::vector<LndsTileBlobData>* datas) const;

  std::atomic<IDataProvider*> provider_{nullptr};
  std::atomic<IDataProvider*> sdProvider_{nullptr};
  LndsMappingBlobHolder blobHolder_;
  mutable std::mutex mutex_;
  std::string serviceText_;
};

// What the lane tile loaders and the lane tile cache read lane tiles
// through (a lane-level data manager; fakes in tests).
class ILndsDBManager {
 public:
  virtual ~ILndsDBManager() = default;
  // One element per id with its unpacked tile data array; false when the
  // read failed.
  virtual bool getLndsTileBlobData(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlobData>& datas) = 0;
  // Hands every element's arrays back and empties the list.
  virtual void releaseLndsTileBlobDatas(std::vector<LndsTileBlobData>& datas) = 0;
};

// The object through which every lane-level consumer reaches the lane and
// mapping tiles. It registers the three lane-level stores with the data
// provider, reads through its data accessor, parses mapping tiles, and
// counts its users of the lane-level online service so that the provider
// waits for them before it destroys the service.
class LndsDataManagerImpl : public ILndsDBManager {
 public:
  LndsDataManagerImpl();
  ~LndsDataManagerImpl() override;
  LndsDataManagerImpl(const LndsDataManagerImpl&) = delete;
  LndsDataManagerImpl& operator=(const LndsDataManagerImpl&) = delete;

  // Stores the provider (null is ignored), hands it to the accessors and
  // registers the stores that are not registered yet.
  virtual void setDataProvider(IDataProvider* provider);
  virtual IDataProvider* getDataProvider() const { return provider_.load(); }
  virtual void addObserver(ILndsDBObserver* observer);
  virtual void removeObserver(ILndsDBObserver* observer);
  // A priority of 0 reads at the provider's lane-level priority (0 without
  // a provider).
  virtual bool getLndsTile(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlob>& blobs, int32_t priority);
  virtual bool getMappingTile(const std::string& sdVersion, const std::vector<uint32_t>& tileIds,
                              std::vector<LndsTileBlob>& blobs, int32_t priority);
  // The stored traffic tiles, one element per id appended; missing, old
  // or outdated ones are requested online. False for no ids.
  virtual bool getTmcTile(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlob>& blobs);
  // The online service's traffic data version; 0 without one.
  virtual uint32_t getGlobalTmcVersion();
  // The BMD-id avoid lists of an update region merged into `avoidMap`;
  // false when the index has none.
  virtual bool getAvoidIdLists(int32_t regionId, std::map<uint32_t, TileAvoidIdList>& avoidMap);
  // The centre line of two polylines and the borders of a ribbon around a
  // line (lnds_ribbon_geometry.h).
  virtual bool getCenterLine(const std::vector<LndsPoint3d>& a, const std::vector<LndsPoint3d>& b,
                             std::vector<LndsPoint3d>& out) {
    return LndsCentreLine(a, b, out);
  }
  virtual bool getRibbonEdges(const LndsPoint3d* line, int32_t count, float width, std::vector<LndsPoint3d>* left,
                              std::vector<LndsPoint3d>* right) {
    return LndsRibbonEdges(line, count, width, left, right);
  }
  // Frees every element's buffer and empties the list.
  virtual void releaseLndsTileBlobs(std::vector<LndsTileBlob>& blobs);
  // At the provider's lane-level priority (4 without a provider).
  bool getLndsTileBlobData(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlobData>& datas) override;
  virtual bool getMappingTileBlobData(const std::string& sdVersion, const std::vector<uint32_t>& tileIds,
                                      std::vector<LndsTileBlobData>& datas);
  virtual bool reservedFalse() { return false; }
  // Hands every element's arrays (main and extension) back to the provider
  // and empties the list.
  void releaseLndsTileBlobDatas(std::vector<LndsTileBlobData>& datas) override;
  virtual bool parserMappingTile(const LndsTileBlob& blob, SD2LNDSLinkMapping& mapping);
  // kLndsManagerMap, kLndsManagerPos, kLndsManagerGuide or kLndsManagerVAE.
  virtual void setManagerType(int32_t type) { managerType_.store(type); }
  virtual int32_t getManagerType() const { return managerType_.load(); }
  // An empty text is ignored; another is kept and handed to the accessor.
  virtual void setServiceText(const std::string& text);
  virtual std::string getServiceText() const;
  // Logs and asks the data profiler to recycle caches.
  virtual void recycleRenderOnlineCache(int32_t dataType, const std::string& text);

  // Users of the lane-level online service now, the traffic accessor's
  // included (read by the provider before it destroys the service).
  int32_t getBusyCount() const {
    return inUse_.load(std::memory_order_seq_cst) + (tmcAccessor_ != nullptr ? tmcAccessor_->inUse() : 0);
  }
  LndsTmcAccessor* getTmcAccessor() { return tmcAccessor_.get(); }
  LndsBmdIdAccessor* getBmdIdAccessor() { return bmdIdAccessor_.get(); }
  LndsDataAccessor* getLndsDataAccessor() { return dataAccessor_.get(); }
  LndsMappingAccessor* getMappingAccessor() { return mappingAccessor_.get(); }

 private:
  void registerStores(IDataProvider* provider);
  int32_t priorityOf(int32_t priority) const;

  std::atomic<IDataProvider*> provider_{nullptr};
  std::unique_ptr<LndsMappingAccessor> mappingAccessor_;
  std::unique_ptr<LndsDataAccessor> dataAccessor_;
  std::unique_ptr<LndsTmcAccessor> tmcAccessor_;
  std::unique_ptr<LndsBmdIdAccessor> bmdIdAccessor_;
  std::atomic<int32_t> managerType_{kLndsManagerMap};
  // Changed by sequentially consistent adds, so that the provider's
  // shutdown sees every user of the online service.
  std::atomic<int32_t> inUse_{0};
  mutable std::mutex mutex_;
  std::string serviceText_;
};

// Parser types of the lane-level tile content parser: the update-region
// tile index, the data tile index.
constexpr int32_t kLndsContentParserUrTiles = 0;
constexpr int32_t kLndsContentParserDataTiles = 1;
// The level of lane-level tiles and of the tiles whose children are asked.
constexpr int32_t kLndsTileLevel = 15;
constexpr int32_t kLndsParentTileLevel = 14;

// Which update regions (cities) have lane-level data in a tile, and
// whether a moving position is about to enter the tile of another city,
// from the tile content index of the shared tile database. The index is
// loaded on the first question and dropped by uninitTileContent (after an
// offline update), so that the next question loads it again. Each question
// holds its own reference to the index it started with: dropping the index
// never frees it under a running question.
class LndsTileContentParser {
 public:
  explicit LndsTileContentParser(int32_t parserType = kLndsContentParserMain) : parserType_(parserType) {}
  virtual ~LndsTileContentParser() = default;
  LndsTileContentParser(const LndsTileContentParser&) = delete;
  LndsTileContentParser& operator=(const LndsTileContentParser&) = delete;

  // Questions running now.
  virtual int32_t getUserCount() const { return static_cast<int32_t>(inUse_.load()); }

  void setDataProvider(IDataProvider* provider) { provider_.store(provider); }
  IDataProvider* getDataProvider() const { return provider_.load(); }
  int32_t getParserType() const { return parserType_; }
  // Loads the index below `path` unless one is loaded; false for a null
  // path, a provider of another data source, or an index that does not
  // load.
  bool initTileContent(const char* path);
  void uninitTileContent();
  bool isContentLoaded() const;
  // The update regions of a level-15 tile (of the first child of a
  // level-14 tile that has any); *cities receives a list allocated with
  // malloc that the caller frees (null when there are none). -1 when
  // nothing can be answered.
  int32_t getCities(int32_t tileId, uint32_t** cities);
  // Whether the lane-level data of another city should be requested for a
  // position (millionths of a degree): *outTile is the position's level-15
  // tile, *outCity that city (0: unknown). Only the update-region parser
  // answers.
  bool isRequestLndsNearCities(int32_t lon, int32_t lat, uint32_t curCity, uint32_t curTile, uint32_t* outCity,
                               uint32_t* outTile);

 private:
  std::shared_ptr<const adcode::ShareTileUrDBParser> loaded() const;
  // The loaded index (loading it below `path` when none is); null when it
  // does not load.
  std::shared_ptr<const adcode::ShareTileUrDBParser> load(const char* path);
  std::shared_ptr<const adcode::ShareTileUrDBParser> loadOnDemand();
  std::string contentDir() const;

  const int32_t parserType_;
  std::atomic<IDataProvider*> provider_{nullptr};
  mutable std::mutex lock_;
  std::string path_;
  std::shared_ptr<const adcode::ShareTileUrDBParser> index_;
  std::atomic<uint32_t> inUse_{0};
};

}  // namespace lnds
}  // namespace veld
