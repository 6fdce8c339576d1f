#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_atomic_queue.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "platform/tests/wait_until.h"
#include "qtk/clock.h"

namespace veld {
namespace {

constexpr int kStressProducers = 8;
// Also under ThreadSanitizer: about 5 s there on two cores.
constexpr int kStressPerProducer = 100000;
constexpr int kStressLimit = 1024;

// Counters shared by the stress messages.
struct StressCounters {
  std::atomic<int64_t> ran{0};
  std::atomic<int64_t> deleted{0};
  // Last sequence number run per producer (touched by the consumer only).
  int lastRun[kStressProducers];
  int firstRun[kStressProducers];
  int runCount[kStressProducers];
  std::atomic<int> orderErrors{0};
  StressCounters() {
    for (int p = 0; p < kStressProducers; ++p) {
      lastRun[p] = -1;
      firstRun[p] = -1;
      runCount[p] = 0;
    }
  }
};

// A fresh queue refuses messages made in the microsecond of its
// construction (its remove time): producers that must not be refused start
// once the clock has passed it.
void WaitPastRemoveTime(const MapMessageAtomicQueue& queue) {
  engine_test::WaitUntil([&] { return qtk::MonotonicMicros() > queue.removeTime(); });
}

class StressMessage : public IMapMessage {
 public:
  StressMessage(int producer, int sequence, StressCounters* counters)
      : m_producer(producer), m_sequence(sequence), m_counters(counters) {}
  ~StressMessage() override { m_counters->deleted.fetch_add(1); }
  MapMessageType getType() const override { return MapMessageTypeGesture; }
  int32_t getSubCategory() const override { return -1; }
  int32_t getSubType() const override { return 0; }
  bool process(IMapViewPosture* /*posture*/) override {
    int& last = m_counters->lastRun[m_producer];
    if (m_sequence <= last) m_counters->orderErrors.fetch_add(1);
    last = m_sequence;
    if (m_counters->firstRun[m_producer] < 0) m_counters->firstRun[m_producer] = m_sequence;
    ++m_counters->runCount[m_producer];
    m_counters->ran.fetch_add(1);
    return true;
  }

 private:
  int m_producer;
  int m_sequence;
  StressCounters* m_counters;
};

// Eight producers add while the logic thread drains and a third party calls
// removeAll now and then: every message is deleted exactly once, the size
// never exceeds the limit, each producer's messages run in their order, and
// nothing leaks (AddressSanitizer) or races (ThreadSanitizer).
TEST(MapMessageAtomicQueueMtTest, EightProducersStayBoundedAndOrdered) {
  StressCounters counters;
  CMapPostureImpl posture;
  auto queue = std::make_unique<MapMessageAtomicQueue>(0, kStressLimit);
  std::atomic<bool> producing{true};
  std::atomic<int> maxSeen{0};
  std::atomic<int64_t> refused{0};

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> producers;
  for (int p = 0; p < kStressProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kStressPerProducer; ++i) {
        if (!queue->add(std::make_unique<StressMessage>(p, i, &counters))) refused.fetch_add(1);
        const int size = queue->size();
        int seen = maxSeen.load();
        while (size > seen && !maxSeen.compare_exchange_weak(seen, size)) {
        }
      }
    });
  }
  std::thread consumer([&] {
    while (producing.load()) {
      queue->process(nullptr, &posture);
      std::this_thread::yield();
    }
  });
  std::thread remover([&] {
    for (int i = 0; i < 5 && producing.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      queue->removeAll();
    }
  });
  for (std::thread& t : producers) t.join();
  producing.store(false);
  consumer.join();
  remover.join();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_LE(maxSeen.load(), kStressLimit);
  EXPECT_LE(queue->size(), kStressLimit);
  queue->process(nullptr, &posture);
  EXPECT_EQ(0, queue->size());
  EXPECT_TRUE(queue->empty());
  EXPECT_EQ(0, counters.orderErrors.load());
  const int64_t total = static_cast<int64_t>(kStressProducers) * kStressPerProducer;
  EXPECT_EQ(total, counters.deleted.load());
  EXPECT_LE(counters.ran.load() + refused.load(), total);
  EXPECT_GT(counters.ran.load(), 0);
  queue.reset();
  EXPECT_EQ(total, counters.deleted.load());
  printf("[stress] %d x %d messages in %.2f s; ran %lld, refused %lld, max size %d\n", kStressProducers,
         kStressPerProducer, seconds, static_cast<long long>(counters.ran.load()),
         static_cast<long long>(refused.load()), maxSeen.load());
}

// With no consumer the queue holds the newest messages: after every producer
// finished, each message still queued is newer, per producer, than every one
// dropped, and exactly `limit` remain.
TEST(MapMessageAtomicQueueMtTest, FullQueueUnderContentionKeepsLimitAndDropsOldest) {
  StressCounters counters;
  CMapPostureImpl posture;
  MapMessageAtomicQueue queue(0, kStressLimit);
  WaitPastRemoveTime(queue);
  const int perProducer = kStressPerProducer / 10;
  std::atomic<int> maxSeen{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kStressProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < perProducer; ++i) {
        EXPECT_TRUE(queue.add(std::make_unique<StressMessage>(p, i, &counters)));
        const int size = queue.size();
        int seen = maxSeen.load();
        while (size > seen && !maxSeen.compare_exchange_weak(seen, size)) {
        }
      }
    });
  }
  for (std::thread& t : producers) t.join();
  EXPECT_LE(maxSeen.load(), kStressLimit);
  EXPECT_EQ(kStressLimit, queue.size());
  const int64_t total = static_cast<int64_t>(kStressProducers) * perProducer;
  EXPECT_EQ(total - kStressLimit, counters.deleted.load());
  EXPECT_TRUE(queue.process(nullptr, &posture));
  EXPECT_EQ(kStressLimit, counters.ran.load());
  EXPECT_EQ(0, counters.orderErrors.load());
  // Drops take the oldest linked message, so what survives of a producer is
  // the unbroken tail of its sequence.
  for (int p = 0; p < kStressProducers; ++p) {
    if (counters.runCount[p] == 0) continue;
    EXPECT_EQ(perProducer - 1, counters.lastRun[p]) << "producer " << p;
    EXPECT_EQ(counters.lastRun[p] - counters.firstRun[p] + 1, counters.runCount[p]) << "producer " << p;
  }
}

// --- Operations stalled between reading a link and swapping it ---
//
// A thread preempted after it read the head (or the pool's top) and before
// its compare-exchange must see that swap fail once other threads moved the
// link on, however many times they recycled the same nodes meanwhile. The
// stall is replayed deterministically on one thread: the queue's swap hook
// runs the other threads' work re-entrantly, then the stalled swap goes on.

// Pop/push cycles run during the stall: from 256 on, and over a span that
// meets every phase of a small wrapping tag and of the node rotation.
constexpr int kFirstStallCycles = 256;
constexpr int kStallCycleSpan = 512;

// Deletions and runs per message id.
struct MessageLedger {
  std::map<int, int> deletes;
  std::vector<int> ran;
};

class LedgerMessage : public IMapMessage {
 public:
  LedgerMessage(int id, MessageLedger* ledger) : m_id(id), m_ledger(ledger) {}
  ~LedgerMessage() override { ++m_ledger->deletes[m_id]; }
  MapMessageType getType() const override { return MapMessageTypeGesture; }
  int32_t getSubCategory() const override { return -1; }
  int32_t getSubType() const override { return 0; }
  bool process(IMapViewPosture* /*posture*/) override {
    m_ledger->ran.push_back(m_id);
    return true;
  }
  int id() const { return m_id; }

 private:
  int m_id;
  MessageLedger* m_ledger;
};

int LedgerId(const std::unique_ptr<IMapMessage>& message) { return static_cast<LedgerMessage*>(message.get())->id(); }

// A message created after the queue's remove time (a fresh queue's remove
// time may equal the clock still).
std::unique_ptr<LedgerMessage> NewLedgerMessage(int id, MessageLedger* ledger, const MapMessageAtomicQueue& queue) {
  auto message = std::make_unique<LedgerMessage>(id, ledger);
  message->setCreateTime(queue.removeTime() + 1);
  return message;
}

// Runs `interlude` the first time `queue` reaches `point`, as the threads
// that ran while the caller was preempted there; the interlude's own
// operations pass the hook untouched.
class SwapPointStall {
 public:
  using SwapPoint = MapMessageAtomicQueue::SwapPoint;
  SwapPointStall(MapMessageAtomicQueue* queue, SwapPoint point, std::function<void()> interlude)
      : m_queue(queue), m_point(point), m_interlude(std::move(interlude)) {
    m_queue->setSwapHookForTest(&SwapPointStall::OnSwapPoint, this);
  }
  ~SwapPointStall() { m_queue->setSwapHookForTest(nullptr, nullptr); }
  SwapPointStall(const SwapPointStall&) = delete;
  SwapPointStall& operator=(const SwapPointStall&) = delete;

  bool fired() const { return m_fired; }

 private:
  static void OnSwapPoint(void* context, SwapPoint point) {
    auto* self = static_cast<SwapPointStall*>(context);
    if (point != self->m_point || self->m_fired) return;
    self->m_fired = true;
    self->m_interlude();
  }

  MapMessageAtomicQueue* m_queue;
  SwapPoint m_point;
  std::function<void()> m_interlude;
  bool m_fired = false;
};

// A producer finds the queue (limit 1) full and stalls in the pop that drops
// the oldest message. Meanwhile a consumer takes and deletes that message and
// `cycles` further messages pass through the queue one at a time, recycling
// the same two nodes; one stays queued. The producer must drop that one, not
// delete the consumed message a second time.
TEST(MapMessageAtomicQueueStallTest, StalledDropOfOldestNeverDeletesAConsumedMessage) {
  for (int cycles = kFirstStallCycles; cycles < kFirstStallCycles + kStallCycleSpan; ++cycles) {
    SCOPED_TRACE(testing::Message() << cycles << " cycles during the stall");
    MessageLedger ledger;
    CMapPostureImpl posture;
    int nextId = 0;
    {
      MapMessageAtomicQueue queue(0, 1);
      const int consumedId = nextId++;
      ASSERT_TRUE(queue.add(NewLedgerMessage(consumedId, &ledger, queue)));
      int lastId = -1;
      bool interludeOk = true;
      SwapPointStall stall(&queue, SwapPointStall::SwapPoint::kPopHead, [&] {
        std::unique_ptr<IMapMessage> message;
        interludeOk = queue.pop(message) && LedgerId(message) == consumedId;
        message.reset();
        for (int i = 0; i < cycles && interludeOk; ++i) {
          const int id = nextId++;
          interludeOk =
              queue.push(std::make_unique<LedgerMessage>(id, &ledger)) && queue.pop(message) && LedgerId(message) == id;
          message.reset();
        }
        // Leaves one message queued, as the producer found it.
        lastId = nextId++;
        interludeOk = interludeOk && queue.push(std::make_unique<LedgerMessage>(lastId, &ledger));
      });
      const int producedId = nextId++;
      ASSERT_TRUE(queue.add(NewLedgerMessage(producedId, &ledger, queue)));
      ASSERT_TRUE(stall.fired());
      ASSERT_TRUE(interludeOk);
      EXPECT_EQ(1, ledger.deletes[consumedId]);
      EXPECT_EQ(1, ledger.deletes[lastId]) << "the stalled pop did not drop the oldest queued message";
      EXPECT_EQ(1, queue.size());
      EXPECT_TRUE(queue.process(nullptr, &posture));
      EXPECT_EQ(std::vector<int>{producedId}, ledger.ran);
      EXPECT_TRUE(queue.empty());
    }
    for (int id = 0; id < nextId; ++id) EXPECT_EQ(1, ledger.deletes[id]) << "message " << id;
    if (HasFailure()) return;
  }
}

// A producer stalls in the pool's take after reading the top spare node and
// its successor. Meanwhile both are handed out, the successor stays in the
// list as its sentinel, and `cycles` messages pass through one at a time until
// the top spare node is the same one again. The stalled take must not make
// the linked sentinel a spare node: later messages would be linked behind a
// node that is reused, and lost.
TEST(MapMessageAtomicQueueStallTest, StalledTakeNeverHandsOutALinkedNode) {
  for (int cycles = kFirstStallCycles; cycles < kFirstStallCycles + kStallCycleSpan; ++cycles) {
    SCOPED_TRACE(testing::Message() << cycles << " cycles during the stall");
    MessageLedger ledger;
    int nextId = 0;
    {
      MapMessageAtomicQueue queue(0, kStressLimit);
      // Two spare nodes.
      std::unique_ptr<IMapMessage> message;
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(queue.push(std::make_unique<LedgerMessage>(nextId++, &ledger)));
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(queue.pop(message));
        message.reset();
      }
      ASSERT_EQ(2, queue.pooledNodeCount());
      bool interludeOk = true;
      SwapPointStall stall(&queue, SwapPointStall::SwapPoint::kTakeSpareNode, [&] {
        const int first = nextId++;
        const int second = nextId++;
        interludeOk = queue.push(std::make_unique<LedgerMessage>(first, &ledger)) &&
                      queue.push(std::make_unique<LedgerMessage>(second, &ledger));
        for (int expected : {first, second}) {
          interludeOk = interludeOk && queue.pop(message) && LedgerId(message) == expected;
          message.reset();
        }
        for (int i = 0; i < cycles && interludeOk; ++i) {
          const int id = nextId++;
          interludeOk =
              queue.push(std::make_unique<LedgerMessage>(id, &ledger)) && queue.pop(message) && LedgerId(message) == id;
          message.reset();
        }
      });
      const int stalledId = nextId++;
      ASSERT_TRUE(queue.push(std::make_unique<LedgerMessage>(stalledId, &ledger)));
      ASSERT_TRUE(stall.fired());
      ASSERT_TRUE(interludeOk);
      const int laterId = nextId++;
      ASSERT_TRUE(queue.push(std::make_unique<LedgerMessage>(laterId, &ledger)));
      std::vector<int> popped;
      for (int i = 0; i < 3 && queue.pop(message); ++i) {
        popped.push_back(LedgerId(message));
        message.reset();
      }
      EXPECT_EQ((std::vector<int>{stalledId, laterId}), popped);
      EXPECT_TRUE(queue.empty());
    }
    for (int id = 0; id < nextId; ++id) EXPECT_EQ(1, ledger.deletes[id]) << "message " << id;
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace veld
