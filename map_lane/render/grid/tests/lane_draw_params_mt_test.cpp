// The draw parameter triple buffer between a writer and a reader thread:
// every block the reader takes is one the writer published whole, in
// order; in the waiting mode the writer never overwrites a block the
// reader has not taken.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "map_lane/render/grid/lane_draw_params.h"

namespace lane {
namespace {

constexpr int kFrames = 2000;

void Stamp(LaneDrawParams::Block& block, int frame) {
  for (size_t i = 0; i < block.size(); i += 4) block[i] = static_cast<uint8_t>(frame);
  block[1] = static_cast<uint8_t>(frame >> 8);
}

int FrameOf(const LaneDrawParams::Block& block) {
  for (size_t i = 4; i < block.size(); i += 4) {
    if (block[i] != block[0]) return -1;  // torn
  }
  return block[0] | (block[1] << 8);
}

TEST(LaneDrawParamsMt, BlocksPassWholeAndInOrder) {
  for (LaneDrawParamsMode mode : {LaneDrawParamsMode::kLocked, LaneDrawParamsMode::kWriterWaits}) {
    LaneDrawParams params(mode);
    std::atomic<bool> done{false};
    std::thread writer([&params, &done] {
      for (int frame = 1; frame <= kFrames; ++frame) {
        Stamp(params.WriteBlock(), frame);
        params.Publish();
      }
      done = true;
    });
    int last = 0;
    int taken = 0;
    while (!done || params.ReadyWord() == kLaneDrawParamsPublished) {
      const int frame = FrameOf(params.Read());
      ASSERT_GE(frame, 0) << "a torn block";
      ASSERT_GE(frame, last) << "out of order";
      if (frame != last) ++taken;
      last = frame;
    }
    writer.join();
    EXPECT_EQ(FrameOf(params.Read()), kFrames);
    // The waiting writer hands over every block.
    if (mode == LaneDrawParamsMode::kWriterWaits) EXPECT_EQ(taken, kFrames);
  }
}

}  // namespace
}  // namespace lane
