// A provider over scratch directories for tests of the online data manager:
// a real DataManagerImp whose online, source and offline roots lie in a
// scratch directory, with its own file-handle manager, memory caches and
// table names (whatever the provider itself makes of them).
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "map_data/loader/tile_data_buffer.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tests/poll_until.h"
#include "qtk/tests/temp_dir.h"

namespace online_test {

class OnlineTestProvider : public veld::DataManagerImp {
 public:
  OnlineTestProvider(const qtk_test::TempDir& dir, veld::DataSource source) {
    tables_.setDataProvider(this);
    tables_.setDataSourceRegistry(getDataSourceRegistry());
    handles_ = std::make_unique<veld::DataFdHandlerManagerImp>(
        *DataManagerImp::getURFileNameHelper(), tables_, [] { return false; }, source == veld::DATA_SOURCE_LNDS);
    caches_.ensureCache(veld::kMemCacheIdDefault);
    caches_.ensureCache(veld::kMemCacheIdLaneTiles);
    create(source, 0);
    veld::PathManagerImp* paths = getPathManager();
    paths->setOfflinePath((dir / "offline").c_str());
    paths->setOnlinePath((dir / "online").c_str());
    paths->setSourceOnlinePath((dir / "source").c_str());
    refreshPath();
  }
  ~OnlineTestProvider() override {
    // The stores close before the file names they were opened with go.
    if (handles_ != nullptr) handles_->closeAllHandler();
  }

  veld::DataFdHandlerManagerImp* getFdHandlerManager() override { return handles_.get(); }
  veld::MemCacheManager* getMemCacheManager() override { return &caches_; }
  veld::DataTableNameHelper* getTableNameHelper() override { return &tables_; }
  veld::TileDataSet* createLndsTile(int32_t count) override {
    return std::make_unique<veld::TileDataSet>(static_cast<uint32_t>(count)).release();
  }
  void releaseLndsTile(veld::TileDataSet* tile) override { std::unique_ptr<veld::TileDataSet> gone(tile); }

 private:
  veld::DataTableNameHelper tables_;
  veld::MemCacheManager caches_;
  std::unique_ptr<veld::DataFdHandlerManagerImp> handles_;
};

inline veld::TileDataBuffer BufferOf(std::string& bytes) {
  veld::TileDataBuffer buffer;
  buffer.data = reinterpret_cast<uint8_t*>(&bytes[0]);
  buffer.size = static_cast<int32_t>(bytes.size());
  return buffer;
}

// The bytes of a buffer filled by a read, which it frees.
inline std::string TakeBytes(veld::TileDataBuffer& buffer) {
  std::string bytes;
  if (buffer.data != nullptr)
    bytes.assign(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.size));
  free(buffer.data);
  buffer.data = nullptr;
  buffer.size = 0;
  return bytes;
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

using qtk_test::WriteFile;

// Waits (up to a generous bound) until `done` holds.
template <class Predicate>
bool WaitFor(Predicate done) {
  return qtk_test::PollUntil(done, std::chrono::seconds(60));
}

inline veld::OnlineTileDataKey Key(int32_t dataType, uint64_t tileId, int32_t dataSourceId = 0) {
  veld::OnlineTileDataKey key;
  key.dataType = dataType;
  key.tileId = tileId;
  key.dataSourceId = dataSourceId;
  return key;
}

}  // namespace online_test
