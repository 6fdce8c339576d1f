// The stage queues across two threads: the logic thread fills the write
// queue and publishes the frame index while the render thread acquires and
// draws; every drawn queue must be one whole frame, frames never go back,
// and every object is released in the end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/stage_registry.h"
#include "render/scene/renderer.h"

namespace vitrel {
namespace {

constexpr int kStageMtFrames = 3000;
constexpr int kStageMtObjectsPerFrame = 5;

std::atomic<int> g_stage_mt_live{0};

// Plain ints are enough here: only the render thread touches them while it runs, and the test
// reads them after the join.
struct StageMtDrawState {
  int frame_seen = -1;
  int count = 0;
  int last_frame = -1;
  int torn = 0;
  int backwards = 0;
  int draws = 0;
};

class StageMtObj : public RenderObj {
 public:
  StageMtObj(int frame, StageMtDrawState* state) : frame_(frame), state_(state) { g_stage_mt_live.fetch_add(1); }
  ~StageMtObj() override { g_stage_mt_live.fetch_sub(1); }
  void Render(RenderDrawParameter*) override {
    // The render loop resets frame_seen to -1 before each draw, so the first object only sets the
    // frame and later ones are compared with it. A queue holding frames 7, 7, 8 counts one tear.
    if (state_->frame_seen >= 0 && state_->frame_seen != frame_) ++state_->torn;
    state_->frame_seen = frame_;
    ++state_->count;
  }

 private:
  int frame_;
  StageMtDrawState* state_;
};

TEST(StageRegistryMtTest, RenderThreadDrawsWholeFramesWhileLogicThreadPublishes) {
  StageRegistry* registry = new StageRegistry(true);
  StageNode* node = new StageNode();
  node->SetId(3001);
  ASSERT_EQ(registry->Register(node, registry->GetFirstRoot()), 0);
  StageMtDrawState state;
  std::atomic<bool> done{false};

  std::thread render_thread([&] {
    RenderParameter parameter;
    int after_done = 0;
    while (after_done < 3) {
      // The flag is read before Acquire, so a pass that sees it set starts after the last
      // EndLayout. Three such passes run before the loop ends, which lets the final frame be
      // drawn.
      if (done.load()) ++after_done;
      registry->Acquire(&parameter);
      state.frame_seen = -1;
      state.count = 0;
      registry->RenderRoots(&parameter);
      // Zero objects is accepted as a draw with nothing queued; a count such as 3 means part of a
      // frame was drawn.
      if (state.count != 0 && state.count != kStageMtObjectsPerFrame) ++state.torn;
      if (state.frame_seen >= 0) {
        // Drawing the same frame twice is allowed; only a smaller number is a step back.
        if (state.frame_seen < state.last_frame) ++state.backwards;
        state.last_frame = state.frame_seen;
      }
      ++state.draws;
      std::this_thread::yield();
    }
  });

  for (int frame = 0; frame < kStageMtFrames; ++frame) {
    for (int i = 0; i < kStageMtObjectsPerFrame; ++i) {
      StageMtObj* object = new StageMtObj(frame, &state);
      registry->Submit(node, object);
      // Drops the creator's reference, leaving the queue to keep the object alive until it is
      // drawn or discarded. Keeping it would hold the live count above zero at the end.
      object->Release();
    }
    registry->EndLayout();
  }
  done.store(true);
  render_thread.join();

  EXPECT_EQ(state.torn, 0);
  EXPECT_EQ(state.backwards, 0);
  EXPECT_EQ(state.last_frame, kStageMtFrames - 1);
  EXPECT_GT(state.draws, 0);
  node->Release();
  registry->Release();
  EXPECT_EQ(g_stage_mt_live.load(), 0);
}

// Callbacks may be attached and detached from another thread while the
// render thread invokes the list.
struct StageMtCounter {
  std::atomic<int> calls{0};
};
void StageMtCount(void* context, RenderParameter*) {
  static_cast<StageMtCounter*>(context)->calls.fetch_add(1, std::memory_order_relaxed);
}

TEST(StageRegistryMtTest, CallbacksChangeOnOneThreadWhileAnotherInvokes) {
  StageRegistry* registry = new StageRegistry(true);
  StageNode* node = new StageNode();
  node->SetId(1003);
  registry->Register(node, registry->GetFirstRoot());
  StageMtCounter counters[4];
  std::atomic<bool> done{false};
  std::thread render_thread([&] {
    RenderParameter parameter;
    while (!done.load()) {
      registry->Acquire(&parameter);
      registry->RenderRoots(&parameter);
    }
  });
  int64_t deadline = qtk::MonotonicMillis() + 1500;
  for (int round = 0; round < 2000 && qtk::MonotonicMillis() < deadline; ++round) {
    // Rounds cycle through four counters and alternate the first argument: round 3 uses counter 3
    // with 1, round 4 counter 0 with 0.
    StageCallback callback{&StageMtCount, &counters[round % 4]};
    EXPECT_TRUE(registry->AttachCallback(round % 2, 1003, callback));
    EXPECT_TRUE(registry->DetachCallback(round % 2, 1003, callback));
  }
  StageCallback stay{&StageMtCount, &counters[0]};
  ASSERT_TRUE(registry->AttachCallback(1, 1003, stay));
  // Sampled after the attach, so the wait needs one more call made through the callback that
  // stays.
  int before = counters[0].calls.load();
  // The wait gives up 4500 ms after the start, so a callback that never runs fails the expectation
  // instead of hanging the test.
  engine_test::Backoff backoff;
  while (counters[0].calls.load() == before && qtk::MonotonicMillis() < deadline + 3000) backoff.Pause();
  done.store(true);
  // The counters live on this stack and are reached by raw pointer, so the thread must end before
  // they do.
  render_thread.join();
  EXPECT_GT(counters[0].calls.load(), before);
  node->Release();
  registry->Release();
}

}  // namespace
}  // namespace vitrel
