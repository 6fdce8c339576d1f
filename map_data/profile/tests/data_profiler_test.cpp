/*
 * Runs a DataProfiler against an in-memory host and a thread whose queue is emptied by hand, so a
 * test decides when each posted task takes effect. Events are recorded first, then thread.run with
 * a delay applies the tasks posted with that delay, and the result is read from the profiler's
 * tables or from the host's numbered keys. Time comes from the fixture's own clock value, which
 * tests move forward to make an upload due. The upload tests add a check that runs only the upload
 * task, leaving the periodic step queued.
 */
#include "map_data/profile/data_profiler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/profile/tests/profiler_test_support.h"

namespace data_profiler {
namespace {

using testing::FakeHost;
using testing::FakeProvider;
using testing::ManualThread;

// The clock counts microseconds, while the stored records hold seconds, hence the many now /
// kSecond comparisons.
constexpr int64_t kSecond = 1000000;
constexpr int64_t kDay = 86400 * kSecond;

class DataProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  void make() {
    // Destroys the previous profiler before the next one is constructed, so two profilers never
    // share the host at once.
    profiler.reset();
    profiler = std::make_unique<DataProfiler>(
        [this](int32_t type, const std::map<uint64_t, int32_t>& counts) {
          // Each hand-over replaces the previous map of that type, so handed shows the latest save
          // and not a running sum.
          handed[type] = counts;
          return 0;
        },
        &host, [this]() { return now; });
  }

  // Installs both providers before start, since the periodic step does no work unless both are
  // set. Starting posts two tasks: the step and the daily file status.
  void startWithProviders() {
    profiler->setDataProvider(FakeProvider(0));
    profiler->setLndsDataProvider(FakeProvider(1));
    profiler->start(&thread);
  }

  FileIOEvent read(uint32_t type, bool hit, uint64_t key = 7, uint32_t cost = 10) {
    FileIOEvent event;
    event.isRead = true;
    event.isHit = hit;
    event.dataType = type;
    event.tileKey = key;
    event.cost = cost;
    event.operation = kFileIOOperationRead;
    return event;
  }

  // A clock far from zero makes a missing or zero last upload time count as more than a day ago.
  int64_t now = 1000 * kDay;
  FakeHost host;
  ManualThread thread;
  std::map<int32_t, std::map<uint64_t, int32_t>> handed;
  // Declared last so that it is destroyed first, while the host, thread, clock and map its
  // callbacks refer to still exist. Tasks still queued are then discarded by the thread's
  // destructor, not run.
  std::unique_ptr<DataProfiler> profiler;
};

TEST_F(DataProfilerTest, WithoutThreadPostedEntriesAreIgnoredAndDirectCallsWork) {
  profiler->setDataProvider(FakeProvider(0));
  profiler->recordFileIO(read(1, true));
  profiler->recordDataAccess(1, 5);
  profiler->checkAndUpload();
  // A null thread counts as no thread: the record call that follows is dropped like the earlier
  // ones.
  profiler->start(nullptr);
  profiler->recordFileIO(read(1, true));
  EXPECT_TRUE(thread.tasks.empty());
  EXPECT_TRUE(profiler->fileIOTable().empty());
  EXPECT_TRUE(profiler->accessCounts().empty());

  // The record stores seconds and the getter returns milliseconds, so 12 becomes 12000.
  host.store["1"] = "{\"Upload\":{\"lastUploadTime\":12}}";
  int64_t last = -1;
  profiler->getLastUploadTime(last);
  EXPECT_EQ(last, 12000);
  // Unreadable text sets the result to 0; the 12000 left from the previous call must not survive.
  host.store["1"] = "garbage";
  profiler->getLastUploadTime(last);
  EXPECT_EQ(last, 0);
}

TEST_F(DataProfilerTest, StartSchedulesTheStepAndTheDailyFileStatus) {
  startWithProviders();
  ASSERT_EQ(thread.tasks.size(), 2u);
  EXPECT_EQ(thread.tasks[0].second, kProfilerTickMs);
  EXPECT_EQ(thread.tasks[1].second, kDailyFileStatusDelayMs);

  // Selecting by delay runs the file status task alone and leaves the step queued.
  EXPECT_EQ(thread.run(kDailyFileStatusDelayMs), 1);
  UploadRecord upload;
  ASSERT_TRUE(readUploadRecord(host.get("1"), upload));
  EXPECT_EQ(upload.lastFileStatFlushTime, now / kSecond);
  EXPECT_NE(host.get("3").find("\"FileStatus\""), std::string::npos);

  // The step re-arms itself each time it runs.
  for (int tick = 1; tick <= 3; ++tick) {
    // Each step adds 3 to the running time and 1 to the count under key 7, so three steps give 9
    // and 3. The single task left is the re-armed step, as the file status task does not post
    // itself again here.
    ASSERT_EQ(thread.run(kProfilerTickMs), 1);
    EXPECT_EQ(profiler->runningTime(), 3 * tick);
    EXPECT_EQ(host.get("7"), std::to_string(tick));
    ASSERT_EQ(thread.tasks.size(), 1u);
  }
  EXPECT_EQ(host.get("9"), "9");

  profiler->stop();
  // Stopping leaves the queued step in place. It still runs once, but adds no running time.
  EXPECT_EQ(thread.run(), 1);
  EXPECT_TRUE(thread.tasks.empty()) << "a stopped step does not re-arm";
  EXPECT_EQ(profiler->runningTime(), 9);
}

TEST_F(DataProfilerTest, TasksQueuedBeforeStopDoNothing) {
  startWithProviders();
  // One event is queued before the stop and one is recorded after it; neither may reach the table.
  profiler->recordFileIO(read(1, true));
  profiler->stop();
  profiler->recordFileIO(read(1, true));
  thread.run();
  EXPECT_TRUE(profiler->fileIOTable().empty());
}

TEST_F(DataProfilerTest, FileReadsCountByFrequencyRatio) {
  startWithProviders();
  struct Case {
    FileIOEvent event;
    uint32_t type;
    uint32_t total;
    uint32_t hits;
    uint32_t writes;
    uint64_t readCost;
  };
  FileIOEvent write = read(5, false, 1, 30);
  write.isRead = false;
  write.operation = kFileIOOperationWrite;
  // The cases build on each other, so their order matters. A type 1 read counts 50, giving totals
  // of 50, 100 and 150, while hits grow only on the first and third. Read cost is added unscaled
  // and for hits only: 10, still 10 after the miss costing 99, then 15.
  const std::vector<Case> cases = {
      {read(1, true, 7, 10), 1, 50, 50, 0, 10},
      {read(1, false, 7, 99), 1, 100, 50, 0, 10},
      {read(1, true, 8, 5), 1, 150, 100, 0, 15},
      {read(4, false), 4, 20, 0, 0, 0},
      {write, 5, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    profiler->recordFileIO(c.event);
    // Recording only posts a task with no delay; the table changes when that task runs.
    thread.run(0);
    const FileIOTable table = profiler->fileIOTable();
    ASSERT_EQ(table.count(c.type), 1u);
    const FileIORecord& record = table.at(c.type);
    EXPECT_EQ(record.totalReadCnt, c.total) << c.type;
    EXPECT_EQ(record.hitReadCnt, c.hits) << c.type;
    EXPECT_EQ(record.totalWriteCnt, c.writes) << c.type;
    EXPECT_EQ(record.readCostTime, c.readCost) << c.type;
    EXPECT_EQ(record.lastAccessTime, now / kSecond);
  }
  EXPECT_EQ(profiler->fileIOTable().at(5).writeCostTime, 30u);

  // Types outside the per-type tables are not recorded.
  for (uint32_t type : {124u, 1000u, 0xffffffffu}) profiler->recordFileIO(read(type, true));
  thread.run(0);
  EXPECT_EQ(profiler->fileIOTable().size(), 3u);

  std::map<uint32_t, CacheHitInfo> hits;
  hits[1].hitRate = 77;  // an entry the caller holds is kept
  profiler->getCacheHitInfo(hits);
  EXPECT_EQ(hits[1].hitRate, 77u);
  EXPECT_EQ(hits[4].hitRate, 0u);
  // Type 5 has only been written, so with no reads at all the expected rate is 0.
  EXPECT_EQ(hits[5].hitRate, 0u);
}

TEST_F(DataProfilerTest, AccessCountsAreHandedOverAtTheNextSave) {
  startWithProviders();
  profiler->recordFileIO(read(1, true, 42));
  profiler->recordFileIO(read(1, true, 42));
  profiler->recordFileIO(read(1, false, 43));  // a miss is not counted
  profiler->recordFileIO(read(57, true, 42));  // type not access counted
  profiler->recordDataAccess(2, 9);
  profiler->recordDataAccess(108, 9);
  // A removal is neither a read nor a plain write: it lowers the tile's access count and also adds
  // to the type's write count.
  FileIOEvent remove = read(2, false, 9);
  remove.isRead = false;
  remove.operation = kFileIOOperationRemove;
  profiler->recordFileIO(remove);
  profiler->recordFileIO(remove);  // never below 0
  profiler->recordDataAccess(4, 1);
  profiler->clearDataTypeAccess(4);
  profiler->recordDataAccess(36, 1);
  profiler->recordDataAccess(36, 2);
  profiler->removeDataAccess(36, 1);
  thread.run(0);

  // Type 1 keeps key 42 with two hits. Type 2 went from 1 to 0 and stays there, entry included.
  // Type 4 was cleared as a whole, type 36 lost only key 1, and types 57 and 108 were never
  // counted.
  std::map<int32_t, std::map<uint64_t, int32_t>> expected = {{1, {{42, 2}}}, {2, {{9, 0}}}, {36, {{2, 1}}}};
  EXPECT_EQ(profiler->accessCounts(), expected);
  EXPECT_EQ(profiler->fileIOTable().at(2).totalWriteCnt, 2u) << "a removal counts as a write";

  // The periodic step saves, which hands the counts over and empties the pending map. The entry
  // with count 0 is handed over too.
  thread.run(kProfilerTickMs);
  EXPECT_EQ(handed, expected);
  EXPECT_TRUE(profiler->accessCounts().empty());
}

TEST_F(DataProfilerTest, RequestTypes) {
  struct Case {
    uint8_t category;
    uint32_t subType;
    uint32_t type;
  };
  // Categories 33 and 38 map to themselves whatever the subtype. Category 36 maps into the range
  // from 1000, but not by plain addition: 0 gives 1000, 11 gives 1010 and 24 gives 1025. Unmapped
  // pairs such as 36/4 give 0.
  const Case cases[] = {{33, 0, 33},    {38, 99, 38},   {36, 0, 1000}, {36, 4, 0}, {36, 11, 1010},
                        {36, 24, 1025}, {36, 31, 1030}, {36, 32, 0},   {37, 1, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(DataProfiler::mapRequestType(c.category, c.subType), c.type)
        << static_cast<int>(c.category) << "/" << c.subType;
  }
}

TEST_F(DataProfilerTest, NetworkRequestsCountByStatus) {
  startWithProviders();
  // Category 36 with subtype 5 is request type 1005, the key looked up below.
  auto event = [](uint32_t status, uint64_t flow, uint64_t end) {
    NetIOEvent e;
    e.status = status;
    e.category = 36;
    e.subType = 5;
    e.flow = flow;
    e.startTime = 3;
    e.endTime = end;
    return e;
  };
  // Only issued events raise the request count, giving 2. Flow is summed over progress and
  // success, 100 + 200 = 300, and the end time follows the latest event.
  profiler->recordNetIO(event(kNetIOStatusIssued, 0, 1));
  profiler->recordNetIO(event(kNetIOStatusProgress, 100, 2));
  profiler->recordNetIO(event(kNetIOStatusSucceeded, 200, 3));
  profiler->recordNetIO(event(kNetIOStatusFailed, 0, 4));
  profiler->recordNetIO(event(kNetIOStatusIssued, 0, 5));
  thread.run(0);
  const NetIORecord record = profiler->netIOTable().at(1005);
  EXPECT_EQ(record.totalReqCnt, 2u);
  EXPECT_EQ(record.totalReqSucceedCnt, 1u);
  EXPECT_EQ(record.totalReqFailedCnt, 1u);
  EXPECT_EQ(record.totalReqFlowSize, 300u);
  EXPECT_EQ(record.startTime, 3u);
  EXPECT_EQ(record.endTime, 5u);
  // No garbage collection yet: the after-GC record counts nothing.
  EXPECT_EQ(profiler->afterGcNetIOTable().at(1005).totalReqFlowSize, 0u);
  EXPECT_EQ(profiler->afterGcNetIOTable().at(1005).gcStartTime, 0u);

  // From here on the after-GC record counts flow as well, so it sees only the 50 bytes recorded
  // next and not the earlier 300.
  profiler->recordDoGcRecyleTime();
  // The cost is stored divided by 1000, so 2500000 becomes 2500.
  profiler->recordIncreaseCleanCnt(0, 1, 2500000);
  profiler->recordNetIO(event(kNetIOStatusSucceeded, 50, 6));
  thread.run(0);
  const AfterGCNetIORecord afterGc = profiler->afterGcNetIOTable().at(1005);
  EXPECT_TRUE(afterGc.isExceteGc);
  EXPECT_EQ(afterGc.gcStartTime, static_cast<uint64_t>(now));
  EXPECT_EQ(afterGc.totalReqFlowSize, 50u);
  EXPECT_EQ(profiler->recycleRecord().totalRecycleCacheCnt, 1u);
  EXPECT_EQ(profiler->recycleRecord().totalGcCacheTimeCost, 2500u);
  EXPECT_EQ(host.get("2"),
            "{\"Recycle\":{\"totalRecycleCacheCnt\":1,\"totalClearCacheCnt\":0,"
            "\"totalGcCacheTimeCost\":2500}}");
  EXPECT_NE(host.get("8").find("AfterGCFileStatus"), std::string::npos);
}

TEST_F(DataProfilerTest, PersistedRecordsComeBackOnce) {
  // Members absent from the stored text, such as the other recycle counts, take their defaults.
  // The unreadable value under key 10 must not disturb the loading of the rest.
  host.store["2"] = "{\"Recycle\":{\"totalClearCacheCnt\":4}}";
  host.store["4"] = "{\"FileIO\":[{\"cacheDataType\":37,\"totalReadCnt\":6}]}";
  host.store["5"] = "{\"NetIO\":[{\"reqType\":33,\"totalReqCnt\":2}]}";
  host.store["7"] = "4";
  host.store["9"] = "12";
  host.store["10"] = "not a number";
  startWithProviders();
  profiler->recordFileIO(read(37, false));
  thread.run(0);
  // The stored 6 plus one new read, which counts 1 for type 37.
  EXPECT_EQ(profiler->fileIOTable().at(37).totalReadCnt, 7u);
  EXPECT_EQ(profiler->netIOTable().at(33).totalReqCnt, 2u);
  EXPECT_EQ(profiler->recycleRecord().totalClearCacheCnt, 4u);
  EXPECT_EQ(profiler->gcTickCount(), 4);
  EXPECT_EQ(profiler->runningTime(), 12);

  // A second load would give 103. The step instead adds 3 to the 12 in memory and overwrites the
  // stored text with 15.
  host.store["9"] = "100";  // read only once per process
  thread.run(kProfilerTickMs);
  EXPECT_EQ(profiler->runningTime(), 15);
  EXPECT_EQ(host.get("9"), "15");
}

TEST_F(DataProfilerTest, RecyclesEveryThirdTickOrByRunningTimeInCloudMode) {
  struct Case {
    bool flag;
    float alpha;
    int32_t storedMinutes;
    std::vector<int32_t> ticksAfter;  // the recycle tick count after each step
  };
  // Cloud mode needs the flag and weights adding up to 1, here 0.5 + 0.2 + 0.3. The count returns
  // to 0 on a recycle. With 3 stored minutes the running time reaches 9 on the second step, which
  // sets this rule apart from every third step; starting from 0, both rules fall on the same step.
  const std::vector<Case> cases = {
      {false, 0.5f, 0, {1, 2, 0, 1}},
      {true, 0.6f, 0, {1, 2, 0, 1}},  // weights add up to 1.1: not cloud mode
      {true, 0.5f, 0, {1, 2, 0, 1}},  // 3, 6, 9 minutes
      {true, 0.5f, 3, {1, 0, 1, 2}},  // 6, 9, 12, 15 minutes
  };
  for (const Case& c : cases) {
    host.store.clear();
    host.alpha = c.alpha;
    host.beta = 0.2f;
    host.gamma = 0.3f;
    host.store["9"] = std::to_string(c.storedMinutes);
    // A new profiler is needed for each case because the stored running time is read only once.
    make();
    if (c.flag) profiler->setCloudConfigFlag();
    profiler->recordDoGcRecyleTime();  // reads the weights
    startWithProviders();
    for (size_t i = 0; i < c.ticksAfter.size(); ++i) {
      ASSERT_EQ(thread.run(kProfilerTickMs), 1);
      EXPECT_EQ(profiler->recycleTickCount(), c.ticksAfter[i]) << "case " << c.storedMinutes << " tick " << i;
    }
    // Empties the queue between cases: the first run lets the step re-arm, and after the stop the
    // second run uses up that last step. A leftover step would break the next case's count of one
    // task per run.
    thread.run();
    profiler->stop();
    thread.run();
  }
}

TEST_F(DataProfilerTest, StepNeedsBothProviders) {
  // Only the first provider is set, so the step skips its work and the running time stays 0.
  profiler->setDataProvider(FakeProvider(0));
  profiler->start(&thread);
  thread.run(kProfilerTickMs);
  EXPECT_EQ(profiler->runningTime(), 0);
  EXPECT_EQ(thread.tasks.size(), 2u) << "the step still re-arms";
}

class DataProfilerUploadTest : public DataProfilerTest {
 protected:
  // Runs just the upload check, so no step adds running time in between. A failed assertion here
  // returns from this helper only; the calling test goes on.
  void checkUpload() {
    profiler->checkAndUpload();
    ASSERT_EQ(thread.tasks.back().second, kUploadCheckDelayMs);
    thread.run(kUploadCheckDelayMs);
  }
  // Gives a default record when key 1 holds nothing readable, so zeros alone do not prove that a
  // record was stored.
  UploadRecord uploadRecord() {
    UploadRecord record;
    readUploadRecord(host.get("1"), record);
    return record;
  }
};

TEST_F(DataProfilerUploadTest, UploadsOncePerDay) {
  // Places the last upload one second short of a full day; moving the clock by one second then
  // makes it exactly 86400 s and due.
  const uint32_t last = static_cast<uint32_t>(now / kSecond) - 86399;
  host.store["1"] = "{\"Upload\":{\"totalUploadCnt\":3,\"lastUploadTime\":" + std::to_string(last) + "}}";
  startWithProviders();
  profiler->recordFileIO(read(1, true));
  profiler->recordNetIO(NetIOEvent());
  thread.run(0);

  checkUpload();
  EXPECT_EQ(uploadRecord().lastUploadTime, last) << "86399 s after the last upload nothing is sent";
  EXPECT_FALSE(host.get("4").empty());

  now += kSecond;
  checkUpload();
  const UploadRecord after = uploadRecord();
  EXPECT_EQ(after.lastUploadTime, now / kSecond);
  EXPECT_EQ(after.totalUploadCnt, 4u);
  for (const char* cleared : {"4", "5", "9", "10"}) EXPECT_EQ(host.get(cleared), "") << cleared;
  EXPECT_TRUE(profiler->fileIOTable().empty());
  EXPECT_TRUE(profiler->netIOTable().empty());
  EXPECT_EQ(profiler->runningTime(), 0);
  EXPECT_FALSE(host.get("6").empty()) << "after-GC records stay within 10 ticks of a collection";
}

// On a first run the daily file status writes the upload record with no
// upload in it yet (lastUploadTime 0), so that the first upload check finds
// the upload due.
TEST_F(DataProfilerUploadTest, AFirstRunsUploadRecordHasNoUploadTime) {
  startWithProviders();
  // Called directly, so the record is written without waiting for the delayed daily task.
  profiler->saveFileStatus(false);
  ASSERT_FALSE(host.get("1").empty());
  EXPECT_EQ(uploadRecord().lastUploadTime, 0u);
  EXPECT_EQ(uploadRecord().totalUploadCnt, 0u);
  EXPECT_EQ(uploadRecord().lastFileStatFlushTime, now / kSecond);
  int64_t lastUploadMs = -1;
  profiler->getLastUploadTime(lastUploadMs);
  EXPECT_EQ(lastUploadMs, 0);
}

// The period's statistics are cleared and the upload counted only when the
// document was sent; a refused upload keeps everything for the next check.
TEST_F(DataProfilerUploadTest, AnUnsentDocumentKeepsThePeriodsStatistics) {
  host.store["1"] = "{\"Upload\":{\"totalUploadCnt\":3,\"lastUploadTime\":5}}";
  // The step below raises this to 12. Being past 10, it lets a successful upload clear keys 6 and
  // 7 as well, so the refused upload has something to keep there.
  host.store["7"] = "11";
  host.store["6"] = "{\"AfterGCNetIO\":[{\"reqType\":33,\"totalReqFlowSize\":9}]}";
  startWithProviders();
  profiler->recordFileIO(read(1, true));
  profiler->recordNetIO(NetIOEvent());
  // Applies the queued events first, so that the step saves tables that already contain them.
  thread.run(0);
  thread.run(kProfilerTickMs);
  const int32_t running = profiler->runningTime();
  ASSERT_GT(running, 0);

  host.uploadSucceeds = false;
  checkUpload();
  UploadRecord record = uploadRecord();
  EXPECT_EQ(record.totalUploadCnt, 3u) << "no upload is counted";
  EXPECT_EQ(record.lastUploadTime, 5u);
  for (const char* kept : {"4", "5", "6", "7", "9", "10"}) EXPECT_NE(host.get(kept), "") << kept;
  EXPECT_FALSE(profiler->fileIOTable().empty());
  EXPECT_FALSE(profiler->netIOTable().empty());
  EXPECT_FALSE(profiler->afterGcNetIOTable().empty());
  EXPECT_EQ(profiler->runningTime(), running);
  EXPECT_EQ(profiler->gcTickCount(), 12);
  ASSERT_EQ(host.uploads.size(), 1u) << "the due upload was tried";
  EXPECT_NE(host.uploads[0].find("RunningTime"), std::string::npos);

  // The next check sends what the first one could not, and only then
  // starts a new period.
  host.uploadSucceeds = true;
  // The clock has not moved: the refused attempt left the last upload time at 5, so the upload is
  // still due.
  checkUpload();
  ASSERT_EQ(host.uploads.size(), 2u);
  EXPECT_NE(host.uploads[1].find("\"FileIO\""), std::string::npos);
  record = uploadRecord();
  EXPECT_EQ(record.totalUploadCnt, 4u);
  EXPECT_EQ(record.lastUploadTime, now / kSecond);
  for (const char* cleared : {"4", "5", "6", "7", "9", "10"}) EXPECT_EQ(host.get(cleared), "") << cleared;
  EXPECT_TRUE(profiler->fileIOTable().empty());
  EXPECT_EQ(profiler->runningTime(), 0);
}

TEST_F(DataProfilerUploadTest, NothingStoredMeansNoUpload) {
  host.store["1"] = "{\"Upload\":{\"totalUploadCnt\":1,\"lastUploadTime\":5}}";
  // The fake host looks only at the keys here; the number beside each has no effect.
  host.failingWrites = {{"4", 1}, {"5", 1}, {"6", 1}};  // the save leaves these empty
  startWithProviders();
  checkUpload();
  EXPECT_EQ(uploadRecord().lastUploadTime, 5u);
  EXPECT_EQ(uploadRecord().totalUploadCnt, 1u);
}

TEST_F(DataProfilerUploadTest, AfterGcRecordsClearedOnlyLongAfterTheCollection) {
  // No step runs in this test, so the count is still 11 at the check, just past the 10 ticks
  // during which after-GC records are kept.
  host.store["7"] = "11";
  host.store["6"] = "{\"AfterGCNetIO\":[{\"reqType\":33,\"totalReqFlowSize\":9}]}";
  startWithProviders();
  checkUpload();
  EXPECT_EQ(uploadRecord().totalUploadCnt, 1u) << "no upload record: the upload is due";
  EXPECT_EQ(host.get("6"), "");
  EXPECT_EQ(host.get("7"), "");
  EXPECT_EQ(profiler->gcTickCount(), 0);
  EXPECT_TRUE(profiler->afterGcNetIOTable().empty());
}

}  // namespace
}  // namespace data_profiler
