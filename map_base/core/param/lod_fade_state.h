// The view's two level-of-detail fades (the height fades of the tag-ruled
// batches, layout node 21's): a style switch of such a batch starts a fade
// at its level; from then on the fade's target grows from 0 to 1 by the
// fade step once per frame, and the batches' fade values follow the target
// until it reaches 1 and the fade ends. A target counts as 1 while its fade
// does not run.
//
// Threads: the layout rules read and start the fades on the layout threads
// of the view; values are atomics, and the per-frame step is taken by the
// first caller of a frame.
#pragma once

#include <stdint.h>

#include <atomic>

class LodFadeState {
 public:
  static constexpr int32_t kFadeCount = 2;

  LodFadeState() = default;
  LodFadeState(const LodFadeState&) = delete;
  LodFadeState& operator=(const LodFadeState&) = delete;

  // Starts fade `which` (0 or 1) at `level` with target 0, unless it runs.
  void Start(int32_t which, int32_t level);
  bool IsRunning(int32_t which) const;
  // The fade's target; 1 when it does not run (or for another index).
  float GetTarget(int32_t which) const;
  // The level the running fade was started at (0 when it does not run).
  int32_t GetLevel(int32_t which) const;
  // The step of frame `frame`, taken once per frame number: every running
  // fade's target grows by `step`; a fade whose target reaches 1 ends.
  void Advance(int64_t frame, float step);

 private:
  struct Fade {
    std::atomic<bool> running{false};
    std::atomic<float> target{0.0f};
    std::atomic<int32_t> level{0};
  };
  static bool Valid(int32_t which) { return which >= 0 && which < kFadeCount; }

  Fade fades_[kFadeCount];
  std::atomic<int64_t> frame_{-1};
};
