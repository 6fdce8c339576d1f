// Loopers and handlers.
//
// A looper takes messages from its MessageQueue one at a time and dispatches
// them: a runnable message runs its Runnable, any other message goes to its
// target handler. Other threads post through a MessageHandler, which holds a
// counted reference to the looper's reference block (LooperRef) rather than
// to the looper itself, so that posting to a looper that is quitting or gone
// fails cleanly instead of touching freed memory. Observers can watch every
// post and dispatch.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "qtk/refcount.h"
#include "qtk/thread/message.h"
#include "qtk/thread/message_queue.h"

namespace qtk {

class IMessageLooper;
class MessageHandler;

// Work that a looper runs. A runnable posted as a task holds a counted
// reference to the task's state.
class Runnable {
 public:
  Runnable() = default;
  // Releases the task-state reference.
  virtual ~Runnable();
  Runnable(const Runnable&) = delete;
  Runnable& operator=(const Runnable&) = delete;

  virtual void Run() = 0;
  // Called instead of Run when the runnable will never run.
  virtual void Abandon() {}

  // Task state of the post that carries this runnable, or null.
  TaskState* GetTaskState() const { return task_state_; }
  // Replaces the task-state reference (adds one to `state`, releases the old).
  void SetTaskState(TaskState* state);

 private:
  TaskState* task_state_ = nullptr;
};

// Posts in progress through a reference block are counted on one of this
// many lines, so that threads posting at once do not write a line in
// common. The first kLooperRefOwnedLines are owned: a thread takes a free
// one on its first post and keeps it until it ends, and only the owner
// writes it. Threads that find none free share the others, in turn.
constexpr uint32_t kLooperRefPostLines = 16;
constexpr uint32_t kLooperRefOwnedLines = 12;
constexpr size_t kLooperRefLine = 64;

// Reference block of a looper: shared by the looper and every handler bound
// to it. Once marked dead, no post goes through it any more.
struct LooperRef : BiasedCount {
  explicit LooperRef(IMessageLooper* owner) : looper(owner) {}

  // Set once; read by every post.
  std::atomic<bool> dead{false};
  std::atomic<IMessageLooper*> looper;
  // Posts in progress, on the posting thread's line: a post counts itself
  // before it looks at `dead`, MarkDead sets `dead` before it adds the
  // lines up (all sequentially consistent), so either the post sees the
  // block dead or MarkDead waits for the post. The owner of a line counts
  // with plain stores (sequentially consistent going up, release going
  // down); the shared lines take atomic adds.
  struct alignas(kLooperRefLine) PostLine {
    std::atomic<uint32_t> posts{0};
  };
  PostLine post_lines[kLooperRefPostLines];

  bool IsDead() const { return dead.load(std::memory_order_acquire); }
  // Posts through the block in progress (a moment's sum of the lines).
  uint32_t PostsInProgress() const;
  // Sets the dead bit; with `wait`, also waits until no post through this
  // block is in progress.
  void MarkDead(bool wait);
  // Posts through the block: false when it is dead, or when the looper
  // refuses the message (the caller keeps the message then).
  bool Post(Message* msg, uint32_t delay_ms);
};

class IMessageLooper {
 public:
  // Watches a looper. Times are monotonic milliseconds; `scheduled` is the
  // post time plus the delay for a delayed message, else 0. OnPost runs on
  // the posting thread, everything else on the looper's thread.
  class Observer {
   public:
    virtual ~Observer() {}
    virtual void OnLoopStart(IMessageLooper* /*looper*/, uint32_t /*pending_normal*/, uint32_t /*delayed_count*/) {}
    virtual void OnPost(IMessageLooper* /*looper*/, Message* /*msg*/, uint32_t /*delay_ms*/) {}
    virtual void OnBeforeDispatch(IMessageLooper* /*looper*/, Message* /*msg*/, int64_t /*scheduled*/,
                                  int64_t /*now*/) {}
    virtual void OnAfterDispatch(IMessageLooper* /*looper*/, Message* /*msg*/, int64_t /*scheduled*/, int64_t /*end*/,
                                 int64_t /*elapsed_ms*/) {}
    virtual void OnBusy(IMessageLooper* /*looper*/) {}
    virtual void OnIdle(IMessageLooper* /*looper*/, uint32_t /*delayed_count*/) {}
    virtual void OnLoopEnd(IMessageLooper* /*looper*/) {}
    virtual void OnLooperDestroyed(IMessageLooper* /*looper*/) {}
    virtual void OnDiscarded(IMessageLooper* /*looper*/, Message* /*msg*/, int64_t /*scheduled*/, int64_t /*now*/) {}
  };

  virtual ~IMessageLooper() {}

  // Runs until the quit message is dispatched.
  virtual void Loop() = 0;
  // Asks the loop to end: posts the quit message behind everything queued;
  // afterwards every post is refused.
  virtual void Quit() = 0;
  // Runs one message; false for the quit message.
  virtual bool Dispatch(Message* msg) = 0;
  // False for null and for an observer already present.
  virtual bool AddObserver(Observer* observer) = 0;
  // False for null and for an absent observer.
  virtual bool RemoveObserver(Observer* observer) = 0;
  // Posts for a wall-clock time in milliseconds (32 bits); 0 means now.
  virtual bool PostAt(Message* msg, uint32_t wall_ms) = 0;
  // Posts after a delay; false leaves the message to the caller.
  virtual bool PostDelayed(Message* msg, uint32_t delay_ms) = 0;
  // The looper's default handler.
  virtual MessageHandler* GetHandler() = 0;
  // The reference block, with one more reference for the caller.
  virtual LooperRef* AcquireReference() = 0;
  // Takes every message out; offers each to `disposer` (may be null).
  virtual void Flush(IMessageDisposer* disposer) = 0;
  virtual uint32_t PendingNormal() = 0;
  // Number of delayed messages; when there is one and `out_ms` is not null,
  // `*out_ms` is its due time minus now.
  virtual uint32_t NextDelayed(int64_t* out_ms) = 0;
  virtual uint32_t PendingHigh() = 0;
  virtual uint32_t PendingUrgent() = 0;
  // Discards the messages with this id queued so far.
  virtual void RemoveMessages(int32_t what) = 0;
};

// What every looper shares: flags, the executor id, the default handler,
// the observer list and the reference block.
class BaseMessageLooper : public IMessageLooper {
 public:
  ~BaseMessageLooper() override;

  void Quit() override;
  bool Dispatch(Message* msg) override;
  bool AddObserver(Observer* observer) override;
  bool RemoveObserver(Observer* observer) override;
  // Turns the delay into a wall-clock time and calls PostAt (0 stays "now").
  bool PostDelayed(Message* msg, uint32_t delay_ms) override;
  MessageHandler* GetHandler() override { return handler_.get(); }
  LooperRef* AcquireReference() override;
  uint32_t PendingNormal() override { return 0; }
  uint32_t NextDelayed(int64_t* out_ms) override;
  uint32_t PendingHigh() override { return 0; }
  uint32_t PendingUrgent() override { return 0; }
  void RemoveMessages(int32_t /*what*/) override {}

  // Id that the executor registry gave this looper's thread; -1 until then.
  int32_t GetExecutorId() const { return executor_id_.load(std::memory_order_acquire); }
  void SetExecutorId(int32_t id) { executor_id_.store(id, std::memory_order_release); }

  bool IsQuitRequested() const { return quit_requested_.load(std::memory_order_acquire); }
  bool IsQuitSeen() const { return quit_seen_.load(std::memory_order_acquire); }

 protected:
  BaseMessageLooper();

  struct ObserverNode {
    Observer* observer;
    std::atomic<ObserverNode*> next{nullptr};
    ObserverNode* retired_next = nullptr;  // link in the list of removed nodes
  };

  bool HasObservers() const { return observers_.load(std::memory_order_acquire) != nullptr; }
  // Calls `fn(observer)` for every observer in list order.
  template <class Fn>
  void ForEachObserver(Fn fn) {
    for (ObserverNode* n = observers_.load(std::memory_order_acquire); n != nullptr;
         n = n->next.load(std::memory_order_acquire)) {
      fn(n->observer);
    }
  }
  // Sets quit-requested; returns whether it was already set.
  bool MarkQuitRequested() { return quit_requested_.exchange(true, std::memory_order_acq_rel); }
  // Marks the reference block dead and waits for posts in progress; the
  // block then no longer points at this looper. Safe to call twice.
  void DetachReference();

 private:
  std::atomic<int32_t> executor_id_{-1};
  std::atomic<bool> quit_requested_{false};
  std::atomic<bool> quit_seen_{false};
  std::unique_ptr<MessageHandler> handler_;
  // Appended with release stores so that posting threads may walk the list
  // while the looper's thread adds an observer. Removed nodes are kept until
  // the looper dies, because a posting thread may still be reading them.
  std::atomic<ObserverNode*> observers_{nullptr};
  ObserverNode* retired_ = nullptr;
  LooperRef* ref_ = nullptr;
};

class Looper;

// Adapter through which the queue reports idleness and discarded messages to
// its looper.
class MessageQueueObserver : public MessageQueue::Observer {
 public:
  explicit MessageQueueObserver(Looper* looper) : looper_(looper) {}
  void OnQueueIdle(uint32_t delayed_count) override;
  void OnMessageDiscarded(Message* msg, uint64_t due_time) override;

 private:
  Looper* looper_;
};

// Looper over its own MessageQueue.
class Looper : public BaseMessageLooper {
 public:
  explicit Looper(uint32_t ring_capacity);
  // Refuses further posts, waits for posts in progress, flushes the queue
  // without disposer, tells the observers and frees everything.
  ~Looper() override;

  // The calling thread's looper while a message thread runs it, else null.
  static Looper* Current();

  void Loop() override;
  bool PostAt(Message* msg, uint32_t wall_ms) override;
  bool PostDelayed(Message* msg, uint32_t delay_ms) override;
  void Flush(IMessageDisposer* disposer) override;
  uint32_t PendingNormal() override;
  uint32_t NextDelayed(int64_t* out_ms) override;
  uint32_t PendingHigh() override;
  uint32_t PendingUrgent() override;
  void RemoveMessages(int32_t what) override;

  MessageQueue* GetQueue() const { return queue_.get(); }

 private:
  friend class MessageQueueObserver;
  friend class MessageThread;

  // Sets the calling thread's current looper (null clears it).
  static void SetCurrent(Looper* looper);

  void HandleQueueIdle(uint32_t delayed_count);
  void HandleMessageDiscarded(Message* msg);

  std::unique_ptr<MessageQueue> queue_;
  std::unique_ptr<MessageQueueObserver> adapter_;
  bool busy_ = false;  // looper thread only
};

// Posts messages and runnables to the looper whose reference block it holds.
class MessageHandler {
 public:
  // A handler bound to nothing: every post fails.
  MessageHandler() = default;
  // Bound to `looper` (null: bound to nothing).
  explicit MessageHandler(IMessageLooper* looper);
  // Bound to a reference block; takes its own reference.
  explicit MessageHandler(LooperRef* ref);
  virtual ~MessageHandler();
  MessageHandler(const MessageHandler&) = delete;
  MessageHandler& operator=(const MessageHandler&) = delete;

  // Receives the ordinary messages whose target this handler is.
  virtual void HandleMessage(Message* /*msg*/) {}

  // Queues `msg` with tag and priority (its two low bits). A message without
  // target gets this handler as target. With `out_state`, the message's task
  // state is created and the caller gets a reference to it (null when the
  // looper was already gone). True when queued; otherwise the message's
  // runnable is abandoned and the message recycled.
  bool SendMessage(Message* msg, uint32_t delay_ms = 0, uintptr_t tag = 0, int32_t priority = kPriorityNormal,
                   TaskState** out_state = nullptr);
  // Queues a runnable as a task (its state is created and shared with the
  // runnable). On failure the runnable is abandoned.
  bool PostRunnable(Runnable* runnable, uint32_t delay_ms = 0, uintptr_t tag = 0, int32_t priority = kPriorityNormal,
                    TaskState** out_state = nullptr);

  LooperRef* GetReference() const { return ref_; }

 private:
  LooperRef* ref_ = nullptr;
};

}  // namespace qtk
