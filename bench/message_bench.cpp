// Post-to-delivery throughput of messages through a message thread, with 1,
// 4 and 8 producer threads, against a plain std::mutex + std::deque +
// condition-variable queue consumed by one thread. Each iteration posts
// kMessageBenchItems messages split evenly among the producers and ends when
// the consumer has received the last one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "qtk/message.h"
#include "qtk/message_thread.h"

namespace {

// Both benchmarks share the producer loop and the completion counter, so they differ only in the
// queue between them. An iteration resets the counter, starts and joins the producers, then waits
// for the consumer to count the last item; the reset must come before the first post. The consumer
// thread lives across iterations, while the producer threads are made anew inside the timed part.
constexpr int kMessageBenchItems = 200000;
constexpr int32_t kMessageBenchWhat = 1;
constexpr int32_t kMessageBenchRing = 2048;

// Lets the benchmark thread wait until the consumer has seen `target` items.
class MessageBenchDone {
 public:
  void Reset(int64_t target) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
    count_.store(0, std::memory_order_relaxed);
    done_ = false;
  }
  // Consumer side: counts one item.
  void Count() {
    // fetch_add returns the old value, hence the + 1: with a target of 200000, the call that reads
    // 199999 signals. Each call gets a distinct value, so just one per iteration matches and the
    // lock stays out of the other counts.
    if (count_.fetch_add(1, std::memory_order_relaxed) + 1 == target_.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      cond_.notify_all();
    }
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Testing done_ under the lock covers both a spurious wake-up and a consumer that finished
    // before this wait began.
    cond_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::atomic<int64_t> target_{0};
  std::atomic<int64_t> count_{0};
  bool done_ = false;
};

class MessageBenchThread : public qtk::MessageThread {
 public:
  explicit MessageBenchThread(MessageBenchDone* done)
      : qtk::MessageThread("message-bench", kMessageBenchRing), done_(done) {}
  bool HandleMessage(qtk::Message* msg) override {
    benchmark::DoNotOptimize(msg->args.ints[0]);
    done_->Count();
    return true;
  }

 private:
  MessageBenchDone* done_;
};

// Calls post from all producer threads at once, so it must be thread-safe; capturing it by
// reference holds because the threads are joined before returning. The division drops a remainder:
// 3 producers would post 66666 each, 199998 in all. Callers compute their target with the same
// division, or Wait would never return.
template <class PostFn>
void MessageBenchRunProducers(int producers, PostFn post) {
  std::vector<std::thread> threads;
  threads.reserve(producers);
  const int per_producer = kMessageBenchItems / producers;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([per_producer, p, &post] {
      for (int i = 0; i < per_producer; ++i) post(p, i);
    });
  }
  for (std::thread& t : threads) t.join();
}

void BM_LooperMessages(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  MessageBenchDone done;
  MessageBenchThread thread(&done);
  thread.Start();
  qtk::MessageHandler* handler = thread.GetHandler();
  const int64_t per_iteration = static_cast<int64_t>(kMessageBenchItems / producers) * producers;
  for (auto _ : state) {
    done.Reset(per_iteration);
    MessageBenchRunProducers(producers, [handler](int p, int i) {
      qtk::Message* msg = qtk::Message::Obtain();
      msg->what = kMessageBenchWhat;
      msg->args.ints[0] = p;
      msg->args.ints[1] = i;
      handler->SendMessage(msg);
    });
    done.Wait();
  }
  // The last Wait has seen each posted message handled, so quitting here cuts off none of the
  // counted work.
  thread.GetLooper()->Quit();
  thread.Join();
  state.SetItemsProcessed(state.iterations() * per_iteration);
}

// The reference: one lock, one deque, one condition variable.
struct MessageBenchItem {
  int32_t what;
  int32_t producer;
  int32_t index;
};

class MessageBenchStdQueue {
 public:
  void Push(const MessageBenchItem& item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(item);
    }
    cond_.notify_one();
  }
  // False once stopped and empty.
  bool Pop(MessageBenchItem* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return !items_.empty() || stopped_; });
    // Items still queued at the stop are handed out first, as stopped_ alone does not end the
    // loop.
    if (items_.empty()) return false;
    *out = items_.front();
    items_.pop_front();
    return true;
  }
  void Stop() {
    {
      // Without the lock, the flag could change between the consumer's test and its sleep, and the
      // notification would be lost.
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    cond_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<MessageBenchItem> items_;
  bool stopped_ = false;
};

void BM_StdQueueMessages(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  MessageBenchDone done;
  MessageBenchStdQueue queue;
  std::thread consumer([&] {
    MessageBenchItem item;
    while (queue.Pop(&item)) {
      benchmark::DoNotOptimize(item.producer);
      done.Count();
    }
  });
  const int64_t per_iteration = static_cast<int64_t>(kMessageBenchItems / producers) * producers;
  for (auto _ : state) {
    done.Reset(per_iteration);
    MessageBenchRunProducers(producers, [&queue](int p, int i) {
      queue.Push(MessageBenchItem{kMessageBenchWhat, p, i});
    });
    done.Wait();
  }
  // The consumer leaves its loop only after the stop, so joining first would block forever.
  queue.Stop();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * per_iteration);
}

// Real time is used because the delivery happens on other threads, which the benchmark thread's
// CPU time does not include.
BENCHMARK(BM_LooperMessages)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdQueueMessages)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
