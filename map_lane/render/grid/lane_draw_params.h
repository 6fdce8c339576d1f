// LaneDrawParams: the triple-buffered block of per-frame draw parameters of
// a lane grid resource. The logic thread writes into the write block and
// publishes it; the render thread takes the latest published block. Three
// blocks (write, ready, read) swap under a mutex, so neither side waits for
// the other's copy.
//
// Threads: Publish on the logic thread, Read on the render thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <condition_variable>
#include <mutex>

namespace lane {

// Bytes of one parameter block.
inline constexpr size_t kLaneDrawParamBytes = 1072;
// The ready word: a new block was published / the reader has taken it.
inline constexpr uint32_t kLaneDrawParamsPublished = 1;
inline constexpr uint32_t kLaneDrawParamsTaken = 0x1110;

enum class LaneDrawParamsMode : int32_t {
  // Under the mutex; the writer never waits (the lane resources' mode).
  kLocked = 0,
  // Under the mutex; the writer waits while its last block is not taken.
  kWriterWaits = 1,
  // Without the mutex (one thread only).
  kUnlocked = 2,
};

class LaneDrawParams {
 public:
  using Block = std::array<uint8_t, kLaneDrawParamBytes>;

  explicit LaneDrawParams(LaneDrawParamsMode mode = LaneDrawParamsMode::kLocked);

  // The block the writer fills before Publish.
  Block& WriteBlock() { return blocks_[write_]; }
  // Swaps the write and ready blocks and marks the ready one published.
  void Publish();
  // Takes the published block when there is one (the ready word becomes
  // kLaneDrawParamsTaken) and answers the read block.
  const Block& Read();
  uint32_t ReadyWord() const;

 private:
  LaneDrawParamsMode mode_;
  std::array<Block, 3> blocks_{};
  size_t write_ = 0;
  size_t ready_ = 1;
  size_t read_ = 2;
  uint32_t readyWord_ = kLaneDrawParamsTaken;
  mutable std::mutex mutex_;
  std::condition_variable taken_;
};

}  // namespace lane
