#include "render/framework/frame_resource_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/tests/resource_queue_drain.h"

namespace vitrel {
namespace {

std::vector<int32_t>* g_queue_test_order = nullptr;

class FakeResource : public GraphicsResource {
 public:
  explicit FakeResource(int32_t priority, bool succeed = true, int32_t cpu = 0, int32_t sleep_ms = 0)
      : succeed_(succeed), cpu_(cpu), sleep_ms_(sleep_ms) {
    SetCreationPriority(priority);
  }
  bool Create(MemoryUsageParameter* parameter) override {
    ++creates;
    EXPECT_EQ(parameter->value_a, 30);
    EXPECT_EQ(parameter->value_b, 1);
    EXPECT_EQ(parameter->cpu_delta, 0);
    parameter->cpu_delta = cpu_;
    if (g_queue_test_order) g_queue_test_order->push_back(GetCreationPriority());
    if (sleep_ms_ > 0) qtk::SleepMillis(static_cast<uint32_t>(sleep_ms_));
    return succeed_;
  }
  int creates = 0;

 private:
  bool succeed_;
  int32_t cpu_;
  int32_t sleep_ms_;
};

class ResourceQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    queue_ = fw_.GetResourceQueue();
    g_queue_test_order = &order_;
  }
  void TearDown() override { g_queue_test_order = nullptr; }
  SmartPtr<FakeResource> Make(int32_t priority, bool succeed = true, int32_t cpu = 0, int32_t sleep_ms = 0) {
    return MakeSmart<FakeResource>(priority, succeed, cpu, sleep_ms);
  }

  Framework fw_;
  ResourceQueue* queue_ = nullptr;
  std::vector<int32_t> order_;
};

TEST_F(ResourceQueueTest, HighestPriorityIsCreatedFirst) {
  auto a = Make(5), b = Make(1), c = Make(3);
  for (auto* r : {a.Get(), b.Get(), c.Get()}) EXPECT_TRUE(queue_->Commit(r, false));
  EXPECT_EQ(a->GetState(), kResourceQueued);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
  EXPECT_FALSE(queue_->Process(1000));  // nothing published yet
  queue_->Flush();
  EXPECT_TRUE(queue_->Process(1000));
  EXPECT_EQ(order_, (std::vector<int32_t>{5, 3, 1}));
  for (auto* r : {a.Get(), b.Get(), c.Get()}) {
    EXPECT_EQ(r->GetState(), kResourceCreated);
    EXPECT_EQ(r->GetRefCount(), kRefCountBias);
  }
  EXPECT_GT(fw_.GetFrameRecord().last_creation_ms.load(), 0);
}

TEST_F(ResourceQueueTest, FailuresGetState7AndCpuDeltasAreSummed) {
  auto ok = Make(0, true, 100), bad = Make(1, false, 50);
  EXPECT_FALSE(queue_->Commit(nullptr, false));
  queue_->Commit(ok.Get(), false);
  queue_->Commit(bad.Get(), false);
  queue_->Flush();
  EXPECT_TRUE(queue_->Process(1000));
  EXPECT_EQ(ok->GetState(), kResourceCreated);
  EXPECT_EQ(bad->GetState(), kResourceNotCreated);
  EXPECT_EQ(bad->GetRefCount(), kRefCountBias);
  EXPECT_EQ(fw_.GetFrameRecord().cpu_memory.count.load(), 100);
}

TEST_F(ResourceQueueTest, SpentBudgetCreatesOneFromTheBatchAndAllImmediates) {
  auto a = Make(1), b = Make(2), i1 = Make(10), i2 = Make(11);
  queue_->Commit(a.Get(), false);
  queue_->Commit(b.Get(), false);
  queue_->Commit(i1.Get(), true);
  queue_->Commit(i2.Get(), true);
  queue_->Flush();
  EXPECT_TRUE(queue_->Process(-1));
  EXPECT_EQ(order_, (std::vector<int32_t>{2, 10, 11}));
  EXPECT_EQ(a->GetState(), kResourceQueued);
  // The rest is tried at the next Process.
  EXPECT_TRUE(queue_->Process(1000));
  EXPECT_EQ(a->GetState(), kResourceCreated);
}

TEST_F(ResourceQueueTest, MemoryStopFlagStopsAfterOneWrapper) {
  auto a = Make(1), b = Make(2);
  queue_->Commit(a.Get(), false);
  queue_->Commit(b.Get(), false);
  queue_->Flush();
  fw_.GetFrameRecord().gpu_memory.stop.store(1);
  queue_->Process(1000);
  EXPECT_EQ(order_, std::vector<int32_t>{2});
  fw_.GetFrameRecord().gpu_memory.stop.store(0);
}

// Each call over its budget creates one wrapper; the tests' drain runs the
// queue until the whole batch is created, as a frame needs before it draws.
TEST_F(ResourceQueueTest, DrainCreatesTheWholeBatchWhenEachCallOverruns) {
  auto a = Make(3), b = Make(2), c = Make(1);
  for (auto* r : {a.Get(), b.Get(), c.Get()}) EXPECT_TRUE(queue_->Commit(r, false));
  queue_->Flush();
  EXPECT_TRUE(queue_->Process(-1));
  EXPECT_EQ(order_, std::vector<int32_t>{3});
  EXPECT_EQ(c->GetState(), kResourceQueued);
  EXPECT_TRUE(queue_test::DrainResourceQueue(queue_, -1));
  EXPECT_EQ(order_, (std::vector<int32_t>{3, 2, 1}));
  for (auto* r : {a.Get(), b.Get(), c.Get()}) EXPECT_EQ(r->creates, 1);
  EXPECT_FALSE(queue_test::DrainResourceQueue(queue_, -1)) << "nothing left to create";
}

TEST_F(ResourceQueueTest, BatchesNeverTakenGoOutWithTheNextBatch) {
  auto first = Make(1), second = Make(2);
  queue_->Commit(first.Get(), false);
  queue_->Flush();
  queue_->Commit(second.Get(), false);
  queue_->Flush();  // the first batch was never taken: it goes out again
  EXPECT_EQ(first->GetState(), kResourceQueued);
  EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);
  EXPECT_TRUE(queue_->Process(1000));
  EXPECT_EQ(order_, (std::vector<int32_t>{2, 1}));
  for (auto* r : {first.Get(), second.Get()}) {
    EXPECT_EQ(r->GetState(), kResourceCreated);
    EXPECT_EQ(r->GetRefCount(), kRefCountBias);
    EXPECT_EQ(r->creates, 1);
  }

  // Leftovers of a partly processed batch go out again once a newer batch
  // was taken and the old one came back.
  order_.clear();
  auto slow = Make(3, true, 0, 5), left = Make(1);
  queue_->Commit(slow.Get(), false);
  queue_->Commit(left.Get(), false);
  queue_->Flush();
  queue_->Process(0);
  EXPECT_EQ(left->GetState(), kResourceQueued);
  queue_->Flush();        // empty batch published
  queue_->Process(1000);  // takes it; the leftover batch goes back
  queue_->Flush();        // and is published again
  EXPECT_EQ(left->GetState(), kResourceQueued);
  EXPECT_TRUE(queue_->Process(1000));
  EXPECT_EQ(order_, (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(left->GetState(), kResourceCreated);
  EXPECT_EQ(left->creates, 1);
}

// Two logic frames per render (a view's frames asked for between the
// host's renders): an owner that commits its wrapper again whenever it is
// not queued or created (as the grids do) gets it created even when its
// first commit falls in a batch the render thread skips.
TEST_F(ResourceQueueTest, WrappersCommittedInSkippedBatchesAreCreated) {
  auto tile = Make(0);
  bool committedOnce = false;
  for (int frame = 0; frame < 8 && tile->GetState() != kResourceCreated; ++frame) {
    // Logic frame: the owner commits on odd frames only, from the state it
    // reads (never while the wrapper is queued).
    const int32_t state = tile->GetState();
    if (frame % 2 == 1 && state != kResourceQueued) {
      ASSERT_TRUE(queue_->Commit(tile.Get(), false));
      committedOnce = true;
    }
    queue_->Flush();
    // The render half runs after even frames only.
    if (frame % 2 == 0) queue_->Process(1000);
  }
  EXPECT_TRUE(committedOnce);
  EXPECT_EQ(tile->GetState(), kResourceCreated);
  EXPECT_EQ(tile->creates, 1);
  EXPECT_EQ(tile->GetRefCount(), kRefCountBias);
}

TEST_F(ResourceQueueTest, SameWrapperTwiceAndDestructionReleasesEverything) {
  auto r = Make(0), i = Make(0);
  {
    ResourceQueue local(nullptr, false);
    local.Commit(r.Get(), false);
    local.Commit(r.Get(), false);
    EXPECT_EQ(r->GetRefCount(), kRefCountBias + 2);
    local.Commit(i.Get(), true);
    local.Flush();
  }
  EXPECT_EQ(r->GetRefCount(), kRefCountBias);
  EXPECT_EQ(r->GetState(), kResourceNotCreated);
  EXPECT_EQ(i->GetRefCount(), kRefCountBias);
  EXPECT_EQ(i->GetState(), kResourceNotCreated);
}

TEST(GraphicsResourceTest, BaseBehaviour) {
  GraphicsResource* r = new GraphicsResource(1);
  EXPECT_FALSE(r->Create(nullptr));
  EXPECT_FALSE(r->Destroy(nullptr));
  EXPECT_FALSE(r->IsReady());
  r->SetState(kResourceCreated);
  EXPECT_TRUE(r->IsReady());
  EXPECT_EQ(r->GetKey(), 0x00000000FFFFFFFFull);
  int32_t cpu = 5, gpu = 5;
  r->GetMemoryUsage(&cpu, &gpu);
  EXPECT_EQ(cpu, 0);
  EXPECT_EQ(gpu, 0);
  r->SetLastUseTime(1000);
  EXPECT_FALSE(r->IsExpired(2000, 1.0f));
  EXPECT_TRUE(r->IsExpired(2001, 1.0f));
  EXPECT_TRUE(r->IsExpired(1600, 2.0f));
  EXPECT_EQ(r->GetObject(), r);
  EXPECT_EQ(r->GetNative(), nullptr);
  r->Release();
}

}  // namespace
}  // namespace vitrel
