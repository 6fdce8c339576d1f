// The Lottie object's thread hand-off under load: a host thread hands
// documents, image replacements and play segments over while the logic
// thread updates and the render thread draws; and an object destroyed
// while an update runs is deleted when that update ends.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "gtest/gtest.h"
#include "lottie/lottie_impl.h"
#include "lottie/tests/lottie_test_json.h"
#include "platform/tests/wait_until.h"

namespace orvo {
namespace lottie {
namespace {

const char kDocument[] = R"({"ip":0,"op":60,"fr":30,"w":100,"h":50,
  "layers":[{"ind":1,"nm":"foreground","ty":2,"refId":"img"}],"assets":[{"id":"img","p":"a.png"}]})";
constexpr int kRounds = 200;

TEST(LottieImplMtTest, HostCallsQueueForTheLogicThreadWhileTheRenderThreadDraws) {
  LottieImplPtr impl = LottieImpl::Create();
  impl->setThreadIds(vitrel::CurrentThreadId(), vitrel::kNoThreadId);
  Json document(cJSON_Parse(kDocument));
  impl->setJson(document.get());  // on the update thread, nothing loaded: at once
  ASSERT_TRUE(impl->getFlags() & kLottieFlagLoaded);
  impl->setRepeatCount(-1);
  std::atomic<int> hostDone{0};
  std::atomic<bool> stop{false};
  std::atomic<int> renders{0};
  std::thread host([&] {
    Json copy(cJSON_Parse(kDocument));
    for (int i = 0; i < kRounds; ++i) {
      impl->setJson(copy.get());
      LottieLayerImage image;
      image.imageName = "b.png";
      impl->replaceImages({{kReplaceForeground, image}});
      impl->playSegment(kSegmentShowEnd, static_cast<float>(i % 60), 59.0f);
      impl->playSegmentFromCurrent(kSegmentShowStart, 30.0f);
      hostDone.store(i + 1, std::memory_order_release);
    }
  });
  std::thread render([&] {
    LottieRenderParam params;
    while (!stop.load(std::memory_order_acquire)) {
      impl->placement().setOffset(1.0f, 2.0f);
      impl->placement().setScale(2.0f);
      impl->render(&params);
      renders.fetch_add(1, std::memory_order_release);
    }
  });
  LottieRenderParam params;
  // Update until the host has posted everything, then once more to run the
  // last of it.
  while (hostDone.load(std::memory_order_acquire) < kRounds) impl->updateFrame(&params, -1, -1.0f);
  host.join();
  impl->updateFrame(&params, -1, -1.0f);
  // The update copies the live state over the render copy; let the render
  // thread run one whole round after it so its placement is the last word
  // (on a loaded machine it may not have run at all yet).
  const int seen = renders.load(std::memory_order_acquire);
  engine_test::WaitUntil([&] { return renders.load(std::memory_order_acquire) >= seen + 2; });
  stop.store(true, std::memory_order_release);
  render.join();
  EXPECT_EQ(impl->animation()->messageQueue().PendingCount(), 0u);
  EXPECT_TRUE(impl->getFlags() & kLottieFlagLoaded);
  EXPECT_FALSE(impl->getFlags() & kLottieFlagBusy);
  EXPECT_EQ(impl->runningCalls(), 0);
  EXPECT_EQ(impl->placement().renderCopy().scale, 2.0f);
  // The replacement renamed the layer's image asset to its index.
  EXPECT_EQ(impl->animation()->composition()->images.at("img").fileName, "b.png");
}

// A source whose destruction tells that the player let it go.
class WatchedSource : public LottieResourceSource {
 public:
  explicit WatchedSource(std::atomic<bool>* gone) : m_gone(gone) {}
  std::shared_ptr<LottieImageAsset> GetImage(const std::string&) override { return nullptr; }

 private:
  ~WatchedSource() override { m_gone->store(true, std::memory_order_release); }
  std::atomic<bool>* m_gone;
};

// Holds the update that runs it until the test lets it go.
class GateMessage : public vitrel::QueuedMessage {
 public:
  GateMessage(std::mutex* mutex, std::condition_variable* cv, bool* entered, bool* release)
      : m_mutex(mutex), m_cv(cv), m_entered(entered), m_release(release) {}
  void Handle() override {
    std::unique_lock<std::mutex> lock(*m_mutex);
    *m_entered = true;
    m_cv->notify_all();
    m_cv->wait(lock, [this] { return *m_release; });
  }

 private:
  std::mutex* m_mutex;
  std::condition_variable* m_cv;
  bool* m_entered;
  bool* m_release;
};

TEST(LottieImplMtTest, AnObjectDestroyedDuringAnUpdateIsDeletedWhenItEnds) {
  std::atomic<bool> gone{false};
  LottieImplPtr impl = LottieImpl::Create();
  LottieImpl* raw = impl.get();
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false, release = false;
  {
    LottieSourceRef source = LottieSourceRef::New<WatchedSource>(&gone);
    impl->setTextureLoader(source.Get());
  }
  std::thread logic([&] {
    raw->setThreadIds(vitrel::CurrentThreadId(), vitrel::kNoThreadId);
    raw->animation()->messageQueue().Post(std::make_unique<GateMessage>(&mutex, &cv, &entered, &release));
    LottieRenderParam params;
    raw->updateFrame(&params, -1, -1.0f);
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return entered; });
  }
  EXPECT_EQ(raw->runningCalls(), 1);
  impl.reset();  // during the update: left to it
  EXPECT_FALSE(gone.load(std::memory_order_acquire));
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  cv.notify_all();
  logic.join();
  EXPECT_TRUE(gone.load(std::memory_order_acquire));
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
