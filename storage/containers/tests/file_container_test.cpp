/*
 * Tests which files a file container picks for deletion and how it deletes them and answers. The
 * selection tests call getToDeleteFileList on trees built in memory with fixed clocks, so each
 * expected list can be worked out by hand. The disk tests scan a real folder and start a pass,
 * whose deletions go through the delete queue and the slice runner to an executor that the test
 * drives with runAll(). This lets them check the state before, during and after a deletion, also
 * when the container is destroyed in between. A last test runs the shared contract driver.
 */
#include "storage/containers/file_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/slice_tasks.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/step_task_target.h"

namespace {

using orvo_app::BizFileInfo;
using orvo_app::CacheItem;
using orvo_app::CollectStrategy;
using orvo_app::FileContainer;
using orvo_app::FileNode;

// The selection tests give the container these two fixed clocks. Files must be older than the
// start to be taken, and expiry is measured back from the start too, while the protection of
// recent files is measured back from now.
constexpr int64_t kStart = 10000;
constexpr int64_t kNow = 20000;

// The node moves into its parent, which owns it from then on. The returned pointer serves to add
// children to a folder.
FileNode* addNode(FileNode* parent, const std::string& name, bool dir, uint64_t size, int64_t time) {
  std::unique_ptr<FileNode> node(new FileNode());
  node->name = name;
  node->isDir = dir ? 1 : 0;
  node->size = size;
  node->modifyTime = time;
  node->accessTime = time / 2;  // the later of the two counts
  return parent->addChild(std::move(node));
}

// A tree "/data" with folder "f" of five 100-byte files n0..n4, latest
// times 1000..5000 (listed newest first to show the sort).
std::unique_ptr<FileNode> folderTree() {
  std::unique_ptr<FileNode> root(new FileNode());
  root->fullPath = "/data";
  root->isDir = 1;
  // The folder's size is the sum of its files, 5 * 100.
  FileNode* folder = addNode(root.get(), "f", true, 500, 0);
  for (int i = 4; i >= 0; --i) addNode(folder, "n" + std::to_string(i), false, 100, 1000 * (i + 1));
  return root;
}

// A base without upper limits, as -1 turns a bound off. The minimums are 0, which is not the same
// as off: a test that wants a folder emptied sets minSize to -1, so that the last file goes too.
CollectStrategy strategy(uint64_t flags) {
  CollectStrategy s;
  s.flags = flags;
  s.maxSize = s.maxCount = s.expiredTime = -1;
  s.minSize = s.minCount = s.recentTime = 0;
  return s;
}

// Joins the last path components, each followed by a space, so the order of the list is compared
// as well. An empty list gives "".
std::string names(const std::list<BizFileInfo>& files) {
  std::string out;
  for (const BizFileInfo& file : files) out += file.path.substr(file.path.rfind('/') + 1) + " ";
  return out;
}

TEST(FileContainerSelectionTest, StrategiesTakeTheOldestFilesUntilALimitOrAProtection) {
  struct Case {
    const char* what;
    CollectStrategy strategy;
    bool clean;
    int64_t start;
    const char* expected;
  };
  std::vector<Case> cases;
  // The strategy is taken by value, so changing and reusing `s` does not touch the cases stored
  // before.
  auto add = [&cases](const char* what, CollectStrategy s, bool clean, const char* expected, int64_t start = kStart) {
    cases.push_back({what, s, clean, start, expected});
  };
  CollectStrategy s = strategy(orvo_app::kStrategyLimit);
  // Deleting from the oldest on leaves 400, 300 and then 200 bytes. 200 is the first figure within
  // 250, so three files go.
  s.maxSize = 250;
  add("size limit", s, false, "n0 n1 n2 ");
  s = strategy(orvo_app::kStrategyLimit);
  s.maxCount = 4;
  add("count limit", s, false, "n0 ");
  s = strategy(orvo_app::kStrategyClean);
  // 500 bytes exceed the maximum of 100, which starts the deletion. It ends when the two reserved
  // files, n3 and n4, are left.
  s.maxSize = 100;
  s.minCount = 2;
  add("over the maximum: down to the reserved count", s, false, "n0 n1 n2 ");
  s = strategy(orvo_app::kStrategyClean);
  // 500 bytes are below 600, so nothing starts, although no file is reserved by count.
  s.maxSize = 600;
  add("not over the maximum", s, false, "");
  s = strategy(orvo_app::kStrategyExpire);
  // The limit lies at 10000 - 7500 = 2500. n0 at 1000 and n1 at 2000 are before it, n2 at 3000 is
  // not. Measured from kNow the limit would be 12500 and all five would go.
  s.expiredTime = 7500;
  add("expired", s, false, "n0 n1 ");
  s = strategy(orvo_app::kStrategyLimit);
  s.maxSize = 0;
  // Files used after 20000 - 17500 = 2500 are protected. n2 at 3000 is the first of them and ends
  // the selection, though maxSize 0 asks for more.
  s.recentTime = 17500;
  add("a recent file stops the folder", s, false, "n0 n1 ");
  s = strategy(orvo_app::kStrategyLimit);
  s.maxSize = 0;
  // After n0 and n1 300 bytes remain. Taking n2 would leave 200, less than the reserved 250.
  s.minSize = 250;
  add("reserved size", s, false, "n0 n1 ");
  s = strategy(orvo_app::kStrategyLimit);
  s.maxSize = 0;
  // With the start at 3500, n2 at 3000 is older and n3 at 4000 is not, so the list ends before n3.
  add("files not older than the start are kept", s, false, "n0 n1 n2 ", 3500);
  s = strategy(0);
  s.minSize = s.minCount = s.recentTime = -1;
  add("no limit collects nothing", s, false, "");
  // The same strategy as above, now for a clean: it needs no limit to begin, and with every
  // protection off it takes all five files.
  add("a clean applies only the protections", s, true, "n0 n1 n2 n3 n4 ");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileContainer container;
    container.setClocks([&c] { return c.start; }, [] { return kNow; });
    CacheItem item;
    item.path = "f";
    item.flags = orvo_app::kCacheItemCleanable;
    item.strategy = c.strategy;
    container.setCacheItemInfo({item});
    std::unique_ptr<FileNode> root = folderTree();
    uint64_t total = 0, deleted = 0;
    const std::list<BizFileInfo> files = container.getToDeleteFileList(root.get(), false, c.clean, total, deleted);
    EXPECT_EQ(names(files), c.expected);
    EXPECT_EQ(total, 500u);
    EXPECT_EQ(deleted, 100u * files.size());
    if (!files.empty()) {
      EXPECT_EQ(files.front().path, "/data/f/n0");
      // The row sets no module, so this is the default of CacheItem.
      EXPECT_EQ(files.front().module, 64);
    }
  }
}

TEST(FileContainerSelectionTest, ItemsMatchOnlyTheirOwnTreeAndCleansOnlyCleanableOnes) {
  FileContainer container;
  container.setClocks([] { return kStart; }, [] { return kNow; });
  CollectStrategy s = strategy(orvo_app::kStrategyLimit);
  s.maxSize = 0;
  s.minSize = -1;  // the last file too
  CacheItem internal;
  internal.path = "f";
  internal.strategy = s;
  // Both rows have the path "f", so only the external flag decides which of the two trees a row
  // belongs to.
  CacheItem external = internal;
  external.external = true;
  external.flags = orvo_app::kCacheItemCleanable;
  CacheItem missing = internal;
  missing.path = "nothing/here";
  CacheItem file = internal;
  file.path = "f/n0";  // not a folder
  CacheItem climbing = internal;
  climbing.path = "../f";
  container.setCacheItemInfo({missing, file, climbing, internal, external});

  std::unique_ptr<FileNode> inner = folderTree();
  std::unique_ptr<FileNode> outer = folderTree();
  outer->fullPath = "/ext";
  uint64_t total = 0, deleted = 0;
  std::list<BizFileInfo> files = container.getToDeleteFileList(inner.get(), false, false, total, deleted);
  EXPECT_EQ(files.size(), 5u);
  EXPECT_FALSE(files.front().external);
  EXPECT_EQ(total, 500u);  // the internal item alone (and "../f" matched nothing)
  files = container.getToDeleteFileList(outer.get(), true, true, total, deleted);
  ASSERT_EQ(files.size(), 5u);
  EXPECT_TRUE(files.front().external);
  EXPECT_EQ(files.front().path, "/ext/f/n0");
  // The totals add up over calls: 500 from the inner tree and 500 from the outer one.
  EXPECT_EQ(total, 1000u);
  // The internal row lacks the cleanable flag, so a clean takes nothing where the collection above
  // took five files.
  EXPECT_TRUE(container.getToDeleteFileList(inner.get(), false, true, total, deleted).empty());  // not cleanable
  EXPECT_TRUE(container.getToDeleteFileList(nullptr, false, false, total, deleted).empty());

  orvo_app::AnswerCounter counter(7, 1);
  container.calculateGC(7, 1, inner.get(), outer.get(), &counter);
  EXPECT_EQ(counter.answers(), 1);
  EXPECT_EQ(counter.resident(), 0);  // both folders would be emptied
}

// A real folder, scanned, collected through a queue that the test drives.
class FileContainerDiskTest : public ::testing::Test {
 protected:
  FileContainerDiskTest() {
    runner_.init(&executor_);
    // The files are written just now, so with real clocks they would count as newer than the
    // start. The first clock puts the start 1000 seconds ahead, and the second puts now far enough
    // ahead that no file is recent.
    container_.setClocks([] { return orvo_app::wallClockMs() + 1000000; }, [] { return orvo_app::wallClockMs() * 2; });
    EXPECT_EQ(mkdir((dir_ / "cache").c_str(), 0755), 0);
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_TRUE(qtk_test::WriteFile(dir_ / "cache/" + name, std::string(5000, 'x')));
    }
    CacheItem item;
    item.path = "cache";
    item.flags = orvo_app::kCacheItemCleanable;
    item.strategy = strategy(orvo_app::kStrategyLimit);
    item.strategy.maxSize = 0;
    item.strategy.minSize = -1;
    container_.setCacheItemInfo({item});
  }
  // The tree is a snapshot, so a test that changes the folder scans again to see the change.
  std::unique_ptr<FileNode> scan() {
    orvo_app::FileTreeScanner scanner(dir_.path());
    while (!scanner.done()) scanner.step();
    return scanner.takeRoot();
  }

  // The order of these members matters: the runner posts to executor_, the queue uses the runner
  // and the container uses the queue. They are destroyed in reverse, so each goes before what it
  // depends on.
  qtk_test::TempDir dir_;
  orvo_app::testing::StepTarget executor_;
  orvo_app::SliceTaskRunner runner_;
  orvo_app::DeleteTaskQueue queue_{runner_};
  FileContainer container_{queue_};
};

TEST_F(FileContainerDiskTest, GcDeletesTheSelectionAndAnswersOnceAfterTheDeletion) {
  std::unique_ptr<FileNode> root = scan();
  orvo_app::AnswerCounter counter(3, 4);
  container_.gc(3, 4, root.get(), nullptr, &counter);
  EXPECT_EQ(counter.ended(), 0);  // not before the deletion

  orvo_app::AnswerCounter busy(5, 6);
  // The first collection is still waiting in the executor, so this one is turned away through its
  // own callback.
  container_.gc(5, 6, root.get(), nullptr, &busy);
  EXPECT_EQ(busy.answers(), 1);  // one collection at a time: answered at once
  EXPECT_EQ(busy.ended(), 0);

  // The deletion happens in this call, and its report leads to the one answer of the first
  // collection.
  executor_.runAll();
  EXPECT_EQ(counter.answers(), 1);
  EXPECT_EQ(counter.ended(), 1);
  EXPECT_EQ(counter.resident(), 0);
  EXPECT_NE(access((dir_ / "cache/a").c_str(), F_OK), 0);
  EXPECT_FALSE(container_.cancelGc(3, 4));  // none runs now
}

TEST_F(FileContainerDiskTest, ADeletionErrorFailsTheCleanAndACancelAnswersOnce) {
  std::unique_ptr<FileNode> root = scan();
  // The file became a directory after the scan: its deletion fails.
  ASSERT_EQ(unlink((dir_ / "cache/b").c_str()), 0);
  ASSERT_EQ(mkdir((dir_ / "cache/b").c_str(), 0755), 0);
  // Keeps the result code and the size of each answer and counts cancellations apart from them, so
  // the test can tell which kind of answer came.
  struct Clean : orvo_app::ICleanCallback {
    void onClean(int64_t, int32_t, orvo_app::CleanResult r, int64_t size) override {
      results.push_back(r);
      resident = size;
    }
    void onCancelled(int64_t, int32_t) override { ++cancelled; }
    std::vector<orvo_app::CleanResult> results;
    int64_t resident = -1;
    int cancelled = 0;
  } clean;
  container_.clean(1, 1, root.get(), nullptr, &clean);
  executor_.runAll();
  ASSERT_EQ(clean.results.size(), 1u);
  EXPECT_EQ(clean.results[0], orvo_app::CleanResult::kFailed);
  // The result code tells of the failure; a size is still reported with it, here 0.
  EXPECT_EQ(clean.resident, 0);

  // Cancelling a running clean: exactly one answer, the cancellation.
  root = scan();
  container_.clean(2, 1, root.get(), nullptr, &clean);
  EXPECT_TRUE(container_.cancelClean(2, 1));
  executor_.runAll();
  // The one result is still that of the first clean. The cancelled clean added none and shows only
  // in the cancellation count.
  EXPECT_EQ(clean.results.size(), 1u);
  EXPECT_EQ(clean.cancelled, 1);
}

// A container that goes while its deletions are still queued or running is
// never called back: the queue's reports reach nothing of it, its requests
// are dropped from the queue and nobody hears of them any more.
TEST_F(FileContainerDiskTest, AContainerDestroyedWithPendingDeletionsIsNeverCalledBack) {
  struct Case {
    const char* what;
    bool cleanWaitsBehindTheGc;
  } cases[] = {{"a running collection", false}, {"a running collection and a waiting clean", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<FileNode> root = scan();
    // A container of its own, not the fixture's, so that it can be destroyed in the middle of its
    // work.
    auto container = std::make_unique<FileContainer>(queue_);
    CacheItem item;
    item.path = "cache";
    item.flags = orvo_app::kCacheItemCleanable;
    item.strategy = strategy(orvo_app::kStrategyLimit);
    item.strategy.maxSize = 0;
    item.strategy.minSize = -1;
    container->setCacheItemInfo({item});
    orvo_app::AnswerCounter gc(1, 1);
    orvo_app::AnswerCounter clean(2, 1);
    container->gc(1, 1, root.get(), nullptr, &gc);
    if (c.cleanWaitsBehindTheGc) container->clean(2, 1, root.get(), nullptr, &clean);
    // Makes sure that deletions are pending; otherwise the checks after the reset would prove
    // nothing.
    EXPECT_FALSE(queue_.storedIds().empty());
    // The container goes before runAll(), so the queued work runs when its owner no longer exists.
    container.reset();
    executor_.runAll();  // the deleter reports what it did
    // No answer may come, so the wait is 0 ms.
    EXPECT_EQ(gc.answers(std::chrono::milliseconds(0)), 0);
    EXPECT_EQ(clean.answers(std::chrono::milliseconds(0)), 0);
    EXPECT_TRUE(queue_.storedIds().empty());
  }
}

TEST(FileContainerContractTest, TheDriverSeesEveryPassAnsweredOnce) {
  std::unique_ptr<FileNode> root = folderTree();
  FileContainer container;  // the process's queue: with no executor every deletion is answered at once
  CacheItem item;
  item.path = "f";
  item.strategy = strategy(orvo_app::kStrategyLimit);
  item.strategy.maxSize = 0;
  container.setCacheItemInfo({item});
  orvo_app::DriveContainerContract(&container, root.get(), nullptr);
  // The same container is driven again without trees, so a finished round must leave it ready for
  // new requests, and null roots must be answered as well.
  orvo_app::DriveContainerContract(&container, nullptr, nullptr);
  EXPECT_EQ(container.getCacheFolders(), std::vector<std::string>{"f"});
}

}  // namespace
