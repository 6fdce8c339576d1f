/*
 * Rotates three block indexes and copies no block bytes: Publish trades write for ready and Read
 * trades ready for read, so the three indexes stay distinct and the two sides hold different
 * blocks.
 */
#include "map_lane/render/grid/lane_draw_params.h"

#include <utility>

namespace lane {

LaneDrawParams::LaneDrawParams(LaneDrawParamsMode mode) : mode_(mode) {}

void LaneDrawParams::Publish() {
  if (mode_ == LaneDrawParamsMode::kUnlocked) {
    std::swap(write_, ready_);
    readyWord_ = kLaneDrawParamsPublished;
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (mode_ == LaneDrawParamsMode::kWriterWaits) {
    taken_.wait(lock, [this] { return readyWord_ != kLaneDrawParamsPublished; });
  }
  // In kLocked mode a block that was published but not yet taken comes back to the writer here and
  // the reader never sees it. The block WriteBlock now gives holds older bytes.
  std::swap(write_, ready_);
  readyWord_ = kLaneDrawParamsPublished;
}

const LaneDrawParams::Block& LaneDrawParams::Read() {
  if (mode_ == LaneDrawParamsMode::kUnlocked) {
    if (readyWord_ == kLaneDrawParamsPublished) {
      std::swap(ready_, read_);
      readyWord_ = kLaneDrawParamsTaken;
    }
    return blocks_[read_];
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (readyWord_ == kLaneDrawParamsPublished) {
    std::swap(ready_, read_);
    readyWord_ = kLaneDrawParamsTaken;
    if (mode_ == LaneDrawParamsMode::kWriterWaits) taken_.notify_all();
  }
  return blocks_[read_];
}

uint32_t LaneDrawParams::ReadyWord() const {
  if (mode_ == LaneDrawParamsMode::kUnlocked) return readyWord_;
  std::lock_guard<std::mutex> lock(mutex_);
  return readyWord_;
}

}  // namespace lane
