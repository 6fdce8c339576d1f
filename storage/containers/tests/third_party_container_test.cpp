#include "storage/containers/third_party_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/slice_tasks.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/step_task_target.h"

namespace filtered_folder_test {

using orvo_app::AnswerCounter;
using orvo_app::CacheItem;
using orvo_app::FileNode;
using orvo_app::ThirdPartyContainer;
using orvo_app::testing::StepTarget;

bool present(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// Records the last clean result as well.
struct CleanRecorder : AnswerCounter {
  using AnswerCounter::AnswerCounter;
  void onClean(int64_t s, int32_t t, orvo_app::CleanResult result, int64_t resident) override {
    last = result;
    AnswerCounter::onClean(s, t, result, resident);
  }
  orvo_app::CleanResult last = orvo_app::CleanResult::kFinished;
};

CacheItem limitItem(const char* path, int64_t maxSize, bool cleanable) {
  CacheItem c;
  c.path = path;
  c.containerType = orvo_app::kContainerThirdParty;
  c.flags = cleanable ? orvo_app::kCacheItemCleanable : 0;
  c.strategy.flags = orvo_app::kStrategyLimit;
  c.strategy.maxSize = maxSize;
  c.strategy.maxCount = c.strategy.expiredTime = -1;
  c.strategy.minSize = c.strategy.minCount = c.strategy.recentTime = -1;
  return c;
}

// "<dir>/mod" with three files, oldest first f0, f1, f2; "<dir>/plain" with
// one file. The tree is scanned from disk.
struct FilteredFixture : ::testing::Test {
  FilteredFixture()
      : container(dir.path(), "", &executor, queue, orvo_app::CustomCleanStrategy([] { return int64_t{1} << 50; })) {
    runner.init(&executor);
    mkdir((dir.path() + "/mod").c_str(), 0755);
    mkdir((dir.path() + "/plain").c_str(), 0755);
    for (int i = 0; i < 3; ++i) write("mod/f" + std::to_string(i), 1000 + i);
    write("plain/p", 5000);
    rescan();
    fileSize = static_cast<int64_t>(findFileNode(root.get(), "mod/f0")->size);
  }
  void write(const std::string& name, time_t when) {
    std::ofstream(dir.path() + "/" + name) << std::string(100, 'x');
    struct timeval times[2] = {{when, 0}, {when, 0}};
    utimes((dir.path() + "/" + name).c_str(), times);
  }
  void rescan() {
    orvo_app::FileTreeScanner scanner(dir.path());
    while (!scanner.done()) scanner.step();
    root = scanner.takeRoot();
  }
  int64_t total() const {
    return static_cast<int64_t>(findFileNode(root.get(), "mod")->size + findFileNode(root.get(), "plain")->size);
  }

  qtk_test::TempDir dir{"filtered-folder"};
  StepTarget executor;
  orvo_app::SliceTaskRunner runner;
  orvo_app::DeleteTaskQueue queue{runner};
  ThirdPartyContainer container;
  std::unique_ptr<FileNode> root;
  int64_t fileSize = 0;
};

TEST_F(FilteredFixture, GcDeletesWhatTheStrategyGivesUpAndAnswersTheRest) {
  container.setCacheItemInfo({limitItem("mod", fileSize, true), limitItem("missing", 0, true)});
  AnswerCounter estimate(1, 1);
  container.calculateGC(1, 1, root.get(), nullptr, &estimate);
  EXPECT_EQ(estimate.ended(), 0) << "answers come from the executor";
  executor.runAll();
  EXPECT_EQ(estimate.answers(), 1);
  const int64_t mod = static_cast<int64_t>(findFileNode(root.get(), "mod")->size);
  EXPECT_EQ(estimate.resident(), mod - 2 * fileSize);
  EXPECT_TRUE(present(dir.path() + "/mod/f0")) << "an estimate deletes nothing";

  AnswerCounter gc(2, 1);
  container.gc(2, 1, root.get(), nullptr, &gc);
  executor.runAll();
  EXPECT_EQ(gc.answers(), 1);
  EXPECT_EQ(gc.resident(), mod - 2 * fileSize);
  EXPECT_FALSE(present(dir.path() + "/mod/f0"));
  EXPECT_FALSE(present(dir.path() + "/mod/f1"));
  EXPECT_TRUE(present(dir.path() + "/mod/f2"));
  EXPECT_EQ(container.getCacheFolders(), (std::vector<std::string>{"mod", "missing"}));
}

TEST_F(FilteredFixture, CleanTakesOnlyCleanableItemsDownToTheirFloors) {
  CacheItem floor = limitItem("mod", fileSize * 3, true);
  floor.strategy.minCount = 1;  // a clean ignores the maximum but keeps the floor
  container.setCacheItemInfo({floor, limitItem("plain", 0, false)});
  CleanRecorder clean(3, 2);
  container.clean(3, 2, root.get(), nullptr, &clean);
  executor.runAll();
  ASSERT_EQ(clean.answers(), 1);
  EXPECT_EQ(clean.last, orvo_app::CleanResult::kFinished);
  // The maximum alone keeps all three; the clean goes down to the floor of
  // one file and no further.
  EXPECT_EQ(clean.resident(), total() - 2 * fileSize);
  EXPECT_FALSE(present(dir.path() + "/mod/f0"));
  EXPECT_FALSE(present(dir.path() + "/mod/f1"));
  EXPECT_TRUE(present(dir.path() + "/mod/f2"));
  EXPECT_TRUE(present(dir.path() + "/plain/p")) << "not cleanable";

  // Nothing cleanable: the empty deletion still answers, with the total.
  container.setCacheItemInfo({limitItem("plain", 0, false)});
  rescan();
  CleanRecorder none(4, 2);
  container.clean(4, 2, root.get(), nullptr, &none);
  executor.runAll();
  EXPECT_EQ(none.answers(), 1);
  EXPECT_EQ(none.resident(), static_cast<int64_t>(findFileNode(root.get(), "plain")->size));
}

TEST_F(FilteredFixture, AFailedUnlinkAnswersFailed) {
  container.setCacheItemInfo({limitItem("mod", 0, true)});
  // f0 becomes a directory with the scanned size and times: unlink refuses it.
  const FileNode* f0 = findFileNode(root.get(), "mod/f0");
  const std::string path = dir.path() + "/mod/f0";
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  struct stat status;
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  if (static_cast<uint64_t>(status.st_blocks) * 512 != f0->size) GTEST_SKIP() << "directory size differs here";
  struct timeval times[2] = {{f0->accessTime / 1000, (f0->accessTime % 1000) * 1000},
                             {f0->modifyTime / 1000, (f0->modifyTime % 1000) * 1000}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  CleanRecorder clean(5, 1);
  container.clean(5, 1, root.get(), nullptr, &clean);
  executor.runAll();
  ASSERT_EQ(clean.answers(), 1);
  EXPECT_EQ(clean.last, orvo_app::CleanResult::kFailed);
  EXPECT_EQ(clean.resident(), 0);
}

TEST_F(FilteredFixture, RequestsThatCannotRunAreAnsweredAtOnce) {
  container.setCacheItemInfo({limitItem("mod", 0, true)});
  ThirdPartyContainer noThread(dir.path(), "", nullptr, queue);
  noThread.setCacheItemInfo({limitItem("mod", 0, true)});
  struct Case {
    const char* label;
    ThirdPartyContainer* target;
    FileNode* tree;
  };
  const Case cases[] = {{"no thread", &noThread, root.get()}, {"null roots", &container, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AnswerCounter clean(6, 1), gc(7, 1);
    c.target->clean(6, 1, c.tree, nullptr, &clean);
    c.target->calculateGC(7, 1, c.tree, nullptr, &gc);
    EXPECT_EQ(clean.answers(), 1);
    EXPECT_EQ(clean.ended(), 0);
    EXPECT_EQ(gc.answers(), 1);
    EXPECT_EQ(gc.ended(), 0);
  }
  // Busy: a second request of a kind is cancelled; the first still ends.
  AnswerCounter first(8, 1), second(9, 1);
  container.calculateGC(8, 1, root.get(), nullptr, &first);
  container.gc(9, 1, root.get(), nullptr, &second);
  EXPECT_EQ(second.answers(), 1);
  EXPECT_EQ(second.ended(), 0);
  executor.runAll();
  EXPECT_EQ(first.answers(), 1);
  EXPECT_EQ(first.ended(), 1);
  EXPECT_TRUE(present(dir.path() + "/mod/f0")) << "the refused gc deleted nothing";
}

TEST_F(FilteredFixture, CancelsAnswerOnceAndStopTheDeletion) {
  container.setCacheItemInfo({limitItem("mod", 0, true)});
  AnswerCounter estimate(10, 1);
  container.calculateClean(10, 1, root.get(), nullptr, &estimate);
  EXPECT_TRUE(container.cancelCalculateClean(10, 1));
  executor.runAll();
  EXPECT_EQ(estimate.answers(), 1);
  EXPECT_EQ(estimate.ended(), 0);

  AnswerCounter gc(11, 1);
  container.gc(11, 1, root.get(), nullptr, &gc);
  EXPECT_TRUE(container.cancelGc(11, 1));
  EXPECT_FALSE(container.cancelClean(11, 1)) << "no clean is running";
  executor.runAll();
  EXPECT_EQ(gc.answers(), 1);
  EXPECT_EQ(gc.ended(), 0);
  EXPECT_TRUE(present(dir.path() + "/mod/f0"));
}

}  // namespace filtered_folder_test
