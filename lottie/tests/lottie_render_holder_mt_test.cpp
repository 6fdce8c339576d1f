// The render holder's hand-off between a logic thread that writes and
// publishes play contexts and a render thread that acquires and reads them:
// the render side only ever sees a whole published context (its fields
// written together), and it sees the last one once publishing stops.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "lottie/render/lottie_render_holder.h"

namespace orvo {
namespace lottie {
namespace {

constexpr int32_t kPublishes = 2000;

TEST(LottieRenderHolderMtTest, TheRenderThreadReadsOnlyWholePublishedContexts) {
  auto holder = vitrel::MakeSmart<LottieRenderHolder>();
  std::atomic<bool> done{false};
  std::atomic<int32_t> acquired{0};
  std::mutex mutex;
  std::condition_variable overlap;
  bool renderStarted = false;
  std::thread render([&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      renderStarted = true;
    }
    overlap.notify_all();
    int32_t last = -1;
    while (!done.load(std::memory_order_acquire) || last != kPublishes - 1) {
      holder->acquire();
      const LottiePlayContext& context = holder->renderContext();
      const int32_t frame = context.drawFrame;
      // Fields written together are read together (-1: nothing yet).
      if (frame >= 0) {
        EXPECT_EQ(static_cast<int32_t>(context.GetState().left), frame);
        auto image = context.replaceTextures.find("image");
        ASSERT_NE(image, context.replaceTextures.end());
        EXPECT_EQ(image->second.premultiplied, frame % 2 == 1);
      }
      EXPECT_GE(frame, last) << "contexts come in publish order";
      last = frame;
      acquired.fetch_add(1, std::memory_order_relaxed);
    }
  });
  {
    // The logic thread starts once the render thread runs.
    std::unique_lock<std::mutex> lock(mutex);
    overlap.wait(lock, [&] { return renderStarted; });
  }
  for (int32_t i = 0; i < kPublishes; ++i) {
    LottiePlayContext& logic = holder->logicContext();
    logic.drawFrame = i;
    logic.GetState().left = static_cast<float>(i);
    logic.replaceTextures["image"].premultiplied = i % 2 == 1;
    holder->publish();
  }
  done.store(true, std::memory_order_release);
  render.join();
  EXPECT_GT(acquired.load(), 0);
  EXPECT_EQ(holder->renderContext().drawFrame, kPublishes - 1);
}

TEST(LottieRenderHolderMtTest, AnAcquireWithoutANewPublishKeepsTheRenderContext) {
  auto holder = vitrel::MakeSmart<LottieRenderHolder>();
  holder->logicContext().drawFrame = 7;
  holder->acquire();
  EXPECT_EQ(holder->renderContext().drawFrame, -1) << "nothing published yet";
  holder->publish();
  EXPECT_EQ(holder->publishFlag(), kRenderHolderPublished);
  holder->acquire();
  EXPECT_EQ(holder->publishFlag(), kRenderHolderTaken);
  EXPECT_EQ(holder->renderContext().drawFrame, 7);
  holder->logicContext().drawFrame = 8;
  holder->acquire();
  EXPECT_EQ(holder->renderContext().drawFrame, 7);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
