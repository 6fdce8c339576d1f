#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "map_modules/business/map_message.h"
#include "map_modules/business/map_message_atomic_queue.h"
#include "map_modules/framework/posture/map_posture_impl.h"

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
        if (!queue->add(new StressMessage(p, i, &counters))) refused.fetch_add(1);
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
  const int perProducer = kStressPerProducer / 10;
  std::atomic<int> maxSeen{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kStressProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < perProducer; ++i) {
        EXPECT_TRUE(queue.add(new StressMessage(p, i, &counters)));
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

}  // namespace
}  // namespace veld
