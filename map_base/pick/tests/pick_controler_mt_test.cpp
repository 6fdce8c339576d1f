// The colour-pick controller across its three threads: requests and answers
// on a logic thread, passes on a layout thread, read-backs on a render
// thread, with the idle release racing the passes.
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/core/node/render_target_base.h"
#include "map_base/pick/pick_controler.h"
#include "platform/tests/wait_until.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

// A target whose read answers black pixels (the first pick id everywhere).
class PickMtBlackTarget : public RenderTargetBase {
 public:
  // Fills the result as a tightly packed RGBA read of the asked size. With alpha 255 and the other
  // bytes 0, each pixel decodes to 0xFF000000, the id of the first item registered in a pass.
  bool Read(vitrel::RenderSystem*, vitrel::ReadPixelResult& result, int32_t x, int32_t y, int32_t width,
            int32_t height) override {
    result.x = x;
    result.y = y;
    result.width = width;
    result.height = height;
    result.stride = width * 4;
    result.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 3; i < result.pixels.size(); i += 4) result.pixels[i] = 255;
    result.ok = true;
    return true;
  }
};

TEST(PickControlerMtTest, RequestsFiledDuringPassesAreEachAnsweredOnce) {
  constexpr int kRequests = 300;
  std::atomic<int64_t> clock{0};
  // The clock is atomic because the logic thread advances it while other threads may be inside the
  // controller.
  auto controler = vitrel::MakeSmart<PickControler>(nullptr, [&clock] { return clock.load(); });
  std::atomic<bool> stop{false};

  std::mutex handoff_mutex;
  std::deque<SmartPtr<vitrel::Renderer>> handoff;

  std::thread layout([&] {
    vitrel::LayoutParameter lp;
    PickItem item;
    item.guid = 1;
    item.entity_id = 1;
    while (!stop.load()) {
      for (int32_t mode : {kPickModeNormal, kPickModeNoHeight}) {
        if (!controler->HasPendingPick(mode)) continue;
        vitrel::RefQueue<vitrel::Renderer> queue;
        lp.SetQueues(&queue, &queue);
        // GetPickColor has to run between the begin and end calls: it registers the item with the
        // open pass. As the only item of the pass it gets the first id, which is what the black
        // target reads back.
        controler->LayoutBeginNode(mode, &lp);
        controler->GetPickColor(item);
        controler->LayoutEndNode(mode, &lp);
        lp.SetQueues(nullptr, nullptr);
        std::lock_guard<std::mutex> lock(handoff_mutex);
        for (size_t i = 0; i < queue.Size(); ++i) {
          // Only the read-back commands go to the render thread. The handoff takes its own
          // reference, since the local queue dies at the end of this round.
          if (dynamic_cast<PickReadNode*>(queue.GetAt(i)) != nullptr) handoff.emplace_back(queue.GetAt(i));
        }
      }
      std::this_thread::yield();
    }
  });

  std::thread render([&] {
    auto target = vitrel::MakeSmart<PickMtBlackTarget>();
    engine_test::Backoff backoff;
    while (!stop.load()) {
      SmartPtr<vitrel::Renderer> next;
      {
        // The lock covers just the pop, so the layout thread can hand over more commands while a
        // read-back runs.
        std::lock_guard<std::mutex> lock(handoff_mutex);
        if (!handoff.empty()) {
          next = handoff.front();
          handoff.pop_front();
        }
      }
      if (!next) {
        backoff.Pause();
        continue;
      }
      backoff.Reset();
      auto* read = static_cast<PickReadNode*>(next.Get());
      read->SetTarget(target.Get());
      read->Render(nullptr);
    }
  });

  // Logic thread: files requests of both modes while answering, and lets
  // the clock jump so that the idle release runs between passes.
  std::vector<int> answers(kRequests, 0);
  // Plain ints without a lock: they rely on the callbacks running inside Execute, on this thread.
  int answered = 0;
  for (int i = 0; i < kRequests; ++i) {
    PickRequest request;
    request.points.emplace_back(0, 0);
    request.callback = [&answers, &answered, i](const PickInfo& info, const SmartPtr<vitrel::RefCounted>&) {
      EXPECT_EQ(info.items.size(), 1u);
      ++answers[i];
      ++answered;
    };
    controler->AddPickRequest(request, i % 2);
    // A jump of 5000 ms exceeds the 3000 ms idle limit, so each Execute may find the target due
    // for release.
    clock += 5000;
    controler->Execute(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (answered < kRequests && std::chrono::steady_clock::now() < deadline) {
    controler->Execute(0);
    std::this_thread::yield();
  }
  stop.store(true);
  layout.join();
  render.join();
  // Runs after both threads have ended, so a late second answer would still be counted and fail
  // the check for exactly one per request.
  controler->Execute(0);
  EXPECT_EQ(answered, kRequests);
  for (int i = 0; i < kRequests; ++i) EXPECT_EQ(answers[i], 1) << i;
}

}  // namespace
}  // namespace maco
