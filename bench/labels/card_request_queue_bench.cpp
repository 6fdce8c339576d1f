// Throughput of the card request queue with 4 producer threads and the one
// consumer the labels use (the logic thread draining it), against a plain
// std::mutex + std::deque carrying the same records the same way. The
// consumer polls (a logic frame takes what has arrived and goes on; it never
// sleeps on the queue), so both consumers spin with a yield while the queue
// is empty. Each iteration posts kCardQueueBenchItems card animation requests
// split evenly among the producers and ends when the consumer has taken the
// last one. After the table, one line gives the queue's throughput as a
// multiple of the reference's, measured in the same run, beside the goal.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "bench/summary_reporter.h"
#include "labels/card/label_card_request_queue.h"
#include "labels/card/map_label_animation.h"

namespace {

constexpr int kCardQueueBenchItems = 200000;
constexpr int kCardQueueBenchProducers = 4;
// Throughput goal of the queue relative to the mutex deque.
constexpr double kCardQueueBenchGoalRatio = 1.0;
constexpr const char* kCardQueueBenchOursName = "BM_CardRequestQueue";
constexpr const char* kCardQueueBenchStdName = "BM_StdMutexDeque";

// Runs `producers` threads that post their share of the items while the
// calling thread takes them with `take` (true when it got one) until all
// arrived.
template <class PostFn, class TakeFn>
void CardQueueBenchRound(int producers, PostFn post, TakeFn take) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.reserve(producers);
  const int perProducer = kCardQueueBenchItems / producers;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([perProducer, p, &post, &go] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int i = 0; i < perProducer; ++i) post(p, i);
    });
  }
  go.store(true, std::memory_order_release);
  const int64_t total = static_cast<int64_t>(perProducer) * producers;
  for (int64_t taken = 0; taken < total;) {
    if (take()) {
      ++taken;
    } else {
      std::this_thread::yield();
    }
  }
  for (std::thread& t : threads) t.join();
}

veld::CardAnimationRequest CardQueueBenchRequest(int producer, int index) {
  veld::CardAnimationRequest request;
  request.kind = producer;
  request.detail.state = index;
  return request;
}

void BM_CardRequestQueue(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  // The lanes of the labels' queues (veld::kLabelCardLaneSlots slots each).
  veld::LabelCardRequestQueue<veld::CardAnimationRequest> queue;
  veld::CardAnimationRequest out;
  for (auto _ : state) {
    CardQueueBenchRound(
        producers, [&queue](int p, int i) { queue.Enqueue(CardQueueBenchRequest(p, i)); },
        [&queue, &out] {
          if (!queue.Dequeue(out)) return false;
          benchmark::DoNotOptimize(out.kind);
          return true;
        });
  }
  state.SetItemsProcessed(state.iterations() * (kCardQueueBenchItems / producers) * producers);
}

// The reference: one lock around one deque.
class CardQueueBenchStdQueue {
 public:
  void Push(const veld::CardAnimationRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(request);
  }
  bool TryPop(veld::CardAnimationRequest& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return false;
    out = items_.front();
    items_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<veld::CardAnimationRequest> items_;
};

void BM_StdMutexDeque(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  CardQueueBenchStdQueue queue;
  veld::CardAnimationRequest out;
  for (auto _ : state) {
    CardQueueBenchRound(
        producers, [&queue](int p, int i) { queue.Push(CardQueueBenchRequest(p, i)); },
        [&queue, &out] {
          if (!queue.TryPop(out)) return false;
          benchmark::DoNotOptimize(out.kind);
          return true;
        });
  }
  state.SetItemsProcessed(state.iterations() * (kCardQueueBenchItems / producers) * producers);
}

BENCHMARK(BM_CardRequestQueue)->Arg(kCardQueueBenchProducers)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMutexDeque)->Arg(kCardQueueBenchProducers)->UseRealTime()->Unit(benchmark::kMillisecond);

// Processors this process may run on (taskset narrows them).
int CardQueueBenchUsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
  return CPU_COUNT(&set);
}

class CardQueueBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const std::string args = std::to_string(kCardQueueBenchProducers);
    const benchsummary::RunFigures* ours = Find(kCardQueueBenchOursName, args);
    const benchsummary::RunFigures* reference = Find(kCardQueueBenchStdName, args);
    if (ours == nullptr || reference == nullptr || ours->real_time <= 0) {
      out << "card request queue, " << kCardQueueBenchProducers << " producers: not measured\n";
      return;
    }
    const double ratio = reference->real_time / ours->real_time;
    out << "card request queue, " << kCardQueueBenchProducers << " producers: " << ratio
        << "x the throughput of a std::mutex deque (" << CardQueueBenchUsableCores()
        << " cores, goal >= " << kCardQueueBenchGoalRatio << "x, "
        << (ratio >= kCardQueueBenchGoalRatio ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  CardQueueBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
