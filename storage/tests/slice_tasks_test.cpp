#include "storage/slice_tasks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"
#include "storage/tests/step_task_target.h"

namespace {

using orvo_app::BizFileInfo;
using orvo_app::FileNode;
using orvo_app::ScanStats;
using orvo_app::SliceTaskRunner;
using orvo_app::testing::StepTarget;

// Records every report by task id; a second report of one id is a fault.
class Reports : public orvo_app::IScanListener, public orvo_app::IDeleteCallback {
 public:
  void onScanFinished(int64_t, int32_t, int32_t id, std::unique_ptr<FileNode> root, const ScanStats& stats) override {
    add(id, "scan-finished");
    tree = std::move(root);
    lastStats = stats;
  }
  void onScanCancelled(int64_t, int32_t, int32_t id, const ScanStats&) override { add(id, "scan-cancelled"); }
  void onDeleteComplete(int64_t, int32_t, int32_t id, int64_t count, int64_t size) override {
    add(id, "complete");
    deleteCount = count;
    deleteSize = size;
  }
  void onDeleteCancelled(int64_t, int32_t, int32_t id) override { add(id, "cancelled"); }
  void onDeleteError(int64_t, int32_t, int32_t id) override { add(id, "error"); }

  std::map<int32_t, std::string> byId;
  std::unique_ptr<FileNode> tree;
  ScanStats lastStats;
  int64_t deleteCount = -1;
  int64_t deleteSize = -1;

 private:
  void add(int32_t id, const char* what) {
    EXPECT_EQ(byId.count(id), 0u) << "second report for " << id << ": " << what;
    byId[id] = what;
  }
};

uint64_t onDisk(const std::string& path) {
  struct stat status;
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return static_cast<uint64_t>(status.st_blocks) * 512;
}

bool pathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

void makeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// Every directory's size is the total of its children's.
uint64_t checkTotals(const FileNode& node, size_t* files) {
  if (!node.isDir) {
    ++*files;
    EXPECT_EQ(node.size, onDisk(orvo_app::scannedPath(&node)));
    return node.size;
  }
  uint64_t total = 0;
  for (const auto& child : node.children) total += checkTotals(*child, files);
  EXPECT_EQ(node.size, total) << orvo_app::scannedPath(&node);
  return node.size;
}

BizFileInfo selected(const std::string& path) {
  BizFileInfo info;
  info.path = path;
  EXPECT_TRUE(orvo_app::getPathInfo(info));
  return info;
}

TEST(SliceScanTest, TenThousandFilesGiveBytesOnDiskAndSubtreeTotals) {
  qtk_test::TempDir dir;
  constexpr int kTop = 10, kSub = 10, kFiles = 100;
  uint64_t expected = 0;
  for (int a = 0; a < kTop; ++a) {
    const std::string top = dir / ("d" + std::to_string(a));
    makeDir(top);
    for (int b = 0; b < kSub; ++b) {
      const std::string sub = top + "/s" + std::to_string(b);
      makeDir(sub);
      for (int c = 0; c < kFiles; ++c) {
        const std::string file = sub + "/f" + std::to_string(c);
        ASSERT_TRUE(qtk_test::WriteFile(file, std::string(static_cast<size_t>((a * 7 + b * 13 + c * 61) % 9000), 'x')));
        expected += onDisk(file);
      }
    }
  }
  // A link into the tree and one out of it: neither is followed nor counted.
  ASSERT_EQ(symlink((dir / "d0").c_str(), (dir / "d1/loop").c_str()), 0);
  ASSERT_EQ(symlink("/etc/hostname", (dir / "d2/outside").c_str()), 0);

  StepTarget executor;
  SliceTaskRunner runner;
  runner.init(&executor);
  Reports reports;
  runner.startScan(5, 6, 1, 0, dir.path(), &reports);
  executor.runAll();
  ASSERT_EQ(reports.byId[1], "scan-finished");
  ASSERT_NE(reports.tree, nullptr);
  EXPECT_EQ(reports.tree->fullPath, dir.path());
  EXPECT_EQ(reports.tree->name, "");
  size_t files = 0;
  EXPECT_EQ(checkTotals(*reports.tree, &files), expected);
  EXPECT_EQ(files, static_cast<size_t>(kTop * kSub * kFiles));
  EXPECT_EQ(reports.lastStats.span, kFiles + 2);  // the largest listing, with "." and ".."
  EXPECT_EQ(orvo_app::findFileNode(reports.tree.get(), "d1/loop"), nullptr);
  FileNode* file = orvo_app::findFileNode(reports.tree.get(), "d3/s4/f5");
  ASSERT_NE(file, nullptr);
  EXPECT_GT(file->modifyTime, 0);
}

TEST(SliceRunnerTest, ANewTaskCancelsTheOldAndAForeignCancelDoesNot) {
  qtk_test::TempDir dir;
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(qtk_test::WriteFile(dir / ("f" + std::to_string(i)), "x"));
  StepTarget executor;
  SliceTaskRunner runner;
  runner.init(&executor);
  Reports reports;

  // A scan with a delay runs one slice per step.
  runner.startScan(0, 0, 1, 10, dir.path(), &reports);
  ASSERT_TRUE(executor.runOne());
  EXPECT_TRUE(reports.byId.empty());
  runner.cancel(7);  // not the current task
  ASSERT_TRUE(executor.runOne());
  EXPECT_TRUE(reports.byId.empty());
  EXPECT_EQ(runner.currentId(), 1);

  // A deletion started now cancels the scan at the next step.
  runner.startFileDelete(0, 0, 2, {}, &reports);
  executor.runAll();
  EXPECT_EQ(reports.byId[1], "scan-cancelled");
  EXPECT_EQ(reports.byId[2], "complete");
  EXPECT_EQ(reports.deleteCount, 0);
  EXPECT_EQ(reports.deleteSize, 0);

  // Cancelling the current task answers it once.
  runner.startScan(0, 0, 3, 10, dir.path(), &reports);
  ASSERT_TRUE(executor.runOne());
  runner.cancel(3);
  EXPECT_EQ(runner.currentId(), -1);
  executor.runAll();
  EXPECT_EQ(reports.byId[3], "scan-cancelled");
  EXPECT_EQ(reports.byId.size(), 3u);
}

TEST(SliceRunnerTest, WorkThatCannotRunIsAnsweredAtOnce) {
  Reports reports;
  SliceTaskRunner unready;
  unready.startFileDelete(0, 0, 1, {}, &reports);
  EXPECT_EQ(reports.byId[1], "cancelled");

  StepTarget refusing;
  refusing.refuse = true;
  SliceTaskRunner runner;
  runner.init(&refusing);
  runner.startDirDelete(0, 0, 2, {"/nonexistent"}, &reports);
  runner.startScan(0, 0, 3, 0, "/nonexistent", &reports);
  EXPECT_EQ(reports.byId[2], "cancelled");
  EXPECT_EQ(reports.byId[3], "scan-cancelled");
}

TEST(SliceDeleteTest, FileDeletionSkipsChangedFilesAndReportsFailures) {
  qtk_test::HostLogCapture log;
  qtk_test::TempDir dir;
  ASSERT_TRUE(qtk_test::WriteFile(dir / "a", std::string(5000, 'a')));
  ASSERT_TRUE(qtk_test::WriteFile(dir / "b", "b"));
  ASSERT_TRUE(qtk_test::WriteFile(dir / "changed", "c"));
  std::vector<BizFileInfo> files{selected(dir / "a"), selected(dir / "b"), selected(dir / "changed"),
                                 selected(dir / "a")};  // listed twice, deleted once
  files[2].accessTime -= 1000;                          // touched after it was chosen
  BizFileInfo vanished;
  vanished.path = dir / "gone";
  files.push_back(vanished);

  StepTarget executor;
  SliceTaskRunner runner;
  runner.init(&executor);
  Reports reports;
  runner.startFileDelete(0, 0, 1, files, &reports);
  executor.runAll();
  EXPECT_EQ(reports.byId[1], "complete");
  EXPECT_EQ(reports.deleteCount, 2);
  EXPECT_EQ(reports.deleteSize, static_cast<int64_t>(files[0].size + files[1].size));
  EXPECT_FALSE(pathExists(dir / "a"));
  EXPECT_TRUE(pathExists(dir / "changed"));
  EXPECT_TRUE(log.has("[SM] SCAN delete check fail, s: "));
  EXPECT_TRUE(log.has("can not get stat, path: " + dir / "gone"));

  // A directory in a file list is refused: the deletion failed.
  makeDir(dir / "sub");
  runner.startFileDelete(0, 0, 2, {selected(dir / "sub")}, &reports);
  executor.runAll();
  EXPECT_EQ(reports.byId[2], "error");
  EXPECT_TRUE(pathExists(dir / "sub"));
}

TEST(SliceDeleteTest, DirectoryDeletionKeepsWhatHoldsALink) {
  qtk_test::TempDir dir;
  const std::string victim = dir / "victim";
  makeDir(victim);
  makeDir(victim + "/plain");
  makeDir(victim + "/plain/deeper");
  makeDir(victim + "/linked");
  ASSERT_TRUE(qtk_test::WriteFile(victim + "/top", std::string(3000, 't')));
  ASSERT_TRUE(qtk_test::WriteFile(victim + "/plain/deeper/f", "f"));
  ASSERT_TRUE(qtk_test::WriteFile(victim + "/linked/g", "g"));
  ASSERT_TRUE(qtk_test::WriteFile(dir / "target", "keep me"));
  ASSERT_EQ(symlink((dir / "target").c_str(), (victim + "/linked/link").c_str()), 0);
  const std::string other = dir / "other";
  makeDir(other);
  ASSERT_TRUE(qtk_test::WriteFile(other + "/o", "o"));
  const uint64_t size = onDisk(victim + "/top") + onDisk(victim + "/plain/deeper/f") + onDisk(victim + "/linked/g") +
                        onDisk(other + "/o");

  StepTarget executor;
  SliceTaskRunner runner;
  runner.init(&executor);
  Reports reports;
  runner.startDirDelete(0, 0, 4, {victim, other, dir / "missing"}, &reports);
  executor.runAll();
  // A missing directory has nothing to delete; one holding a link is kept
  // with everything above it, and that is no failure.
  EXPECT_EQ(reports.byId[4], "complete");
  EXPECT_EQ(reports.deleteCount, 4);
  EXPECT_EQ(reports.deleteSize, static_cast<int64_t>(size));
  EXPECT_TRUE(pathExists(victim + "/linked"));
  EXPECT_FALSE(pathExists(other));
  EXPECT_FALSE(pathExists(victim + "/plain"));
  EXPECT_FALSE(pathExists(victim + "/top"));
  EXPECT_FALSE(pathExists(victim + "/linked/g"));
  EXPECT_TRUE(pathExists(victim + "/linked/link"));
  EXPECT_TRUE(pathExists(dir / "target"));

  runner.startDirDelete(0, 0, 5, {other}, &reports);  // gone now: its stat fails, nothing to confirm
  executor.runAll();
  EXPECT_EQ(reports.byId[5], "complete");
  EXPECT_EQ(reports.deleteCount, 0);

  // A clean run counts distinct files and their bytes on disk.
  ASSERT_EQ(unlink((victim + "/linked/link").c_str()), 0);
  ASSERT_TRUE(qtk_test::WriteFile(victim + "/again", "a"));
  const uint64_t again = onDisk(victim + "/again");
  runner.startDirDelete(0, 0, 6, {victim}, &reports);
  executor.runAll();
  EXPECT_EQ(reports.byId[6], "complete");
  EXPECT_EQ(reports.deleteCount, 1);
  EXPECT_EQ(reports.deleteSize, static_cast<int64_t>(again));
  EXPECT_FALSE(pathExists(victim));
}

TEST(SlicePathInfoTest, DirectoriesTotalTheirVisibleFiles) {
  qtk_test::TempDir dir;
  makeDir(dir / "d");
  ASSERT_TRUE(qtk_test::WriteFile(dir / "d/.hidden", std::string(9000, 'h')));
  BizFileInfo info = selected(dir / "d");
  EXPECT_TRUE(info.isDir);
  EXPECT_EQ(info.size, 0u);
  makeDir(dir / "d/sub");
  ASSERT_TRUE(qtk_test::WriteFile(dir / "d/sub/x", std::string(9000, 'x')));
  info = selected(dir / "d");
  EXPECT_EQ(info.size, onDisk(dir / "d/sub/x"));
  BizFileInfo missing;
  missing.path = dir / "none";
  missing.size = 3;
  EXPECT_FALSE(orvo_app::getPathInfo(missing));
  EXPECT_EQ(missing.size, 0u);
}

}  // namespace
