/*
 * Tests the handler manager and the version manager against real but empty files in a temporary
 * offline directory. The handler manager turns tile records or regions into file paths and passes
 * them to a handle store, here a fake that writes down each request as text for comparison. The
 * version manager gets its file reader and update check as callbacks, so a test decides what they
 * answer. An offline update in progress makes both refuse work.
 */
#include "map_data/data_handle_managers.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/data_dir.h"
#include "map_data/data_table_name_helper.h"
#include "map_data/data_ur_file_name_helper.h"
#include "map_data/render_storage_config.h"
#include "qtk/file.h"

namespace veld {
namespace {

// Records what the manager asks of the handle store.
class FakeHandleStore : public IDataHandleStore {
 public:
  bool setMaxHandlerCount(int32_t count) override {
    capacity = count;
    return true;
  }
  int32_t getMaxHandlerCount() override { return capacity; }
  bool preloadHandler(const std::string& path, const std::string& table, const std::string& key,
                      int32_t) override {
    // The parts are joined with a bar, so one string comparison checks the path, table and key
    // together.
    preloaded.push_back(path + "|" + table + "|" + key);
    return true;
  }
  bool closeHandlerByPath(const std::string& path, int32_t mode) override {
    closed.push_back(path + "|" + std::to_string(mode));
    return true;
  }
  bool closeAllHandler() override { return ++closeAll > 0; }

  int32_t capacity = 250;
  std::vector<std::string> preloaded;
  std::vector<std::string> closed;
  int32_t closeAll = 0;
};

class DataHandleManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/data_handles_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    // The trailing slash belongs to the root: the tests append names such as "a3/m1.kpz" directly.
    offline_ = root_ + "/offline/";
    names_.setOfflineRoot(offline_.c_str());
    auto store = std::make_unique<FakeHandleStore>();
    // Taken before the move below hands ownership to the manager; it stays valid while manager_
    // holds the store.
    store_ = store.get();
    // The lambda reads updating_ at each call, so a test can switch the update state after
    // construction.
    manager_ = std::make_unique<DataFdHandlerManagerImp>(names_, tables_, std::move(store),
                                                         [this] { return updating_; }, false);
  }
  void TearDown() override { qtk::RemoveDirectory(root_.c_str(), true); }
  void touch(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!qtk::PathExists(dir.c_str())) {
      ASSERT_TRUE(fsdata::path_createDir(dir));
    }
    // An empty file is enough, because the stores and readers behind the managers are replaced
    // here and nothing reads its content.
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
  }

  // The order of these members matters: names_ is built from config_, and both helpers outlive the
  // manager constructed with them.
  data_engine::RenderStorageConfigManager config_;
  DataURFileNameHelper names_{config_, false};
  DataTableNameHelper tables_;
  FakeHandleStore* store_ = nullptr;
  bool updating_ = false;
  std::unique_ptr<DataFdHandlerManagerImp> manager_;
  std::string root_;
  std::string offline_;
};

TEST_F(DataHandleManagersTest, PoolCapacityRange) {
  // The fake store accepts any count, so a refusal can only come from the manager. The unchanged
  // capacity shows that the refused values were not stored.
  EXPECT_FALSE(manager_->setHandlePoolCapacity(5));
  EXPECT_FALSE(manager_->setHandlePoolCapacity(251));
  EXPECT_EQ(250, store_->capacity);
  EXPECT_TRUE(manager_->setHandlePoolCapacity(6));
  EXPECT_TRUE(manager_->setHandlePoolCapacity(250));
}

TEST_F(DataHandleManagersTest, PreloadTouchesAtMostThePoolCapacity) {
  touch(offline_ + "a3/m1.kpz");
  touch(offline_ + "a3/m2.kpz");
  // All 1000 records are the same, yet 250 requests arrive: the limit counts requests, and
  // repeated records are not merged.
  std::vector<DataTileRecord> records(1000, DataTileRecord{5, 3, 1});
  EXPECT_TRUE(manager_->preloadHandlers(records.data(), 1000, kHandleModeDefault));
  EXPECT_EQ(250u, store_->preloaded.size());
  // The record's 3 selects the directory a3 and its type 1 the file m1.kpz.
  EXPECT_EQ(offline_ + "a3/m1.kpz|bb|ati", store_->preloaded[0]);
  // Data type 9 without a key: the region's data type 14 (table "bpcc").
  store_->preloaded.clear();
  DataTileRecord regionKeyed{0, 3, 9};
  EXPECT_TRUE(manager_->preloadHandlers(&regionKeyed, 1, kHandleModeDefault));
  ASSERT_EQ(1u, store_->preloaded.size());
  EXPECT_EQ(offline_ + "a3/m2.kpz|bpcc|ai", store_->preloaded[0]);
  // Refused during an offline update and for no records.
  updating_ = true;
  EXPECT_FALSE(manager_->preloadHandlers(records.data(), 10, kHandleModeDefault));
  updating_ = false;
  EXPECT_FALSE(manager_->preloadHandlers(nullptr, 10, kHandleModeDefault));
  // The count is back at zero after successful and refused calls alike.
  EXPECT_EQ(0, manager_->getBusyCount());
}

TEST_F(DataHandleManagersTest, ClosingFilesRegionsAndAll) {
  touch(offline_ + "a4/m1.kpz");
  touch(offline_ + "a4/m1_mt.kpz");
  touch(offline_ + "a4/m2_lane.kpz");
  EXPECT_TRUE(manager_->hasOfflineFile(4, 1));
  // None of the three files made above serves type 21, which matters for the record list further
  // down.
  EXPECT_FALSE(manager_->hasOfflineFile(4, 21));
  EXPECT_TRUE(manager_->closeRegionHandlers(4));
  // Closing a region covers each file made for it and passes mode 2 to the store.
  EXPECT_EQ((std::vector<std::string>{offline_ + "a4/m1.kpz|2", offline_ + "a4/m1_mt.kpz|2",
                                      offline_ + "a4/m2_lane.kpz|2"}),
            store_->closed);
  store_->closed.clear();
  // The second record has no offline file, so only the first leads to a request, this time with
  // mode 1 from the default handle mode.
  DataTileRecord records[] = {{1, 4, 1}, {1, 4, 21}};
  EXPECT_TRUE(manager_->closeHandlers(records, 2, kHandleModeDefault));
  EXPECT_EQ((std::vector<std::string>{offline_ + "a4/m1.kpz|1"}), store_->closed);
  // A path given directly goes to the store as it is; no such file was made here.
  EXPECT_TRUE(manager_->closeHandlerByPath("/x/y.kpz"));
  EXPECT_EQ("/x/y.kpz|2", store_->closed.back());
  EXPECT_TRUE(manager_->closeAllHandler());
  EXPECT_EQ(1, store_->closeAll);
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
  // The value read is not always the one set: 5000 comes back as 5, while 5001 comes back
  // unchanged.
  EXPECT_EQ(5u, versions.getVersionStamp(1));
  EXPECT_EQ(5001u, versions.getVersionStamp(2));
  EXPECT_EQ(0u, versions.getVersionStamp(3));
  // A type that was never stamped reads as 0, just like type 3 stamped with 0, so callers cannot
  // tell the two apart.
  EXPECT_EQ(0u, versions.getVersionStamp(99));
  EXPECT_STREQ("16.10.0.1412", versions.getEngineDataVersion());

  OfflineDataVersion v{};
  // The file type is an input and must be set before the query; 3 leads to m2.kpz below.
  v.fileType = 3;
  EXPECT_FALSE(versions.getOfflineDataVersion(6, v));  // no file
  touch(offline_ + "a6/m2.kpz");
  // The file appeared after the first query for this region, so the names are refreshed before the
  // next one.
  names_.refreshOfflineURFiles(6);
  updating = true;
  // The file exists now, so this refusal comes from the update callback alone.
  EXPECT_FALSE(versions.getOfflineDataVersion(6, v));
  updating = false;
  ASSERT_TRUE(versions.getOfflineDataVersion(6, v));
  EXPECT_EQ(offline_ + "a6/m2.kpz", readFrom);
  // The reader delivers 40 characters and 31 arrive: a longer version is cut, not refused.
  EXPECT_EQ(std::string(31, 'v'), v.version);
}

}  // namespace
}  // namespace veld
