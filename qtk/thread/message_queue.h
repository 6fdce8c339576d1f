// The message queue of a looper: two rings of immediate messages (urgent,
// high), the normal messages on a lane per posting thread (MessageLanes),
// a heap of delayed messages, a wake-up protocol for the one consumer
// thread, lazy removal of messages by id, and the flush used when a looper
// ends. Many producers, one consumer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

#include "qtk/thread/message.h"

namespace qtk {

// Receives the messages a flush takes out of a queue.
class IMessageDisposer {
 public:
  virtual ~IMessageDisposer() {}
  // `is_runnable`: the id is kRunnableMessage; `is_delayed`: it came from
  // the delayed messages. The queue recycles the message afterwards.
  virtual void Dispose(Message* msg, bool is_runnable, bool is_delayed) = 0;
};

// Size of a cache line, for fields written by different threads.
constexpr size_t kQueueCacheLine = 64;

class MessageQueue {
 public:
  // Interface of the queue's owner; called on the consumer thread.
  class Observer {
   public:
    virtual ~Observer() {}
    // The queue found nothing to run and is about to sleep.
    virtual void OnQueueIdle(uint32_t delayed_count) { (void)delayed_count; }
    // A message is being dropped (removed by id or flushed), just before it
    // is recycled.
    virtual void OnMessageDiscarded(Message* msg, uint64_t due_time) {
      (void)msg;
      (void)due_time;
    }
  };

  // Every ring gets `ring_capacity` slots (rounded up to a power of two).
  explicit MessageQueue(uint32_t ring_capacity);
  // Flushes without a disposer and frees everything.
  virtual ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  void SetObserver(Observer* observer) { observer_ = observer; }
  Observer* GetObserver() const { return observer_; }

  // Any thread. `due_time` in monotonic ms, 0 for immediate. True when the
  // message was stored (the queue owns it then); false only when the
  // delayed-message heap could not grow (the caller keeps the message).
  bool Enqueue(Message* msg, uint64_t due_time);

  // Consumer thread. Serves urgent, high, due delayed, then normal messages.
  // When a delayed message is pending but not due, `*wait_ms` becomes the
  // time until it is due; otherwise `*wait_ms` keeps its incoming value.
  // `*due_time` is set for a delayed message.
  virtual Message* TryDequeue(uint32_t* wait_ms, uint64_t* due_time);

  // Consumer thread. Blocks until a message is available; skips messages
  // removed by id. Never returns null. `*due_time` is 0 for an immediate
  // message.
  Message* Next(uint64_t* due_time);

  // Any thread. Messages with this id enqueued before the call are
  // discarded when they come up. System ids are never discarded.
  void RemoveMessages(int32_t what);

  // Consumer thread (or the owner while no consumer runs). Takes out every
  // message: delayed ones first, then urgent, high and normal; offers each
  // to `disposer` (may be null), tells the observer, recycles it.
  void Flush(IMessageDisposer* disposer);

  // Any thread.
  uint32_t PendingNormal() const;
  uint32_t PendingHigh() const;
  uint32_t PendingUrgent() const;
  // Number of delayed messages; when not null and there is one,
  // `*earliest_due` gets the earliest due time.
  uint32_t DelayedCount(uint64_t* earliest_due) const;

  // Due check of a delayed message at `now` (both monotonic ms), made on
  // 32-bit differences so that it stays right when the clock passes a
  // multiple of 2^32. Returns true when due; otherwise sets `*wait_ms` to
  // the time left.
  static bool IsDue(uint64_t now, uint64_t due, uint32_t* wait_ms);

 private:
  // Rings, heap, locks and removal barriers (kept out of the header).
  struct Store;
  void Wake();
  bool IsRemoved(const Message* msg);
  void DiscardForFlush(IMessageDisposer* disposer, Message* msg, bool delayed, uint64_t due);

  // Read by the consumer for every message.
  std::unique_ptr<Store> store_;
  Observer* observer_ = nullptr;
  // The consumer's state for the wake-up protocol. It announces kSleeping
  // before it looks at the queue a last time and sleeps; the producer that
  // finds kSleeping after storing its message turns it into kWoken and
  // signals. While the consumer is busy the flag stays kAwake and producers
  // only read it. On a cache line of its own: written by the consumer only
  // when it runs out of work.
  enum : int32_t { kConsumerAwake = 0, kConsumerSleeping = 1, kConsumerWoken = 2 };
  alignas(kQueueCacheLine) std::atomic<int32_t> wake_{kConsumerAwake};
};

}  // namespace qtk
