// Host threads add and remove overlays (and post render-thread work) while
// the render thread draws passes, as the engine's passes 0 and 3 do without
// the overlay layer's mutex. Remove must return only after a pass drawing
// the overlay has ended: the host deletes the pair right after it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "OrvoCommon/style/tests/style_rule_wire.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace {

using namespace orvo_common;

// A fixed camera over the whole world, without matrices.
constexpr double kWholeWorldFramePx = 512.0;

orvo_owner_test::FlatView WholeWorld() {
  orvo_owner_test::FlatView view(kWorldWidthLevel20 / 2, kWorldWidthLevel20 / 2, kWholeWorldFramePx,
                                 kWorldWidthLevel20 / kWholeWorldFramePx);
  view.zoom = 3.0f;
  return view;
}

// Draw and Release write the overlay's own fields: a pass still drawing it
// when the host deletes it shows as a use after free (ASan) or a race
// (TSan); a draw after Release is counted.
class GuardedOverlay : public GLOverlay {
 public:
  explicit GuardedOverlay(std::atomic<int>* lateDraws) : lateDraws_(lateDraws) {}
  void Draw() override {
    if (released_) lateDraws_->fetch_add(1);
    ++draws_;
  }
  void Release() override { released_ = true; }

 private:
  std::atomic<int>* lateDraws_;
  bool released_ = false;
  int draws_ = 0;
};

TEST(GLOverlayContainerMtTest, AddAndRemoveFromHostThreadsDuringPasses) {
  orvo_owner_test::FlatViewOwner owner(WholeWorld());
  GLOverlayContainer container(&owner, nullptr);
  orvo_owner_test::NoOverlaysListener listener;
  container.SetListener(&listener);
  std::atomic<int> lateDraws{0};
  std::atomic<int> tasksRun{0};
  std::atomic<int> hostsDone{0};
  constexpr int kHosts = 2;
  constexpr int kRounds = 300;
  constexpr int kMinPasses = 50;

  std::thread render([&] {
    int passes = 0;
    while (hostsDone.load() < kHosts || passes < kMinPasses) {
      container.Draw(kDefaultOverlayLevel);
      container.Draw(kTaskPass);
      ++passes;
    }
  });
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto options = std::make_unique<GLOverlayOptions>(kTypeMarker);
        auto overlay = std::make_unique<GuardedOverlay>(&lateDraws);
        EXPECT_TRUE(container.Add(options.get(), overlay.get()));
        EXPECT_EQ(container.Find(options.get()), overlay.get());
        container.GetMapContext()->GetPendingTasks()->Append([&tasksRun] { tasksRun.fetch_add(1); });
        if (i % 3 == 0) container.MarkDirty();
        EXPECT_TRUE(container.Remove(options.get()));
        // The layer deletes the pair right after Remove.
        overlay.reset();
        options.reset();
      }
      hostsDone.fetch_add(1);
    });
  }
  for (std::thread& t : hosts) t.join();
  render.join();
  // The render thread's last pass ran every task posted before it.
  container.Draw(kTaskPass);
  EXPECT_EQ(lateDraws.load(), 0);
  EXPECT_EQ(tasksRun.load(), kHosts * kRounds);
  EXPECT_EQ(container.size(), 0u);
}

TEST(GLOverlayContainerMtTest, PendingTasksRunUnlockedAndMayCallTheContainer) {
  orvo_owner_test::FlatViewOwner owner(WholeWorld());
  GLOverlayContainer container(&owner, nullptr);
  orvo_owner_test::NoOverlaysListener listener;
  container.SetListener(&listener);
  GLOverlayOptions options(kTypeMarker);
  std::atomic<int> lateDraws{0};
  GuardedOverlay overlay(&lateDraws);
  std::atomic<bool> added{false};
  // A task that adds through the container from the render thread while a
  // host thread waits for the container's lock.
  container.GetMapContext()->GetPendingTasks()->Append([&] { added = container.Add(&options, &overlay); });
  std::thread host([&] {
    while (!added.load()) container.Keys();
    EXPECT_TRUE(container.Remove(&options));
  });
  while (!added.load()) container.Draw(kTaskPass);
  host.join();
  EXPECT_EQ(container.size(), 0u);
}

// Waits (without a time window) until `count` tasks have reported.
class TaskLog {
 public:
  void Add(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(value);
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  void WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return values_.size() >= count; });
  }
  std::vector<int> Values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
  std::vector<std::thread::id> threads_;
};

TEST(OverlayWorkerMtTest, TasksFromHostThreadsRunInPostOrderOnTheWorkersThreadAndMayPostMore) {
  constexpr int kPerHost = 200;
  TaskLog log;
  auto worker = std::make_shared<OverlayWorker>(kOverlayContainerWorkerThreads);
  EXPECT_EQ(1u, worker->ThreadCount());
  std::vector<std::thread> hosts;
  for (int h = 0; h < 2; ++h) {
    hosts.emplace_back([&, h] {
      for (int i = 0; i < kPerHost; ++i) worker->Post([&log, h, i] { log.Add(h * kPerHost + i); });
    });
  }
  for (std::thread& host : hosts) host.join();
  // A task posts the next one (the queue's lock is not held while it runs).
  worker->Post([&log, &worker] {
    log.Add(-1);
    worker->Post([&log] { log.Add(-2); });
  });
  worker->Post(OverlayWorker::Task());  // an empty task is not queued
  log.WaitFor(2 * kPerHost + 2);
  const std::vector<int> values = log.Values();
  ASSERT_EQ(static_cast<size_t>(2 * kPerHost + 2), values.size());
  // Each host's tasks in the order it posted them.
  int next[2] = {0, 0};
  for (size_t i = 0; i < values.size() - 2; ++i) {
    const int h = values[i] / kPerHost;
    EXPECT_EQ(next[h]++, values[i] % kPerHost);
  }
  EXPECT_EQ(-1, values[values.size() - 2]);
  EXPECT_EQ(-2, values.back());
  for (std::thread::id id : log.Threads()) {
    EXPECT_NE(std::this_thread::get_id(), id);
    EXPECT_EQ(log.Threads().front(), id);
  }
  worker.reset();  // joins its thread
}

// Answers whether it wants a worker, counting the asks.
class WorkerOwner : public orvo_owner_test::FlatViewOwner {
 public:
  explicit WorkerOwner(bool wants) : FlatViewOwner(WholeWorld()), wants_(wants) {}
  bool WantsWorker() override {
    ++asks;
    return wants_;
  }
  int asks = 0;

 private:
  bool wants_;
};

TEST(OverlayWorkerMtTest, AContainerHasAWorkerOnlyWhenItsOwnerWantsOneAndAsksOnce) {
  for (bool wants : {false, true}) {
    WorkerOwner owner(wants);
    GLOverlayContainer container(&owner, nullptr);
    container.Draw(kTaskPass);
    container.Draw(kTaskPass);
    EXPECT_EQ(1, owner.asks) << wants;
    const std::shared_ptr<OverlayWorker>& worker = container.GetMapContext()->GetWorker();
    ASSERT_EQ(wants, worker != nullptr);
    if (!wants) continue;
    TaskLog log;
    worker->Post([&log] { log.Add(1); });
    log.WaitFor(1);
  }
  GLOverlayContainer ownerless(nullptr, nullptr);
  EXPECT_EQ(nullptr, ownerless.GetMapContext()->GetWorker());
}

// The host's style files, recording which thread asked for each.
class StyleFileHost : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override { return nullptr; }
  bool GetStyleFileData(const std::string& name, std::vector<uint8_t>* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.push_back({name, std::this_thread::get_id()});
    if (name != kStyleRuleFileName) return false;
    const std::vector<uint8_t> bytes = orvo_common::testing::styleRuleFileBytes({{1001, 2, 50}});
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<std::pair<std::string, std::thread::id>> Asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::thread::id>> asked_;
};

// A suite of its own (a process of its own under ctest): the first use of
// the process-wide style readers. A container's worker builds both in its
// first task, on its thread; the view's threads then find them built (the
// host is not asked again). A repeated run, or a run of the whole program
// after another container's worker, finds them built already.
TEST(OverlayWorkerFirstTaskMtTest, TheWorkersFirstTaskBuildsBothStyleReadersOnItsThread) {
  auto host = std::make_shared<StyleFileHost>();
  SetGLHostIconSource(host);
  {
    WorkerOwner owner(true);
    GLOverlayContainer container(&owner, nullptr);
    const std::shared_ptr<OverlayWorker>& worker = container.GetMapContext()->GetWorker();
    ASSERT_NE(nullptr, worker);
    // One thread, in order: this task runs after the first one ended.
    TaskLog log;
    worker->Post([&log] { log.Add(1); });
    log.WaitFor(1);
    const std::thread::id workerThread = log.Threads().front();
    int32_t mainKey = 0;
    int32_t subKey = 0;
    const bool found = findCardRule(styleRuleFile(), kStyleRuleKindCard, 50, &mainKey, &subKey);
    (void)poiIconStyleTable();
    const std::vector<std::pair<std::string, std::thread::id>> asked = host->Asked();
    if (!asked.empty()) {
      EXPECT_TRUE(found) << "the rules the worker read";
      EXPECT_EQ(1001, mainKey);
      ASSERT_EQ(2u, asked.size()) << "each file once";
      EXPECT_EQ(kStyleRuleFileName, asked[0].first);
      EXPECT_EQ(kPoiStyleFileName, asked[1].first);
      for (const auto& a : asked) EXPECT_EQ(workerThread, a.second) << a.first << " read off the worker";
    }
  }
  SetGLHostIconSource(nullptr);
}

}  // namespace
