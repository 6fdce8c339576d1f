// Post-to-delivery throughput of messages through a message thread, with 1,
// 4 and 8 producer threads, against a plain std::mutex + std::deque +
// condition-variable queue consumed by one thread. Each iteration posts
// kMessageBenchItems messages split evenly among the producers and ends when
// the consumer has received the last one. After the runs, a table gives the
// message thread's throughput as a multiple of the reference queue's for
// each producer count, measured in the same run, beside the goal.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdio.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_countdown.h"
#include "bench/summary_reporter.h"
#include "qtk/thread/message.h"
#include "qtk/thread/message_thread.h"

namespace {

constexpr int kMessageBenchItems = 200000;
constexpr int32_t kMessageBenchWhat = 1;
constexpr int32_t kMessageBenchRing = 2048;
// Producer counts measured.
constexpr int kMessageBenchProducers[] = {1, 4, 8};
// Throughput goal of the message thread relative to the reference queue.
constexpr double kMessageBenchGoalRatio = 1.0;
constexpr const char* kMessageBenchLooperName = "BM_LooperMessages";
constexpr const char* kMessageBenchStdName = "BM_StdQueueMessages";
constexpr const char* kMessageBenchStdRecordName = "BM_StdQueueRecords";

class MessageBenchThread : public qtk::MessageThread {
 public:
  explicit MessageBenchThread(bench::BenchCountdown* done)
      : qtk::MessageThread("message-bench", kMessageBenchRing), done_(done) {}
  bool HandleMessage(qtk::Message* msg) override {
    benchmark::DoNotOptimize(msg->args.ints[0]);
    done_->Count();
    return true;
  }

 private:
  bench::BenchCountdown* done_;
};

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
  bench::BenchCountdown done;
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

template <class Item>
class MessageBenchStdQueue {
 public:
  void Push(Item item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(item));
    }
    cond_.notify_one();
  }
  // False once stopped and empty.
  bool Pop(Item* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return !items_.empty() || stopped_; });
    if (items_.empty()) return false;
    *out = std::move(items_.front());
    items_.pop_front();
    return true;
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    cond_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<Item> items_;
  bool stopped_ = false;
};

void BM_StdQueueMessages(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  bench::BenchCountdown done;
  MessageBenchStdQueue<MessageBenchItem> queue;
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
  queue.Stop();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * per_iteration);
}

// The same queue carrying, like the message thread, one heap record of a
// message's size per post, made by the producer and freed by the consumer:
// separates the cost of the queue from the cost of a record per message.
struct MessageBenchRecord {
  int32_t what;
  int32_t producer;
  int32_t index;
  char rest[sizeof(qtk::Message) - 3 * sizeof(int32_t)];
};

void BM_StdQueueRecords(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  bench::BenchCountdown done;
  MessageBenchStdQueue<std::unique_ptr<MessageBenchRecord>> queue;
  std::thread consumer([&] {
    std::unique_ptr<MessageBenchRecord> record;
    while (queue.Pop(&record)) {
      benchmark::DoNotOptimize(record->producer);
      record.reset();
      done.Count();
    }
  });
  const int64_t per_iteration = static_cast<int64_t>(kMessageBenchItems / producers) * producers;
  for (auto _ : state) {
    done.Reset(per_iteration);
    MessageBenchRunProducers(producers, [&queue](int p, int i) {
      std::unique_ptr<MessageBenchRecord> record(new MessageBenchRecord());
      record->what = kMessageBenchWhat;
      record->producer = p;
      record->index = i;
      queue.Push(std::move(record));
    });
    done.Wait();
  }
  queue.Stop();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * per_iteration);
}

void MessageBenchArgs(benchmark::internal::Benchmark* b) {
  for (int producers : kMessageBenchProducers) b->Arg(producers);
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LooperMessages)->Apply(MessageBenchArgs);
BENCHMARK(BM_StdQueueMessages)->Apply(MessageBenchArgs);
BENCHMARK(BM_StdQueueRecords)->Apply(MessageBenchArgs);

// Processors this process may run on (taskset narrows them).
int MessageBenchUsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
  return CPU_COUNT(&set);
}

// Prints like the console reporter and keeps items per second by benchmark
// family and producer count.
class MessageBenchReporter : public benchmark::ConsoleReporter {
 public:
  MessageBenchReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    benchmark::ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      // Names look like "BM_LooperMessages/4/real_time".
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const int producers = atoi(name.c_str() + slash + 1);
      rates_[name.substr(0, slash)][producers] = it->second.value;
    }
  }

  // The ratio table; false when a measured ratio is below the goal.
  bool PrintRatios() const {
    bool met = true;
    printf("\nmessage thread vs mutex+deque+condvar queue (same run, %d cores)\n", MessageBenchUsableCores());
    printf("%-10s %16s %16s %8s %8s %16s %12s\n", "producers", "looper msg/s", "std msg/s", "ratio", "goal",
           "std records/s", "vs records");
    for (int producers : kMessageBenchProducers) {
      const double looper = Rate(kMessageBenchLooperName, producers);
      const double reference = Rate(kMessageBenchStdName, producers);
      if (looper <= 0 || reference <= 0) {
        printf("%-10d %16s %16s %8s >= %.1fx\n", producers, "-", "-", "-", kMessageBenchGoalRatio);
        continue;
      }
      const double ratio = looper / reference;
      const bool ok = ratio >= kMessageBenchGoalRatio;
      met = met && ok;
      const double records = Rate(kMessageBenchStdRecordName, producers);
      printf("%-10d %16.0f %16.0f %7.2fx >= %.1fx %-7s %16.0f %11.2fx\n", producers, looper, reference, ratio,
             kMessageBenchGoalRatio, ok ? "met" : "NOT MET", records, records > 0 ? looper / records : 0.0);
    }
    return met;
  }

 private:
  double Rate(const std::string& family, int producers) const {
    auto f = rates_.find(family);
    if (f == rates_.end()) return 0;
    auto p = f->second.find(producers);
    return p == f->second.end() ? 0 : p->second;
  }

  std::map<std::string, std::map<int, double>> rates_;
};

}  // namespace

// Exits 0 whether or not the goal is met: the table is for reading.
int main(int argc, char** argv) {
  MessageBenchReporter reporter;
  if (benchsummary::RunBenchmarks(argc, argv, reporter) != 0) return 1;
  reporter.PrintRatios();
  return 0;
}
