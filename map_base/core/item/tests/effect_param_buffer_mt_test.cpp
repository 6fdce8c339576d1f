// The parameter buffer between a logic thread that updates and publishes and
// a render thread that acquires and reads: the reader sees whole blocks
// (never one being written), marks that never go back, and the newest one
// once the writer stops.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "map_base/core/item/effect_param_buffer.h"
#include "render/framework/frame_update_list.h"

namespace maco {
namespace {

TEST(EffectParamBufferMtTest, PublishTwiceThenAcquireSeesTheSecond) {
  vitrel::SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer =
      vitrel::MakeSmart<EffectParamBuffer<veld::RenderEffectParamBlock>>();
  std::thread writer([&] {
    buffer->WriteBlock()->counter = 1;
    buffer->Publish();
    buffer->WriteBlock()->counter = 2;
    buffer->Publish();
  });
  writer.join();
  std::thread reader([&] { buffer->Acquire(); });
  reader.join();
  EXPECT_EQ(buffer->ReadBlock()->counter, 2u);
}

TEST(EffectParamBufferMtTest, ReaderSeesWholeBlocksInOrder) {
  constexpr uint64_t kFrames = 20000;
  vitrel::SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer =
      vitrel::MakeSmart<EffectParamBuffer<veld::RenderEffectParamBlock>>();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint64_t n = 1; n <= kFrames; ++n) {
      veld::RenderEffectParamBlock* block = buffer->WriteBlock();
      // Two fields written apart; a reader that saw a block mid-write would
      // find them different.
      block->counter = n;
      block->model.m[12] = static_cast<float>(n % 1000);
      block->progress = static_cast<float>(n % 1000);
      buffer->Publish();
    }
    done.store(true);
  });
  uint64_t last = 0;
  bool consistent = true;
  bool ordered = true;
  for (;;) {
    const bool finished = done.load();
    buffer->Acquire();
    const veld::RenderEffectParamBlock* block = buffer->ReadBlock();
    consistent = consistent && block->model.m[12] == block->progress &&
                 (block->counter == 0 || block->progress == static_cast<float>(block->counter % 1000));
    ordered = ordered && block->counter >= last;
    last = block->counter;
    if (finished) break;
  }
  writer.join();
  buffer->Acquire();
  EXPECT_TRUE(consistent);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(buffer->ReadBlock()->counter, kFrames);
}

// The frame path: the logic thread publishes and hands the buffer to the
// update list; the render thread's pass acquires it.
TEST(EffectParamBufferMtTest, UpdateListCarriesTheAcquireToTheRenderThread) {
  constexpr uint64_t kFrames = 5000;
  vitrel::SmartPtr<vitrel::UpdateList> updates = vitrel::MakeSmart<vitrel::UpdateList>();
  vitrel::SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer =
      vitrel::MakeSmart<EffectParamBuffer<veld::RenderEffectParamBlock>>();
  std::atomic<bool> done{false};
  std::thread logic([&] {
    for (uint64_t n = 1; n <= kFrames; ++n) {
      buffer->WriteBlock()->counter = n;
      buffer->WriteBlock()->progress = static_cast<float>(n % 1000);
      buffer->Publish();
      updates->AddOnce(buffer.Get());
      updates->LogicPass();
    }
    done.store(true);
  });
  uint64_t last = 0;
  bool ordered = true;
  bool consistent = true;
  for (;;) {
    const bool finished = done.load();
    updates->RenderPass();
    const veld::RenderEffectParamBlock* block = buffer->ReadBlock();
    ordered = ordered && block->counter >= last;
    consistent = consistent && (block->counter == 0 || block->progress == static_cast<float>(block->counter % 1000));
    last = block->counter;
    if (finished) break;
  }
  logic.join();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(consistent);
  EXPECT_EQ(buffer->ReadBlock()->counter, kFrames);
}

}  // namespace
}  // namespace maco
