// The resource loader across threads: requests and deliveries on a logic
// thread of the test, answers from a host thread of its own, and teardown
// racing with answers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "glyph/resource/map_resource_loader.h"
#include "glyph/resource/map_texture_cache.h"
#include "glyph/resource/tests/resource_test_support.h"
#include "gtest/gtest.h"
#include "platform/tests/wait_until.h"

namespace zrc {
namespace {

using resource_test::ImageAnswer;
using resource_test::RecordingHost;

// One thread that runs posted functions in order.
class LogicThread {
 public:
  LogicThread() : thread_([this]() { Loop(); }) {}
  ~LogicThread() {
    Post(nullptr);
    thread_.join();
  }
  void Post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    cv_.notify_all();
  }
  // Runs `task` on the thread and waits for it.
  void Run(const std::function<void()>& task) {
    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;
    Post([&]() {
      task();
      std::lock_guard<std::mutex> lock(done_mutex);
      done = true;
      done_cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(done_mutex);
    done_cv.wait(lock, [&]() { return done; });
  }
  LoaderThreadHop Hop() {
    return [this](int32_t, std::function<void()> task) { Post(std::move(task)); };
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this]() { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      if (!task) return;
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
};

// Records what the loader hands on and on which thread.
class ThreadListener : public IMapResourceLoaderListener {
 public:
  void onLoaderCallBack(CZvMapImage& image, const CZvTexParamsEx*) override {
    std::lock_guard<std::mutex> lock(mutex);
    images.push_back(image.Pixels().data.size());
    threads.push_back(std::this_thread::get_id());
    cv.notify_all();
  }
  void onBundleLoaderCallBack(vitrel::DataBlock*, const CZvBundleParams*) override {}
  void onLoaderFailed(int32_t type, uint64_t key) override {
    std::lock_guard<std::mutex> lock(mutex);
    failures.push_back({type, key});
    threads.push_back(std::this_thread::get_id());
    cv.notify_all();
  }
  bool WaitFor(size_t events) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(60), [&]() { return threads.size() >= events; });
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<size_t> images;
  std::vector<std::pair<int32_t, uint64_t>> failures;
  std::vector<std::thread::id> threads;
};

ResourceLoadParameter TextureLoad(uint64_t id) {
  ResourceLoadParameter load;
  load.name = "http://h/icon.png";
  load.userDataType = kUserDataTexture;
  load.texParams = std::make_unique<CZvTexParamsEx>();
  load.texParams->textureId = id;
  return load;
}

TEST(LoaderThreads, HostAnswersAreCheckedAndDeliveredOnTheLogicThread) {
  RecordingHost host;
  ThreadListener listener;
  LogicThread logic;
  MapResourceLoader loader(nullptr);
  loader.Init(&host, &listener, logic.Hop());
  logic.Run([&]() {
    for (uint64_t id : {1, 2}) {
      ResourceLoadParameter load = TextureLoad(id);
      loader.RequestData(&load);
    }
  });
  ASSERT_EQ(host.Count(), 2u);
  std::thread hostThread([&]() {
    ImageAnswer shortImage(2, 2, 15);
    host.Take(0).callback->OnSuccess(host.Take(0).id, shortImage.item);
    ImageAnswer whole(2, 2, 16);
    host.Take(1).callback->OnSuccess(host.Take(1).id, whole.item);
  });
  hostThread.join();
  ASSERT_TRUE(listener.WaitFor(1));
  logic.Run([]() {});  // every delivery has run
  std::lock_guard<std::mutex> lock(listener.mutex);
  EXPECT_EQ(listener.images, std::vector<size_t>{16});
  EXPECT_EQ(listener.threads, std::vector<std::thread::id>{logic.id()});
}

TEST(LoaderThreads, UnknownFailureReachesTheListenerAsZeroZero) {
  RecordingHost host;
  host.nextId = 0;  // accepted, but nothing to match an answer with
  ThreadListener listener;
  LogicThread logic;
  MapResourceLoader loader(nullptr);
  loader.Init(&host, &listener, logic.Hop());
  logic.Run([&]() {
    ResourceLoadParameter load = TextureLoad(9);
    loader.RequestData(&load);
  });
  std::thread hostThread([&]() { host.Take(0).callback->OnFailed(4711, "unknown"); });
  hostThread.join();
  ASSERT_TRUE(listener.WaitFor(1));
  std::lock_guard<std::mutex> lock(listener.mutex);
  ASSERT_EQ(listener.failures.size(), 1u);
  EXPECT_EQ(listener.failures[0], std::make_pair(0, uint64_t{0}));
  EXPECT_EQ(listener.threads[0], logic.id());
}

TEST(LoaderThreads, TeardownRacesWithAnswers) {
  // The host answers while the owner tears the loader down; every answer is
  // either delivered or dropped with its copy freed, never touching a gone
  // loader.
  for (int round = 0; round < 20; ++round) {
    RecordingHost host;
    ThreadListener listener;
    LogicThread logic;
    auto loader = std::make_unique<MapResourceLoader>(nullptr);
    loader->Init(&host, &listener, logic.Hop());
    logic.Run([&]() {
      for (uint64_t id = 1; id <= 16; ++id) {
        ResourceLoadParameter load = TextureLoad(id);
        loader->RequestData(&load);
      }
    });
    std::atomic<bool> go{false};
    std::thread hostThread([&]() {
      engine_test::WaitUntil([&] { return go.load(); });
      for (size_t i = 0; i < host.Count(); ++i) {
        ImageAnswer answer(1, 1, 4);
        host.Take(i).callback->OnSuccess(host.Take(i).id, answer.item);
      }
    });
    go.store(true);
    logic.Run([&]() { loader.reset(); });
    hostThread.join();
    logic.Run([]() {});
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_LE(listener.images.size(), 16u);
    for (std::thread::id id : listener.threads) EXPECT_EQ(id, logic.id());
  }
}

TEST(LoaderThreads, TextureCacheTexturesFromAHostThread) {
  RecordingHost host;
  LogicThread logic;
  std::atomic<int> renders{0};
  MapTextureCache cache;
  cache.Init(
      nullptr, nullptr, &host, [&renders](int32_t) { renders.fetch_add(1); }, nullptr, logic.Hop());
  std::vector<vitrel::SmartPtr<CZvMapTexture>> textures;
  logic.Run([&]() {
    for (int i = 0; i < 8; ++i) {
      CZvTexParamsEx params;
      params.textureId = 100 + i;
      textures.push_back(
          cache.GenerateTextureAsync("poi_" + std::to_string(i), params, IMapTextureCache::kResTypeImage));
    }
  });
  std::thread hostThread([&]() {
    for (size_t i = 0; i < host.Count(); ++i) {
      ImageAnswer answer(2, 2, 16);
      host.Take(i).callback->OnSuccess(host.Take(i).id, answer.item);
    }
  });
  // A reclaim pass from a third thread (as the render thread's) meanwhile.
  std::thread renderThread([&]() {
    for (int i = 0; i < 50; ++i) {
      ReclaimParameter parameter;
      parameter.nowMs = cache.Now();
      cache.Reclaim(&parameter, 60000);
      cache.FindTexture(100);
    }
  });
  hostThread.join();
  renderThread.join();
  logic.Run([]() {});
  EXPECT_EQ(renders.load(), 8);
  EXPECT_EQ(cache.GetUsedBytes(), 8u * 16u);
  for (auto& texture : textures) EXPECT_TRUE(texture->GetTexture());
  logic.Run([&]() { cache.Uninit(); });
}

}  // namespace
}  // namespace zrc
