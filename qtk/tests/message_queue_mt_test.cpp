#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "qtk/thread/message.h"
#include "qtk/thread/message_lanes.h"
#include "qtk/thread/message_queue.h"
#include "qtk/thread/message_ring.h"

namespace {

constexpr int kQueueMtProducers = 3;

// Producer p's i-th message carries p in args.ints[0] and i in ints[1].
qtk::Message* QueueMtMessage(int producer, int index, int32_t priority) {
  qtk::Message* m = qtk::Message::Obtain();
  m->what = 1;
  m->args.ints[0] = producer;
  m->args.ints[1] = index;
  m->priority = priority;
  return m;
}

// `producers` threads append `perProducer` messages each to `ring` while
// this thread takes them: every producer's messages arrive in its order,
// unlinked, and none is lost. Returns once all are taken and the producers
// joined.
// With `ticket_base` set, the producers append numbered: each producer's
// sequences then rise, and together they are the ring's tickets from the
// base on, each once.
void TakeAllInProducerOrder(qtk::MessageRing& ring, int producers, int perProducer,
                            const uint32_t* ticket_base = nullptr) {
  std::vector<std::vector<qtk::Message>> msgs(producers, std::vector<qtk::Message>(perProducer, qtk::Message{}));
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < perProducer; ++i) {
        msgs[p][i].args.ints[0] = p;
        msgs[p][i].args.ints[1] = i;
        if (ticket_base != nullptr) {
          ring.AppendNumbered(&msgs[p][i], *ticket_base);
        } else {
          ring.Append(&msgs[p][i]);
        }
      }
    });
  }
  const int total = producers * perProducer;
  std::vector<int> next(producers, 0);
  std::vector<int32_t> last_sequence(producers, 0);
  std::vector<bool> sequence_seen(total, false);
  int received = 0;
  engine_test::Backoff backoff;
  while (received < total) {
    qtk::Message* m = nullptr;
    if (!ring.Take(&m)) {
      backoff.Pause();
      continue;
    }
    backoff.Reset();
    const int p = m->args.ints[0];
    ASSERT_EQ(m->args.ints[1], next[p]) << "producer " << p << " out of order";
    ASSERT_EQ(m->link, nullptr);
    if (ticket_base != nullptr) {
      const uint32_t ticket = static_cast<uint32_t>(m->sequence) - *ticket_base;
      ASSERT_LT(ticket, static_cast<uint32_t>(total));
      ASSERT_FALSE(sequence_seen[ticket]) << "sequence given twice";
      sequence_seen[ticket] = true;
      if (next[p] > 0) ASSERT_GT(m->sequence, last_sequence[p]) << "producer " << p;
      last_sequence[p] = m->sequence;
    }
    ++next[p];
    ++received;
  }
  for (auto& t : threads) t.join();
}

TEST(MessageRingMtTest, ManyProducersOneConsumerThroughOverflow) {
  // A small ring so that appends keep spilling into the overflow list while
  // the consumer moves them back.
  constexpr int kPerProducer = 2000;
  qtk::MessageRing ring;
  ASSERT_TRUE(ring.Init(16));
  TakeAllInProducerOrder(ring, kQueueMtProducers, kPerProducer);
  qtk::Message* m = nullptr;
  EXPECT_FALSE(ring.Take(&m));
  EXPECT_EQ(ring.OverflowCount(), 0);
}

TEST(MessageRingMtTest, NumberedProducersKeepOrderAndTicketsThroughOverflow) {
  // Small and larger rings: the consumer serves the overflow list while
  // producers draw tickets behind it, and in between the slots.
  struct Case {
    uint32_t ring_size;
    int producers;
    int per_producer;
  } cases[] = {{4, 2, 5000}, {16, kQueueMtProducers, 2000}, {256, 8, 4000}};
  constexpr uint32_t kBase = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ring_size);
    qtk::MessageRing ring;
    ASSERT_TRUE(ring.Init(c.ring_size));
    TakeAllInProducerOrder(ring, c.producers, c.per_producer, &kBase);
    qtk::Message* m = nullptr;
    EXPECT_FALSE(ring.Take(&m));
    EXPECT_EQ(ring.OverflowCount(), 0);
    EXPECT_EQ(ring.PeekTicket(), static_cast<uint32_t>(c.producers * c.per_producer));
  }
}

TEST(MessageRingMtTest, PointerRingAsSharedPoolLosesNothing) {
  // Several threads take items out and put them back, as a pool does.
  constexpr int kItems = 64;
  constexpr int kRounds = 2000;
  qtk::PointerRing pool;
  ASSERT_TRUE(pool.Init(kItems));
  int items[kItems];
  for (int i = 0; i < kItems; ++i) ASSERT_TRUE(pool.Push(&items[i]));
  std::atomic<int> in_use[kItems];
  for (auto& u : in_use) u.store(0);
  std::atomic<bool> double_use{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kQueueMtProducers; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        void* item = nullptr;
        if (!pool.Pop(&item)) continue;
        int idx = static_cast<int>(static_cast<int*>(item) - items);
        if (in_use[idx].fetch_add(1) != 0) double_use = true;
        in_use[idx].fetch_sub(1);
        if (!pool.Push(item)) double_use = true;  // can never be full
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(double_use.load());
  EXPECT_EQ(pool.Count(), static_cast<uint32_t>(kItems));
  std::vector<bool> seen(kItems, false);
  void* item = nullptr;
  while (pool.Pop(&item)) {
    int idx = static_cast<int>(static_cast<int*>(item) - items);
    ASSERT_FALSE(seen[idx]);
    seen[idx] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

TEST(MessageRingMtTest, EightProducersOfAHundredThousandKeepOrderAndLoseNothing) {
  // A ring far smaller than the traffic, so that the slots and the overflow
  // list take turns all the time.
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 100000;
  qtk::MessageRing ring;
  ASSERT_TRUE(ring.Init(64));
  TakeAllInProducerOrder(ring, kProducers, kPerProducer);
  qtk::Message* m = nullptr;
  EXPECT_FALSE(ring.Take(&m));
  EXPECT_EQ(ring.Count(), 0u);
}

TEST(MessageRingMtTest, ProducersFinishWhileAnotherHoldsAReservation) {
  // One producer reserves a position and stops there. The others must not
  // wait for it; the consumer gets nothing past the gap until it is
  // published, then everything in reservation order.
  constexpr int kPerProducer = 200;
  qtk::PointerRing ring;
  ASSERT_TRUE(ring.Init(1024));
  uint32_t gap = 0;
  ASSERT_TRUE(ring.Reserve(&gap));
  std::vector<std::vector<int>> items(kQueueMtProducers, std::vector<int>(kPerProducer));
  std::vector<std::thread> producers;
  for (int p = 0; p < kQueueMtProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        items[p][i] = p * kPerProducer + i;
        ASSERT_TRUE(ring.Push(&items[p][i]));
      }
    });
  }
  for (auto& t : producers) t.join();  // would hang if they waited for the gap
  void* out = nullptr;
  EXPECT_FALSE(ring.Pop(&out));
  EXPECT_EQ(ring.Count(), static_cast<uint32_t>(1 + kQueueMtProducers * kPerProducer));
  int first = -1;
  std::thread publisher([&] { ring.Publish(gap, &first); });
  std::vector<int> next(kQueueMtProducers, 0);
  int received = 0;
  bool gap_first = false;
  engine_test::Backoff backoff;  // only the gap holds the consumer back
  while (received < 1 + kQueueMtProducers * kPerProducer) {
    if (!ring.Pop(&out)) {
      backoff.Pause();
      continue;
    }
    const int v = *static_cast<int*>(out);
    if (received == 0) {
      gap_first = v == -1;
    } else {
      const int p = v / kPerProducer;
      ASSERT_EQ(v % kPerProducer, next[p]);
      ++next[p];
    }
    ++received;
  }
  publisher.join();
  EXPECT_TRUE(gap_first);
}

TEST(MessageQueueMtTest, ProducersAndABlockingConsumerKeepPerPriorityOrder) {
  constexpr int kPerProducer = 1500;
  const int32_t priorities[] = {qtk::kPriorityUrgent, qtk::kPriorityHigh, qtk::kPriorityNormal};
  qtk::MessageQueue queue(32);
  std::vector<std::thread> producers;
  for (int p = 0; p < kQueueMtProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        int32_t prio = priorities[(i * 7 + p) % 3];
        ASSERT_TRUE(queue.Enqueue(QueueMtMessage(p, i, prio), 0));
        if (i % 500 == 0) qtk::SleepMillis(1);  // let the consumer go to sleep now and then
      }
    });
  }
  // Within one producer and one priority, messages arrive in posting order.
  std::vector<std::vector<int>> last(kQueueMtProducers, std::vector<int>(3, -1));
  for (int n = 0; n < kQueueMtProducers * kPerProducer; ++n) {
    uint64_t due = 0;
    qtk::Message* m = queue.Next(&due);
    int p = m->args.ints[0];
    int i = m->args.ints[1];
    int prio = m->priority;
    ASSERT_GT(i, last[p][prio]);
    last[p][prio] = i;
    qtk::Message::Recycle(m);
  }
  for (auto& t : producers) t.join();
  uint32_t wait = qtk::kWaitForever;
  uint64_t due = 0;
  EXPECT_EQ(queue.TryDequeue(&wait, &due), nullptr);
}

TEST(MessageQueueMtTest, EightProducersOfAHundredThousandThroughAFullRing) {
  // Pooled messages from Obtain, a blocking consumer that recycles them: the
  // producers outrun it, the ring fills and the overflow list, the pool and
  // freshly allocated messages all take part, recycled on the consumer's
  // thread and obtained again on the producers'.
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 100000;
  qtk::MessageQueue queue(2048);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(queue.Enqueue(QueueMtMessage(p, i, qtk::kPriorityNormal), 0));
    });
  }
  std::vector<int> next(kProducers, 0);
  for (int n = 0; n < kProducers * kPerProducer; ++n) {
    uint64_t due = 0;
    qtk::Message* m = queue.Next(&due);
    const int p = m->args.ints[0];
    ASSERT_TRUE(p >= 0 && p < kProducers);
    ASSERT_EQ(m->args.ints[1], next[p]) << "producer " << p << " out of order";
    ++next[p];
    qtk::Message::Recycle(m);
  }
  for (auto& t : producers) t.join();
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kPerProducer);
  uint32_t wait = qtk::kWaitForever;
  uint64_t due = 0;
  EXPECT_EQ(queue.TryDequeue(&wait, &due), nullptr);
  EXPECT_EQ(queue.PendingNormal(), 0u);
}

TEST(MessageQueueMtTest, NoWakeUpIsLost) {
  // Ping-pong: each post must wake the sleeping consumer. A lost wake-up
  // hangs the consumer (and the test times out).
  constexpr int kRounds = 2000;
  qtk::MessageQueue queue(8);
  std::atomic<int> acked{0};
  std::thread consumer([&] {
    for (int i = 0; i < kRounds; ++i) {
      uint64_t due = 0;
      qtk::Message* m = queue.Next(&due);
      EXPECT_EQ(m->what, i);
      qtk::Message::Recycle(m);
      acked.store(i + 1, std::memory_order_release);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    qtk::Message* m = qtk::Message::Obtain();
    m->what = i;
    // Every third message is a delayed one that is already due.
    ASSERT_TRUE(queue.Enqueue(m, i % 3 == 0 ? 1 : 0));
    engine_test::WaitUntil([&] { return acked.load(std::memory_order_acquire) == i + 1; });
  }
  consumer.join();
}

// Counts the consumer's announcements that it is about to sleep.
class QueueMtIdleCounter : public qtk::MessageQueue::Observer {
 public:
  void OnQueueIdle(uint32_t /*delayed_count*/) override { idle.fetch_add(1, std::memory_order_acq_rel); }
  std::atomic<int> idle{0};
};

TEST(MessageQueueMtTest, ConsumerThatWentIdleIsWokenByTheNextPost) {
  // Each message is posted only after the consumer has taken the previous
  // one and then reported that it found the queue empty and is going to
  // sleep, by any of the three rings or as a delayed message that is already
  // due. One message is outstanding at a time (an idle report may repeat
  // within one wait, so the count alone does not pace the posts).
  constexpr int kRounds = 300;
  const int32_t priorities[] = {qtk::kPriorityNormal, qtk::kPriorityHigh, qtk::kPriorityUrgent};
  qtk::MessageQueue queue(8);
  QueueMtIdleCounter counter;
  queue.SetObserver(&counter);
  std::atomic<int> taken{0};
  std::atomic<int> idle_when_taken{0};
  std::thread consumer([&] {
    for (int i = 0; i < kRounds; ++i) {
      uint64_t due = 0;
      qtk::Message* m = queue.Next(&due);
      EXPECT_EQ(m->what, i);
      qtk::Message::Recycle(m);
      idle_when_taken.store(counter.idle.load(std::memory_order_acquire), std::memory_order_release);
      taken.store(i + 1, std::memory_order_release);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    // Generous waits: no time limit but the test's.
    engine_test::WaitUntil([&] { return taken.load(std::memory_order_acquire) >= i; });
    const int idle_before = idle_when_taken.load(std::memory_order_acquire);
    engine_test::WaitUntil([&] { return counter.idle.load(std::memory_order_acquire) > idle_before; });
    qtk::Message* m = qtk::Message::Obtain();
    m->what = i;
    m->priority = priorities[i % 3];
    ASSERT_TRUE(queue.Enqueue(m, i % 4 == 3 ? 1 : 0));
  }
  consumer.join();
  queue.SetObserver(nullptr);
}

TEST(MessageQueueMtTest, IdleConsumerSleepsWithoutWakingUp) {
  // A consumer with nothing to do reports idle once and sleeps: on an empty
  // queue, and on a queue whose only message is due in an hour. Every pass
  // of its loop that finds nothing reports idle again, so the count shows
  // any wake-up. The watch is generous but proves nothing by timing: a
  // loaded machine can only make a spinning consumer look calmer.
  constexpr int kWatchMs = 300;
  const bool delayed_cases[] = {false, true};
  for (bool delayed : delayed_cases) {
    SCOPED_TRACE(delayed ? "one message due in an hour" : "empty queue");
    qtk::MessageQueue queue(8);
    QueueMtIdleCounter counter;
    queue.SetObserver(&counter);
    if (delayed) {
      qtk::Message* late = qtk::Message::Obtain();
      late->what = 2;
      ASSERT_TRUE(queue.Enqueue(late, static_cast<uint64_t>(qtk::MonotonicMillis()) + 3600 * 1000));
    }
    std::atomic<int> what{0};
    std::thread consumer([&] {
      uint64_t due = 0;
      qtk::Message* m = queue.Next(&due);
      what.store(m->what, std::memory_order_release);
      qtk::Message::Recycle(m);
    });
    engine_test::WaitUntil([&] { return counter.idle.load(std::memory_order_acquire) != 0; });
    qtk::SleepMillis(kWatchMs);
    EXPECT_EQ(counter.idle.load(std::memory_order_acquire), 1) << "the idle consumer woke up";
    EXPECT_EQ(what.load(std::memory_order_acquire), 0);
    // The next post still wakes it.
    qtk::Message* m = qtk::Message::Obtain();
    m->what = 1;
    ASSERT_TRUE(queue.Enqueue(m, 0));
    consumer.join();
    EXPECT_EQ(what.load(std::memory_order_acquire), 1);
    queue.SetObserver(nullptr);
  }
}

TEST(MessageQueueMtTest, DelayedPostWakesAConsumerSleepingOnALaterOne) {
  qtk::MessageQueue queue(8);
  const uint64_t now = static_cast<uint64_t>(qtk::MonotonicMillis());
  qtk::Message* late = qtk::Message::Obtain();
  late->what = 2;
  ASSERT_TRUE(queue.Enqueue(late, now + 60000));
  std::thread poster([&] {
    qtk::SleepMillis(30);
    qtk::Message* soon = qtk::Message::Obtain();
    soon->what = 1;
    queue.Enqueue(soon, static_cast<uint64_t>(qtk::MonotonicMillis()) + 20);
  });
  uint64_t due = 0;
  qtk::Message* m = queue.Next(&due);
  EXPECT_EQ(m->what, 1);
  EXPECT_LT(static_cast<uint64_t>(qtk::MonotonicMillis()), now + 30000);
  qtk::Message::Recycle(m);
  poster.join();
  EXPECT_EQ(queue.DelayedCount(nullptr), 1u);
}

TEST(MessageQueueMtTest, RemovalRacingProducersDropsOnlyEarlierMessages) {
  constexpr int kPerProducer = 1000;
  qtk::MessageQueue queue(16);
  std::vector<std::thread> producers;
  std::atomic<int> posted{0};
  for (int p = 0; p < kQueueMtProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        qtk::Message* m = QueueMtMessage(p, i, qtk::kPriorityNormal);
        m->what = 7;
        queue.Enqueue(m, 0);
        posted.fetch_add(1);
      }
    });
  }
  engine_test::WaitUntil([&] { return posted.load() >= kQueueMtProducers * kPerProducer / 2; });
  queue.RemoveMessages(7);
  for (auto& t : producers) t.join();
  // One marker after everything.
  qtk::Message* end = qtk::Message::Obtain();
  end->what = 8;
  queue.Enqueue(end, 0);
  int delivered = 0;
  int32_t min_sequence = INT32_MAX;
  for (;;) {
    uint64_t due = 0;
    qtk::Message* m = queue.Next(&due);
    int32_t what = m->what;
    if (what == 7) {
      ++delivered;
      if (m->sequence < min_sequence) min_sequence = m->sequence;
    }
    qtk::Message::Recycle(m);
    if (what == 8) break;
  }
  // At least half the posts happened before the removal; every delivered
  // message was enqueued after it.
  EXPECT_LE(delivered, kQueueMtProducers * kPerProducer / 2);
  if (delivered > 0) {
    EXPECT_GT(min_sequence, kQueueMtProducers * kPerProducer / 2);
  }
}

TEST(MessageQueueMtTest, SequencesAreUniqueAndRisePerProducerAcrossPriorities) {
  // Normal messages draw their number with their slot, the others on their
  // own, all from one counter: with producers racing through a small ring
  // (so the overflow list takes part), every number is given once, and each
  // producer's numbers rise in its posting order.
  constexpr int kPerProducer = 1500;
  const int32_t priorities[] = {qtk::kPriorityNormal, qtk::kPriorityHigh, qtk::kPriorityUrgent};
  constexpr int kTotal = kQueueMtProducers * kPerProducer;
  qtk::MessageQueue queue(16);
  std::vector<std::thread> producers;
  for (int p = 0; p < kQueueMtProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        // Every fifth message is delayed and already due.
        ASSERT_TRUE(queue.Enqueue(QueueMtMessage(p, i, priorities[(i + p) % 3]), i % 5 == 4 ? 1 : 0));
      }
    });
  }
  std::vector<bool> seen(kTotal + 1, false);
  std::vector<std::vector<int32_t>> numbers(kQueueMtProducers, std::vector<int32_t>(kPerProducer, 0));
  for (int n = 0; n < kTotal; ++n) {
    uint64_t due = 0;
    qtk::Message* m = queue.Next(&due);
    const int32_t sequence = m->sequence;
    ASSERT_TRUE(sequence >= 1 && sequence <= kTotal) << sequence;
    ASSERT_FALSE(seen[sequence]) << "sequence " << sequence << " given twice";
    seen[sequence] = true;
    numbers[m->args.ints[0]][m->args.ints[1]] = sequence;
    qtk::Message::Recycle(m);
  }
  for (auto& t : producers) t.join();
  for (int p = 0; p < kQueueMtProducers; ++p) {
    for (int i = 1; i < kPerProducer; ++i) ASSERT_GT(numbers[p][i], numbers[p][i - 1]) << p << " " << i;
  }
}

// Takes `total` messages from `lanes` (waiting while it is empty), numbered
// from 1: every ticket once, and each producer's messages (args.ints[0],
// ints[1] counting from 0) in its posting order with rising tickets. With
// `all_stored` (every message was stored before the first take), tickets
// come out in rising order throughout.
void TakeAllFromLanes(qtk::MessageLanes& lanes, int producers, int total, bool all_stored) {
  std::vector<int> next(producers, 0);
  std::vector<int32_t> last_of_producer(producers, 0);
  std::vector<bool> seen(total + 1, false);
  int32_t last = 0;
  engine_test::Backoff backoff;
  for (int received = 0; received < total;) {
    qtk::Message* m = nullptr;
    if (!lanes.Take(&m)) {
      backoff.Pause();
      continue;
    }
    backoff.Reset();
    const int32_t ticket = m->sequence;
    ASSERT_TRUE(ticket >= 1 && ticket <= total) << ticket;
    ASSERT_FALSE(seen[ticket]) << "ticket " << ticket << " given twice";
    seen[ticket] = true;
    if (all_stored) ASSERT_GT(ticket, last);
    last = ticket;
    const int p = m->args.ints[0];
    ASSERT_TRUE(p >= 0 && p < producers);
    ASSERT_EQ(m->args.ints[1], next[p]) << "producer " << p << " out of order";
    ASSERT_GT(ticket, last_of_producer[p]) << "producer " << p;
    last_of_producer[p] = ticket;
    ++next[p];
    ++received;
  }
}

TEST(MessageLanesMtTest, ProducersKeepTheirOrderAndEachTicketIsGivenOnce) {
  // Lanes small enough that the overflow lists take turns with the slots,
  // and a consumer taking while the producers post.
  struct Case {
    uint32_t lane_capacity;
    int producers;
    int per_producer;
  } cases[] = {{2, 2, 5000}, {16, kQueueMtProducers, 3000}, {256, 8, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lane_capacity);
    qtk::MessageLanes lanes(c.lane_capacity);
    std::vector<std::vector<qtk::Message>> msgs(c.producers, std::vector<qtk::Message>(c.per_producer, qtk::Message{}));
    std::vector<std::thread> threads;
    for (int p = 0; p < c.producers; ++p) {
      threads.emplace_back([&, p] {
        for (int i = 0; i < c.per_producer; ++i) {
          msgs[p][i].args.ints[0] = p;
          msgs[p][i].args.ints[1] = i;
          lanes.AppendNumbered(&msgs[p][i], 1);
        }
      });
    }
    TakeAllFromLanes(lanes, c.producers, c.producers * c.per_producer, false);
    for (auto& t : threads) t.join();
    qtk::Message* m = nullptr;
    EXPECT_FALSE(lanes.Take(&m));
    EXPECT_EQ(lanes.Count(), 0u);
    // A producer that ended before another began leaves its lane to it.
    EXPECT_LE(lanes.LaneCount(), static_cast<uint32_t>(c.producers));
    EXPECT_EQ(lanes.PeekTicket(), static_cast<uint32_t>(c.producers * c.per_producer));
  }
}

TEST(MessageLanesMtTest, AMessagePostedAfterAnotherWasSeenComesAfterIt) {
  // A baton goes round relay threads: each posts its message, then hands
  // the baton on, and the next one posts only once it holds it, so every
  // relay message is posted after the one before it was stored, from
  // another thread and lane. Other threads post all the while, so that the
  // consumer keeps finding some lanes empty and others not. The relay
  // messages must arrive in baton order.
  // Three relay threads and 3,000 messages: with the consumer's second
  // look at the empty lanes taken out, every run of ten (alone on 2 cores
  // under ThreadSanitizer, and three at once on the same 2 cores) failed,
  // in about 1.5 s a run alone (6 s with three at once). Six threads and
  // 50,000 messages, which caught it no better, spun for two minutes on
  // 2 cores; a yield at every look at the baton instead of a spin caught
  // it in no run, nor did two relay threads.
  constexpr int kRelayThreads = 3;
  constexpr int kRelayMessages = 3000;
  constexpr uint32_t kRelaySpinsBeforeYield = 4096;
  constexpr int kNoiseThreads = 2;
  constexpr int32_t kRelay = 1;
  constexpr int32_t kNoise = 2;
  qtk::MessageLanes lanes(8);
  std::vector<qtk::Message> relay(kRelayMessages, qtk::Message{});
  std::atomic<int> baton{0};
  std::atomic<bool> relay_done{false};
  std::vector<std::thread> threads;
  for (int r = 0; r < kRelayThreads; ++r) {
    threads.emplace_back([&, r] {
      for (int k = r; k < kRelayMessages; k += kRelayThreads) {
        // Spinning, not yielding: the next post follows the last one
        // closely, while the consumer may still be between two lanes.
        for (uint32_t spins = 1; baton.load(std::memory_order_acquire) != k; ++spins) {
          if (spins % kRelaySpinsBeforeYield == 0) std::this_thread::yield();
        }
        relay[k].what = kRelay;
        relay[k].args.ints[0] = k;
        lanes.AppendNumbered(&relay[k], 1);
        baton.store(k + 1, std::memory_order_release);
      }
    });
  }
  std::atomic<int> noise_posted{0};
  for (int n = 0; n < kNoiseThreads; ++n) {
    threads.emplace_back([&] {
      while (!relay_done.load(std::memory_order_acquire)) {
        qtk::Message* m = qtk::Message::Obtain();
        m->what = kNoise;
        lanes.AppendNumbered(m, 1);
        noise_posted.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
      }
    });
  }
  int next_relay = 0;
  int noise_taken = 0;
  auto take = [&](qtk::Message* m) {
    if (m->what == kRelay) {
      EXPECT_EQ(m->args.ints[0], next_relay);
      next_relay = m->args.ints[0] + 1;
    } else {
      ++noise_taken;
      qtk::Message::Recycle(m);
    }
  };
  // The consumer spins too, so that it is often half-way through the lanes
  // when a relay message is stored.
  uint32_t spins = 0;
  while (next_relay < kRelayMessages) {
    qtk::Message* m = nullptr;
    if (lanes.Take(&m)) {
      take(m);
    } else if (++spins % kRelaySpinsBeforeYield == 0) {
      std::this_thread::yield();
    }
  }
  relay_done.store(true, std::memory_order_release);
  for (auto& t : threads) t.join();
  qtk::Message* m = nullptr;
  while (lanes.Take(&m)) take(m);
  EXPECT_EQ(noise_taken, noise_posted.load());
  EXPECT_EQ(lanes.Count(), 0u);
}

TEST(MessageLanesMtTest, LanesOfEndedThreadsAreTakenOverWithWhatTheyHold) {
  // Rounds of producers, each round starting once the one before has
  // ended, and nothing taken in between: every round but the first takes
  // over the lanes the last one left, messages and all. The messages then
  // come out in ticket order: round by round, each thread's in its order.
  constexpr int kRounds = 4;
  constexpr int kPerProducer = 300;
  qtk::MessageLanes lanes(16);
  std::vector<qtk::Message> msgs(kRounds * kQueueMtProducers * kPerProducer, qtk::Message{});
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int p = 0; p < kQueueMtProducers; ++p) {
      threads.emplace_back([&, round, p] {
        const int producer = round * kQueueMtProducers + p;
        for (int i = 0; i < kPerProducer; ++i) {
          qtk::Message& m = msgs[producer * kPerProducer + i];
          m.args.ints[0] = producer;
          m.args.ints[1] = i;
          lanes.AppendNumbered(&m, 1);
        }
      });
    }
    for (auto& t : threads) t.join();
    // Never more lanes than threads posting at once.
    EXPECT_LE(lanes.LaneCount(), static_cast<uint32_t>(kQueueMtProducers)) << "round " << round;
  }
  const int total = kRounds * kQueueMtProducers * kPerProducer;
  EXPECT_EQ(lanes.Count(), static_cast<uint32_t>(total));
  TakeAllFromLanes(lanes, kRounds * kQueueMtProducers, total, true);
  qtk::Message* m = nullptr;
  EXPECT_FALSE(lanes.Take(&m));
  EXPECT_EQ(lanes.Count(), 0u);
}

TEST(MessageQueueMtTest, RemovalReachesEveryLaneAndSparesLaterPosts) {
  // Posts of two ids from several threads (their lanes hold them), a
  // removal of one id, then more posts of both from other threads: of the
  // removed id only the later posts arrive, of the other id every post,
  // and the sequences rise throughout.
  constexpr int kPerProducer = 400;
  constexpr int32_t kRemoved = 7;
  constexpr int32_t kKept = 8;
  qtk::MessageQueue queue(16);
  auto post_round = [&](int round) {
    std::vector<std::thread> threads;
    for (int p = 0; p < kQueueMtProducers; ++p) {
      threads.emplace_back([&, round, p] {
        for (int i = 0; i < kPerProducer; ++i) {
          qtk::Message* m = QueueMtMessage(p, i, qtk::kPriorityNormal);
          m->what = i % 2 == 0 ? kRemoved : kKept;
          m->args.ints[2] = round;
          ASSERT_TRUE(queue.Enqueue(m, 0));
        }
      });
    }
    for (auto& t : threads) t.join();
  };
  post_round(0);
  queue.RemoveMessages(kRemoved);
  post_round(1);
  const int per_id = kQueueMtProducers * kPerProducer / 2;
  int removed_id_taken = 0;
  int kept_id_taken = 0;
  int32_t last_sequence = 0;
  for (int n = 0; n < per_id * 3; ++n) {
    uint64_t due = 0;
    qtk::Message* m = queue.Next(&due);
    ASSERT_GT(m->sequence, last_sequence);
    last_sequence = m->sequence;
    if (m->what == kRemoved) {
      EXPECT_EQ(m->args.ints[2], 1);
      ++removed_id_taken;
    } else {
      ++kept_id_taken;
    }
    qtk::Message::Recycle(m);
  }
  EXPECT_EQ(removed_id_taken, per_id);
  EXPECT_EQ(kept_id_taken, 2 * per_id);
  EXPECT_EQ(queue.PendingNormal(), 0u);
}

TEST(TaskStateMtTest, FinishWakesWaitersWhicheverComesFirst) {
  constexpr int kRounds = 200;
  for (int r = 0; r < kRounds; ++r) {
    qtk::TaskState* state = new qtk::TaskState();
    qtk::BiasedAddRef(state);
    std::atomic<int> woke{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < 2; ++w) {
      waiters.emplace_back([&] {
        if (state->Wait(qtk::kWaitForever)) woke.fetch_add(1);
      });
    }
    if (r % 2) std::this_thread::yield();
    ASSERT_GE(state->TryStart(), 0);
    state->Finish();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woke.load(), 2);
    EXPECT_TRUE(qtk::BiasedRelease(state));
  }
}

TEST(MessagePoolMtTest, MessagesRecycledOnAnEndedThreadAreObtainedElsewhere) {
  // A thread recycles more messages than its own cache keeps, then ends:
  // every one reaches the pool, and another thread obtains them all from it
  // before anything new is made.
  constexpr int kMessages = 100;
  qtk::Message::DrainPool();
  std::thread([] {
    std::vector<qtk::Message*> made;
    for (int i = 0; i < kMessages; ++i) made.push_back(qtk::Message::Obtain());
    for (qtk::Message* m : made) qtk::Message::Recycle(m);
  }).join();
  EXPECT_EQ(qtk::Message::PooledCount(), static_cast<uint32_t>(kMessages));
  std::vector<qtk::Message*> taken;
  for (int i = 0; i < kMessages; ++i) {
    taken.push_back(qtk::Message::Obtain());
    ASSERT_EQ(taken.back()->what, 0);
    ASSERT_EQ(taken.back()->tag, 0u);
    ASSERT_EQ(taken.back()->sequence, 0);
    ASSERT_EQ(taken.back()->link, nullptr);
    // The pool and this thread's cache hold what is left.
    ASSERT_EQ(qtk::Message::PooledCount(), static_cast<uint32_t>(kMessages - i - 1)) << i;
  }
  for (qtk::Message* m : taken) qtk::Message::Recycle(m);
  EXPECT_EQ(qtk::Message::PooledCount(), static_cast<uint32_t>(kMessages));
  qtk::Message::DrainPool();
  EXPECT_EQ(qtk::Message::PooledCount(), 0u);
}

TEST(MessagePoolMtTest, ConcurrentObtainAndRecycle) {
  constexpr int kRounds = 2000;
  qtk::Message::DrainPool();
  std::vector<std::thread> threads;
  for (int t = 0; t < kQueueMtProducers; ++t) {
    threads.emplace_back([&] {
      qtk::Message* held[8] = {};
      for (int r = 0; r < kRounds; ++r) {
        int slot = r % 8;
        qtk::Message::Recycle(held[slot]);
        held[slot] = qtk::Message::Obtain();
        held[slot]->what = r;
      }
      for (qtk::Message* m : held) qtk::Message::Recycle(m);
    });
  }
  for (auto& t : threads) t.join();
  // Every message ended in the pool; no more were made than were ever held.
  EXPECT_GE(qtk::Message::PooledCount(), 8u);
  EXPECT_LE(qtk::Message::PooledCount(), 8u * kQueueMtProducers);
  qtk::Message::DrainPool();
}

}  // namespace
