// Per-thread looper statistics. When the statistics switch is on, every
// message thread that starts registers an observer on its looper, keyed by
// the thread's kernel id. The observer lives as long as the looper.
#pragma once

#include <stdint.h>

#include <atomic>

#include "qtk/thread/looper.h"

namespace qtk {

// A copy of the figures of one looper thread. Times in monotonic ms.
struct LooperStats {
  int32_t thread_id = 0;
  char thread_name[32] = {};
  int64_t dispatch_start = 0;  // start of the dispatch in progress, 0 when none
  uintptr_t dispatch_tag = 0;  // tag of the message in progress
  int64_t loop_start = 0;
  int64_t dispatched_immediate = 0;
  int64_t dispatched_delayed = 0;
  int64_t pending_immediate = 0;
  int64_t pending_delayed = 0;
  int64_t longest_dispatch = 0;
  int64_t total_dispatch = 0;
  int64_t late_count = 0;
  int64_t late_total = 0;
  int64_t discarded = 0;
};

class LooperStatObj : public IMessageLooper::Observer {
 public:
  // A dispatch that starts this much after its time counts as late.
  static constexpr int64_t kLateMillis = 6;

  // The statistics switch (off at start).
  static void SetEnabled(bool enabled);
  static bool IsEnabled();
  // When the switch is on: creates the observer of the calling thread, adds
  // it to `looper` and enters it in the registry (replacing an older entry
  // of the same thread id).
  static void Register(IMessageLooper* looper);
  // Copies the figures registered under `thread_id`; false when none.
  static bool ReadStats(int32_t thread_id, LooperStats* out);

  // Leaves the registry.
  ~LooperStatObj() override;

  void OnLoopStart(IMessageLooper* looper, uint32_t pending_normal, uint32_t delayed_count) override;
  void OnPost(IMessageLooper* looper, Message* msg, uint32_t delay_ms) override;
  void OnBeforeDispatch(IMessageLooper* looper, Message* msg, int64_t scheduled, int64_t now) override;
  void OnAfterDispatch(IMessageLooper* looper, Message* msg, int64_t scheduled, int64_t end,
                       int64_t elapsed_ms) override;
  void OnDiscarded(IMessageLooper* looper, Message* msg, int64_t scheduled, int64_t now) override;
  // Deletes the observer.
  void OnLooperDestroyed(IMessageLooper* looper) override;

 private:
  explicit LooperStatObj(int32_t thread_id) : thread_id_(thread_id) {}
  void CopyTo(LooperStats* out) const;

  const int32_t thread_id_;
  char thread_name_[32] = {};
  // Written on the looper thread (OnPost on posting threads); atomic so that
  // ReadStats may copy them from any thread.
  std::atomic<int64_t> dispatch_start_{0};
  std::atomic<uintptr_t> dispatch_tag_{0};
  std::atomic<int64_t> loop_start_{0};
  std::atomic<int64_t> dispatched_immediate_{0};
  std::atomic<int64_t> dispatched_delayed_{0};
  std::atomic<int64_t> pending_immediate_{0};
  std::atomic<int64_t> pending_delayed_{0};
  std::atomic<int64_t> longest_dispatch_{0};
  std::atomic<int64_t> total_dispatch_{0};
  std::atomic<int64_t> late_count_{0};
  std::atomic<int64_t> late_total_{0};
  std::atomic<int64_t> discarded_{0};
};

}  // namespace qtk
