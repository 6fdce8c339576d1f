/*
 * Runs the profiler against real files in a temporary directory, with a fake host for the settings
 * and a clock that the tests move. SetUp writes the files and the folder records that map data
 * types to them, then starts the profiler. The tests call its methods directly and read the
 * outcome from the host's list of recycled files, the clean-up table or the global info. The
 * stored sizes lie just above the limit, so a small change of limit, time or mode decides whether
 * anything happens. Cloud mode is off until a test calls enableCloud.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/profile/data_profiler.h"
#include "map_data/profile/tests/profiler_test_support.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"

namespace data_profiler {
namespace {

using testing::FakeHost;
using testing::FakeProvider;
using testing::ManualThread;

constexpr int64_t kMinuteMicros = 60 * 1000000ll;

// A render cache root: "tile" (folder type 4: types 1 and 2), "multi" (2:
// the stores of 36 and 37 and an unknown file), "poi" (5: type 57),
// "lane_sql_lnds" (12: type 80) and "keep" (7: type 8, not collectable).
// 520 collectable bytes.
class CacheRecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    host.root = dir.path();
    file("tile/a.kpz", 300);
    file("multi/ld_v6.kpz", 100);
    file("multi/mp_v6.kpz", 50);
    file("multi/unknown.kpz", 10);
    file("poi/p.kpz", 40);
    file("lane_sql_lnds/l.kpz", 20);
    file("keep/k.kpz", 1000);
    // Types 1 and 2 name one folder, and so do 36 and 37. The total of 520 holds only if each
    // folder is measured once: 300 + 160 + 40 + 20.
    host.folders[1] = ProfilerFolderRecord{4, "tile", 0, true};
    host.folders[2] = ProfilerFolderRecord{4, "tile", 0, true};
    host.folders[36] = ProfilerFolderRecord{2, "multi", 0, true};
    host.folders[37] = ProfilerFolderRecord{2, "multi", 0, true};
    host.folders[57] = ProfilerFolderRecord{5, "poi", 0, true};
    host.folders[80] = ProfilerFolderRecord{12, "lane_sql_lnds", 0, true};
    // Were these 1000 bytes counted, 1520 bytes would be stored and the ratio in the first test
    // would be 67 instead of 3.
    host.folders[8] = ProfilerFolderRecord{7, "keep", 2, false};
    host.maxSize = 500;
    host.alpha = 0.5f;
    host.beta = 0.2f;
    host.gamma = 0.3f;
    // The clock reads the fixture's `now` at each call, so a test moves time by assigning to it.
    profiler = std::make_unique<DataProfiler>(nullptr, &host, [this]() { return now; });
    profiler->setDataProvider(FakeProvider(0));
    profiler->setLndsDataProvider(FakeProvider(1));
    profiler->start(&thread);
  }

  // Creates the folder when needed and replaces a file that exists, so a second call with the same
  // name changes its size.
  void file(const std::string& name, size_t size) {
    const std::string path = dir.path() + "/" + name;
    qtk::CreateDirectory(path.substr(0, path.rfind('/')).c_str(), true, false);
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(std::string(size, 'x').data(), 1, size, out);
    fclose(out);
  }

  // Cloud mode has to be in force when this returns, as the tests check results that depend on it
  // straight afterwards.
  void enableCloud() {
    profiler->setCloudConfigFlag();
    profiler->recordDoGcRecyleTime();
  }

  qtk_test::TempDir dir;
  int64_t now = 1800000000ll * 1000000;
  FakeHost host;
  ManualThread thread;
  // Declared last and so destroyed first, while the host and the thread it points to still exist.
  std::unique_ptr<DataProfiler> profiler;
};

TEST_F(CacheRecycleTest, RecyclesEveryCollectableStoreOnceIn30Minutes) {
  profiler->recycleCache(false);
  // Six files lie in the collectable folders. They are still there in later rounds, so the count
  // grows to 12 and 18.
  ASSERT_EQ(host.recycled.size(), 6u);
  std::map<std::string, std::pair<veld::IDataProvider*, int32_t>> seen;
  for (const auto& call : host.recycled) {
    // Keyed by the path below the root, with the provider and the folder type that the file was
    // handed over with.
    seen[call.second.second.substr(dir.path().size() + 1)] = {call.first, call.second.first};
  }
  EXPECT_EQ(seen["tile/a.kpz"], std::make_pair(FakeProvider(0), 4));
  // The file belongs to no known store but goes with its folder. The lane folder below goes to the
  // second provider.
  EXPECT_EQ(seen["multi/unknown.kpz"], std::make_pair(FakeProvider(0), 2));
  EXPECT_EQ(seen["lane_sql_lnds/l.kpz"], std::make_pair(FakeProvider(1), 12));
  EXPECT_EQ(seen.count("keep/k.kpz"), 0u);
  // 20 / 520 is 3.8 percent, cut to a whole 3.
  EXPECT_EQ(host.ratioSizeGC, 3) << "(520 - 500) / 520";

  // The boundary belongs to the waiting time: at exactly 30 minutes the call is refused, one
  // millisecond later it runs.
  now += 30 * kMinuteMicros;
  profiler->recycleCache(true);
  EXPECT_EQ(host.recycled.size(), 6u) << "a forced recycle within 30 minutes is refused too";
  now += kMinuteMicros / 60 / 1000;  // one millisecond more
  profiler->recycleCache(false);
  EXPECT_EQ(host.recycled.size(), 12u);
  // The clock now stands two hours before the last recycle, so the elapsed time is negative and
  // must not count as being within 30 minutes.
  now -= 120 * kMinuteMicros;  // a clock set back does not hold recycling off
  profiler->recycleCache(false);
  EXPECT_EQ(host.recycled.size(), 18u);
}

TEST_F(CacheRecycleTest, NothingIsRecycledWithinTheLimitOrWithoutNetwork) {
  struct Case {
    int64_t limit;
    bool network;
    bool lnds;
  };
  // A limit of zero or below recycles nothing, and 520 stored bytes are not over a limit of 520.
  // The last two cases are over the limit but lack the network or the second provider.
  const Case cases[] = {{0, true, true}, {-1, true, true}, {520, true, true}, {500, false, true}, {500, true, false}};
  for (const Case& c : cases) {
    host.maxSize = c.limit;
    host.network = c.network;
    // One missing provider holds back the whole recycle, including the folders that belong to the
    // other one.
    profiler->setLndsDataProvider(c.lnds ? FakeProvider(1) : nullptr);
    profiler->recycleCache(true);
    EXPECT_TRUE(host.recycled.empty()) << c.limit;
  }
}

TEST_F(CacheRecycleTest, CloudModeComputesTheCleanupTable) {
  profiler->recycleCache(false);
  for (const auto& entry : profiler->cleanupTable()) {
    EXPECT_EQ(entry.second.currentSize, 0) << "no per-type sizes outside cloud mode";
  }

  enableCloud();
  ASSERT_TRUE(profiler->isOverRenderThreshold());
  const veld::mapdata::CleanupTable table = profiler->cleanupTable();
  // Type 1 carries the whole tile folder, also for type 2. The shared folder is split by file name
  // between 36 and 37, and its unknown file counts for neither. Types 39 and 76 have no folder
  // here.
  const std::map<uint32_t, int64_t> sizes = {{1, 300}, {36, 100}, {37, 50}, {57, 40}, {39, 0}, {76, 0}};
  float sum = 0;
  int64_t kept = 0;
  for (const auto& entry : table) {
    sum += entry.second.weight;
    kept += entry.second.keepSize;
    EXPECT_LE(entry.second.keepSize, entry.second.currentSize);
    // A stored type with weight zero would break this sum, because the calculator then leaves both
    // parts at zero.
    EXPECT_EQ(entry.second.keepSize + entry.second.cleanSize, entry.second.currentSize) << entry.first;
  }
  for (const auto& size : sizes) EXPECT_EQ(table.at(size.first).currentSize, size.second) << size.first;
  EXPECT_NEAR(sum, 1.0f, 1e-5);
  // Each type keeps at most its weight times the limit, and the weights add up to 1.
  EXPECT_LE(kept, 500);

  // The ratio of a type's owner; an owner without a size keeps the value.
  int32_t ratio = -5;
  // Type 2 has no entry of its own and is answered from its owner, type 1. The percentage is
  // truncated: 200 of 300 would give 66.
  profiler->getRatioGC(2, ratio);
  EXPECT_EQ(ratio, static_cast<int32_t>(static_cast<float>(table.at(1).cleanSize) / 300.0f * 100.0f));
  ratio = -5;
  // Type 39 has size 0, so there is nothing to divide by and -5 must survive.
  profiler->getRatioGC(39, ratio);
  EXPECT_EQ(ratio, -5);
}

TEST_F(CacheRecycleTest, OverTheLimitInCloudModeMeasuresTheCycle) {
  constexpr size_t kMiB = 1048576;
  // Replaces the 300 bytes from SetUp. The other collectable files add 220 bytes, too little to
  // show in whole MiB.
  file("tile/a.kpz", kMiB);
  host.maxSize = 1;
  enableCloud();
  // Has to come before the second file is written, since the growth is measured from the size
  // found here.
  profiler->recordIncreaseCleanCntInner(0, 1, 0);  // the measurement begins at 1 MiB
  FileIOEvent read;
  read.isRead = true;
  read.isHit = true;
  read.dataType = 1;
  profiler->recordFileIOInner(read);
  NetIOEvent request;
  request.category = 33;
  request.flow = 2 * kMiB;
  profiler->recordNetIOInner(request);
  file("tile/b.kpz", 2 * kMiB);

  ASSERT_TRUE(profiler->isOverRenderThreshold());
  const DataModelGlobalInfo info = profiler->globalInfo();
  // Storage grew from 1 to 3 MiB: 2 is the growth and 3 the size at the end.
  EXPECT_EQ(info.actualDiskCost, 2);
  EXPECT_EQ(info.totalDiskCost, 3);
  EXPECT_EQ(info.actualTrafficCost, 2);
  EXPECT_EQ(info.totalTrafficCost, 2);
  // One reported read of type 1 counts as 50.
  EXPECT_EQ(info.totalReadCnt, 50u);
  EXPECT_EQ(info.hitReadCnt, 50u);
  // The weights are reported in tenths: 0.5 becomes 5.
  EXPECT_EQ(info.alpha, 5);
  EXPECT_EQ(info.beta, 2);
  EXPECT_EQ(info.gamma, 3);
  EXPECT_EQ(info.storageMaxSize, 1);
  // Traffic gives 4 x 2/2, disk gives 2/3, and the reads add nothing because all of them hit.
  EXPECT_NEAR(info.lossValue, 4.0f + 2.0f / 3.0f, 1e-5);
}

TEST_F(CacheRecycleTest, ContainerFoldersGiveTheSizesInCloudModeOnly) {
  // The expected sizes show what counts: other.kpz matches no store, and ld_v6.kpz in folder type
  // 30 must not be added to type 36, which stays at 100.
  const std::map<int32_t, std::vector<data_engine::RenderSubFloderInfo>> folders = {
      {2, {{2, "/r/multi/ld_v6.kpz", 100}, {2, "/r/multi/other.kpz", 5}}},
      {4, {{4, "/r/tile/a.kpz", 100}, {4, "/r/tile/b.kpz", 200}}},
      {5, {{5, "/r/poi/p.kpz", 40}}},
      {30, {{30, "/r/big/ld_v6.kpz", 999}}},
  };
  // Starts with the opposite of the expected answer, so the check proves that the call wrote it.
  bool useCloud = true;
  profiler->updateCacheDataTypeCleanupInfo(0, 0, folders, useCloud);
  EXPECT_FALSE(useCloud);
  int32_t ratio = 7;
  profiler->getRatioGC(1, ratio);
  EXPECT_EQ(ratio, 7) << "outside cloud mode the ratio is left alone";

  enableCloud();
  profiler->updateCacheDataTypeCleanupInfo(0, 0, folders, useCloud);
  EXPECT_TRUE(useCloud);
  veld::mapdata::CleanupTable table = profiler->cleanupTable();
  EXPECT_EQ(table.at(1).currentSize, 300);
  EXPECT_EQ(table.at(36).currentSize, 100);
  EXPECT_EQ(table.at(57).currentSize, 40);
  EXPECT_EQ(table.at(1).cleanSize, 0) << "threshold 0: sizes only";

  // At least 440 bytes are stored against a threshold of 200, so something has to go, and type 1
  // with its 300 bytes must give up a part.
  profiler->updateCacheDataTypeCleanupInfo(0, 200, folders, useCloud);
  table = profiler->cleanupTable();
  int64_t kept = 0;
  for (const auto& entry : table) kept += entry.second.keepSize;
  EXPECT_LE(kept, 200);
  EXPECT_GT(table.at(1).cleanSize, 0);
}

}  // namespace
}  // namespace data_profiler
