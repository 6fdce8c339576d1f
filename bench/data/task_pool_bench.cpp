// The task stack of a view against a plain std::mutex + std::deque +
// condition-variable queue with the same number of worker threads (the
// view's default of 4; the task pool has its collision worker besides).
//  - BM_TaskPoolProducers / BM_StdQueueProducers: 4 producer threads post
//    kTaskBenchItems heap tasks (each a counted object with a virtual Run)
//    and the iteration ends when the workers have run the last one.
//  - BM_TaskPoolIdleWakeup / BM_StdQueueIdleWakeup: one task posted to an
//    idle pool; the time from the post until the task starts.
// After the table: the task pool's throughput as a multiple of the
// reference queue's beside the goal, and both wake-up latencies.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bench_countdown.h"
#include "bench/summary_reporter.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

constexpr int kTaskBenchItems = 100000;
constexpr int kTaskBenchProducers = 4;
constexpr int kTaskBenchWorkers = 4;
constexpr double kTaskBenchGoalRatio = 0.5;
constexpr uint32_t kTaskBenchType = 0x1000;
// Pause between wake-up samples, so that every woken worker is back asleep.
constexpr auto kTaskBenchIdlePause = std::chrono::milliseconds(2);

using Clock = std::chrono::steady_clock;

// Start time of the one task of a wake-up sample.
struct TaskBenchStart {
  std::atomic<int64_t> startNs{0};
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class CountTask : public zrc::AsyncTask {
 public:
  CountTask(uint32_t category, bench::BenchCountdown* done, TaskBenchStart* start)
      : zrc::AsyncTask(nullptr, category, 0, kTaskBenchType), done_(done), start_(start) {}
  void Run() override {
    if (start_ != nullptr) start_->startNs.store(NowNs(), std::memory_order_release);
    done_->Count();
  }

 private:
  bench::BenchCountdown* done_;
  TaskBenchStart* start_;
};

std::vector<zrc::ThreadAttribute> TaskBenchAttributes() {
  std::vector<zrc::ThreadAttribute> attributes(kTaskBenchWorkers);
  zrc::ThreadAttribute collision;
  collision.kind = zrc::kThreadServesQueue;
  collision.queueKind = zrc::kQueueKindTime;
  collision.key = static_cast<int32_t>(zrc::kTaskTypeCollision);
  attributes.push_back(collision);
  return attributes;
}

// A started view pool.
class TaskBenchPool {
 public:
  TaskBenchPool() : proxy_(vitrel::MakeSmart<zrc::AsyncTaskProxy>()) {
    vitrel::AsyncState::Start(proxy_.Get());
    proxy_->CreateThreadPool(TaskBenchAttributes(), nullptr, nullptr, 1);
    proxy_->StartThreadPool();
  }
  ~TaskBenchPool() {
    proxy_->Shut();
    proxy_->DestroyThreadPool();
  }
  bool Post(uint32_t category, bench::BenchCountdown* done, TaskBenchStart* start) {
    vitrel::SmartPtr<CountTask> task = vitrel::MakeSmart<CountTask>(category, done, start);
    return zrc::AsyncTaskProxy::addTaskIfRunning(proxy_.Get(), task.Get());
  }

 private:
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy_;
};

// The reference: one lock, one deque, one condition variable, the same
// number of workers, and a heap task with a virtual Run per post.
class RefTask {
 public:
  RefTask(bench::BenchCountdown* done, TaskBenchStart* start) : done_(done), start_(start) {}
  virtual ~RefTask() = default;
  virtual void Run() {
    if (start_ != nullptr) start_->startNs.store(NowNs(), std::memory_order_release);
    done_->Count();
  }

 private:
  bench::BenchCountdown* done_;
  TaskBenchStart* start_;
};

class RefPool {
 public:
  RefPool() {
    for (int i = 0; i < kTaskBenchWorkers; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~RefPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    cond_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  bool Post(uint32_t, bench::BenchCountdown* done, TaskBenchStart* start) {
    std::unique_ptr<RefTask> task(new RefTask(done, start));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cond_.notify_one();
    return true;
  }

 private:
  void Work() {
    for (;;) {
      std::unique_ptr<RefTask> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait(lock, [this] { return !tasks_.empty() || stopped_; });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task->Run();
    }
  }

  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::unique_ptr<RefTask>> tasks_;
  bool stopped_ = false;
  std::vector<std::thread> workers_;
};

template <class Pool>
void RunProducers(benchmark::State& state) {
  Pool pool;
  bench::BenchCountdown done;
  const int perProducer = kTaskBenchItems / kTaskBenchProducers;
  const int64_t perIteration = static_cast<int64_t>(perProducer) * kTaskBenchProducers;
  for (auto _ : state) {
    done.Reset(perIteration);
    std::vector<std::thread> producers;
    for (int p = 0; p < kTaskBenchProducers; ++p) {
      producers.emplace_back([&pool, &done, p] {
        for (int i = 0; i < perProducer; ++i) {
          // Categories 1 and 2 in turn: the task pool serves two stacks.
          if (!pool.Post(1u << ((p + i) & 1), &done, nullptr)) done.Count();
        }
      });
    }
    for (std::thread& producer : producers) producer.join();
    done.Wait();
  }
  state.SetItemsProcessed(state.iterations() * perIteration);
}

template <class Pool>
void RunIdleWakeup(benchmark::State& state) {
  Pool pool;
  bench::BenchCountdown done;
  TaskBenchStart start;
  for (auto _ : state) {
    std::this_thread::sleep_for(kTaskBenchIdlePause);
    done.Reset(1);
    const int64_t posted = NowNs();
    pool.Post(1, &done, &start);
    done.Wait();
    state.SetIterationTime(static_cast<double>(start.startNs.load(std::memory_order_acquire) - posted) * 1e-9);
  }
}

void BM_TaskPoolProducers(benchmark::State& state) { RunProducers<TaskBenchPool>(state); }
void BM_StdQueueProducers(benchmark::State& state) { RunProducers<RefPool>(state); }
void BM_TaskPoolIdleWakeup(benchmark::State& state) { RunIdleWakeup<TaskBenchPool>(state); }
void BM_StdQueueIdleWakeup(benchmark::State& state) { RunIdleWakeup<RefPool>(state); }

BENCHMARK(BM_TaskPoolProducers)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdQueueProducers)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskPoolIdleWakeup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_StdQueueIdleWakeup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

class TaskBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    const benchsummary::RunFigures* pool = Find("BM_TaskPoolProducers");
    const benchsummary::RunFigures* ref = Find("BM_StdQueueProducers");
    if (pool != nullptr && ref != nullptr && pool->real_time > 0) {
      const double ratio = ref->real_time / pool->real_time;
      snprintf(line, sizeof line,
               "task pool, %d producers: %.2fx the speed of a std::mutex queue with %d workers (goal >= %.1fx) %s\n",
               kTaskBenchProducers, ratio, kTaskBenchWorkers, kTaskBenchGoalRatio,
               ratio >= kTaskBenchGoalRatio ? "met" : "MISSED");
      out << line;
    }
    const benchsummary::RunFigures* wake = Find("BM_TaskPoolIdleWakeup");
    const benchsummary::RunFigures* refWake = Find("BM_StdQueueIdleWakeup");
    if (wake != nullptr && refWake != nullptr) {
      snprintf(line, sizeof line, "task pool idle wake-up: %.1f us from post to start (std::mutex queue %.1f us)\n",
               wake->real_time, refWake->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TaskBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
