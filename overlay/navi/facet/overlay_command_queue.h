// The host's changes of a view's overlays as commands: a host call that
// changes an overlay or an item (add, remove, show, order, set a value)
// posts a command here from any thread, and the view's logic thread applies
// the commands in arrival order at the start of its next logic frame
// (applyPending, the first thing of the frame's culling step). The logic
// thread is then the one writer of what the layout reads.
//
// A command applies at once, on the caller's thread, when no logic frame
// drives the queue (before the view's first frame, after stop, and in
// views that tests drive by hand), and when the caller is the thread that
// applied the last frame's commands (the logic thread itself, which must
// never wait on itself): then the commands queued before it apply first,
// so the order holds. Commands never run concurrently with each other.
//
// A command holds what it changes by the engine's counted references, so
// an overlay that leaves the view before its command runs is still there
// for it; the callers make such a command a no-op (the overlay's count of
// view removals, OverlayAttributes::getViewRemovals).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veld {

class OverlayCommandQueue {
 public:
  using Command = std::function<void()>;

  OverlayCommandQueue() = default;
  OverlayCommandQueue(const OverlayCommandQueue&) = delete;
  OverlayCommandQueue& operator=(const OverlayCommandQueue&) = delete;

  // Any thread. True when the command was queued for the next logic frame,
  // false when it applied before the call returned. An empty command is
  // dropped (false).
  bool post(Command command);
  // The logic thread, at the start of a logic frame: from now on the queue
  // is driven by this thread's frames; applies every command queued before
  // the call, in arrival order. What a command posts on this thread applies
  // at once. The number applied.
  size_t applyPending();
  // The view stops its frames: what is queued applies now, and later
  // commands apply on their callers' threads.
  void stop();

  bool isDriven() const { return m_driven.load(std::memory_order_acquire); }
  size_t pendingCount() const;

 private:
  // Runs what is queued; the caller holds m_applyMutex.
  size_t runQueuedLocked();

  // Held while commands run (frame or caller): commands are serial, and a
  // caller deciding to apply at once sees the driven flag of the frame
  // that holds it. Never taken twice by one thread: a command that posts
  // runs the posted one directly (m_applying).
  std::mutex m_applyMutex;
  // Guards only the queued commands (a push, or a swap).
  mutable std::mutex m_queueMutex;
  std::vector<Command> m_queued;
  std::atomic<bool> m_driven{false};
  // The thread that applied the last frame's commands, and the thread
  // running commands now (none between runs).
  std::atomic<std::thread::id> m_frameThread{};
  std::atomic<std::thread::id> m_applying{};
};

}  // namespace veld
