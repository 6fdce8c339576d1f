#include "map_data/provider/data_handle_managers.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/engine/data_dir.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/render_storage_config.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"

namespace veld {
namespace {

class DataHandleManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    offline_ = dir_ / "offline/";
    names_.setOfflineRoot(offline_.c_str());
    manager_ = std::make_unique<DataFdHandlerManagerImp>(
        names_, tables_, [this] { return updating_; }, false);
  }

  // A store file with the offline table and key column of a data type.
  void makeStore(const std::string& path, uint8_t dataType) {
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!qtk::PathExists(dir.c_str())) {
      ASSERT_TRUE(fsdata::path_createDir(dir));
    }
    fsdata::BinaryDataDiskStorage maker;
    ASSERT_TRUE(maker.createBlobTable(path, tables_.getTableName(dataType, true, 0),
                                      tables_.getKeyColumn(dataType, true, 0), "v", "st", false));
  }
  // Whether the manager's store holds an open handle of the file.
  bool openInStore(const std::string& path) {
    fsdata::BinaryDataDiskStorage* store = manager_->getHandleStore();
    ::FDHandlerMode mode = ::kFDHandlerModeCloseNow;
    fsdata::HandlerType* handler = store->pool().getFDHandler(path, &mode);
    if (handler == nullptr) return false;
    const bool open = handler->isOpen();
    store->pool().unUseFDHandler(handler, path, mode);
    return open;
  }
  std::string regionFile(int ur, const char* name) { return offline_ + "a" + std::to_string(ur) + "/" + name; }

  qtk_test::TempDir dir_{"data_handles"};
  data_engine::RenderStorageConfigManager config_;
  DataURFileNameHelper names_{config_, false};
  DataTableNameHelper tables_;
  bool updating_ = false;
  std::unique_ptr<DataFdHandlerManagerImp> manager_;
  std::string offline_;
};

TEST_F(DataHandleManagersTest, PoolCapacityRange) {
  fsdata::BinaryDataDiskStorage* store = manager_->getHandleStore();
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(250, store->getMaxHandlerCount());
  EXPECT_FALSE(manager_->setHandlePoolCapacity(5));
  EXPECT_FALSE(manager_->setHandlePoolCapacity(251));
  EXPECT_EQ(250, store->getMaxHandlerCount());
  EXPECT_TRUE(manager_->setHandlePoolCapacity(6));
  EXPECT_EQ(6, store->getMaxHandlerCount());
  EXPECT_TRUE(manager_->setHandlePoolCapacity(250));
  EXPECT_EQ(250, store->getMaxHandlerCount());
}

// Preloading opens the handles of at most as many records as the large
// pool holds, in record order.
TEST_F(DataHandleManagersTest, PreloadOpensAtMostThePoolCapacity) {
  constexpr int kRegions = 10;
  std::vector<DataTileRecord> records;
  for (int ur = 0; ur < kRegions; ++ur) {
    makeStore(regionFile(ur, "m1.kpz"), 1);
    records.push_back(DataTileRecord{5, static_cast<uint16_t>(ur), 1});
  }
  ASSERT_TRUE(manager_->setHandlePoolCapacity(6));
  EXPECT_TRUE(manager_->preloadHandlers(records.data(), kRegions, kHandleModeCloseNow));
  for (int ur = 0; ur < kRegions; ++ur) EXPECT_EQ(ur < 6, openInStore(regionFile(ur, "m1.kpz"))) << ur;

  // Many records of one file: one handle, no harm.
  std::vector<DataTileRecord> many(1000, DataTileRecord{5, 7, 1});
  EXPECT_TRUE(manager_->preloadHandlers(many.data(), 1000, kHandleModeCloseNow));
  EXPECT_TRUE(openInStore(regionFile(7, "m1.kpz")));
  EXPECT_EQ(0, manager_->getBusyCount());
}

TEST_F(DataHandleManagersTest, PreloadOfARegionKeyedRecordAndRefusals) {
  // Data type 9 without a key stands for its region's data type 14.
  const std::string typeFourteen = regionFile(3, "m2.kpz");
  makeStore(typeFourteen, 14);
  DataTileRecord regionKeyed{0, 3, 9};
  EXPECT_TRUE(manager_->preloadHandlers(&regionKeyed, 1, kHandleModeCloseNow));
  EXPECT_TRUE(openInStore(typeFourteen));
  ASSERT_TRUE(manager_->closeAllHandler());
  EXPECT_FALSE(openInStore(typeFourteen));

  // Refused during an offline update and for no records.
  updating_ = true;
  EXPECT_FALSE(manager_->preloadHandlers(&regionKeyed, 1, kHandleModeCloseNow));
  EXPECT_FALSE(manager_->closeHandlers(&regionKeyed, 1, kHandleModeCloseNow));
  updating_ = false;
  EXPECT_FALSE(openInStore(typeFourteen));
  EXPECT_FALSE(manager_->preloadHandlers(nullptr, 10, kHandleModeCloseNow));
  EXPECT_FALSE(manager_->closeHandlers(nullptr, 10, kHandleModeCloseNow));
  EXPECT_EQ(0, manager_->getBusyCount());
}

TEST_F(DataHandleManagersTest, ClosingFilesRegionsAndAll) {
  const std::string main = regionFile(4, "m1.kpz");
  const std::string mainMt = regionFile(4, "m1_mt.kpz");
  const std::string lane = regionFile(4, "m2_lane.kpz");
  const std::string other = regionFile(5, "m1.kpz");
  for (const std::string& path : {main, mainMt, lane, other}) makeStore(path, 1);
  auto openAll = [&] {
    for (const std::string& path : {main, mainMt, lane, other}) {
      bool stored = false;
      ::FDHandlerMode mode = ::kFDHandlerModeCloseNow;
      fsdata::HandlerType* handler = manager_->getHandleStore()->openFDHandler(path, &stored, &mode, nullptr, nullptr);
      ASSERT_NE(nullptr, handler) << path;
      manager_->getHandleStore()->releaseFDHandler(handler, stored, mode);
    }
  };
  EXPECT_TRUE(manager_->hasOfflineFile(4, 1));
  EXPECT_FALSE(manager_->hasOfflineFile(4, 21));
  EXPECT_FALSE(manager_->hasOfflineFile(600, 1));

  openAll();
  EXPECT_TRUE(manager_->closeRegionHandlers(4));
  EXPECT_FALSE(openInStore(main));
  EXPECT_FALSE(openInStore(mainMt));
  EXPECT_FALSE(openInStore(lane));
  EXPECT_TRUE(openInStore(other));
  EXPECT_TRUE(manager_->closeRegionHandlers(9));  // nothing there

  openAll();
  DataTileRecord records[] = {{1, 4, 1}, {1, 4, 21}};
  EXPECT_TRUE(manager_->closeHandlers(records, 2, kHandleModeCloseNow));
  EXPECT_FALSE(openInStore(main));
  EXPECT_TRUE(openInStore(mainMt));

  EXPECT_TRUE(manager_->closeHandlerByPath(mainMt.c_str()));
  EXPECT_FALSE(openInStore(mainMt));
  EXPECT_FALSE(manager_->closeHandlerByPath((dir_ / "none.kpz").c_str()));  // no handle
  EXPECT_FALSE(manager_->closeHandlerByPath(nullptr));
  EXPECT_TRUE(manager_->closeAllHandler());
  EXPECT_FALSE(openInStore(other));
  EXPECT_FALSE(openInStore(lane));
}

TEST_F(DataHandleManagersTest, VersionStampsAndOfflineVersion) {
  std::string readFrom;
  bool updating = false;
  DataVersionManagerImp versions(
      names_,
      [&readFrom](const std::string& path, std::string& version) {
        readFrom = path;
        version = std::string(40, 'v');
        return true;
      },
      [&updating](int32_t) { return updating; });
  versions.setVersionStamp(1, 5000);
  versions.setVersionStamp(2, 5001);
  versions.setVersionStamp(3, 0);
  EXPECT_EQ(5u, versions.getVersionStamp(1));
  EXPECT_EQ(5001u, versions.getVersionStamp(2));
  EXPECT_EQ(0u, versions.getVersionStamp(3));
  EXPECT_EQ(0u, versions.getVersionStamp(99));
  EXPECT_STREQ("16.10.0.1412", versions.getEngineDataVersion());

  OfflineDataVersion v{};
  v.fileType = 3;
  EXPECT_FALSE(versions.getOfflineDataVersion(6, v));  // no file
  makeStore(regionFile(6, "m2.kpz"), 14);
  names_.refreshOfflineURFiles(6);
  updating = true;
  EXPECT_FALSE(versions.getOfflineDataVersion(6, v));
  updating = false;
  ASSERT_TRUE(versions.getOfflineDataVersion(6, v));
  EXPECT_EQ(regionFile(6, "m2.kpz"), readFrom);
  EXPECT_EQ(std::string(31, 'v'), v.version);
  // A file type out of range names no file; it is not taken modulo 256.
  readFrom.clear();
  v.fileType = 3 + 256;
  EXPECT_FALSE(versions.getOfflineDataVersion(6, v));
  v.fileType = -253;
  EXPECT_FALSE(versions.getOfflineDataVersion(6, v));
  EXPECT_EQ("", readFrom);
}

}  // namespace
}  // namespace veld
