// A scene particle's package on its way through the view's resource cache:
// the host answers on a host thread of its own, the loader copies the answer
// and hops with it to the logic thread, where the view's frames lay the
// component out and take the package from the cache. The answer races the
// frames, and in the last case the scene closing (component and cache torn
// down on the logic thread).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/resource_request.h"
#include "glyph/resource/map_resource_cache.h"
#include "glyph/resource/tests/resource_test_support.h"
#include "platform/tests/wait_until.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/particle/map_particle_component.h"
#include "scene/particle/tests/particle_test_support.h"

namespace veld {
namespace {

using resource_test::RecordingHost;

constexpr char kPackageUri[] = "http://127.0.0.1/fx/rain.zip";

// The view's logic thread: runs posted tasks in order.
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
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    Post([&]() {
      task();
      std::lock_guard<std::mutex> lock(doneMutex);
      done = true;
      doneCv.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCv.wait(lock, [&]() { return done; });
  }
  // The view's hop: deliveries of executor type 1 go to this thread.
  zrc::LoaderThreadHop Hop() {
    return [this](int32_t type, std::function<void()> task) {
      if (type == zrc::kLoaderExecutorLogic) Post(std::move(task));
    };
  }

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

// The host's answer to the package request.
enum class Answer { kPackage, kNotAPackage, kFailure };

void SendAnswer(RecordingHost& host, Answer answer, const std::vector<uint8_t>& package) {
  const RecordingHost::Request request = host.Take(0);
  if (answer == Answer::kFailure) {
    request.callback->OnFailed(request.id, "host failure");
    return;
  }
  std::vector<uint8_t> bytes = answer == Answer::kPackage ? package : std::vector<uint8_t>(512, 0x5a);
  orvo_app::ResourceItem item;
  item.resourceType = orvo_app::kResourceTypeBinary;
  item.data = bytes.data();
  item.size = static_cast<int64_t>(bytes.size());
  request.callback->OnSuccess(request.id, item);
}

void WaitForRequest(RecordingHost& host) {
  engine_test::WaitUntil([&] { return host.Count() != 0; });
}

// One view's parts: the logic thread, the resource cache on it, and a scene
// particle item whose package comes through that cache.
struct SceneView {
  SceneView() {
    logic.Run([this]() {
      cache = std::make_unique<zrc::MapResourceCache>();
      cache->Init(
          nullptr, &host, nullptr, [this](int32_t) { ++renderRequests; }, nullptr, logic.Hop(), 0, 0, 0);
      auto item = vitrel::MakeSmart<ParticleData>();
      item->m_resourceUrl = kPackageUri;
      item->configuration = "{\"frameRate\":20}";
      component = std::make_unique<CMapParticleComponent>(item);
      component->setResourceCache(cache.get());
    });
  }
  ~SceneView() {
    logic.Run([this]() {
      component.reset();
      cache.reset();
    });
  }
  // One frame of the view: the component's layout pass.
  void Frame() {
    vitrel::LayoutParameter layout(nullptr);
    component->update(&layout);
  }

  RecordingHost host;
  LogicThread logic;
  std::unique_ptr<zrc::MapResourceCache> cache;
  std::unique_ptr<CMapParticleComponent> component;
  int renderRequests = 0;  // logic thread
};

TEST(ParticlePackageThreads, HostAnswerRacesTheFramesThatLayTheComponentOut) {
  const std::vector<uint8_t> package = particle_test::GoodPackage("{\"frameRate\":30}");
  struct Case {
    const char* name;
    Answer answer;
    bool effect;
    int32_t frameRate;
    int renderRequests;
  };
  const Case cases[] = {
      {"package", Answer::kPackage, true, 30, 1},
      {"not a package", Answer::kNotAPackage, false, 20, 1},
      {"host failure", Answer::kFailure, false, 20, 0},
  };
  for (const Case& c : cases) {
    SceneView view;
    std::thread hostThread([&]() {
      WaitForRequest(view.host);
      SendAnswer(view.host, c.answer, package);
    });
    // Frames until the query is over: the answer comes in between them.
    bool over = false;
    while (!over) {
      view.logic.Run([&]() {
        view.Frame();
        over = !view.component->hasPendingQuery();
      });
    }
    hostThread.join();
    view.logic.Run([&]() {
      EXPECT_EQ(view.component->hasEffect(), c.effect) << c.name;
      EXPECT_EQ(view.component->getFrameRate(), c.frameRate) << c.name;
      EXPECT_EQ(view.renderRequests, c.renderRequests) << c.name;
      if (c.effect) {
        const ParticleEffectPackage& effect = view.component->getEffect();
        EXPECT_NE(effect.find("fx/effect.efk"), nullptr) << c.name;
        EXPECT_NE(effect.find("fx/spark.png"), nullptr) << c.name;
        EXPECT_EQ(effect.find("readme.txt"), nullptr) << c.name;
      }
      // Later frames ask nothing more of the host.
      view.Frame();
    });
    EXPECT_EQ(view.host.Count(), 1u) << c.name;
  }
}

TEST(ParticlePackageThreads, SceneClosesWhileThePackageIsOnItsWay) {
  // The answer comes while the logic thread tears the component and the
  // view's cache down: it is either taken before the teardown or dropped
  // with its copy, never handed to a cache that is gone.
  const std::vector<uint8_t> package = particle_test::GoodPackage();
  for (int round = 0; round < 8; ++round) {
    SceneView view;
    view.logic.Run([&]() { view.Frame(); });
    ASSERT_EQ(view.host.Count(), 1u);
    std::atomic<bool> go{false};
    std::thread hostThread([&]() {
      engine_test::WaitUntil([&] { return go.load(std::memory_order_acquire); });
      SendAnswer(view.host, Answer::kPackage, package);
    });
    go.store(true, std::memory_order_release);
    view.logic.Run([&]() {
      view.Frame();
      view.component.reset();
      view.cache->Uninit();
    });
    hostThread.join();
    view.logic.Run([]() {});  // a delivery posted after the teardown has run
    // One delivery at most, and only one that came before the teardown.
    view.logic.Run([&]() {
      EXPECT_LE(view.renderRequests, 1);
      EXPECT_EQ(view.cache->GetBundleCount(), 0u);
    });
  }
}

}  // namespace
}  // namespace veld
