#include "qtk/thread/message.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <new>

#include "qtk/clock.h"

namespace qtk {

namespace {

TaskWaiter* const kTaskFinishedMarker = reinterpret_cast<TaskWaiter*>(~static_cast<uintptr_t>(0));

// Process-wide pool of free messages, guarded by its spin lock. The count
// is also read without the lock (to decide whether a message may stay in a
// thread's cache), hence atomic; it changes only under the lock.
volatile int32_t g_message_pool_lock = 0;
Message* g_message_pool_head = nullptr;
std::atomic<uint32_t> g_message_pool_count{0};

// Each thread keeps up to kMessageCacheLimit free messages of its own, so
// that a producer and the consumer that recycles its messages do not meet
// on the pool's lock for every message: the cache is refilled from the pool
// one chain at a time, and given back to it whole. A message stays in a
// cache only while the pool plus that cache hold fewer than
// kMessagePoolLimit. The cache goes back to the pool when its thread ends.
constexpr uint32_t kMessageCacheLimit = 32;

// The pool's list is made of chains, each given to it in one piece: the
// first message of a chain holds, in fields a free message does not use,
// the chain's last message and its length, so that a thread takes a whole
// chain in one step instead of walking the links of messages that another
// processor wrote last.
inline void MessageChainMark(Message* head, Message* tail, uint32_t count) {
  head->tag = reinterpret_cast<uintptr_t>(tail);
  head->sequence = static_cast<int32_t>(count);
}
inline Message* MessageChainTail(const Message* head) { return reinterpret_cast<Message*>(head->tag); }
inline uint32_t MessageChainCount(const Message* head) { return static_cast<uint32_t>(head->sequence); }

// Gives the messages of `list` (linked through `link`) to the pool as far
// as it has room, as one chain; returns the messages it did not take (to be
// freed).
Message* MessagePoolGive(Message* list) {
  if (list == nullptr) return nullptr;
  // The list is measured before the lock is taken: it is the caller's.
  Message* tail = list;
  uint32_t length = 1;
  while (tail->link != nullptr) {
    tail = tail->link;
    ++length;
  }
  SpinLockGuard guard(&g_message_pool_lock);
  const uint32_t count = g_message_pool_count.load(std::memory_order_relaxed);
  if (count >= kMessagePoolLimit) return list;
  const uint32_t room = kMessagePoolLimit - count;
  if (length > room) {
    // Only the first `room` messages fit.
    length = room;
    tail = list;
    for (uint32_t i = 1; i < room; ++i) tail = tail->link;
  }
  Message* rest = tail->link;
  MessageChainMark(list, tail, length);
  tail->link = g_message_pool_head;
  g_message_pool_head = list;
  g_message_pool_count.store(count + length, std::memory_order_relaxed);
  return rest;
}

// Takes the pool's first chain (under the pool's lock); null when the pool
// is empty. `*count` gets its length; its last message links to null.
Message* MessagePoolTakeChain(uint32_t* count) {
  Message* head = g_message_pool_head;
  if (head == nullptr) return nullptr;
  Message* tail = MessageChainTail(head);
  *count = MessageChainCount(head);
  g_message_pool_head = tail->link;
  tail->link = nullptr;
  g_message_pool_count.store(g_message_pool_count.load(std::memory_order_relaxed) - *count, std::memory_order_relaxed);
  return head;
}

// Messages are allocated in blocks of kMessageBlockSize: a thread that finds
// its cache and the pool empty (a flood of posts that outruns the consumer)
// carves messages out of a block of its own instead of allocating each one.
// A freed message goes back to its block; the block is freed with its last
// message. Each message is preceded by a pointer to its block.
constexpr uint32_t kMessageBlockSize = 32;

struct MessageBlock {
  // Messages of the block not freed yet, counting those its thread has not
  // carved out: the block goes when this reaches 0.
  std::atomic<uint32_t> live{kMessageBlockSize};
  // Next spare block.
  MessageBlock* next = nullptr;
};

// Blocks whose messages were all freed are kept for reuse, up to
// kMessageSpareBlocks, under their own spin lock: in a flood the consumer
// empties blocks as fast as the producers fill new ones, and reusing them
// saves an allocation, its page faults and a free per block.
constexpr uint32_t kMessageSpareBlocks = 16;
volatile int32_t g_message_block_lock = 0;
MessageBlock* g_message_spare_blocks = nullptr;
std::atomic<uint32_t> g_message_spare_count{0};

// A slot takes whole cache lines of its own: the producer filling one
// message and the consumer reading the message next to it never write the
// same line.
constexpr size_t kMessageSlotAlign = 64;

struct alignas(kMessageSlotAlign) MessageSlot {
  MessageBlock* block;
  Message msg;
};

constexpr size_t kMessageBlockHeader =
    (sizeof(MessageBlock) + alignof(MessageSlot) - 1) / alignof(MessageSlot) * alignof(MessageSlot);

MessageSlot* MessageBlockSlots(MessageBlock* block) {
  return reinterpret_cast<MessageSlot*>(reinterpret_cast<char*>(block) + kMessageBlockHeader);
}

// Gives `count` messages of `block` back; frees the block with its last one.
// The block is raw storage for its slots (malloc): its lifetime follows the
// count, not an owner.
void MessageBlockRelease(MessageBlock* block, uint32_t count) {
  if (count == 0 || block->live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  {
    SpinLockGuard guard(&g_message_block_lock);
    const uint32_t spares = g_message_spare_count.load(std::memory_order_relaxed);
    if (spares < kMessageSpareBlocks) {
      block->next = g_message_spare_blocks;
      g_message_spare_blocks = block;
      g_message_spare_count.store(spares + 1, std::memory_order_relaxed);
      return;
    }
  }
  block->~MessageBlock();
  free(block);
}

// A block with all its messages to carve: a spare one or a new one.
MessageBlock* MessageBlockNew() {
  if (g_message_spare_count.load(std::memory_order_relaxed) != 0) {
    SpinLockGuard guard(&g_message_block_lock);
    MessageBlock* block = g_message_spare_blocks;
    if (block != nullptr) {
      g_message_spare_blocks = block->next;
      g_message_spare_count.store(g_message_spare_count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
      block->next = nullptr;
      block->live.store(kMessageBlockSize, std::memory_order_relaxed);
      return block;
    }
  }
  // The header's size is a multiple of the slots' alignment, and so is the
  // whole block's.
  void* raw = aligned_alloc(alignof(MessageSlot), kMessageBlockHeader + kMessageBlockSize * sizeof(MessageSlot));
  if (raw == nullptr) {
    fprintf(stderr, "qtk: out of memory allocating messages\n");
    abort();
  }
  return new (raw) MessageBlock;
}

// Frees the spare blocks.
void MessageBlockDrainSpares() {
  MessageBlock* list;
  {
    SpinLockGuard guard(&g_message_block_lock);
    list = g_message_spare_blocks;
    g_message_spare_blocks = nullptr;
    g_message_spare_count.store(0, std::memory_order_relaxed);
  }
  while (list != nullptr) {
    MessageBlock* next = list->next;
    list->~MessageBlock();
    free(list);
    list = next;
  }
}

void MessageFreeList(Message* list);

struct MessageThreadCache {
  Message* head = nullptr;
  uint32_t count = 0;
  // The block this thread carves new messages from, and how many it has
  // carved out so far.
  MessageBlock* block = nullptr;
  uint32_t carved = 0;
  // Messages this thread freed one after another from one block, not yet
  // given back to it: a consumer that outruns the pool frees a producer's
  // block message by message, and the block's count is then lowered once
  // for the run instead of once a message. The run is given back when a
  // message of another block is freed, when it covers the whole block, and
  // when the thread's cache goes or the pool is drained.
  MessageBlock* run_block = nullptr;
  uint32_t run_count = 0;
  // Set when the thread's cache is gone (the thread is ending, or the
  // program is: static destructors run after the main thread's cache went
  // and may still recycle messages); messages then go straight to the pool.
  bool closed = false;

  ~MessageThreadCache() {
    GiveAll();
    GiveRun();
    if (block != nullptr) MessageBlockRelease(block, kMessageBlockSize - carved);
    block = nullptr;
    closed = true;
  }

  void GiveRun() {
    MessageBlock* run = run_block;
    const uint32_t freed = run_count;
    run_block = nullptr;
    run_count = 0;
    if (run != nullptr) MessageBlockRelease(run, freed);
  }

  void GiveAll() {
    Message* list = head;
    head = nullptr;
    count = 0;
    if (list != nullptr) MessageFreeList(MessagePoolGive(list));
  }
};

thread_local MessageThreadCache t_message_cache;

void MessageFree(Message* msg) {
  MessageSlot* slot = reinterpret_cast<MessageSlot*>(reinterpret_cast<char*>(msg) - offsetof(MessageSlot, msg));
  MessageBlock* block = slot->block;
  msg->~Message();
  MessageThreadCache& cache = t_message_cache;
  if (cache.closed) {
    MessageBlockRelease(block, 1);
    return;
  }
  if (cache.run_block != block) {
    cache.GiveRun();
    cache.run_block = block;
  }
  // A block holds kMessageBlockSize messages, all in the run by now.
  if (++cache.run_count == kMessageBlockSize) cache.GiveRun();
}

void MessageFreeList(Message* list) {
  while (list != nullptr) {
    Message* next = list->link;
    MessageFree(list);
    list = next;
  }
}

// A new message from the thread's block (a new block when it is used up or
// the thread's cache is gone).
Message* MessageAllocate() {
  MessageThreadCache& cache = t_message_cache;
  if (cache.closed || cache.block == nullptr || cache.carved == kMessageBlockSize) {
    MessageBlock* block = MessageBlockNew();
    if (cache.closed) {
      // Nobody carves the rest of the block: only this message counts.
      MessageBlockRelease(block, kMessageBlockSize - 1);
      MessageSlot* slot = MessageBlockSlots(block);
      slot->block = block;
      return new (&slot->msg) Message;
    }
    cache.block = block;
    cache.carved = 0;
  }
  MessageSlot* slot = MessageBlockSlots(cache.block) + cache.carved++;
  slot->block = cache.block;
  return new (&slot->msg) Message;
}

Message* MessagePoolTake() {
  MessageThreadCache& cache = t_message_cache;
  if (cache.closed) {
    SpinLockGuard guard(&g_message_pool_lock);
    Message* msg = g_message_pool_head;
    if (msg == nullptr) return nullptr;
    // The rest of the first chain stays a chain.
    const uint32_t count = MessageChainCount(msg);
    if (count > 1) MessageChainMark(msg->link, MessageChainTail(msg), count - 1);
    g_message_pool_head = msg->link;
    msg->link = nullptr;
    g_message_pool_count.store(g_message_pool_count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return msg;
  }
  // An empty pool is not locked: the caller allocates instead.
  if (cache.head == nullptr && g_message_pool_count.load(std::memory_order_relaxed) != 0) {
    SpinLockGuard guard(&g_message_pool_lock);
    uint32_t count = 0;
    cache.head = MessagePoolTakeChain(&count);
    cache.count = cache.head != nullptr ? count : 0;
  }
  Message* msg = cache.head;
  if (msg != nullptr) {
    cache.head = msg->link;
    --cache.count;
    // The next message was most likely written last on another processor:
    // start fetching it for the next post.
    if (cache.head != nullptr) {
      __builtin_prefetch(cache.head, 1);
      __builtin_prefetch(reinterpret_cast<const char*>(cache.head) + kMessageSlotAlign, 1);
    }
  }
  return msg;
}

// Keeps `msg` in the thread's cache or the pool; false when neither has room
// (the caller frees it).
// A message that stays pooled lets go of its runnable and handler.
void MessageClearForPool(Message* msg) {
  msg->runnable = nullptr;
  msg->target = nullptr;
}

bool MessagePoolReturn(Message* msg) {
  MessageThreadCache& cache = t_message_cache;
  if (cache.closed) {
    MessageClearForPool(msg);
    msg->link = nullptr;
    return MessagePoolGive(msg) == nullptr;
  }
  if (cache.count < kMessageCacheLimit &&
      g_message_pool_count.load(std::memory_order_relaxed) + cache.count < kMessagePoolLimit) {
    MessageClearForPool(msg);
    msg->link = cache.head;
    cache.head = msg;
    ++cache.count;
    return true;
  }
  // The pool and this cache are full already: nothing to give, and no lock
  // to take (a flood of posts keeps the consumer here).
  if (g_message_pool_count.load(std::memory_order_relaxed) + cache.count >= kMessagePoolLimit) return false;
  // The cache goes to the pool together with `msg`, as one chain with `msg`
  // last (the first to be refused); what the pool has no room for is freed.
  MessageClearForPool(msg);
  msg->link = nullptr;
  Message** tail = &cache.head;
  while (*tail != nullptr) tail = &(*tail)->link;
  *tail = msg;
  Message* refused = MessagePoolGive(cache.head);
  cache.head = nullptr;
  cache.count = 0;
  bool kept = true;
  while (refused != nullptr) {
    Message* next = refused->link;
    if (refused == msg) {
      kept = false;  // the caller frees it
    } else {
      MessageFree(refused);
    }
    refused = next;
  }
  return kept;
}

}  // namespace

// ---------------------------------------------------------------------------
// TaskState

TaskState::~TaskState() {
  TaskWaiter* waiter = waiter_.load(std::memory_order_acquire);
  if (waiter != nullptr && waiter != kTaskFinishedMarker) delete waiter;
}

int TaskState::TryStart() {
  int32_t expected = kPending;
  if (state_.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) return 1;
  switch (expected) {
    case kRunning:
      return 0;
    case kDone:
      return -2;
    default:
      return -1;
  }
}

int TaskState::Finish() {
  int32_t expected = kRunning;
  if (state_.load(std::memory_order_acquire) == kDone) return 0;
  state_.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
  WakeWaiter();
  if (expected == kRunning) return 1;
  if (expected == kPending) return -2;
  return -1;
}

int TaskState::Cancel(bool with_notice) {
  const int32_t target = with_notice ? kCancelledWithNotice : kCancelled;
  int32_t expected = state_.load(std::memory_order_acquire);
  if (expected == target) return 0;
  expected = kPending;
  state_.compare_exchange_strong(expected, target, std::memory_order_acq_rel);
  if (expected == kRunning) return -1;
  if (expected == kDone) return -2;
  return 1;
}

void TaskState::WakeWaiter() {
  TaskWaiter* expected = nullptr;
  if (waiter_.compare_exchange_strong(expected, kTaskFinishedMarker, std::memory_order_acq_rel)) {
    return;  // nobody waits yet; a later Wait sees the marker
  }
  if (expected == kTaskFinishedMarker) return;
  AutoLock lock(expected->lock);
  expected->finished = true;
  expected->lock.Broadcast();
}

bool TaskState::Wait(uint32_t timeout_ms) {
  TaskWaiter* waiter = waiter_.load(std::memory_order_acquire);
  if (waiter == nullptr) {
    // The state takes the waiter only when this thread installs it first;
    // a losing candidate is freed here.
    auto fresh = std::make_unique<TaskWaiter>();
    TaskWaiter* expected = nullptr;
    if (waiter_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
      waiter = fresh.release();
    } else {
      waiter = expected;
    }
  }
  if (waiter == kTaskFinishedMarker) return true;

  // Waits until finished or until the time-out has passed; spurious wake-ups
  // do not end the wait early.
  AutoLock lock(waiter->lock);
  if (timeout_ms == kWaitForever) {
    while (!waiter->finished) {
      if (waiter->lock.Wait() != kWaitSignaled) break;
    }
  } else {
    const int64_t deadline = MonotonicMillis() + timeout_ms;
    while (!waiter->finished) {
      int64_t left = deadline - MonotonicMillis();
      if (left <= 0) break;
      int rc = waiter->lock.TimedWait(static_cast<uint32_t>(left));
      if (rc == kWaitError) break;
    }
  }
  return waiter->finished;
}

// ---------------------------------------------------------------------------
// Message

Message* Message::Obtain() {
  Message* msg = MessagePoolTake();
  if (msg == nullptr) msg = MessageAllocate();
  *msg = Message{};
  msg->priority = kPriorityNormal;
  return msg;
}

Message* Message::ObtainRunnable(Runnable* runnable) {
  if (runnable == nullptr) return nullptr;
  Message* msg = Obtain();
  msg->what = kRunnableMessage;
  msg->runnable = runnable;
  return msg;
}

void Message::Recycle(Message* msg) {
  if (msg == nullptr) return;
  // Only what holds something is written: a message that is freed is then
  // not written at all, so the free's atomic step does not wait for the
  // message's lines to come back from the processor that filled them.
  if (msg->task_state != nullptr) BiasedAssign<TaskState>(&msg->task_state, nullptr);
  if (msg->attachment != nullptr) {
    MessageAttachment* attachment = msg->attachment;
    msg->attachment = nullptr;
    delete attachment;
  }
  if (!MessagePoolReturn(msg)) MessageFree(msg);
}

// Frees the calling thread's cache and the pool; caches of other threads go
// back to the pool when those threads end.
void Message::DrainPool() {
  MessageThreadCache& cache = t_message_cache;
  MessageFreeList(cache.head);
  cache.head = nullptr;
  cache.count = 0;
  Message* list;
  {
    SpinLockGuard guard(&g_message_pool_lock);
    list = g_message_pool_head;
    g_message_pool_head = nullptr;
    g_message_pool_count.store(0, std::memory_order_relaxed);
  }
  MessageFreeList(list);
  if (!cache.closed) cache.GiveRun();
  MessageBlockDrainSpares();
}

// The pool plus the calling thread's cache.
uint32_t Message::PooledCount() {
  SpinLockGuard guard(&g_message_pool_lock);
  return g_message_pool_count.load(std::memory_order_relaxed) + t_message_cache.count;
}

TaskState** Message::EnsureTaskState() {
  if (task_state == nullptr) BiasedAssign<TaskState>(&task_state, new TaskState());
  return &task_state;
}

void Message::SetPostStamp(uint64_t now_ms, uint32_t delay_ms) {
  post_stamp = (now_ms & 0xFFFFFFFFFFull) | (static_cast<uint64_t>(delay_ms & 0xFFFFFFu) << 40);
}

}  // namespace qtk
