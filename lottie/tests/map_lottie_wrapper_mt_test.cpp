// The Lottie wrapper with the view's thread ids under load: a host thread
// loads documents and reads the frame info while the logic thread advances
// and the render thread draws. Every frame info the host reads belongs
// wholly to the document it loaded last.
#include <atomic>
#include <thread>

#include "gtest/gtest.h"
#include "lottie/lottie_render_param.h"
#include "lottie/map_lottie_wrapper.h"
#include "render/base/message_queue.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace zrc {
namespace {

// Two documents that differ in every field of the frame info.
const char kLong[] = R"({"ip":0,"op":60,"fr":30,"w":120,"h":80,"layers":[]})";
const char kShort[] = R"({"ip":0,"op":30,"fr":25,"w":40,"h":20,"layers":[]})";
constexpr int kRounds = 200;

bool IsLong(const LottieFrameInfo& info) {
  return info.lastFrame == 59 && info.totalFrames == 60 && info.frameRate == 30.0f && info.width == 120 &&
         info.height == 80;
}

bool IsShort(const LottieFrameInfo& info) {
  return info.lastFrame == 29 && info.totalFrames == 30 && info.frameRate == 25.0f && info.width == 40 &&
         info.height == 20;
}

TEST(MapLottieWrapperMtTest, HostLoadsReachTheLogicThreadWhileTheRenderThreadDraws) {
  vitrel::Framework framework;
  vitrel::Value logic;
  logic.SetInt64(static_cast<int64_t>(vitrel::CurrentThreadId()));
  framework.GetStateMachine()->SetupValue(vitrel::kValueStateLogicThread, logic);
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  wrapper->Configure(&framework, 0, 0, 0);
  ASSERT_TRUE(wrapper->player()->isThreadSafe());

  std::atomic<int> hostDone{0};
  std::atomic<int> torn{0};
  std::atomic<bool> stop{false};
  std::thread host([&] {
    for (int i = 0; i < kRounds; ++i) {
      const bool isLong = i % 2 == 0;
      EXPECT_TRUE(wrapper->LoadFromJson(isLong ? kLong : kShort));
      // Right after its load the host reads that document (its header, or
      // its frames once built), never the one before.
      const LottieFrameInfo info = wrapper->GetFrameInfo(0);
      if (isLong ? !IsLong(info) : !IsShort(info)) torn.fetch_add(1, std::memory_order_relaxed);
      int32_t w = 0, h = 0;
      wrapper->GetSize(&w, &h);
      if (w != 120 && w != 40) torn.fetch_add(1, std::memory_order_relaxed);
      wrapper->TestStateInRange(0);
      hostDone.store(i + 1, std::memory_order_release);
    }
  });
  std::thread render([&] {
    orvo::lottie::LottieRenderParam params;
    while (!stop.load(std::memory_order_acquire)) {
      wrapper->SetPosition(3, 4);
      wrapper->Render(&params);
      std::this_thread::yield();
    }
  });
  orvo::lottie::LottieRenderParam params;
  int64_t frameMs = 1000;
  while (hostDone.load(std::memory_order_acquire) < kRounds) {
    wrapper->SetRepeatCount(-1);
    wrapper->Advance(&params, frameMs += 16);
  }
  host.join();
  // The last document (the short one) is built by one more update.
  EXPECT_TRUE(wrapper->Advance(&params, frameMs += 16));
  stop.store(true, std::memory_order_release);
  render.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(wrapper->player()->animation()->messageQueue().PendingCount(), 0u);
  EXPECT_EQ(wrapper->player()->runningCalls(), 0);
  LottieFrameInfo seen;
  std::thread reader([&] { seen = wrapper->GetFrameInfo(0); });
  reader.join();
  EXPECT_TRUE(IsShort(seen));
  EXPECT_TRUE(IsShort(wrapper->GetFrameInfo(0)));
}

}  // namespace
}  // namespace zrc
