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
// The hand-over takes no lock: a host thread pushes its command onto an
// atomic singly linked list (newest first), and the frame takes the whole
// list with one atomic exchange and runs it oldest first, so each host's
// commands apply in its posting order. A frame with nothing queued reads
// one pointer and allocates nothing. The apply mutex is taken only where a
// command applies on its caller's thread and when a thread starts or stops
// driving the queue.
//
// A command holds what it changes by the engine's counted references, so
// an overlay that leaves the view before its command runs is still there
// for it; the callers make such a command a no-op (the overlay's count of
// view removals, OverlayAttributes::getViewRemovals).
//
// A host call that must answer from what the logic thread writes asks a
// query (ask): a command whose caller waits until it has run. The wait is
// bounded by the view's life: the next logic frame runs the query, the
// view's stop runs what is queued, and a queue destroyed with the query
// still queued ends the wait unanswered. On the driving thread itself, and
// inside a command, the query runs at once (post), so the logic thread
// never waits on itself. The caller must hold no lock that the logic
// thread's frame takes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace veld {

class OverlayCommandQueue {
 public:
  using Command = std::function<void()>;

  OverlayCommandQueue() = default;
  ~OverlayCommandQueue();
  OverlayCommandQueue(const OverlayCommandQueue&) = delete;
  OverlayCommandQueue& operator=(const OverlayCommandQueue&) = delete;

  // Any thread. True when the command was queued for the next logic frame,
  // false when it applied before the call returned. An empty command is
  // dropped (false).
  bool post(Command command);
  // Any thread. Runs `query` as a command and returns once it has run: at
  // once where post applies at once, else after the logic frame (or the
  // stop) that applies it. True when it ran; false for an empty query or
  // one dropped unrun with the queue.
  bool ask(Command query);
  // The logic thread, at the start of a logic frame: from now on the queue
  // is driven by this thread's frames; applies every command queued before
  // the call, in arrival order. What a command posts on this thread applies
  // at once. The number applied.
  size_t applyPending();
  // The view stops its frames: what is queued applies now, and later
  // commands apply on their callers' threads.
  void stop();

  bool isDriven() const { return m_driven.load(std::memory_order_acquire); }
  // Whether a thread other than the caller drives the queue's frames (a
  // post then only queues, taking no lock).
  bool isDrivenElsewhere() const {
    return isDriven() && m_frameThread.load(std::memory_order_acquire) != std::this_thread::get_id();
  }
  size_t pendingCount() const { return m_pendingCount.load(std::memory_order_acquire); }

 private:
  struct Node {
    Command command;
    Node* next = nullptr;
  };

  // True when the calling thread drives the queue's frames (no lock).
  bool drivenBy(std::thread::id self) const;
  // Pushes onto the list (lock-free, any thread).
  void push(std::unique_ptr<Node> node);
  // Takes the whole list and runs it oldest first; the caller holds the
  // run claim. The number run.
  size_t runQueued();
  // The run claim: the thread running commands now. tryClaimRun never
  // waits; claimRun waits for a frame's run to end and is called only under
  // m_applyMutex.
  bool tryClaimRun(std::thread::id self);
  void claimRun(std::thread::id self);
  void releaseRun();
  // A frame whose thread does not yet drive the queue (or whose claim met
  // another run): takes the apply mutex, drives the queue, runs it.
  size_t applyPendingLocked(std::thread::id self);
  // A command applying on its caller's thread: what is queued runs first.
  bool applyInline(std::thread::id self, std::unique_ptr<Node> node);

  // Held where commands run on a caller's thread and while a thread starts
  // or stops driving the queue: a caller deciding to apply at once sees the
  // driven flag of the frame. Never taken by a frame of the driving thread.
  std::mutex m_applyMutex;
  // The queued commands, newest first.
  std::atomic<Node*> m_head{nullptr};
  std::atomic<size_t> m_pendingCount{0};
  // Written under m_applyMutex only.
  std::atomic<bool> m_driven{false};
  // The thread that applied the last frame's commands (written under
  // m_applyMutex), and the thread running commands now (the run claim,
  // none between runs): commands are serial.
  std::atomic<std::thread::id> m_frameThread{};
  std::atomic<std::thread::id> m_applying{};
};

}  // namespace veld
