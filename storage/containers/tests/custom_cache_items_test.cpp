/*
 * Exercises two kinds of cache item, one that removes registered folder entries itself and one
 * that hands its selection to a handler, and the sweep of renamed leftovers. The folder tests work
 * on a real temporary directory: entries are registered, the tree is scanned, and a clean renames
 * entries at once while the deletion runs as steps on the executor. The custom item test uses a
 * tree built in memory and plays the handler's part by calling the completion method itself. In
 * both, the owner's report list is the evidence: a report needs the executor to run and the run to
 * be still the current one.
 */
#include "storage/containers/custom_cache_items.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/slice_tasks.h"
#include "storage/tests/step_task_target.h"

namespace {

using orvo_app::CollectStrategy;
using orvo_app::FileNode;
using orvo_app::FolderCacheItem;
using orvo_app::testing::StepTarget;

// Uses lstat so that a symbolic link counts as present by itself, whatever has become of its
// target.
bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// Keeps just the container sequence number and the size, which is enough to tell which run was
// reported and how much it freed.
struct Owner : orvo_app::ICacheItemOwner {
  void onCacheItemCleanComplete(int64_t, int32_t, int64_t containerSeq, uint64_t size) override {
    reports.push_back({containerSeq, size});
  }
  std::vector<std::pair<int64_t, uint64_t>> reports;
};

// Writes into a list owned by the test, so the result can be read without keeping a pointer to the
// handler passed in with new.
struct Handler : orvo_app::IFolderCleanHandler {
  explicit Handler(std::list<std::string>* seen) : seen_(seen) {}
  void onFoldersDeleted(const std::list<std::string>& paths) override { *seen_ = paths; }
  std::list<std::string>* seen_;
};

class FolderItemTest : public ::testing::Test {
 protected:
  // The runner is tied to the stepped executor before any item exists, so deletions advance only
  // when a test runs that executor.
  FolderItemTest() {
    runner_.init(&executor_);
    folder_ = dir_ / "folder";
    EXPECT_EQ(mkdir(folder_.c_str(), 0755), 0);
    for (const char* name : {"one", "two", "three"}) {
      EXPECT_EQ(mkdir((folder_ + "/" + name).c_str(), 0755), 0);
      EXPECT_TRUE(qtk_test::WriteFile(folder_ + "/" + name + "/data", std::string(5000, 'd')));
    }
    strategy_.flags = orvo_app::kStrategyClean;
    // With all limits at -1 nothing in the strategy holds an entry back, and registration alone
    // decides what goes in these tests.
    strategy_.maxSize = strategy_.maxCount = strategy_.expiredTime = -1;
    strategy_.minSize = strategy_.minCount = strategy_.recentTime = -1;
    strategy_.topLevelFolder = true;
    strategy_.topLevelMode = 2;
  }
  // The start time lies 1000000 ms, almost 17 minutes, ahead of the wall clock. The fixture wrote
  // its files moments ago, and a real start time would make them look newer than the process.
  std::unique_ptr<FolderCacheItem> makeItem() {
    // Everything on disk is older than this process start.
    orvo_app::CustomCleanStrategy filter([] { return orvo_app::wallClockMs() + 1000000; });
    return std::unique_ptr<FolderCacheItem>(
        new FolderCacheItem(7, folder_, &owner_, &executor_, queue_, true, strategy_, filter));
  }
  // The scanner works in steps and its root is taken only once it is done. The tree is a snapshot:
  // later renames and deletions do not show in it, which is why the tests scan again between runs.
  std::unique_ptr<FileNode> scan() {
    orvo_app::FileTreeScanner scanner(folder_);
    while (!scanner.done()) scanner.step();
    return scanner.takeRoot();
  }

  // Declaration order matters: the queue is built from the runner, and the runner holds the
  // executor's address. Destruction goes the other way, so none of them outlives what it refers
  // to, and the directory goes last.
  qtk_test::TempDir dir_;
  std::string folder_;
  StepTarget executor_;
  orvo_app::SliceTaskRunner runner_;
  orvo_app::DeleteTaskQueue queue_{runner_};
  Owner owner_;
  CollectStrategy strategy_;
};

TEST_F(FolderItemTest, OnlyRegisteredEntriesGoAndTheOwnerHearsAfterTheDeletion) {
  std::unique_ptr<FolderCacheItem> item = makeItem();
  std::list<std::string> seen;
  item->setCleanHandler(new Handler(&seen));
  std::unique_ptr<FileNode> root = scan();
  EXPECT_FALSE(item->checkAndClean(1, 2, 30, root.get(), true, strategy_));  // nothing registered
  EXPECT_TRUE(exists(folder_ + "/one"));

  EXPECT_TRUE(item->addFolder(folder_ + "/one"));
  EXPECT_TRUE(item->addFolder(folder_ + "/two"));
  // A path that is not on disk is refused, so it cannot become a registered entry.
  EXPECT_FALSE(item->addFolder(folder_ + "/missing"));
  root = scan();
  // The expected sizes come from the scanned nodes before the clean, so the report is compared
  // with the tree's own figures and not with 5000 bytes per file.
  const uint64_t oneSize = orvo_app::findFileNode(root.get(), "one")->size;
  const uint64_t twoSize = orvo_app::findFileNode(root.get(), "two")->size;
  // The estimate covers the whole folder, "three" included, although the clean that follows takes
  // just the two registered entries.
  EXPECT_EQ(item->calculate(0, root.get(), true, strategy_), root->size);  // all three could go
  ASSERT_TRUE(item->checkAndClean(1, 2, 31, root.get(), true, strategy_));
  // Renamed out of the way at once; the unregistered entry stays.
  EXPECT_FALSE(exists(folder_ + "/one"));
  EXPECT_TRUE(exists(folder_ + "/one_tmp_bak"));
  EXPECT_TRUE(exists(folder_ + "/three/data"));
  // Sorted because the order in which the handler gets the paths is not part of what is checked.
  seen.sort();
  EXPECT_EQ(seen, (std::list<std::string>{folder_ + "/one", folder_ + "/two"}));
  EXPECT_TRUE(owner_.reports.empty());  // not before the deletion ended

  // Runs the queued deletion to its end. Exactly one report follows, carrying sequence 31 of the
  // run that did the work, not 30 of the refused one.
  executor_.runAll();
  ASSERT_EQ(owner_.reports.size(), 1u);
  EXPECT_EQ(owner_.reports[0].first, 31);
  EXPECT_EQ(owner_.reports[0].second, oneSize + twoSize);
  EXPECT_FALSE(exists(folder_ + "/one_tmp_bak"));
  EXPECT_FALSE(exists(folder_ + "/two_tmp_bak"));
}

// Run 40 renames "one" and queues its deletion. Run 41 finds nothing to do and returns false, yet
// it still takes over as the current run, so the end of run 40's deletion is no longer reported.
// The files are deleted all the same.
TEST_F(FolderItemTest, ANewCleanSupersedesTheReportOfTheOldOne) {
  std::unique_ptr<FolderCacheItem> item = makeItem();
  ASSERT_TRUE(item->addFolder(folder_ + "/one"));
  std::unique_ptr<FileNode> root = scan();
  ASSERT_TRUE(item->checkAndClean(1, 2, 40, root.get(), true, strategy_));
  root = scan();
  EXPECT_FALSE(item->checkAndClean(1, 2, 41, root.get(), true, strategy_));  // nothing registered is left
  executor_.runAll();
  EXPECT_TRUE(owner_.reports.empty());
  EXPECT_FALSE(exists(folder_ + "/one_tmp_bak"));

  // An item gone before its deletion ends is not called.
  ASSERT_TRUE(item->addFolder(folder_ + "/two"));
  root = scan();
  ASSERT_TRUE(item->checkAndClean(1, 2, 42, root.get(), true, strategy_));
  item.reset();
  executor_.runAll();
  EXPECT_TRUE(owner_.reports.empty());
}

TEST_F(FolderItemTest, AddingAnEntryMarksItsFirstFileAsJustUsed) {
  const std::string file = folder_ + "/one/data";
  // Both times start at second 1000 so that a change is visible: registering must raise the access
  // time and leave the modification time alone.
  const struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
  std::unique_ptr<FolderCacheItem> item = makeItem();
  ASSERT_TRUE(item->addFolder(folder_ + "/one"));
  struct stat status;
  // stat reads the times without altering them, whereas reading the file's content could itself
  // move the access time.
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_GT(status.st_atim.tv_sec, 1000);
  EXPECT_EQ(status.st_mtim.tv_sec, 1000);
}

TEST(FolderLeftoversTest, SweepRemovesOnlyRenamedEntriesAndFollowsNoLink) {
  qtk_test::TempDir dir;
  ASSERT_EQ(mkdir((dir / "a_tmp_bak").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "a_tmp_bak/deep").c_str(), 0755), 0);
  ASSERT_TRUE(qtk_test::WriteFile(dir / "a_tmp_bak/deep/f", "x"));
  ASSERT_TRUE(qtk_test::WriteFile(dir / "outside", "keep"));
  ASSERT_EQ(mkdir((dir / "kept").c_str(), 0755), 0);
  ASSERT_TRUE(qtk_test::WriteFile(dir / "kept/f", "keep"));
  // The link sits inside a folder that will be swept and points to one that must stay. The link
  // itself has to go, while "kept/f" behind it survives.
  ASSERT_EQ(symlink((dir / "kept").c_str(), (dir / "a_tmp_bak/link").c_str()), 0);
  ASSERT_TRUE(qtk_test::WriteFile(dir / "b_tmp_bak", "x"));
  ASSERT_TRUE(qtk_test::WriteFile(dir / "tmp_bak_not_suffix", "x"));
  // The count is of swept top-level entries, here the folder "a_tmp_bak" and the plain file
  // "b_tmp_bak". What lies inside the folder is not counted, and a name that merely starts with
  // the marker is left alone.
  EXPECT_EQ(orvo_app::sweepTmpBakLeftovers(dir.path()), 2u);
  EXPECT_FALSE(exists(dir / "a_tmp_bak"));
  EXPECT_FALSE(exists(dir / "b_tmp_bak"));
  EXPECT_TRUE(exists(dir / "kept/f"));
  EXPECT_TRUE(exists(dir / "outside"));
  EXPECT_TRUE(exists(dir / "tmp_bak_not_suffix"));
  // A directory that does not exist is no error and gives zero.
  EXPECT_EQ(orvo_app::sweepTmpBakLeftovers(dir / "missing"), 0u);
}

// Records what it is asked and never answers by itself, so the test can send the completion late,
// twice or with a wrong id.
struct RecordingHandler : orvo_app::ICustomCleanHandler {
  void recycle(int64_t, int32_t, int32_t cleanId, bool oneKey, CollectStrategy strategy,
               const std::list<orvo_app::BizFileInfo>& files) override {
    ids.push_back(cleanId);
    lastOneKey = oneKey;
    lastMaxSize = strategy.maxSize;
    lastCount = files.size();
  }
  void cancelRecycle(int64_t, int32_t, int32_t cleanId) override { cancelled.push_back(cleanId); }
  std::vector<int32_t> ids;
  std::vector<int32_t> cancelled;
  bool lastOneKey = false;
  int64_t lastMaxSize = 0;
  size_t lastCount = 0;
};

// "/m" with three old files of 100 bytes.
std::unique_ptr<FileNode> customTree() {
  std::unique_ptr<FileNode> root(new FileNode());
  root->fullPath = "/m";
  root->isDir = 1;
  root->size = 300;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<FileNode> file(new FileNode());
    file->name = "f" + std::to_string(i);
    file->size = 100;
    // Times 1000 to 1002 make f0 the oldest, and all lie well before the start time of 10000 that
    // the test uses.
    file->modifyTime = 1000 + i;
    root->addChild(std::move(file));
  }
  return root;
}

// Ids are handed out from 0 and a cancel uses one up too: the first run gets 0, the second 1, and
// the cancel of the second 2.
TEST(CustomItemTest, TheOwnerHearsOnceForTheCurrentRunOnly) {
  StepTarget executor;
  Owner owner;
  RecordingHandler handler;
  orvo_app::CustomCacheItem item(7, "/m", &owner, &handler, &executor,
                                 orvo_app::CustomCleanStrategy([] { return int64_t{10000}; }));
  CollectStrategy strategy;
  strategy.flags = orvo_app::kStrategyLimit;
  strategy.maxSize = 150;
  strategy.maxCount = strategy.expiredTime = -1;
  strategy.minSize = strategy.minCount = strategy.recentTime = -1;
  std::unique_ptr<FileNode> root = customTree();
  // Of 300 bytes at most 150 may stay. Dropping f0 leaves 200, still too much, and dropping f1
  // leaves 100, so 200 bytes can be freed.
  EXPECT_EQ(item.calculate(0, 0, 1, root.get(), false, strategy), 200u);

  ASSERT_TRUE(item.checkAndClean(5, 6, 50, root.get(), false, strategy));
  // The handler is asked inside checkAndClean, before the executor has run anything.
  ASSERT_EQ(handler.ids, std::vector<int32_t>{0});
  EXPECT_EQ(handler.lastCount, 2u);
  EXPECT_EQ(handler.lastMaxSize, 100);       // what will remain
  item.onRecycleComplete(5, 6, 7, 200, {});  // not this run's id
  // The executor runs before the check so that a report posted by mistake would show up.
  executor.runAll();
  EXPECT_TRUE(owner.reports.empty());
  item.onRecycleComplete(5, 6, 0, 200, {});
  item.onRecycleComplete(5, 6, 0, 200, {});  // a second answer is dropped
  executor.runAll();
  ASSERT_EQ(owner.reports.size(), 1u);
  EXPECT_EQ(owner.reports[0], (std::pair<int64_t, uint64_t>{50, 200}));

  // A cancelled run: the handler is told with a fresh id and a late answer
  // of the run is dropped.
  ASSERT_TRUE(item.checkAndClean(5, 6, 51, root.get(), true, strategy));
  EXPECT_TRUE(handler.lastOneKey);
  EXPECT_EQ(handler.lastMaxSize, 0);  // a clean takes all three
  item.cancelClean(5, 6, 51);
  EXPECT_EQ(handler.cancelled, std::vector<int32_t>{2});
  item.onRecycleComplete(5, 6, 1, 300, {});
  executor.runAll();
  EXPECT_EQ(owner.reports.size(), 1u);
  item.cancelClean(5, 6, 51);  // nothing runs: no second cancel
  EXPECT_EQ(handler.cancelled.size(), 1u);

  // Without a handler nothing is asked.
  orvo_app::CustomCacheItem bare(7, "/m", &owner, nullptr, &executor,
                                 orvo_app::CustomCleanStrategy([] { return int64_t{10000}; }));
  EXPECT_FALSE(bare.checkAndClean(5, 6, 52, root.get(), false, strategy));
  // With no flag set no rule selects a file, so no run starts and the estimate is zero.
  strategy.flags = 0;
  EXPECT_FALSE(item.checkAndClean(5, 6, 53, root.get(), false, strategy));
  EXPECT_EQ(item.calculate(0, 0, 1, root.get(), false, strategy), 0u);
}

}  // namespace
