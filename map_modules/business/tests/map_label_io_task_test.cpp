/*
 * Checks when label cache writing is worth a task and what the task does once it runs. Small fakes
 * take the place of the record writer, the two text caches and the task proxy, so a test sets the
 * pending state directly. The proxy only keeps the tasks it is given; the second test calls Run
 * itself and then reads the effects back from the fakes.
 */
#include "map_modules/business/map_label_io_task.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/framework/tasks/async_task_proxy.h"

namespace {

using veld::ILabelCacheWriter;
using veld::ILabelTextCache;
using veld::LabelIoTargets;
using veld::MapLabelIoTask;

class LabelIoWriter : public ILabelCacheWriter {
 public:
  bool HasStore() const override { return store; }
  size_t PendingRecordCount() const override { return pending; }
  // Emptying the count here is what lets LabelIoHasWork turn false after a run.
  void WriteAllPending(int32_t recordKind) override {
    kinds.push_back(recordKind);
    pending = 0;
  }
  bool store = true;
  size_t pending = 0;
  std::vector<int32_t> kinds;
};

class LabelIoCache : public ILabelTextCache {
 public:
  bool NeedsFlush() override { return due; }
  bool Flush() override {
    ++flushes;
    due = false;
    return true;
  }
  bool due = false;
  int32_t flushes = 0;
};

class LabelIoProxy : public zrc::AsyncTaskProxy {
 public:
  LabelIoProxy() : zrc::AsyncTaskProxy(nullptr) {}
  // The SmartPtr keeps the raw task alive for as long as the proxy's list, so the test can use it
  // after AddIfWork returns.
  bool AddTask(zrc::Task* task) override {
    tasks.push_back(vitrel::SmartPtr<zrc::Task>(task));
    return true;
  }
  std::vector<vitrel::SmartPtr<zrc::Task>> tasks;
};

TEST(MapLabelIoTaskTest, WorkIsFoundOnlyForABatchOrADueCache) {
  struct Case {
    const char* what;
    bool store;
    size_t pending;
    bool dueA;
    bool dueB;
    bool work;
  };
  // Seven records are still too few and eight are a batch. Without a store even 100 records give
  // no work, while one due cache is enough on its own, store or not.
  const Case cases[] = {
      {"idle", true, 0, false, false, false},           {"seven records", true, 7, false, false, false},
      {"eight records", true, 8, false, false, true},   {"records without a store", false, 100, false, false, false},
      {"first cache due", false, 0, true, false, true}, {"second cache due", true, 1, false, true, true},
  };
  for (const Case& c : cases) {
    LabelIoWriter writer;
    writer.store = c.store;
    writer.pending = c.pending;
    LabelIoCache a;
    LabelIoCache b;
    a.due = c.dueA;
    b.due = c.dueB;
    LabelIoTargets targets;
    targets.writer = &writer;
    targets.textCaches[0] = &a;
    targets.textCaches[1] = &b;
    EXPECT_EQ(c.work, veld::LabelIoHasWork(targets)) << c.what;
  }
  EXPECT_FALSE(veld::LabelIoHasWork(LabelIoTargets()));
}

TEST(MapLabelIoTaskTest, ATaskIsAddedOnlyWithWorkAndWritesThenFlushesBoth) {
  LabelIoWriter writer;
  LabelIoCache a;
  LabelIoCache b;
  LabelIoTargets targets;
  targets.writer = &writer;
  targets.textCaches[0] = &a;
  targets.textCaches[1] = &b;
  LabelIoProxy proxy;
  vitrel::AsyncState::Start(&proxy);

  EXPECT_FALSE(MapLabelIoTask::AddIfWork(&proxy, nullptr, targets, 5));
  EXPECT_TRUE(proxy.tasks.empty());

  writer.pending = 12;
  ASSERT_TRUE(MapLabelIoTask::AddIfWork(&proxy, nullptr, targets, 1234567));
  ASSERT_EQ(1u, proxy.tasks.size());
  auto* task = static_cast<MapLabelIoTask*>(proxy.tasks[0].Get());
  // The last argument of AddIfWork ends up in the name.
  EXPECT_EQ("poi-io-1234567", task->GetName());
  EXPECT_EQ(veld::kLabelIoTaskKind, task->GetKind());
  EXPECT_GT(task->GetOwnerGuid(), 0);
  EXPECT_EQ(veld::LabelIoOwnerGuid(), task->GetOwnerGuid());
  EXPECT_EQ(veld::kLabelIoTaskCategory, task->GetCategory());
  EXPECT_EQ(veld::kLabelIoTaskPriority, task->GetPriority());
  EXPECT_EQ(veld::kLabelIoTaskType, task->GetType());
  task->Run();
  EXPECT_EQ(std::vector<int32_t>{veld::kLabelIoRecordKind}, writer.kinds);
  // Neither cache was due, so the flushes come from the run itself: it does not ask NeedsFlush to
  // decide.
  EXPECT_EQ(1, a.flushes);
  EXPECT_EQ(1, b.flushes);
  EXPECT_FALSE(veld::LabelIoHasWork(targets));

  // A shut proxy takes nothing.
  writer.pending = 12;
  // With 12 records pending again there is work, so the refusal is due to the shut proxy.
  proxy.Shut();
  EXPECT_FALSE(MapLabelIoTask::AddIfWork(&proxy, nullptr, targets, 7));
  EXPECT_EQ(1u, proxy.tasks.size());
}

}  // namespace
