#include "storage/storage_core.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"
#include "storage/containers/cache_container_manager.h"
#include "storage/space_monitor_config.h"
#include "storage/storage_hit_point_recorder.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/manual_task_target.h"

namespace {

using orvo_app::FileNode;

FileNode* add(FileNode* parent, const char* name, int32_t isDir, uint64_t size) {
  auto node = std::make_unique<FileNode>();
  node->name = name;
  node->isDir = isDir;
  node->size = size;
  node->modifyTime = 1000;
  node->accessTime = 2000;
  return parent->addChild(std::move(node));
}

// files/render/{a 100, b 20, sub/c 3}, files/render/sub managed too,
// files/other/d 4000.
std::unique_ptr<FileNode> makeTree() {
  auto root = std::make_unique<FileNode>();
  FileNode* files = add(root.get(), "files", 1, 0);
  FileNode* render = add(files, "render", 1, 123);
  add(render, "a", 0, 100);
  add(render, "b", 0, 20);
  FileNode* sub = add(render, "sub", 1, 3);
  add(sub, "c", 0, 3);
  FileNode* other = add(files, "other", 1, 4000);
  add(other, "d", 0, 4000);
  return root;
}

orvo_app::CacheItem item(const char* path) {
  orvo_app::CacheItem i;
  i.path = path;
  return i;
}

class StorageCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    core_.reset(new orvo_app::StorageCore(dir_.path(), dir_.path(), "sdk_11.0.0", &executor_, nullptr));
    core_->initConfig(&manager_);
    manager_.registerContainer(&managed_);
    managed_.setCacheItemInfo({item("files/render"), item("files/render/sub"), item("files/missing")});
  }

  qtk_test::TempDir dir_;
  qtk_test::HostLogCapture log_;
  orvo_app::ManualTaskTarget executor_;
  orvo_app::CacheContainerManager manager_{&executor_};
  orvo_app::NullCacheContainer managed_{4, 0};
  std::unique_ptr<orvo_app::StorageCore> core_;
};

TEST_F(StorageCoreTest, PathSizeComesFromTheTreeElseFromAnImmediateMeasurement) {
  core_->setTrees(makeTree(), nullptr);
  orvo_app::BizFileInfo info;
  info.path = "files/render";
  core_->getPathSize(&info);
  EXPECT_EQ(info.size, 123u);
  EXPECT_EQ(info.modifyTime, 1000);
  EXPECT_EQ(info.accessTime, 2000);
  EXPECT_TRUE(log_.has("[SM] Core::getPathSize GetInfoFrom Root:files/render,Size:123"));

  // Not in the trees (the external tree is absent): measured on disk.
  ASSERT_EQ(mkdir((dir_.path() + "/data").c_str(), 0755), 0);
  ASSERT_TRUE(qtk_test::WriteFile(dir_.path() + "/data/x.bin", std::string(5000, 'x')));
  struct stat status;
  ASSERT_EQ(stat((dir_.path() + "/data/x.bin").c_str(), &status), 0);
  const uint64_t onDisk = static_cast<uint64_t>(status.st_blocks) * 512;
  struct Case {
    const char* path;
    bool external;
    uint64_t size;
  } cases[] = {
      {"data/x.bin", false, onDisk}, {"data", false, onDisk}, {"files/render", true, 0},
      {"../etc", false, 0},          {"missing", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    orvo_app::BizFileInfo measured;
    measured.path = c.path;
    measured.external = c.external;
    measured.size = 77;
    core_->getPathSize(&measured);
    EXPECT_EQ(measured.size, c.size);
  }
  EXPECT_TRUE(log_.has("[SM] SyncScan Complete:data/x.bin,Size:"));
}

TEST_F(StorageCoreTest, EachDiffScanQueuesTwoTasksAndStartsTheFirst) {
  std::vector<orvo_app::StorageTask> started;
  core_->setScanStarter([&](const orvo_app::StorageTask& task) { started.push_back(task); });
  core_->setTrees(makeTree(), makeTree());
  core_->executeDiffScan(11, 1, 999);
  // Per tree: a, b and c below the managed folders (sub once), no
  // directories, nothing of the missing folder or of files/other.
  EXPECT_EQ(core_->managedCacheSize(), 2 * 123);
  EXPECT_EQ(core_->residentSize(), 999);
  EXPECT_EQ(core_->phase(), orvo_app::kPhaseScan);
  core_->executeDiffScan(12, 1, 998);

  std::vector<orvo_app::StorageTask> tasks = core_->queuedTasks();
  ASSERT_EQ(tasks.size(), 4u);
  const int32_t first = tasks[0].id;
  for (size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tasks[i].id, first + static_cast<int32_t>(i));
    EXPECT_EQ(tasks[i].external, i % 2);
    EXPECT_EQ(tasks[i].kind, orvo_app::kTaskScheduledScan);
    EXPECT_EQ(tasks[i].interval, 50);
    EXPECT_EQ(tasks[i].secondFlag, 1);
    EXPECT_EQ(tasks[i].path, dir_.path());
  }
  EXPECT_EQ(tasks[2].sequenceId, 12);
  // A scan task stays queued when it starts, so both scans started the first.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].id, first);
  EXPECT_EQ(core_->lastStartedTask(), first);
  EXPECT_TRUE(log_.has("[SM] Execute Task Start==>Type:0, id:" + std::to_string(first) + ", interval:50"));
}

TEST_F(StorageCoreTest, GcReportRunsTheDiffScanOnTheExecutor) {
  core_->gcCallback()->onGarbageCollected(5, 2, 4242);
  EXPECT_TRUE(log_.has("[SM]Gc Completed, CurrentSize:4242"));
  EXPECT_TRUE(log_.sinkHas("[SM]Gc Completed, CurrentSize:4242"));
  EXPECT_TRUE(core_->queuedTasks().empty());
  executor_.runAll();
  EXPECT_EQ(core_->queuedTasks().size(), 2u);
  EXPECT_EQ(core_->residentSize(), 4242);

  // A cancelled collection moves on to the next task.
  log_.clear();
  core_->gcCallback()->onCancelled(5, 2);
  executor_.runAll();
  EXPECT_TRUE(log_.has("[SM] Core::executeNextTask, Enter"));
}

TEST_F(StorageCoreTest, WorkPostedBeforeTheCoreWentDoesNothing) {
  core_->onGcAsync(1, 1, 10);
  ASSERT_EQ(executor_.pending(), 1u);
  core_.reset();
  EXPECT_EQ(executor_.runAll(), 1);  // ran, touching nothing of the core
}

TEST_F(StorageCoreTest, ManualCleanLeavesTheQueueAndCleansWithoutExternalTree) {
  core_->setTrees(makeTree(), nullptr);
  orvo_app::AnswerCounter listener(31, 4);
  core_->setCleanListener(&listener);
  core_->setSpaceSource([](int64_t* total, int64_t* free) {
    *total = 100;
    *free = 50;
  });
  core_->addTasks(31, 4, orvo_app::kTaskManualClean, 0, 0, nullptr);
  ASSERT_EQ(core_->queuedTasks().size(), 2u);
  core_->executeNextTask();
  EXPECT_EQ(core_->queuedTasks().size(), 1u);
  EXPECT_EQ(core_->phase(), orvo_app::kPhaseManualClean);
  EXPECT_TRUE(orvo_app::StorageHitPointRecorder::instance().manualCleanRecorded());
  executor_.runAll();
  EXPECT_EQ(listener.answers(), 1);
  EXPECT_EQ(managed_.calls, (std::vector<std::string>{"clean"}));
}

TEST_F(StorageCoreTest, EmptyQueueAndEmptyRoot) {
  core_->executeNextTask();
  EXPECT_TRUE(log_.has("[SM] Core::executeNextTask Task Is Empty"));
  orvo_app::StorageCore rootless("", "", "v", &executor_, nullptr);
  rootless.addTasks(1, 1, orvo_app::kTaskScheduledScan, 50, 1, nullptr);
  EXPECT_TRUE(rootless.queuedTasks().empty());
}

TEST_F(StorageCoreTest, InitConfigHandsTheRowsToTheManager) {
  // No dynamic file below the root: the built-in rows, sorted by type.
  orvo_app::NullCacheContainer render(0);
  manager_.registerContainer(&render);
  ASSERT_EQ(render.getManagedCacheItems().size(), 2u);
  EXPECT_EQ(render.getManagedCacheItems()[0].path, "files/render");
  EXPECT_EQ(render.getManagedCacheItems()[0].strategy.maxSize, 530LL * 1048576);
  EXPECT_TRUE(log_.has("[SM] initExcelData"));
}

TEST(FileStatusTest, RegularFilesGetTheirSizeOthersKeepIt) {
  qtk_test::TempDir dir;
  ASSERT_TRUE(qtk_test::WriteFile(dir / "f", "abc"));
  int64_t modify = 0, access = 0;
  uint64_t size = 9;
  bool notFile = true;
  int status = 1;
  ASSERT_TRUE(orvo_app::fileStatus(dir / "f", &modify, &access, &size, &notFile, &status));
  EXPECT_FALSE(notFile);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(size % 512, 0u);
  EXPECT_GT(modify, 1000000000000LL);  // milliseconds
  size = 9;
  ASSERT_TRUE(orvo_app::fileStatus(dir.path(), &modify, &access, &size, &notFile, nullptr));
  EXPECT_TRUE(notFile);
  EXPECT_EQ(size, 9u);
  EXPECT_FALSE(orvo_app::fileStatus(dir / "missing", nullptr, nullptr, nullptr, nullptr, &status));
  EXPECT_NE(status, 0);
  EXPECT_TRUE(orvo_app::isRegularFile(dir / "f"));
  EXPECT_FALSE(orvo_app::isRegularFile(dir.path()));
  EXPECT_TRUE(orvo_app::isDirectory(dir.path()));
  EXPECT_LE(orvo_app::libraryLoadTimeMs(), orvo_app::wallClockMs());
}

TEST(StorageHitPointRecorderTest, FailedDeletionLogsOneExactLine) {
  qtk_test::HostLogCapture log;
  orvo_app::StorageHitPointRecorder recorder;
  recorder.logFileDeleteFail("/data/x", true, 0, "", -1, 1700000000123LL, 3);
  recorder.logFileDeleteFail("/data/y", false, 4096, "rmdir", 39, 5, 0);
  std::vector<qtk_test::LogLine> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text,
            "path: /data/x, ext: 1, size: 0, fun: , fcode: -1, bizStartTime: 1700000000123, bizFrom: 3 yqenable:0, "
            "yqptr:(nil)");
  EXPECT_EQ(lines[1].text,
            "path: /data/y, ext: 0, size: 4096, fun: rmdir, fcode: 39, bizStartTime: 5, bizFrom: 0 yqenable:0, "
            "yqptr:(nil)");
  EXPECT_EQ(lines[0].level, 8u);
  EXPECT_EQ(lines[0].group, 0x80002711u);
  EXPECT_EQ(lines[0].module, "paas.main");
  EXPECT_EQ(lines[0].tag, "store");
}

TEST(StorageHitPointRecorderTest, OnceFlagsAreSetByTheFirstCallOnly) {
  orvo_app::StorageHitPointRecorder recorder;
  EXPECT_FALSE(recorder.scanRecorded());
  EXPECT_FALSE(recorder.manualCleanRecorded());
  recorder.recordScanStart(orvo_app::StorageHitPointRecorder::kScheduledScan);
  EXPECT_TRUE(recorder.scanRecorded());
  EXPECT_FALSE(recorder.manualCleanRecorded());
  recorder.recordScanStart(orvo_app::StorageHitPointRecorder::kManualScan);
  EXPECT_TRUE(recorder.scanRecorded());
  recorder.recordManualClean(1, 2, 3, -1);
  EXPECT_TRUE(recorder.manualCleanRecorded());
  // Without a logger nothing is logged and nothing fails.
  recorder.logFileDeleteFail("/x", false, 1, "unlink", 2, 3, 4);
}

}  // namespace
