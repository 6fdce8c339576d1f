// The post stages' hand-overs between the render side and the logic
// thread: table bakes that a dropped frame never drew reach the retry list
// from another thread while the logic thread takes them, and a bake's
// outcome cell is read by the stage while the render side settles it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stages/grading_table_stage.h"
#include "render/pipeline/stages/post_effect_objects.h"

namespace vitrel {
namespace {

constexpr int kPsmBakes = 2000;
constexpr auto kPsmBound = std::chrono::seconds(120);

TEST(PostStagesMtTest, DroppedBakesFromTheRenderSideAllReachTheLogicThread) {
  SmartPtr<GradingRetryList> retry = MakeSmart<GradingRetryList>();
  SmartPtr<RenderFrameBuffer> frame_buffer = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, 10);
  SmartPtr<RenderTexture> target =
      MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, 16, 4, SamplerDesc(), false, kRenderTextureUsageColor);
  GradingBakeRecord record;
  record.table_size = 4;
  std::thread render([&] {
    for (int i = 0; i < kPsmBakes; ++i) {
      // Queued, never drawn, released: back to the retry list.
      SmartPtr<GradingTableRenderObj> bake =
          MakeSmart<GradingTableRenderObj>(frame_buffer.Get(), record, target.Get(), retry.Get());
      bake.Reset();
    }
  });
  size_t taken = 0;
  const auto end = std::chrono::steady_clock::now() + kPsmBound;
  while (taken < static_cast<size_t>(kPsmBakes) && std::chrono::steady_clock::now() < end) {
    for (GradingRetryList::Entry& entry : retry->Take()) {
      EXPECT_EQ(entry.target.Get(), target.Get());
      ++taken;
    }
  }
  render.join();
  taken += retry->Take().size();
  EXPECT_EQ(taken, static_cast<size_t>(kPsmBakes));
  EXPECT_EQ(retry->Size(), 0u);
}

TEST(PostStagesMtTest, ABakeDroppedOnTheRenderSideIsSeenAsFailedByTheStage) {
  SmartPtr<RenderObjAllocator> factory = MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity);
  for (int round = 0; round < 200; ++round) {
    SmartPtr<GradingBakeCell> cell = MakeSmart<GradingBakeCell>();
    SmartPtr<Lut2DBakerObj> baker = factory->Create<Lut2DBakerObj>();
    baker->SetCell(cell.Get());
    std::atomic<bool> go{false};
    std::thread render([&] {
      engine_test::WaitUntil([&] { return go.load(); });
      baker.Reset();  // the frame was dropped
    });
    go.store(true);
    engine_test::WaitUntil([&] { return cell->state.load() != GradingBakeCell::kInFlight; }, kPsmBound);
    render.join();
    ASSERT_EQ(cell->state.load(), GradingBakeCell::kFailed) << round;
  }
}

}  // namespace
}  // namespace vitrel
