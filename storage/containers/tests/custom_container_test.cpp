/*
 * Follows requests through the custom container: each goes to the configured items, may wait for a
 * handler, and is answered through the executor. Counters given to the requests show how often
 * each was answered and whether it ended or was cancelled. The stepped executor keeps the moments
 * apart, so the tests can look between a request, the handler's answer and the final result. The
 * last test uses a real directory to check how folder items are made, found and released.
 */
#include "storage/containers/custom_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "storage/containers/tests/custom_container_fixture.h"
#include "storage/slice_tasks.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/step_task_target.h"

namespace {

using orvo_app::AnswerCounter;
using orvo_app::CacheItem;
using orvo_app::CollectStrategy;
using orvo_app::CustomContainer;
using orvo_app::FileNode;
using orvo_app::testing::StepTarget;

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// A handler that answers when the test says so.
struct Handler : orvo_app::ICustomCleanHandler {
  // Notes the id and the number of files and leaves the request open; the test ends it later by
  // passing lastId to the item.
  void recycle(int64_t, int32_t, int32_t cleanId, bool, CollectStrategy,
               const std::list<orvo_app::BizFileInfo>& files) override {
    lastId = cleanId;
    lastFiles = files.size();
  }
  void cancelRecycle(int64_t, int32_t, int32_t) override { ++cancels; }
  int32_t lastId = -1;
  size_t lastFiles = 0;
  int cancels = 0;
};

using CustomFixture = orvo_app::testing::CustomContainerFixture;

// The items are configured but no item object has been created for them, so nothing can be removed
// and the whole 350 bytes are answered as staying.
TEST_F(CustomFixture, WithoutItemObjectsEveryPassAnswersTheNodeTotalFromTheExecutor) {
  AnswerCounter clean(1, 2);
  container.clean(1, 2, root.get(), nullptr, &clean);
  EXPECT_EQ(clean.ended(), 0);  // from the executor only
  executor.runAll();
  EXPECT_EQ(clean.answers(), 1);
  EXPECT_EQ(clean.resident(), 350);
}

TEST_F(CustomFixture, AHandlersAnswerEndsTheGcAndACancelledCleanIsAnsweredOnce) {
  Handler handler;
  orvo_app::ICustomCacheItem* custom = container.createCustomCacheItem(7, false, "/r/mod", &handler);
  AnswerCounter calc(1, 1);
  container.calculateGC(1, 1, root.get(), nullptr, &calc);
  executor.runAll();
  EXPECT_EQ(calc.answers(), 1);
  // "mod" goes from 300 to 100 to get under 150, and "other" keeps its 50 bytes despite its limit
  // of 0 because it has no item object.
  EXPECT_EQ(calc.resident(), 150);  // 350 less the two files LRU gives up

  AnswerCounter gc(2, 1);
  container.gc(2, 1, root.get(), nullptr, &gc);
  ASSERT_EQ(handler.lastFiles, 2u);
  executor.runAll();
  EXPECT_EQ(gc.ended(), 0);  // waits for the handler
  // The handler reports 200 bytes freed, which turns 350 into the 150 that stay.
  custom->onRecycleComplete(2, 1, handler.lastId, 200, {});
  executor.runAll();
  EXPECT_EQ(gc.answers(), 1);
  EXPECT_EQ(gc.resident(), 150);

  AnswerCounter clean(3, 1);
  container.clean(3, 1, root.get(), nullptr, &clean);
  EXPECT_TRUE(container.cancelClean(3, 1));
  executor.runAll();
  EXPECT_EQ(handler.cancels, 1);
  // Cancelling does not change lastId, so this answer carries the id of the cancelled run and is
  // dropped because that run is over, not because the id is unknown.
  custom->onRecycleComplete(3, 1, handler.lastId, 300, {});  // late: dropped
  executor.runAll();
  EXPECT_EQ(clean.answers(), 1);
  // The cancel itself was the single answer, so the request counts as answered but not as ended.
  EXPECT_EQ(clean.ended(), 0);
  // The handler is a local and is destroyed before the fixture's container, so the item that
  // refers to it has to go first.
  container.releaseCustomCacheItem(custom);
}

TEST_F(CustomFixture, ANewRequestAnswersTheOneItReplaces) {
  Handler handler;
  orvo_app::ICustomCacheItem* custom = container.createCustomCacheItem(7, false, "/r/mod", &handler);
  AnswerCounter first(1, 1);
  container.gc(1, 1, root.get(), nullptr, &first);  // waits for the handler
  AnswerCounter second(2, 1);
  container.calculateClean(2, 1, root.get(), nullptr, &second);
  // Checked before the executor runs: the replaced request is answered inside the call that
  // replaces it, so its caller is not left waiting.
  EXPECT_EQ(first.answers(), 1);  // superseded: cancelled at once
  EXPECT_EQ(first.ended(), 0);
  executor.runAll();
  EXPECT_EQ(second.answers(), 1);
  // The handler's late answer to the replaced run must not produce a second answer for it.
  custom->onRecycleComplete(1, 1, handler.lastId, 200, {});
  executor.runAll();
  EXPECT_EQ(first.answers(), 1);
  container.releaseCustomCacheItem(custom);
}

// With no executor to post to, the answer has to come within the call. The second drive passes no
// tree and must be answered just the same.
TEST(CustomContainerTest, WithoutAnExecutorRequestsAreAnsweredAtOnce) {
  CustomContainer container("/r", "", nullptr);
  std::unique_ptr<FileNode> root = orvo_app::testing::CustomTestTree();
  container.setCacheItemInfo({orvo_app::testing::CustomTestItem("mod", 0)});
  orvo_app::DriveContainerContract(&container, root.get(), nullptr);
  orvo_app::DriveContainerContract(&container, nullptr, nullptr);
}

TEST(CustomContainerTest, ConfiguredFoldersGetTheirItemsOnceAndLeftoversAreSwept) {
  qtk_test::TempDir dir;
  ASSERT_EQ(mkdir((dir / "tops").c_str(), 0755), 0);
  // In mode 2 the entries of the folder are handled one by one, so their leftovers lie inside
  // "tops". In mode 1 the folder goes as a whole, and its leftover lies beside it.
  ASSERT_EQ(mkdir((dir / "tops/a_tmp_bak").c_str(), 0755), 0);
  ASSERT_TRUE(qtk_test::WriteFile(dir / "tops/a_tmp_bak/f", "x"));
  ASSERT_TRUE(qtk_test::WriteFile(dir / "tops/keep", "x"));
  ASSERT_EQ(mkdir((dir / "whole_tmp_bak").c_str(), 0755), 0);
  CacheItem entries = orvo_app::testing::CustomTestItem("tops", 0);
  entries.strategy.topLevelFolder = true;
  entries.strategy.topLevelMode = 2;
  CacheItem whole = orvo_app::testing::CustomTestItem("whole", 0);
  whole.strategy.topLevelFolder = true;
  whole.strategy.topLevelMode = 1;
  CacheItem escaping = entries;
  // This path leads out of the container's root, so it must get no item.
  escaping.path = "../outside";
  StepTarget executor;
  CustomContainer container(dir.path(), "", &executor);
  container.setCacheItemInfo({entries, whole, escaping});
  // The sweep is part of setCacheItemInfo: the executor has not run a step yet.
  EXPECT_FALSE(exists(dir / "tops/a_tmp_bak"));
  EXPECT_FALSE(exists(dir / "whole_tmp_bak"));
  EXPECT_TRUE(exists(dir / "tops/keep"));
  orvo_app::FolderCacheItem* made = container.getFolderCacheItem(dir / "tops");
  ASSERT_NE(made, nullptr);
  // "whole" itself was never created on disk, only its leftover; the configured item is made
  // nevertheless.
  EXPECT_NE(container.getFolderCacheItem(dir / "whole"), nullptr);
  EXPECT_EQ(container.getFolderCacheItem(dir.path() + "/../outside"), nullptr);
  container.setCacheItemInfo({entries});
  EXPECT_EQ(container.getFolderCacheItem(dir / "tops"), made);  // not made again
  container.releaseFolderCacheItem(made);                       // the container's own: kept
  EXPECT_EQ(container.getFolderCacheItem(dir / "tops"), made);

  // Two objects for one path: the first is registered and found by lookups, while the second is
  // known only to its caller. Releasing the second leaves the first in place.
  orvo_app::FolderCacheItem* mine = container.createFolderCacheItem(7, false, "/elsewhere");
  orvo_app::FolderCacheItem* second = container.createFolderCacheItem(7, false, "/elsewhere");
  EXPECT_EQ(container.getFolderCacheItem("/elsewhere"), mine);
  container.releaseFolderCacheItem(second);  // never registered: still destroyed
  container.releaseFolderCacheItem(mine);
  EXPECT_EQ(container.getFolderCacheItem("/elsewhere"), nullptr);
}

}  // namespace
