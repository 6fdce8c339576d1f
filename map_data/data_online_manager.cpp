/*
 * Passes the data source calls on to a borrowed registry and answers the tile and cache calls with
 * fixed results. It keeps no state but the registry pointer, so it adds no locking of its own.
 */
#include "map_data/data_online_manager.h"

#include "map_data/data_source_registry.h"
#include "map_data/tile/tile_constants.h"

namespace veld {

namespace {

constexpr int32_t kNotRecycled = -1;

}  // namespace

// The registry may be null: the methods that use it test it first and then answer false or kNoId.
DataOnlineManagerImp::DataOnlineManagerImp(DataSourceRegistry* registry) : registry_(registry) {}
DataOnlineManagerImp::~DataOnlineManagerImp() = default;

bool DataOnlineManagerImp::registerDataSource(const DataSourceInfo* info, int32_t* outId) {
  // Without a registry the call stops at the null test and *outId is not written, so a caller must
  // look at the result first.
  return registry_ != nullptr && registry_->registerSource(info, outId);
}

bool DataOnlineManagerImp::unregisterDataSource(int32_t dataSourceId) {
  return registry_ != nullptr && registry_->unregisterSource(dataSourceId);
}

bool DataOnlineManagerImp::clearDataSource(int32_t dataSourceId) {
  return registry_ != nullptr && registry_->isRegistered(dataSourceId);
}

int32_t DataOnlineManagerImp::getDataSourceId(const char* name) {
  return registry_ != nullptr ? registry_->findIdByName(name) : DataSourceRegistry::kNoId;
}

int32_t DataOnlineManagerImp::getOnlineTileData(const OnlineTileDataKey& /*key*/, TileDataBuffer& /*out*/,
                                                void* /*extInfo*/) {
  // The buffer is left untouched; callers must decide by the flag, not by what the buffer holds.
  return kTileDataFlagNothing;
}

bool DataOnlineManagerImp::addOnlineTileData(const OnlineTileDataKey& /*key*/, TileDataBuffer& /*in*/,
                                             uint64_t* /*outTileId*/, void* /*extInfo*/) {
  // *outTileId is not written either.
  return false;
}

bool DataOnlineManagerImp::clearCache() { return true; }

bool DataOnlineManagerImp::recycle(int32_t /*level*/) { return false; }

int64_t DataOnlineManagerImp::clearCacheByFilePath(std::vector<RenderFileInfo>& /*files*/) { return 0; }

int32_t DataOnlineManagerImp::recycleCacheARC(int32_t /*folderType*/, const std::string& /*path*/) {
  // A size of 0 could be taken for a file recycled down to nothing, hence the negative value.
  return kNotRecycled;
}

int32_t DataOnlineManagerImp::updateFrequency(int32_t /*dataType*/, const std::map<uint64_t, int32_t>& /*counts*/) {
  return 0;
}

}  // namespace veld
