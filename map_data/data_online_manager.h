// The online data manager of a data provider: stores, reads, clears and
// recycles the provider's online tiles, and registers its data sources.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace veld {

class DataSourceInfo;
class DataSourceRegistry;
struct TileDataBuffer;

// Names one stored online tile.
struct OnlineTileDataKey {
  uint64_t tileId = 0;  // 0: no particular tile
  uint32_t layerId = 0;     // layer of a layered data type
  uint32_t subLayerId = 0;  // sub-layer of a layered data type
  int32_t dataType = 0;
  int32_t dataSourceId = 0;  // the registered data source; 0: the provider's own store
  std::string firstText;     // text key part (lane-level packing key)
  std::string secondText;    // text key of text-keyed data types
};

// A store file of the render cache and its render folder kind.
struct RenderFileInfo {
  std::string path;
  int32_t folderType = 0;
};

// Placeholder: registers, finds and removes data sources through the
// provider's registry; stores no tiles yet, so reads find nothing (0), adds
// fail (false), clearing a data source deletes no file, clearing answers
// true, recycling false or -1, clearing by file deletes nothing (0) and
// frequency updates write nothing (0).
class DataOnlineManagerImp {
 public:
  // `registry` (not owned) outlives the manager.
  explicit DataOnlineManagerImp(DataSourceRegistry* registry);
  virtual ~DataOnlineManagerImp();

  // Data sources: the registry copies the description and gives an id from
  // 1 to 255 (0: none).
  virtual bool registerDataSource(const DataSourceInfo* info, int32_t* outId);
  virtual bool unregisterDataSource(int32_t dataSourceId);
  // True when the id is registered.
  virtual bool clearDataSource(int32_t dataSourceId);
  virtual int32_t getDataSourceId(const char* name);

  // Older names of the same operations.
  bool openStore(const DataSourceInfo* info, int32_t* outId) { return registerDataSource(info, outId); }
  int32_t findStore(const char* name) { return getDataSourceId(name); }
  bool closeStore(int32_t dataSourceId) { return unregisterDataSource(dataSourceId); }
  bool deleteStore(int32_t dataSourceId) { return clearDataSource(dataSourceId); }

  // A TileDataFlag (kTileDataFlag..., map_data/tile/tile_constants.h);
  // kTileDataFlagValid when the blob was found: `out` then holds malloc'd
  // bytes that belong to the caller.
  virtual int32_t getOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& out, void* extInfo);
  // Stores the caller's bytes (they stay the caller's); `outTileId`, when
  // given, receives the key's tile id.
  virtual bool addOnlineTileData(const OnlineTileDataKey& key, TileDataBuffer& in, uint64_t* outTileId,
                                 void* extInfo);

  virtual bool clearCache();
  virtual bool recycle(int32_t level);
  // Bytes deleted.
  virtual int64_t clearCacheByFilePath(std::vector<RenderFileInfo>& files);
  // File size after recycling, or -1.
  virtual int32_t recycleCacheARC(int32_t folderType, const std::string& path);
  // 0, or -1 while the data type is being updated.
  virtual int32_t updateFrequency(int32_t dataType, const std::map<uint64_t, int32_t>& counts);

 private:
  DataSourceRegistry* registry_;
};

}  // namespace veld
