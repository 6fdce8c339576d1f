#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/provider/data_manager.h"

namespace {

constexpr veld::DataType kConfigType = 105;
constexpr auto kGenerousWait = std::chrono::seconds(30);

// Holds the first caller inside its operation (while it asks for the file
// names) until the test lets it go.
class GatedDataManager : public veld::DataManagerImp {
 public:
  explicit GatedDataManager(const fsdata_test::TempDir& dir) { fsdata_test::UseScratchRoots(*this, dir); }
  veld::DataURFileNameHelper* getURFileNameHelper() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (armed_ && !gated_) {
      gated_ = true;
      inside_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, kGenerousWait, [this] { return open_; });
    }
    return DataManagerImp::getURFileNameHelper();
  }
  void arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }
  bool waitUntilInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousWait, [this] { return inside_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool gated_ = false;
  bool inside_ = false;
  bool open_ = false;
};

TEST(ConfigManagerMtTest, SecondWriterOfABusyFileFailsAtOnceAndStoresNothing) {
  fsdata_test::TempDir dir;
  GatedDataManager manager(dir);
  manager.arm();
  fsdata::MapDataConfigManager config(kConfigType, &manager);
  bool first = false;
  std::thread writer([&] { first = config.addConfigData(kConfigType, "conf.db", "k", "first"); });
  ASSERT_TRUE(manager.waitUntilInside());
  EXPECT_FALSE(config.addConfigData(kConfigType, "conf.db", "k", "second"));
  // Another file is not held up by the busy one.
  EXPECT_TRUE(config.addConfigData(kConfigType, "other.db", "k", "v"));
  manager.open();
  writer.join();
  EXPECT_TRUE(first);
  std::string value;
  EXPECT_TRUE(config.getConfigData(kConfigType, "conf.db", "k", value));
  EXPECT_EQ("first", value);
}

}  // namespace
