// Card builds completed by the view's pool while the logic thread goes on
// changing the card.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/components/card_build_request.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

constexpr int kRequests = 64;
constexpr auto kWaitLimit = std::chrono::seconds(120);

TEST(CardBuildRequestConcurrencyTest, ThePoolCompletesEveryRequestWithItsOwnSnapshot) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  framework.Start();
  auto pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework);
  ASSERT_TRUE(pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(2), nullptr, nullptr, 1));
  pool->StartThreadPool();
  vitrel::AsyncState::Start(pool.Get());
  ASSERT_TRUE(framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get()));

  auto card = vitrel::MakeSmart<veld::CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setContent("Bakery", "", nullptr);
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<vitrel::SmartPtr<veld::CardBuildRequest>> requests;
  for (int i = 0; i < kRequests; ++i) {
    card->pose().setScreenPosition(static_cast<float>(i), 0.0f, 0.0f);
    const float expectedLeft = static_cast<float>(i) - veld::kFixedCardWidth / 2;
    auto request = vitrel::MakeSmart<veld::CardBuildRequest>(
        &framework, card.Get(), nullptr, i, static_cast<uint64_t>(i), true,
        [&finished, &wrong, expectedLeft](veld::CardBuildRequest* r) {
          if (!r->completed() || r->result().rects.size() != 1 || r->result().rects[0].left != expectedLeft) {
            wrong.fetch_add(1);
          }
          finished.fetch_add(1);
        });
    ASSERT_TRUE(request->Post());
    requests.push_back(request);
  }
  // A card given by a layout text is rebuilt on this thread while the
  // pool completes its requests: each request answers the card as it was
  // when the request was made.
  auto laidOut = vitrel::MakeSmart<veld::CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  laidOut->setLayoutXML("<div><div id='box' style='width:10px;height:10px'/></div>", 1.0f, 0.0f, 0.0f);
  for (int i = 0; i < kRequests; ++i) {
    const float width = static_cast<float>(10 + i);
    auto request = vitrel::MakeSmart<veld::CardBuildRequest>(
        &framework, laidOut.Get(), nullptr, i, static_cast<uint64_t>(i), false,
        [&finished, &wrong, width](veld::CardBuildRequest* r) {
          if (!r->completed() || r->result().rects.size() != 1 ||
              r->result().rects[0].right - r->result().rects[0].left != width) {
            wrong.fetch_add(1);
          }
          finished.fetch_add(1);
        });
    ASSERT_TRUE(request->Post());
    requests.push_back(request);
    laidOut->updateContent("box", "style", "width:" + std::to_string(11 + i) + "px;height:10px");
  }
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (finished.load() < 2 * kRequests && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(2 * kRequests, finished.load());
  EXPECT_EQ(0, wrong.load());

  framework.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
  pool->Shut();
  pool->DestroyThreadPool();
  // A shut pool takes nothing.
  auto late = vitrel::MakeSmart<veld::CardBuildRequest>(&framework, card.Get(), nullptr, 0, 0u, false, nullptr);
  EXPECT_FALSE(late->Post());
  requests.clear();
  framework.Stop();
  framework.Uninit();
}

}  // namespace
