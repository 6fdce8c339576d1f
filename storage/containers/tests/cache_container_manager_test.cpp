/*
 * Checks how the manager runs a pass over its registered containers, one after another, and
 * reports a single sum to the outer callback. Most tests queue the steps on a manual executor, so
 * a pass advances when runAll is called and can be examined while it waits. Small container
 * classes that record, cancel, hold, double or drop their answers create the situations under
 * test. The last tests turn to the contract driver itself, first with containers that break the
 * one-answer rule and then with real ones.
 */
#include "storage/containers/cache_container_manager.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/containers/file_container.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/manual_task_target.h"

namespace {

using orvo_app::CacheContainerManager;
using orvo_app::CleanResult;
using orvo_app::FileNode;
using orvo_app::ManualTaskTarget;
using orvo_app::NullCacheContainer;

// Records the order in which a pass serves the containers.
class OrderedContainer : public NullCacheContainer {
 public:
  OrderedContainer(int32_t type, int64_t resident, std::vector<int32_t>* order)
      : NullCacheContainer(type, resident), order_(order) {}
  void clean(int64_t s, int32_t t, FileNode* r, FileNode* e, orvo_app::ICleanCallback* c) override {
    // Noted before the base class answers, so the list shows the order of serving and not of
    // answers.
    order_->push_back(getContainerType());
    NullCacheContainer::clean(s, t, r, e, c);
  }

 private:
  std::vector<int32_t>* order_;
};

// Answers its passes with onCancelled.
class CancellingContainer : public NullCacheContainer {
 public:
  // The 1000 would stand out in a pass's sum if a cancelled job were counted by mistake.
  explicit CancellingContainer(int32_t type) : NullCacheContainer(type, 1000) {}
  void clean(int64_t s, int32_t t, FileNode*, FileNode*, orvo_app::ICleanCallback* c) override { c->onCancelled(s, t); }
};

// Keeps its clean callback until the test answers it.
class HeldContainer : public NullCacheContainer {
 public:
  explicit HeldContainer(int32_t type) : NullCacheContainer(type) {}
  void clean(int64_t s, int32_t t, FileNode*, FileNode*, orvo_app::ICleanCallback* c) override {
    held = c;
    sequence = s;
    task = t;
  }
  // Answers the held job from within the cancel call. The pointer is cleared first, so the job
  // cannot be cancelled a second time, and false means that nothing was held.
  bool cancelClean(int64_t, int32_t) override {
    if (held == nullptr) return false;
    orvo_app::ICleanCallback* c = held;
    held = nullptr;
    c->onCancelled(sequence, task);
    return true;
  }
  orvo_app::ICleanCallback* held = nullptr;
  int64_t sequence = 0;
  int32_t task = 0;
};

gc_dir_config::ExcelCol row(const char* path, int32_t type) {
  gc_dir_config::ExcelCol col;
  col.path = path;
  col.containerType = type;
  return col;
}

TEST(CacheContainerManagerTest, CleanServesContainersInRegistrationOrderAndReportsOneSum) {
  ManualTaskTarget executor;
  CacheContainerManager manager(&executor);
  // Rows are matched to containers by type. Types 7 and -1 have no container here, so their paths
  // must be absent from the manager's folder list below.
  manager.setRows({row("db", 2), row("files/a", 1), row("files/b", 1), row("custom", 4), row("other", 3),
                   row("render", 0), row("seven", 7), row("negative", -1)});
  std::vector<int32_t> order;
  // The storage manager's order, then the render container of the data module.
  OrderedContainer database(2, 1, &order), files(1, 20, &order), custom(4, 300, &order), other(3, 4000, &order),
      render(0, 50000, &order);
  for (NullCacheContainer* c : std::vector<NullCacheContainer*>{&database, &files, &custom, &other, &render}) {
    manager.registerContainer(c);
  }
  // A null container is ignored; the lookups and passes below work as if it had not been
  // registered.
  manager.registerContainer(nullptr);
  ASSERT_EQ(files.getManagedCacheItems().size(), 2u);
  EXPECT_EQ(files.getManagedCacheItems()[1].path, "files/b");
  EXPECT_EQ(files.getManagedCacheItems()[0].containerType, 1);
  EXPECT_EQ(render.getCacheFolders(), std::vector<std::string>{"render"});
  EXPECT_EQ(manager.getCacheFolders(),
            (std::vector<std::string>{"db", "files/a", "files/b", "custom", "other", "render"}));
  EXPECT_EQ(manager.findContainer(3), &other);
  EXPECT_EQ(manager.findContainer(5), nullptr);

  orvo_app::AnswerCounter outer(77, 3);
  manager.clean(77, 3, nullptr, nullptr, &outer);
  EXPECT_TRUE(order.empty());  // every step runs on the storage executor
  executor.runAll();
  EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 4, 3, 0}));
  EXPECT_EQ(outer.answers(), 1);
  // Each container owns one decimal digit: 1 + 20 + 300 + 4000 + 50000. A container skipped or
  // served twice would show in its digit.
  EXPECT_EQ(outer.resident(), 54321);

  // A pass without outer callback only logs, and leaves nothing to the next.
  manager.clean(78, 3, nullptr, nullptr, nullptr);
  executor.runAll();
  orvo_app::AnswerCounter next(79, 3);
  manager.clean(79, 3, nullptr, nullptr, &next);
  executor.runAll();
  EXPECT_EQ(next.resident(), 54321);
}

TEST(CacheContainerManagerTest, CancelledJobsAddNothingAndBusyStartsAreAnsweredAtOnce) {
  ManualTaskTarget executor;
  CacheContainerManager manager(&executor);
  NullCacheContainer first(1, 5);
  CancellingContainer cancelling(2);
  HeldContainer held(3);
  NullCacheContainer last(4, 7);
  manager.registerContainer(&first);
  manager.registerContainer(&cancelling);
  manager.registerContainer(&held);
  manager.registerContainer(&last);

  orvo_app::AnswerCounter outer(1, 1);
  manager.clean(1, 1, nullptr, nullptr, &outer);
  executor.runAll();
  ASSERT_NE(held.held, nullptr);  // the pass waits for the held container

  orvo_app::AnswerCounter busy(2, 1);
  manager.clean(2, 1, nullptr, nullptr, &busy);
  // Checked before the executor runs again, so the refusal must have come from within the clean
  // call itself.
  EXPECT_EQ(busy.answers(), 1);
  EXPECT_EQ(busy.ended(), 0);  // answered with onCancelled

  // Only the waiting job is cancelled, not the pass: the next runAll goes on to the last
  // container, whose 7 is part of the sum.
  EXPECT_TRUE(manager.cancelClean());  // the held container cancels its job
  executor.runAll();
  EXPECT_EQ(outer.answers(), 1);
  EXPECT_EQ(outer.resident(), 12);  // 5 + 7: cancelled jobs add nothing
  // The pass has ended, so there is nothing left to cancel.
  EXPECT_FALSE(manager.cancelClean());
}

TEST(CacheContainerManagerTest, UnregisteredContainersAreNotServedByARunningPass) {
  ManualTaskTarget executor;
  CacheContainerManager manager(&executor);
  HeldContainer held(1);
  NullCacheContainer later(2, 9);
  manager.registerContainer(&held);
  manager.registerContainer(&later);
  orvo_app::AnswerCounter outer(1, 1);
  manager.clean(1, 1, nullptr, nullptr, &outer);
  executor.runAll();
  // The pass is still waiting for the held container and has not reached this one. The second call
  // returns false because the container is already gone.
  EXPECT_TRUE(manager.unregisterContainer(&later));
  EXPECT_FALSE(manager.unregisterContainer(&later));
  // The test answers in the container's place. The pass then finds no further container and ends
  // with 3; serving the removed one would have given 12.
  held.held->onClean(1, 1, CleanResult::kFinished, 3);
  executor.runAll();
  EXPECT_TRUE(later.calls.empty());
  EXPECT_EQ(outer.resident(), 3);
}

TEST(CacheContainerManagerTest, GcCalculationsAndTheCalculateGcMap) {
  ManualTaskTarget executor;
  CacheContainerManager manager(&executor);
  NullCacheContainer a(1, 10), b(2, 200), c(4, 3000);
  manager.registerContainer(&a);
  manager.registerContainer(&b);
  manager.registerContainer(&c);

  orvo_app::AnswerCounter gc(5, 1), calculate(6, 1);
  manager.gc(5, 1, nullptr, nullptr, &gc);
  // Started while the gc pass is still queued and yet not refused: passes of different kinds do
  // not block each other, and each keeps its own sum of 10 + 200 + 3000.
  manager.calculateClean(6, 1, nullptr, nullptr, &calculate);
  executor.runAll();
  EXPECT_EQ(gc.resident(), 3210);
  EXPECT_EQ(calculate.resident(), 3210);
  EXPECT_EQ(a.calls, (std::vector<std::string>{"gc", "calculateClean"}));

  CacheContainerManager::ResidentByType result;
  int calls = 0;
  // The set names the container types to leave out, so type 2 has no entry in the result. The
  // result is kept per type instead of being summed.
  ASSERT_TRUE(manager.calculateGC(7, 1, nullptr, nullptr, {2}, [&](const CacheContainerManager::ResidentByType& r) {
    result = r;
    ++calls;
  }));
  EXPECT_FALSE(manager.calculateGC(8, 1, nullptr, nullptr, {}, nullptr));  // busy
  executor.runAll();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result, (CacheContainerManager::ResidentByType{{1, 10}, {4, 3000}}));
  // The two calls are the gc and calculateClean from the passes above.
  EXPECT_TRUE(b.calls.size() == 2u);  // skipped by calculate-GC
}

TEST(CacheContainerManagerTest, WithoutExecutorAPassStillEnds) {
  CacheContainerManager manager(nullptr);
  NullCacheContainer a(1, 4);
  manager.registerContainer(&a);
  orvo_app::AnswerCounter outer(1, 1);
  manager.clean(1, 1, nullptr, nullptr, &outer);
  // There is no queue to run here: with a null executor the steps run inside clean, and the answer
  // is present when it returns.
  EXPECT_EQ(outer.answers(), 1);
  EXPECT_EQ(outer.resident(), 4);
}

// A container that answers twice, and one that never answers.
class DoubleAnswer : public NullCacheContainer {
 public:
  DoubleAnswer() : NullCacheContainer(1) {}
  void gc(int64_t s, int32_t t, FileNode*, FileNode*, orvo_app::IGarbageCollectCallback* c) override {
    c->onGarbageCollected(s, t, 0);
    // Only the first gc is answered twice. EXPECT_NONFATAL_FAILURE accepts exactly one failure, so
    // later calls must behave.
    if (first_) c->onCancelled(s, t);
    first_ = false;
  }

 private:
  bool first_ = true;
};
class NoAnswer : public NullCacheContainer {
 public:
  NoAnswer() : NullCacheContainer(1) {}
  void calculateClean(int64_t s, int32_t t, FileNode* r, FileNode* e, orvo_app::ICleanCallback* c) override {
    // Only the first call goes unanswered; later ones get the base class's normal answer, which
    // again keeps the driver to one failure.
    if (!first_) NullCacheContainer::calculateClean(s, t, r, e, c);
    first_ = false;
  }

 private:
  bool first_ = true;
};

TEST(ContainerContractTest, TheDriverCatchesMissingAndDoubleAnswers) {
  DoubleAnswer twice;
  // The expectation passes only if the driver reports a failure whose message contains this text.
  EXPECT_NONFATAL_FAILURE(orvo_app::DriveContainerContract(&twice, nullptr, nullptr), "answers(bound)");
}

TEST(ContainerContractTest, TheDriverCatchesAMissingAnswer) {
  NoAnswer never;
  // The missing answer is certain here, so the driver's wait is short.
  EXPECT_NONFATAL_FAILURE(orvo_app::DriveContainerContract(&never, nullptr, nullptr, std::chrono::milliseconds(100)),
                          "answers(bound)");
}

TEST(ContainerContractTest, EveryBuiltContainerAnswersEachPassOnce) {
  FileNode root;
  auto child = std::make_unique<FileNode>();
  child->name = "cache";
  child->isDir = 1;
  child->size = 4096;
  root.addChild(std::move(child));
  orvo_app::FileContainer files;
  orvo_app::CacheItem item;
  item.path = "cache";
  // The item's path matches the child directory's name, which ties the container to that node of
  // the tree.
  files.setCacheItemInfo({item});
  orvo_app::DriveContainerContract(&files, &root, nullptr);
  NullCacheContainer null(4);
  // The tree is passed in the other position this time, so both node arguments are seen null and
  // non-null.
  orvo_app::DriveContainerContract(&null, nullptr, &root);

  orvo_app::AnswerCounter counter(1, 1);
  files.calculateGC(1, 1, &root, nullptr, &counter);
  // The sum is the size of the one matching directory.
  EXPECT_EQ(counter.resident(), 4096);
}

}  // namespace
